// The phone home page: six shortcuts (one the staff member's own check-in), today's and the
// month's figures, today's appointments and the first stock alerts, all through the bridge.
// Each shortcut, card and list shows only to an account holding the key its page or command
// needs: a refused figure is hidden, never shown as 0.
import { type CSSProperties, type ReactNode } from 'react';
import { App as KitApp, Spin, Tag } from 'antd';
import {
  AlertOutlined,
  BarChartOutlined,
  CalendarOutlined,
  CheckCircleOutlined,
  ClockCircleOutlined,
  LoginOutlined,
  RightOutlined,
  ShoppingCartOutlined,
  ShoppingOutlined,
  UserOutlined,
} from '@ant-design/icons';
import dayjs from 'dayjs';
import { dayText } from '@/lib/dayRange';
import { pressable } from '@/lib/pressable';
import { timeOf } from '@/features/employee/attendance';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useCommand, useSave } from '@/shell/useCommand';
import { checkInOnce, readTodayRecord } from '@/features/employee/clock';
import { useBeautyColors } from '@/shell/themeStore';
import { useNav } from '@/shell/useNav';
import { phoneSummary, type PhoneSummary } from '@/features/analytics/phoneFigures';
import { FigureCards, gradient135, IconSquare } from '@/features/analytics/FigureCards';
import {
  APPOINTMENT_PAGE,
  appointmentClock,
  appointmentTag,
  clockOf,
  todaysAppointments,
  type HomeAppointment,
} from './figures';

interface StockAlert {
  product_id: string;
  product_name: string;
  current_stock: number;
}

async function loadOwnCheckIn(today: string): Promise<string | null> {
  const time = (await readTodayRecord(today))?.check_in_time;
  return typeof time === 'string' && time !== '' ? time : null;
}

const NOTHING_LOADED: { figures: PhoneSummary | null; appointments: HomeAppointment[]; alerts: StockAlert[] } = { figures: null, appointments: [], alerts: [] };

