// The month view: weeks of Monday to Sunday from the week holding the 1st to the one holding the last day.
import { Tooltip } from 'antd';
import dayjs from 'dayjs';
import { useBeautyColors } from '@/shell/themeStore';
import { statusColors, timeToMinutes, type CalendarAppointment } from '@/features/appointment/calendar';

const HEADS = ['一', '二', '三', '四', '五', '六', '日'];
const SHOWN_PER_DAY = 3;

interface Props {
  weeks: string[][];
  month: string;
  today: string;
  appointmentsOf: (date: string) => CalendarAppointment[];
  onOpen: (a: CalendarAppointment) => void;
}

export function MonthView({ weeks, month, today, appointmentsOf, onOpen }: Props) {
  const colors = useBeautyColors();
  return (
    <div className="appointment-month" style={{ padding: 8 }}>
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(7, 1fr)', textAlign: 'center', color: colors.secondaryText, marginBottom: 4 }}>
        {HEADS.map((h) => (
          <div key={h} className="appointment-month-head">{h}</div>
        ))}
      </div>
      {weeks.map((week) => (
        <div key={week[0]} className="appointment-month-week" style={{ display: 'grid', gridTemplateColumns: 'repeat(7, 1fr)', gap: 4, marginBottom: 4 }}>
          {week.map((d) => {
            const list = [...appointmentsOf(d)].sort((a, b) => timeToMinutes(a.startTime) - timeToMinutes(b.startTime));
            const other = !d.startsWith(month);
            return (
              <div key={d} className="appointment-month-day" data-date={d} data-other={other ? 'true' : 'false'} style={{ minHeight: 96, border: `1px solid ${colors.borderColor}`, borderRadius: 6, padding: 4, opacity: other ? 0.45 : 1, background: colors.surface }}>
                <div style={{ fontWeight: d === today ? 700 : 400, color: d === today ? colors.roseGold : colors.darkText }}>{dayjs(d).date()}</div>
                {list.slice(0, SHOWN_PER_DAY).map((a) => {
                  const tint = statusColors(a.status, colors.isDark);
                  return (
                    <Tooltip key={a.id} title={`${a.startTime} ${a.customerName} - ${a.serviceItems[0]?.name ?? ''}`}>
                      <div className="appointment-month-item" data-id={a.id} onClick={() => onOpen(a)} style={{ cursor: 'pointer', fontSize: 12, borderRadius: 4, padding: '0 4px', marginTop: 2, background: tint.bg, color: tint.text, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
                        {`${a.startTime} ${a.customerName}`}
                      </div>
                    </Tooltip>
                  );
                })}
                {list.length > SHOWN_PER_DAY && <div className="appointment-month-more" style={{ fontSize: 12, color: colors.secondaryText }}>{`+${list.length - SHOWN_PER_DAY} 更多`}</div>}
              </div>
            );
          })}
        </div>
      ))}
    </div>
  );
}
