// The week view: Monday to Sunday of the week holding the selected date.
import { Tooltip } from 'antd';
import dayjs from 'dayjs';
import { useBeautyColors } from '@/shell/themeStore';
import { serviceNames, statusColors, type CalendarAppointment } from '@/features/appointment/calendar';
import { blockPlacement, overlapLanes, WEEK_MIN_BLOCK } from './grid';
import { HourColumn, TimeColumn } from './HourRows';

const WEEKDAYS = ['周一', '周二', '周三', '周四', '周五', '周六', '周日'];

interface Props {
  days: string[];
  today: string;
  appointmentsOf: (date: string) => CalendarAppointment[];
  onOpen: (a: CalendarAppointment) => void;
}

export function WeekView({ days, today, appointmentsOf, onOpen }: Props) {
  const colors = useBeautyColors();
  return (
    <div className="appointment-week">
      <div style={{ display: 'flex', borderBottom: `1px solid ${colors.borderColor}` }}>
        <div style={{ width: 70, flex: '0 0 70px' }} />
        {days.map((d, i) => (
          <div key={d} className="appointment-week-head" data-date={d} style={{ flex: 1, textAlign: 'center', padding: 6, background: d === today ? colors.softPink : undefined, color: colors.darkText }}>
            <div>{WEEKDAYS[i]}</div>
            <div style={{ fontWeight: 600 }}>{dayjs(d).date()}</div>
          </div>
        ))}
      </div>
      <div style={{ display: 'flex' }}>
        <TimeColumn />
        {days.map((d) => (
          <HourColumn key={d} testId={`week-column-${d}`} tint={d === today ? colors.softPink : undefined}>
            {(() => {
              // Overlapping bookings (of different technicians) stand side by side.
              const list = appointmentsOf(d);
              const lanes = overlapLanes(list, WEEK_MIN_BLOCK);
              return list.map((a, i) => {
              const tint = statusColors(a.status, colors.isDark);
              const { top, height } = blockPlacement(a.startTime, a.duration, WEEK_MIN_BLOCK);
              const { lane, lanes: across } = lanes[i];
              return (
                <Tooltip key={a.id} title={`${a.customerName} - ${serviceNames(a, '+')} (${a.startTime}-${a.endTime})`}>
                  <div
                    className="appointment-block"
                    data-id={a.id}
                    onClick={() => onOpen(a)}
                    data-lane={lane}
                    style={{ position: 'absolute', top, height, left: `calc(${(lane * 100) / across}% + 2px)`, width: `calc(${100 / across}% - 4px)`, background: tint.bg, border: `1px solid ${tint.border}`, borderLeft: `3px solid ${tint.text}`, borderRadius: 4, padding: '0 4px', fontSize: 12, color: tint.text, overflow: 'hidden', cursor: 'pointer', zIndex: 1 }}
                  >
                    {a.customerName}
                  </div>
                </Tooltip>
              );
              });
            })()}
          </HourColumn>
        ))}
      </div>
    </div>
  );
}