export default function MobileDashboard() {
  const c = useBeautyColors();
  const nav = useNav();
  const { message } = KitApp.useApp();
  const employeeId = useAppStore((s) => s.currentUser?.employeeId ?? null);
  const hasPerm = useAppStore((s) => s.hasPerm);
  const mayBook = hasPerm('appointment.view');
  const mayStock = hasPerm('inventory.view');
  const home = useCommand(
    async () => {
      // The home's own key reads the day's figures; the takings come only with the revenue key.
      const [summary, todays, alertReply] = await Promise.all([
        callCommand('get_dashboard_stats', {}).catch(() => null),
        mayBook
          ? todaysAppointments(async (page) => unwrapList<HomeAppointment>(await callCommand('get_appointments', { page, perPage: APPOINTMENT_PAGE })), dayText(dayjs()))
          : [],
        mayStock ? callCommand('get_inventory_alerts').catch(() => null) : null,
      ]);
      return { figures: phoneSummary(summary), appointments: todays, alerts: Array.isArray(alertReply) ? (alertReply as StockAlert[]).slice(0, 3) : [] };
    },
    [employeeId, mayBook, mayStock],
    { onError: (e) => console.error('加载仪表盘失败:', e) },
  );
  const { figures, appointments, alerts } = home.data ?? NOTHING_LOADED;
  const loading = home.loading;
  const checkInLoad = useCommand(() => (employeeId ? loadOwnCheckIn(dayText(dayjs())) : Promise.resolve(null)), [employeeId]);
  const checkedInTime = checkInLoad.data ?? null;

  // A second check-in of the day is no failure: it says so and shows the stored time.
  const checking = useSave(
    async (id: string) => {
      const { done, answer } = await checkInOnce(id);
      if (!done) {
        checkInLoad.set(await loadOwnCheckIn(dayText(dayjs())));
        message.info('今日已签到');
        return false;
      }
      const time = (answer as { check_in_time?: unknown } | null)?.check_in_time;
      checkInLoad.set(typeof time === 'string' && time !== '' ? time : clockOf(new Date()));
      return true;
    },
    {
      success: (done) => (done ? '签到成功' : null),
      failureText: (e) => (e === undefined || e === null ? '' : String(e)) || '签到失败',
    },
  );
  const signing = checking.busy;
  const checkIn = async () => {
    if (!employeeId) {
      message.warning('请使用员工账号登录后签到');
      return;
    }
    await checking.run(employeeId);
  };

  if (loading) {
    return (
      <div className="mobile-dashboard" style={{ textAlign: 'center', padding: 60 }}>
        <Spin size="large" />
      </div>
    );
  }

  const checkedIn = checkedInTime !== null;
  const card: CSSProperties = { background: c.surface, border: `1px solid ${c.cardBorder}`, boxShadow: c.shadowCard };
  const shortcuts: { key: string; caption: string; icon: ReactNode; background: string; onClick: () => void; busy?: boolean; permission?: string }[] = [
    { key: 'billing', caption: '收银开单', icon: <ShoppingCartOutlined />, background: gradient135(c.roseGold, c.roseGoldLight), onClick: () => nav('/m/billing'), permission: 'billing.view' },
    { key: 'appointment', caption: '预约管理', icon: <CalendarOutlined />, background: gradient135('#1890ff', '#69b1ff'), onClick: () => nav('/m/appointment'), permission: 'appointment.view' },
    checkedIn
      ? {
          key: 'check-in',
          caption: `已签到 ${timeOf(checkedInTime)}`,
          icon: <CheckCircleOutlined />,
          background: gradient135('#52c41a', '#95de64'),
          onClick: () => nav('/m/attendance'),
        }
      : { key: 'check-in', caption: '打卡签到', icon: <LoginOutlined />, background: gradient135('#faad14', '#ffd666'), onClick: () => void checkIn(), busy: signing },
    { key: 'inventory', caption: '进销存', icon: <ShoppingOutlined />, background: gradient135('#722ed1', '#b37feb'), onClick: () => nav('/m/inventory'), permission: 'inventory.view' },
    { key: 'customer', caption: '客户管理', icon: <UserOutlined />, background: gradient135('#13c2c2', '#5cdbd3'), onClick: () => nav('/m/customer'), permission: 'customer.view' },
    { key: 'analytics', caption: '数据分析', icon: <BarChartOutlined />, background: gradient135('#eb2f96', '#ff85c0'), onClick: () => nav('/m/analytics'), permission: 'analytics.view' },
  ].filter((s) => !s.permission || hasPerm(s.permission));

  return (
    <div className="mobile-dashboard" style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
      <div className="home-shortcuts" style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 10, marginBottom: 16 }}>
        {shortcuts.map((s) => (
          <button
            type="button"
            key={s.key}
            className="home-shortcut"
            data-key={s.key}
            aria-busy={s.busy ? true : undefined}
            onClick={s.busy ? undefined : s.onClick}
            style={{
              ...card,
              padding: '14px 8px',
              borderRadius: 14,
              display: 'flex',
              flexDirection: 'column',
              alignItems: 'center',
              gap: 8,
              cursor: s.busy ? 'default' : 'pointer',
              opacity: s.busy ? 0.7 : 1,
              pointerEvents: s.busy ? 'none' : undefined,
              font: 'inherit',
            }}
          >
            <IconSquare size={40} radius={12} background={s.background}>
              {s.busy ? <Spin size="small" /> : s.icon}
            </IconSquare>
            <span
              className="home-shortcut-caption"
              style={{ fontWeight: 700, fontSize: 12, color: c.darkText, whiteSpace: checkedIn ? 'normal' : 'nowrap', textAlign: 'center' }}
            >
              {s.caption}
            </span>
          </button>
        ))}
      </div>

      {figures && (
        <div style={{ marginBottom: 16 }}>
          <FigureCards figures={figures} />
        </div>
      )}

      {mayBook && (
      <div className="home-appointments" style={{ ...card, padding: 16, borderRadius: 16 }}>
        <div {...pressable(() => nav('/m/appointment'))} style={{ display: 'flex', alignItems: 'center', gap: 8, cursor: 'pointer', marginBottom: 8 }}>
          <IconSquare size={28} radius={8} background={gradient135('#1890ff', '#69b1ff')}>
            <CalendarOutlined />
          </IconSquare>
          <span style={{ fontWeight: 600, color: c.darkText }}>今日预约</span>
          <Tag color="blue" className="home-appointments-count">
            {appointments.length} 个
          </Tag>
          <RightOutlined style={{ marginLeft: 'auto', color: c.secondaryText }} />
        </div>
        {appointments.length === 0 ? (
          <div className="home-appointments-empty" style={{ color: c.secondaryText, textAlign: 'center', padding: 12 }}>
            今日暂无预约
          </div>
        ) : (
          appointments.map((a, i) => {
            const tag = appointmentTag(a.status);
            return (
              <div
                key={a.id ?? i}
                className="home-appointment"
                style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '8px 0', borderTop: i === 0 ? undefined : `1px solid ${c.borderColor}30` }}
              >
                <ClockCircleOutlined style={{ color: c.secondaryText }} />
                <span className="home-appointment-time" style={{ color: c.darkText, minWidth: 40 }}>
                  {appointmentClock(a.appointment_time)}
                </span>
                <span className="home-appointment-name" style={{ color: c.darkText, flex: 1 }}>
                  {a.customer_name || '-'}
                </span>
                <Tag color={tag.color}>{tag.label}</Tag>
              </div>
            );
          })
        )}
      </div>
      )}

      {alerts.length > 0 && (
        <div className="home-alerts" style={{ ...card, padding: 16, borderRadius: 16 }}>
          <div {...pressable(() => nav('/m/inventory'))} style={{ display: 'flex', alignItems: 'center', gap: 8, cursor: 'pointer', marginBottom: 8 }}>
            <IconSquare size={28} radius={8} background={gradient135('#ff4d4f', '#ff7875')}>
              <AlertOutlined />
            </IconSquare>
            <span style={{ fontWeight: 600, color: c.darkText }}>库存预警</span>
            <Tag color="red">{alerts.length} 项</Tag>
            <RightOutlined style={{ marginLeft: 'auto', color: c.secondaryText }} />
          </div>
          {alerts.map((a, i) => (
            <div key={a.product_id ?? i} className="home-alert" style={{ display: 'flex', justifyContent: 'space-between', padding: '6px 0' }}>
              <span style={{ color: c.darkText }}>{a.product_name}</span>
              <Tag color="red">库存 {a.current_stock}</Tag>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
