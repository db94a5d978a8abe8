// The dashboard's figures from its command answers: pure, so each is checked on its own.
import type { RevenuePoint, TechnicianPerformance } from '@/shell/commands/analytics';
import { numberOr0 } from '@/lib/format';

/** Today's average order: whole yuan, 0 without orders. */
export const averageOrder = (revenue: number, orders: number): number => (orders > 0 ? Math.round(revenue / orders) : 0);

export const RANK_COLORS = ['#B76E79', '#D4A574', '#7C9EB2'] as const;

export interface RankEntry {
  name: string;
  revenue: number;
  /** Whole per cent of the first entry's revenue. */
  share: number;
  color: string;
}

/** The first three technicians; a nameless one is "技师" and its place. */
export function rankEntries(list: readonly TechnicianPerformance[]): RankEntry[] {
  const top = numberOr0(list[0]?.revenue) || 1;
  return list.slice(0, 3).map((t, i) => {
    const revenue = numberOr0(t.revenue);
    return { name: t.technician_name || `技师${i + 1}`, revenue, share: Math.round((revenue / top) * 100), color: RANK_COLORS[i] };
  });
}

/** The team's total: the revenue of every technician of the list, not only the three shown. */
export const teamTotal = (list: readonly TechnicianPerformance[]): number => list.reduce((s, t) => s + numberOr0(t.revenue), 0);

export const TREND_CHART_HEIGHT = 200;
const TREND_MIN_BAR = 8;
export const HIGHLIGHT_INDEX = 4;

export interface TrendBar {
  /** "MM/DD" of the point's date. */
  label: string;
  value: number;
  /** Pixels of the 200 px chart: the whole per cent of the top value, at least 8. */
  height: number;
  highlighted: boolean;
  /** Shown above the bar (the tooltip's text) for the highlighted bar and for the top bars. */
  caption: boolean;
}

export function trendBars(trend: readonly RevenuePoint[]): TrendBar[] {
  const values = trend.map((p) => numberOr0(p.revenue));
  const top = Math.max(1, ...values);
  return trend.map((p, i) => {
    const date = String(p.date ?? '');
    const pct = Math.round((values[i] / top) * 100);
    return {
      label: `${date.slice(5, 7)}/${date.slice(8, 10)}`,
      value: values[i],
      height: Math.max(TREND_MIN_BAR, Math.round((pct / 100) * TREND_CHART_HEIGHT)),
      highlighted: i === HIGHLIGHT_INDEX,
      caption: i === HIGHLIGHT_INDEX || values[i] === top,
    };
  });
}

/** The strip over the chart: the week's sum, the mean over seven days, the best day. */
export function trendStrip(trend: readonly RevenuePoint[]): { total: number; daily: number; best: number } {
  const values = trend.map((p) => numberOr0(p.revenue));
  const total = values.reduce((s, v) => s + v, 0);
  return { total, daily: Math.round(total / 7), best: values.length > 0 ? Math.max(...values) : 0 };
}
