// The appointment calendar: a day by technician, a week or a month, the day's list beside it,
// and the details, booking, edit and walk-in forms. The page is the only guard on the desktop:
// each writing control needs the key the LAN bridge checks for the same command.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { App as KitApp, Avatar, Button, Segmented, Space } from 'antd';
import { LeftOutlined, LoginOutlined, RightOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import '@/lib/dayjsSetup';
import { DATE_FORMAT } from '@/lib/format';
import { useAppStore } from '@/shell/appStore';
import { useLayoutSizes } from '@/shell/layout/useLayoutSizes';
import { useBeautyColors } from '@/shell/themeStore';
import { statusLabel, timeToMinutes, type AppointmentStatus, type CalendarAppointment } from '@/features/appointment/calendar';
import type { Technician } from '@/features/appointment/booking';
import { monthGrid, shownDays, weekDays } from './grid';
import { loadTechnicians } from '@/features/appointment/options';
import { useAppointmentStore, type CalendarView } from './store';
import { SidePanel } from './SidePanel';
import { DayView } from './DayView';
import { WeekView } from './WeekView';
import { MonthView } from './MonthView';
import { DetailDrawer } from './DetailDrawer';
import { AppointmentFormModal, type FormPreset } from './AppointmentFormModal';
import { WalkInModal } from './WalkInModal';

const VIEWS: { value: CalendarView; label: string }[] = [
  { value: 'day', label: '日' },
  { value: 'week', label: '周' },
  { value: 'month', label: '月' },
];

const todayText = () => dayjs().format(DATE_FORMAT);
const nowMinutesOfDay = () => {
  const n = dayjs();
  return n.hour() * 60 + n.minute();
};

function navLabel(view: CalendarView, date: string): string {
  const d = dayjs(date);
  if (view === 'week') {
    const days = weekDays(date);
    return `${dayjs(days[0]).format('MM/DD')} - ${dayjs(days[6]).format('MM/DD')}`;
  }
  return view === 'month' ? d.format('YYYY年MM月') : d.format('YYYY年MM月DD日');
}

export default function AppointmentCalendarPage() {
  const colors = useBeautyColors();
  const sizes = useLayoutSizes();
  const { message } = KitApp.useApp();
  const hasPerm = useAppStore((s) => s.hasPerm);
  useAppStore((s) => s.currentUser); // re-render when the account changes
  const rights = {
    create: hasPerm('appointment.create'),
    edit: hasPerm('appointment.edit'),
    // Cancelling is a status change, so the bridge asks for the edit key as well.
    cancel: hasPerm('appointment.cancel') && hasPerm('appointment.edit'),
  };

  const { appointments, selectedDate, calendarView, rangeAppointments, saving } = useAppointmentStore();
  const store = useAppointmentStore.getState;

  const [technicians, setTechnicians] = useState<Technician[]>([]);
  const [filter, setFilter] = useState<string | null>(null);
  const [openId, setOpenId] = useState<string | null>(null);
  const [lastOpen, setLastOpen] = useState<CalendarAppointment | null>(null);
  const [form, setForm] = useState<{ editing: CalendarAppointment | null; preset: FormPreset } | null>(null);
  const [walkIn, setWalkIn] = useState(false);
  const [nowMinutes, setNowMinutes] = useState(nowMinutesOfDay);
  const today = todayText();

  // Nothing of the page's state outlives it.
  useEffect(() => {
    store().reset();
    void loadTechnicians().then(setTechnicians);
    const timer = setInterval(() => setNowMinutes(nowMinutesOfDay()), 60000);
    return () => {
      clearInterval(timer);
      store().reset();
    };
  }, [store]);

  const reload = useCallback(async () => {
    const { selectedDate: day, calendarView: view } = store();
    try {
      await Promise.all([store().fetchAppointments(day), view === 'day' ? Promise.resolve() : store().fetchRange(shownDays(view, day))]);
    } catch {
      message.error('获取预约列表失败');
    }
  }, [message, store]);

  useEffect(() => {
    void reload();
  }, [selectedDate, calendarView, reload]);

  const keep = useCallback((list: CalendarAppointment[]) => (filter ? list.filter((a) => a.employeeId === filter) : list), [filter]);
  const dayShown = useMemo(() => keep(appointments.filter((a) => a.date === selectedDate)), [appointments, selectedDate, keep]);
  const ofDay = useCallback((d: string) => keep((rangeAppointments[d] ?? []).filter((a) => a.date === d)), [rangeAppointments, keep]);

  const opened = useMemo(() => {
    if (!openId) return null;
    const all = [...appointments, ...Object.values(rangeAppointments).flat()];
    return all.find((a) => a.id === openId) ?? lastOpen;
  }, [openId, appointments, rangeAppointments, lastOpen]);

  const open = (a: CalendarAppointment) => {
    setLastOpen(a);
    setOpenId(a.id);
  };

  const changeStatus = async (a: CalendarAppointment, status: AppointmentStatus) => {
    try {
      await store().updateAppointmentStatus(a.id, status);
      message.success(status === 'cancelled' ? '预约已取消' : `状态已更新为${statusLabel(status)}`);
    } catch {
      message.error('更新状态失败');
    }
  };

  const openForm = (editing: CalendarAppointment | null, preset: FormPreset = {}) => {
    store().clearConflict();
    setForm({ editing, preset });
  };

  const move = (days: number) => store().setSelectedDate(dayjs(selectedDate).add(days, 'day').format(DATE_FORMAT));
  const firstShownToday = dayShown.length > 0 && [...dayShown].sort((x, y) => timeToMinutes(x.startTime) - timeToMinutes(y.startTime))[0].date === today;

  return (
    // The page fills the frame's content area, so the grid scrolls inside it and the side panel's button stays in view.
    <div className="appointment-page" style={{ display: 'flex', height: `calc(100vh - ${sizes.headerHeight + 2 * sizes.contentMargin}px)`, minHeight: 480, background: colors.surface, borderRadius: 12, overflow: 'hidden', border: `1px solid ${colors.borderColor}` }}>
      <SidePanel date={selectedDate} isToday={selectedDate === today} appointments={dayShown} canCreate={rights.create} onNew={() => openForm(null)} onOpen={open} />
      <main style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>
        <header style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', padding: '12px 16px' }}>
          <div>
            <h2 style={{ margin: 0, fontSize: 18, color: colors.darkText }}>预约管理</h2>
            <div className="appointment-date-title" style={{ color: colors.secondaryText }}>{dayjs(selectedDate).format('YYYY年MM月DD日 dddd')}</div>
          </div>
          {rights.create && rights.edit && (
            <Button icon={<LoginOutlined />} onClick={() => { store().clearConflict(); setWalkIn(true); }}>
              到店登记
            </Button>
          )}
        </header>
        <nav className="appointment-nav" style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '0 16px 12px', flexWrap: 'wrap' }}>
          <Button icon={<LeftOutlined />} aria-label="前一天" onClick={() => move(-1)} />
          <span className="appointment-nav-label" style={{ minWidth: 120, textAlign: 'center', color: colors.darkText, fontWeight: 600 }}>
            {navLabel(calendarView, selectedDate)}
          </span>
          <Button icon={<RightOutlined />} aria-label="后一天" onClick={() => move(1)} />
          <Button onClick={() => store().setSelectedDate(todayText())}>今天</Button>
          <Space className="appointment-filter" size={4} style={{ marginLeft: 12 }}>
            <Button type={filter === null ? 'primary' : 'default'} size="small" onClick={() => setFilter(null)}>
              全部
            </Button>
            {technicians.slice(0, 4).map((t) => (
              <Button key={t.id} type={filter === t.id ? 'primary' : 'default'} size="small" icon={<Avatar size={16} style={{ background: t.color, fontSize: 10 }}>{t.avatar}</Avatar>} onClick={() => setFilter(filter === t.id ? null : t.id)}>
                {t.name}
              </Button>
            ))}
          </Space>
          <Segmented style={{ marginLeft: 'auto' }} className="appointment-view-switch" value={calendarView} options={VIEWS} onChange={(v) => store().setCalendarView(v as CalendarView)} />
        </nav>
        <section tabIndex={0} aria-label="预约日历" style={{ flex: 1, minHeight: 0, overflow: 'auto', borderTop: `1px solid ${colors.borderColor}` }}>
          {calendarView === 'day' && (
            <DayView
              technicians={filter ? technicians.filter((t) => t.id === filter) : technicians}
              appointments={dayShown}
              nowMinutes={firstShownToday ? nowMinutes : null}
              onOpen={open}
              onHour={rights.create ? (technicianId, hour) => openForm(null, { employeeId: technicianId, startTime: hour }) : undefined}
            />
          )}
          {calendarView === 'week' && <WeekView days={weekDays(selectedDate)} today={today} appointmentsOf={ofDay} onOpen={open} />}
          {calendarView === 'month' && <MonthView weeks={monthGrid(selectedDate)} month={selectedDate.slice(0, 7)} today={today} appointmentsOf={ofDay} onOpen={open} />}
        </section>
      </main>
      <DetailDrawer
        appointment={opened}
        rights={{ edit: rights.edit, cancel: rights.cancel }}
        busy={saving}
        onClose={() => setOpenId(null)}
        onStatus={(a, s) => void changeStatus(a, s)}
        onEdit={(a) => {
          setOpenId(null);
          openForm(a);
        }}
      />
      <AppointmentFormModal
        open={form !== null}
        editing={form?.editing ?? null}
        preset={form?.preset ?? {}}
        shownDate={selectedDate}
        onClose={() => setForm(null)}
        onSaved={() => {
          setForm(null);
          void reload();
        }}
      />
      <WalkInModal open={walkIn} onClose={() => setWalkIn(false)} onBooked={reload} />
    </div>
  );
}
