// The dashboard's answers, read once when the page opens, and which of their amounts the caller
// may see: an amount the service withholds (null) or the account's keys do not open is hidden.
import dayjs from 'dayjs';
import { dayText, lastDays } from '@/lib/dayRange';
import { amountsShown, REVENUE_KEY } from '@/features/analytics/figures';
import { figureOrNull } from '@/lib/format';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import type { DashboardStats, RevenuePoint, TechnicianPerformance } from '@/shell/commands/analytics';
import type { AttendanceSummary } from '@/shell/records.gen';
import { unwrapData } from '@/shell/reply';
import { useCommand } from '@/shell/useCommand';

const NO_TECHNICIANS: TechnicianPerformance[] = [];
const NO_POINTS: RevenuePoint[] = [];

async function loadDashboard() {
  const week = lastDays(7);
  const range = { start_date: week.start, end_date: week.end };
  const [s, t, r] = await Promise.all([
    callCommand('get_dashboard_stats', {}),
    callCommand('get_technician_performance', range),
    callCommand('get_revenue_trend', range),
  ]);
  const list = unwrapData(t);
  const points = unwrapData(r);
  let attendance: AttendanceSummary | null = null;
  try {
    const a = unwrapData<AttendanceSummary>(await callCommand('get_attendance_summary', { date: dayText(dayjs()) }));
    if (a && typeof a === 'object' && 'total_active' in a) attendance = a;
  } catch {
    // no attendance panel
  }
  return {
    stats: (unwrapData(s) ?? {}) as Partial<DashboardStats>,
    technicians: (Array.isArray(list) ? list : []) as TechnicianPerformance[],
    trend: (Array.isArray(points) ? points : []) as RevenuePoint[],
    attendance,
  };
}

export function useDashboard() {
  const mayView = useAppStore((s) => s.hasPerm(REVENUE_KEY));
  const loaded = useCommand(loadDashboard, [], { onError: (e) => console.error('加载仪表盘数据失败:', e) });
  const data = loaded.data;
  const trend = data?.trend ?? NO_POINTS;
  return {
    loading: loaded.loading,
    /** The account holds the revenue key. */
    mayView,
    stats: data?.stats ?? null,
    technicians: data?.technicians ?? NO_TECHNICIANS,
    trend,
    attendance: data?.attendance ?? null,
    /** Today's takings; null while withheld. */
    revenue: mayView ? figureOrNull(data?.stats.today_revenue) : null,
    /** Whether the week's takings (the trend and its totals) may be shown. */
    trendShown: amountsShown(mayView, trend),
  };
}
