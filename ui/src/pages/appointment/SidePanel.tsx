// The side panel: the shown day's counters and its appointments in start order.
import { Button } from 'antd';
import { PlusOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { useBeautyColors } from '@/shell/themeStore';
import { serviceNames, statusColors, statusLabel, timeToMinutes, type AppointmentStatus, type CalendarAppointment } from '@/features/appointment/calendar';

interface Props {
  date: string;
  isToday: boolean;
  appointments: CalendarAppointment[];
  canCreate: boolean;
  onNew: () => void;
  onOpen: (a: CalendarAppointment) => void;
}

const COUNTED: (AppointmentStatus | 'total')[] = ['total', 'pending', 'in_progress', 'completed'];

export function SidePanel({ date, isToday, appointments, canCreate, onNew, onOpen }: Props) {
  const colors = useBeautyColors();
  const title = isToday ? '今日预约' : `${dayjs(date).format('MM/DD')}预约`;
  const sorted = [...appointments].sort((a, b) => timeToMinutes(a.startTime) - timeToMinutes(b.startTime));

  return (
    <aside className="appointment-side" style={{ width: 220, flex: '0 0 220px', display: 'flex', flexDirection: 'column', background: colors.surface, borderRight: `1px solid ${colors.borderColor}`, padding: 12, gap: 12 }}>
      <div style={{ fontWeight: 600, color: colors.darkText }}>{title}</div>
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 8 }}>
        {COUNTED.map((key) => {
          const tint = statusColors(key === 'total' ? 'confirmed' : key, colors.isDark);
          const count = key === 'total' ? appointments.length : appointments.filter((a) => a.status === key).length;
          return (
            <div key={key} className="appointment-counter" data-key={key} style={{ background: tint.bg, border: `1px solid ${tint.border}`, borderRadius: 8, padding: '6px 8px' }}>
              <div className="appointment-counter-value" style={{ fontSize: 18, fontWeight: 600, color: tint.text }}>{count}</div>
              <div style={{ fontSize: 12, color: colors.secondaryText }}>{key === 'total' ? title : statusLabel(key)}</div>
            </div>
          );
        })}
      </div>
      <div className="appointment-side-list" style={{ flex: 1, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 8 }}>
        {sorted.length === 0 && <div style={{ color: colors.secondaryText, textAlign: 'center', padding: 24 }}>暂无预约</div>}
        {sorted.map((a) => {
          const tint = statusColors(a.status, colors.isDark);
          const services = serviceNames(a);
          return (
            <div key={a.id} className="appointment-side-card" data-id={a.id} onClick={() => onOpen(a)} style={{ cursor: 'pointer', border: `1px solid ${colors.cardBorder}`, borderLeft: `3px solid ${tint.text}`, borderRadius: 8, padding: 8, background: colors.surface }}>
              <div style={{ display: 'flex', justifyContent: 'space-between', fontSize: 12 }}>
                <span style={{ color: colors.secondaryText }}>{`${a.startTime}-${a.endTime}`}</span>
                <span style={{ color: tint.text }}>{statusLabel(a.status)}</span>
              </div>
              <div style={{ fontWeight: 600, color: colors.darkText }}>{a.customerName}</div>
              <div style={{ fontSize: 12, color: colors.secondaryText }}>{services + (a.employeeName ? ` · ${a.employeeName}` : '')}</div>
            </div>
          );
        })}
      </div>
      {canCreate && (
        <Button type="primary" icon={<PlusOutlined />} onClick={onNew} block>
          新建预约
        </Button>
      )}
    </aside>
  );
}
