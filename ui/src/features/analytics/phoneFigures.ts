// The phone reports page's figures from its command answers, the week steps of its range and
// the labels of its charts: pure, so each is checked on its own.
import dayjs, { type Dayjs } from 'dayjs';
import { dayText, type DayRange } from '@/lib/dayRange';
import { DATE_FORMAT, figureOrNull, numberOr0 } from '@/lib/format';
import type { DashboardStats, OrderDetail, RevenuePoint, TodaySummary } from '@/shell/records.gen';

const parseDay = (text: string): Dayjs => dayjs(text, DATE_FORMAT);

/** The opening range: seven days ago to today, eight days. */
export function openingRange(now: Dayjs = dayjs()): DayRange {
  const today = now.startOf('day');
  return { start: dayText(today.subtract(7, 'day')), end: dayText(today) };
}

/** One week back (-1) or forward (+1): both days move seven days, and the last never passes today. */
export function stepRange(range: DayRange, direction: -1 | 1, now: Dayjs = dayjs()): DayRange {
  const today = dayText(now.startOf('day'));
  const start = dayText(parseDay(range.start).add(7 * direction, 'day'));
  const end = dayText(parseDay(range.end).add(7 * direction, 'day'));
  return { start, end: end > today ? today : end };
}

/** A value axis mark: thousands as "15k", smaller values as they are. */
export const kLabel = (value: number): string => (value >= 1000 ? `${(value / 1000).toFixed(0)}k` : String(value));

/** The top-services chart: 40 px and 36 px per service. */
export const barChartHeight = (services: number): number => 40 + 36 * services;

/** The takings are null when the account may not see them (the service withholds them). */
export interface PhoneSummary {
  todayRevenue: number | null;
  todayOrders: number;
  todayCustomers: number;
  monthRevenue: number | null;
}

const pick = (o: Record<string, unknown>, ...keys: string[]): unknown => keys.map((k) => o[k]).find((v) => v !== undefined);

/** The keys the cards read, in both answers they come from (the home's stats, the reports' summary). */
type SummaryKey = 'today_revenue' | 'today_orders' | 'today_customers' | 'month_revenue';
type SummaryAnswer = Pick<DashboardStats, SummaryKey> | Pick<TodaySummary, SummaryKey>;

/** The cards from a summary answer, read at its top level. */
export function phoneSummary(reply: unknown): PhoneSummary | null {
  if (reply === null || typeof reply !== 'object' || Array.isArray(reply)) return null;
  // Any key may be missing or withheld (null): read each as unknown.
  const s = reply as { [K in keyof SummaryAnswer]?: unknown };
  return {
    todayRevenue: figureOrNull(s.today_revenue),
    todayOrders: numberOr0(s.today_orders),
    todayCustomers: numberOr0(s.today_customers),
    monthRevenue: figureOrNull(s.month_revenue),
  };
}

export type TrendPoint = Omit<RevenuePoint, 'revenue'> & {
  /** null: withheld from a caller without the revenue key */
  revenue: number | null;
};

export function trendPoints(list: readonly Record<string, unknown>[]): TrendPoint[] {
  return list.map((p) => ({
    date: typeof p.date === 'string' ? p.date : '',
    revenue: figureOrNull(pick(p, 'revenue', 'total')),
    orders: numberOr0(pick(p, 'order_count', 'orders')),
  }));
}

export interface PhoneTopService {
  name: string;
  count: number;
  /** null: withheld from a caller without the revenue key */
  revenue: number | null;
}

export function topServices(list: readonly Record<string, unknown>[]): PhoneTopService[] {
  return list.slice(0, 5).map((s) => {
    const name = pick(s, 'name', 'service_name');
    return { name: typeof name === 'string' ? name : '', count: numberOr0(pick(s, 'count', 'order_count')), revenue: figureOrNull(pick(s, 'revenue', 'total_revenue')) };
  });
}

export interface PhoneOrderRow {
  id: string;
  orderNo: string;
  customer: string;
  amount: number;
  status: string;
  createdAt: string;
  items: { name: string; quantity: number }[];
}

const lineName = (l: Record<string, unknown>): string => {
  const n = pick(l, 'item_name', 'name', 'product_name');
  return typeof n === 'string' ? n : '';
};

export function phoneOrderRow(d: OrderDetail): PhoneOrderRow {
  const loose = d as unknown as Record<string, unknown>;
  const order = (d.order ?? {}) as unknown as Record<string, unknown>;
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  return {
    id: text(loose.id) || text(order.id),
    orderNo: text(loose.order_no) || text(order.order_no),
    customer: d.customer_name || '散客',
    amount: numberOr0(pick(loose, 'final_amount') ?? order.final_amount),
    status: text(loose.status) || text(order.status) || 'completed',
    createdAt: text(loose.created_at) || text(order.created_at),
    items: (d.items ?? []).map((l) => {
      const line = l as unknown as Record<string, unknown>;
      return { name: lineName(line), quantity: typeof line.quantity === 'number' ? line.quantity : 1 };
    }),
  };
}

/** The list's second line: the item names, else the order number. */
export const rowItems = (r: PhoneOrderRow): string => (r.items.length > 0 ? r.items.map((i) => i.name).join(', ') : r.orderNo);
