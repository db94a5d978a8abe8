// The reports page's blocks computed from the command answers: pure functions, so that each
// figure is checked on its own.
import type {
  DashboardStats,
  MemberLevelStats,
  RevenuePoint,
  ServiceRanking,
  TechnicianPerformance,
  TimeSlotStat,
} from '@/shell/commands/analytics';
import type { OrderDetail } from '@/shell/records.gen';
import { figureOrNull, numberOr0 } from '@/lib/format';

// ---------------------------------------------------------------- withheld amounts

/** The key without which the service answers every takings amount as null. */
export const REVENUE_KEY = 'dashboard.view_revenue';

/**
 * Whether the caller may see the amounts of `rows`: the account holds the revenue key and no
 * row's `member` came back withheld (null). No rows withhold nothing.
 */
export function amountsShown(mayView: boolean, rows: readonly unknown[], member = 'revenue'): boolean {
  return mayView && !rows.some((r) => r !== null && typeof r === 'object' && (r as Record<string, unknown>)[member] === null);
}

// ---------------------------------------------------------------- figure cards

export interface Figures {
  /** null: withheld, the card is left out. */
  revenue: number | null;
  orders: number;
  customers: number;
  /** null with the revenue it is made of. */
  average: number | null;
}

/** The range's figures; a withheld revenue (null, or an account without the key) stays null. */
export function figuresOf(stats: Partial<DashboardStats> | null | undefined, mayView = true): Figures {
  const revenue = mayView ? figureOrNull(stats?.today_revenue) : null;
  const orders = numberOr0(stats?.today_orders);
  const average = revenue === null ? null : orders > 0 ? Math.round(revenue / orders) : 0;
  return { revenue, orders, customers: numberOr0(stats?.today_customers), average };
}

/** The change against the previous period in per cent, one decimal; null when there is nothing to compare with. */
export function changePercent(current: number, previous: number): number | null {
  if (previous === 0) return null;
  return Math.round(((current - previous) / previous) * 1000) / 10;
}

// ---------------------------------------------------------------- daily revenue

export interface DayColumn {
  date: string;
  /** "MM/DD" */
  label: string;
  amount: number;
  /** Pixels of the 160 px chart; at least 6. */
  height: number;
}

export const DAY_CHART_HEIGHT = 160;
const DAY_MIN_HEIGHT = 6;

/** One column for each of `days`, amounts from the trend points of those dates (0 without one). */
export function dayColumns(days: readonly string[], trend: readonly RevenuePoint[]): DayColumn[] {
  const byDate = new Map<string, number>();
  for (const p of trend) {
    const point = p as Partial<RevenuePoint> & { amount?: number };
    if (typeof point.date === 'string') byDate.set(point.date, numberOr0(point.revenue ?? point.amount));
  }
  const amounts = days.map((d) => byDate.get(d) ?? 0);
  const top = Math.max(0, ...amounts);
  return days.map((date, i) => ({
    date,
    label: `${date.slice(5, 7)}/${date.slice(8, 10)}`,
    amount: amounts[i],
    height: top > 0 ? Math.max(DAY_MIN_HEIGHT, Math.round((amounts[i] / top) * DAY_CHART_HEIGHT)) : DAY_MIN_HEIGHT,
  }));
}

// ---------------------------------------------------------------- service share

export interface Slice {
  name: string;
  percentage: number;
  color: string;
}

/**
 * The first five services as shares of the ranked services' lines (`count` over the sum of every
 * ranked service's count, 1 when that sum is 0), whole per cent, halves up; `lines` is that sum.
 */
export function serviceSlices(ranking: readonly ServiceRanking[], colors: readonly string[]): { slices: Slice[]; lines: number } {
  const lines = ranking.reduce((s, r) => s + numberOr0(r.count), 0);
  const base = lines > 0 ? lines : 1;
  const slices = ranking.slice(0, 5).map((r, i) => ({
    name: r.service_name,
    percentage: Math.round((numberOr0(r.count) / base) * 100),
    color: colors[i],
  }));
  return { slices, lines };
}

/** An amount in units of ten thousand with one decimal: 1050 is "0.1", 123456 is "12.3". */
export const tenThousandsText = (amount: number): string => (Math.round(amount / 1000) / 10).toFixed(1);

// ---------------------------------------------------------------- technicians

export interface TechnicianRow {
  name: string;
  revenue: number;
  orders: number;
  letter: string;
  /** Whole per cent of the highest revenue. */
  share: number;
}

export function technicianRows(list: readonly TechnicianPerformance[]): TechnicianRow[] {
  const top = list.reduce((m, t) => Math.max(m, numberOr0(t.revenue)), 0);
  return list.map((t) => {
    const name = t.technician_name ?? '';
    const revenue = numberOr0(t.revenue);
    return {
      name,
      revenue,
      orders: numberOr0(t.service_count),
      letter: name.charAt(0) || '?',
      share: top > 0 ? Math.round((revenue / top) * 100) : 0,
    };
  });
}

