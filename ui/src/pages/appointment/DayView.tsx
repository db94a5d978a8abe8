// The day view: a column per bookable technician, each appointment a block at its time.
import { Avatar } from 'antd';
import { useBeautyColors } from '@/shell/themeStore';
import { serviceNames, statusColors, timeToMinutes, type CalendarAppointment } from '@/features/appointment/calendar';
import { blockPlacement, DAY_MIN_BLOCK, nowLineTop } from './grid';
import { HourColumn, TimeColumn } from './HourRows';
import type { Technician } from '@/features/appointment/booking';

interface Props {
  technicians: Technician[];
  appointments: CalendarAppointment[];
  /** The current minute when the day shown is today, else null. */
  nowMinutes: number | null;
  onOpen: (a: CalendarAppointment) => void;
  /** A click on an empty hour row; none when the user may not book. */
  onHour?: (technicianId: string, hour: string) => void;
}

export function AppointmentBlock({ a, minHeight, onOpen, full }: { a: CalendarAppointment; minHeight: number; onOpen: (a: CalendarAppointment) => void; full: boolean }) {
  const colors = useBeautyColors();
  const tint = statusColors(a.status, colors.isDark);
  const { top, height } = blockPlacement(a.startTime, a.duration, minHeight);
  return (
    <div
      className="appointment-block"
      data-id={a.id}
      onClick={(e) => {
        e.stopPropagation();
        onOpen(a);
      }}
      style={{ position: 'absolute', top, height, left: 4, right: 4, background: tint.bg, border: `1px solid ${tint.border}`, borderLeft: `4px solid ${tint.text}`, borderRadius: 6, padding: '2px 6px', overflow: 'hidden', cursor: 'pointer', fontSize: 12, color: tint.text, zIndex: 1 }}
    >
      <div style={{ fontWeight: 600 }}>{a.customerName}</div>
      {full && height > 50 && <div className="appointment-block-services">{serviceNames(a)}</div>}
      {full && height > 70 && <div className="appointment-block-time">{`${a.startTime}-${a.endTime}`}</div>}
    </div>
  );
}

export function DayView({ technicians, appointments, nowMinutes, onOpen, onHour }: Props) {
  const colors = useBeautyColors();
  if (technicians.length === 0) return <div style={{ padding: 48, textAlign: 'center', color: colors.secondaryText }}>暂无技师数据</div>;
  const lineTop = nowMinutes === null ? null : nowLineTop(nowMinutes);
  return (
    <div className="appointment-day">
      <div style={{ display: 'flex', position: 'sticky', top: 0, zIndex: 2, background: colors.surface, borderBottom: `1px solid ${colors.borderColor}` }}>
        <div style={{ width: 70, flex: '0 0 70px' }} />
        {technicians.map((t) => (
          <div key={t.id} className="appointment-tech-head" style={{ flex: 1, minWidth: 150, padding: 8, display: 'flex', alignItems: 'center', gap: 8 }}>
            <Avatar style={{ background: t.color }}>{t.avatar}</Avatar>
            <div>
              <div style={{ fontWeight: 600, color: colors.darkText }}>{t.name}</div>
              <div style={{ fontSize: 12, color: colors.secondaryText }}>{t.specialties.join(' / ')}</div>
            </div>
          </div>
        ))}
      </div>
      <div style={{ display: 'flex', position: 'relative' }}>
        <TimeColumn />
        {technicians.map((t) => (
          <div key={t.id} style={{ flex: 1, minWidth: 150, display: 'flex' }}>
            <HourColumn testId={`day-column-${t.id}`} onHour={onHour ? (h) => onHour(t.id, h) : undefined}>
              {appointments
                .filter((a) => a.employeeId === t.id)
                .sort((x, y) => timeToMinutes(x.startTime) - timeToMinutes(y.startTime))
                .map((a) => (
                  <AppointmentBlock key={a.id} a={a} minHeight={DAY_MIN_BLOCK} onOpen={onOpen} full />
                ))}
              {lineTop !== null && <div className="appointment-now-line" style={{ position: 'absolute', top: lineTop, left: 0, right: 0, borderTop: `2px solid ${colors.errorRed}`, zIndex: 1, pointerEvents: 'none' }} />}
            </HourColumn>
          </div>
        ))}
      </div>
    </div>
  );
}
