// The reports page's state: the chosen range, the blocks and the order list of the last ask
// (the newest of overlapping loads wins), which amounts the caller may see, and the export.
import { useCallback, useState } from 'react';
import { App as KitApp } from 'antd';
import type { Dayjs } from 'dayjs';
import { dayCount, dayText, lastDayList, lastDays, orderDateRange, presetRange, previousPeriod, RANGE_PRESETS, type DayRange, type RangePreset } from '@/lib/dayRange';
import {
  amountsShown,
  customerFigures,
  dayColumns,
  figuresOf,
  heatMap,
  orderListOf,
  orderRow,
  REVENUE_KEY,
  serviceSlices,
  technicianRows,
  type CustomerFigures,
  type DayColumn,
  type Figures,
  type OrderRow,
  type Slice,
  type TechnicianRow,
} from '@/features/analytics/figures';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import type { DashboardStats, RevenuePoint, ServiceRanking } from '@/shell/commands/analytics';
import { commandErrorText, unwrapData, unwrapList } from '@/shell/reply';
import { defaultBeautyColors } from '@/shell/themeStore';
import { useCommand, useSave } from '@/shell/useCommand';
import { exportFileName, ordersCsv } from './csv';

const SLICE_COLORS = [defaultBeautyColors.roseGold, '#1890FF', '#722ED1', '#FAAD14', '#52C41A'];
const LIST_ROWS = 50;
// The order list's own clamp: a shorter page is the last one.
const EXPORT_PAGE = 100;
const SAVE_CANCELLED = '用户取消了保存';
const NO_ORDERS: OrderRow[] = [];

export interface Blocks {
  current: Figures;
  previous: Figures;
  days: DayColumn[];
  /** Whether the answers carried the daily takings (none withheld). */
  daysShown: boolean;
  slices: Slice[];
  /** Whether the answers carried the services' takings. */
  slicesShown: boolean;
  technicians: TechnicianRow[];
  heat: number[][];
  customers: CustomerFigures;
}

/** Each failing call counts as no answer, so that one failure never blanks the page. */
const orNull = <T,>(p: Promise<T>): Promise<T | null> => p.catch(() => null);

async function loadBlocks(range: DayRange, mayView: boolean): Promise<Blocks> {
  const prev = previousPeriod(range);
  const week = lastDays(7);
  const args = { start_date: range.start, end_date: range.end };
  const [current, previous, trend, ranking, technicians, slots, levels] = await Promise.all([
    orNull(callCommand('get_dashboard_stats', args)),
    orNull(callCommand('get_dashboard_stats', { start_date: prev.start, end_date: prev.end })),
    orNull(callCommand('get_revenue_trend', { start_date: week.start, end_date: week.end })),
    orNull(callCommand('get_service_ranking', args)),
    orNull(callCommand('get_technician_performance', args)),
    orNull(callCommand('get_time_slot_analysis', args)),
    orNull(callCommand('get_customer_analysis', args)),
  ]);
  const stats = unwrapData<Partial<DashboardStats> | null>(current);
  const points = unwrapList<RevenuePoint>(trend);
  const ranked = unwrapList<ServiceRanking>(ranking);
  return {
    current: figuresOf(stats, mayView),
    previous: figuresOf(unwrapData(previous), mayView),
    days: dayColumns(lastDayList(7), points),
    daysShown: amountsShown(mayView, points),
    slices: serviceSlices(ranked, SLICE_COLORS).slices,
    slicesShown: amountsShown(mayView, ranked),
    technicians: technicianRows(unwrapList(technicians)),
    heat: heatMap(unwrapList(slots)),
    customers: customerFigures(unwrapList(levels), typeof stats?.new_customers_month === 'number' ? stats.new_customers_month : 0),
  };
}

/** Every order of the range, newest first, read a page at a time. */
async function allOrders(range: DayRange) {
  const orders = [];
  for (let page = 1; ; page++) {
    const reply = await callCommand('get_orders', { page, per_page: EXPORT_PAGE, date_range: orderDateRange(range) });
    const rows = orderListOf(reply);
    orders.push(...rows);
    if (rows.length < EXPORT_PAGE) return orders;
  }
}

const rangeOf = (p: RangePreset | null, cr: [Dayjs, Dayjs] | null): DayRange =>
  cr ? { start: dayText(cr[0]), end: dayText(cr[1]) } : p ? presetRange(p) : lastDays(7);

export function useReports() {
  const { message } = KitApp.useApp();
  const mayView = useAppStore((s) => s.hasPerm(REVENUE_KEY));
  const [preset, setPreset] = useState<RangePreset | null>('week');
  const [custom, setCustom] = useState<[Dayjs, Dayjs] | null>(null);
  const range = rangeOf(preset, custom);

  // Every ask loads again, the same range too; when loads overlap the newest wins. The list
  // spins from the click on, and the figures of the range before stay until the new ones come.
  const [asked, setAsked] = useState(() => ({ range: rangeOf('week', null), n: 0 }));
  const load = useCallback((r: DayRange) => setAsked((a) => ({ range: r, n: a.n + 1 })), []);
  const blockLoad = useCommand(() => loadBlocks(asked.range, mayView), [asked, mayView]);
  // A failing list is an empty one.
  const orderLoad = useCommand(
    () =>
      callCommand('get_orders', { page: 1, per_page: LIST_ROWS, date_range: orderDateRange(asked.range) }).then(
        (answer) => orderListOf(answer).map(orderRow),
        () => NO_ORDERS,
      ),
    [asked],
  );

  const choosePreset = (p: RangePreset) => {
    setPreset(p);
    setCustom(null);
    load(rangeOf(p, null));
  };

  const chooseCustom = (values: [Dayjs | null, Dayjs | null] | null) => {
    const cr: [Dayjs, Dayjs] | null = values && values[0] && values[1] ? [values[0], values[1]] : null;
    setCustom(cr);
    setPreset(null);
    load(rangeOf(null, cr));
  };

  // No orders is a warning; a cancelled save dialog says nothing; another refusal its own text.
  const exportRun = useSave(
    async (r: DayRange) => {
      const list = await allOrders(r);
      if (list.length === 0) {
        message.warning('该时间段没有订单数据');
        return null;
      }
      const answer = await callCommand('save_report_csv', { filename: exportFileName(r), content: ordersCsv(list) });
      return { count: list.length, answer };
    },
    {
      success: (done) => (done?.answer.success ? `已导出 ${done.count} 条订单至 ${done.answer.path}` : null),
      refused: (done) => (done && !done.answer.success && done.answer.error !== SAVE_CANCELLED ? done.answer.error : null),
      failureText: (e) => {
        console.error('导出失败:', commandErrorText(e));
        return '导出失败';
      },
    },
  );

  return {
    /** The account holds the revenue key. */
    mayView,
    preset,
    custom,
    label: custom ? `${dayCount(range)}天` : preset ? (RANGE_PRESETS.find((p) => p.value === preset)?.label ?? '今日') : '今日',
    blocks: blockLoad.data ?? null,
    orders: orderLoad.data ?? NO_ORDERS,
    ordersLoading: orderLoad.loading,
    choosePreset,
    chooseCustom,
    search: () => custom && load(rangeOf(null, custom)),
    exporting: exportRun.busy,
    exportCsv: async () => {
      if (!exportRun.busy) await exportRun.run(range);
    },
  };
}