// ---------------------------------------------------------------- heat map

export const WEEKDAYS = ['周一', '周二', '周三', '周四', '周五', '周六', '周日'] as const;
export const SLOTS = ['9:00-12:00', '12:00-15:00', '15:00-18:00', '18:00-21:00'] as const;

/** The slot of an hour: earlier hours fall into the first, later ones into the last. */
export function slotOfHour(hour: number): number {
  if (hour < 12) return 0;
  if (hour < 15) return 1;
  if (hour < 18) return 2;
  return 3;
}

/** Monday 0 .. Sunday 6 of a "YYYY-MM-DD" text; null when it is not one. */
export function weekdayIndex(date: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  if (Number.isNaN(d.getTime())) return null;
  return (d.getDay() + 6) % 7;
}

/** Counts by weekday (rows Monday..Sunday) and slot. */
export function heatMap(records: readonly TimeSlotStat[]): number[][] {
  const grid = WEEKDAYS.map(() => [0, 0, 0, 0]);
  for (const r of records) {
    const hour = Number.parseInt(String(r.time_slot ?? '').split(':')[0], 10);
    if (Number.isNaN(hour)) continue;
    const slot = slotOfHour(hour);
    const count = numberOr0(r.appointment_count);
    const day = r.date ? weekdayIndex(r.date) : null;
    if (r.date) {
      if (day !== null) grid[day][slot] += count;
    } else {
      const share = Math.round(count / 7);
      for (const row of grid) row[slot] += share;
    }
  }
  return grid;
}

export interface HeatStep {
  color: keyof HeatPalette;
  opacity: number;
  whiteText: boolean;
}
interface HeatPalette {
  roseGold: string;
  roseGoldLight: string;
  champagne: string;
  champagneLight: string;
  softPink: string;
}

export function heatStep(count: number): HeatStep {
  if (count >= 9) return { color: 'roseGold', opacity: 1, whiteText: true };
  // White reads at 4.5:1 on the full theme colour only; the lighter steps carry dark text.
  if (count >= 7) return { color: 'roseGoldLight', opacity: 0.85, whiteText: false };
  if (count >= 5) return { color: 'champagne', opacity: 0.7, whiteText: false };
  if (count >= 3) return { color: 'champagneLight', opacity: 0.55, whiteText: false };
  return { color: 'softPink', opacity: 0.4, whiteText: false };
}

export const HEAT_LEGEND: readonly (keyof HeatPalette)[] = ['softPink', 'champagneLight', 'champagne', 'roseGoldLight', 'roseGold'];

// ---------------------------------------------------------------- customers

export interface CustomerFigures {
  total: number;
  members: number;
  newThisMonth: number;
  avgVisits: number;
  newShare: number;
  memberShare: number;
}

/**
 * The customer tiles from the per-level analysis of the range (every customer is in one level)
 * and this month's new customers of the current figures. The visit figure is the completed
 * orders of the range per customer.
 */
export function customerFigures(levels: readonly MemberLevelStats[], newThisMonth: number): CustomerFigures {
  let total = 0;
  let members = 0;
  let visits = 0;
  for (const l of levels) {
    const n = numberOr0(l.customer_count);
    total += n;
    visits += numberOr0(l.visit_count);
    if (l.member_level && l.member_level !== 'normal' && l.member_level !== 'none') members += n;
  }
  return {
    total,
    members,
    newThisMonth,
    avgVisits: total > 0 ? Math.round((visits / total) * 10) / 10 : 0,
    newShare: total > 0 ? Math.round((newThisMonth / total) * 100) : 0,
    memberShare: total > 0 ? Math.round((members / total) * 100) : 0,
  };
}

// ---------------------------------------------------------------- order rows

export interface OrderRow {
  id: string;
  orderNo: string;
  customer: string;
  amount: number;
  status: string;
  createdAt: string;
  items: string;
  signed: boolean;
  cashier: string;
  technicians: string;
}

export function orderRow(d: OrderDetail): OrderRow {
  const items = d.items ?? [];
  const technicians = [...new Set(items.map((i) => i.technician_name).filter((n): n is string => !!n))];
  return {
    id: d.order?.id ?? '',
    orderNo: d.order?.order_no ?? '',
    customer: d.customer_name || '散客',
    amount: numberOr0(d.order?.final_amount),
    status: d.order?.status || 'completed',
    createdAt: d.order?.created_at ?? '',
    items: items.map((i) => i.item_name).filter(Boolean).join(', '),
    signed: d.has_signature === true,
    cashier: d.created_by_name ?? '',
    technicians: technicians.join(', '),
  };
}

/** The rows of an order-list answer: the page's `data` list, bare or inside an envelope. */
export function orderListOf(reply: unknown): OrderDetail[] {
  let v: unknown = reply;
  for (let i = 0; i < 2 && v !== null && typeof v === 'object' && !Array.isArray(v); i++) v = (v as { data?: unknown }).data;
  return Array.isArray(v) ? (v as OrderDetail[]) : [];
}
