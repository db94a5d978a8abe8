import dayjs from 'dayjs';
import { describe, expect, it } from 'vitest';
import { phoneDetailStatus, phoneListStatus } from '@/lib/orderStatus';
import type { OrderDetail } from '@/shell/records.gen';
import { barChartHeight, kLabel, openingRange, phoneOrderRow, phoneSummary, rowItems, stepRange, topServices, trendPoints } from './phoneFigures';

const MARCH_10 = dayjs('2025-03-10 15:00:00');

describe('the range', () => {
  it('opens on the last eight days', () => {
    expect(openingRange(MARCH_10)).toEqual({ start: '2025-03-03', end: '2025-03-10' });
  });
  it('moves a week at a time and never ends after today', () => {
    const open = openingRange(MARCH_10);
    const forward = stepRange(open, 1, MARCH_10);
    expect(forward).toEqual({ start: '2025-03-10', end: '2025-03-10' });
    expect(stepRange(forward, -1, MARCH_10)).toEqual({ start: '2025-03-03', end: '2025-03-03' });
    expect(stepRange(open, -1, MARCH_10)).toEqual({ start: '2025-02-24', end: '2025-03-03' });
    // Across a month's end and a leap day.
    expect(stepRange({ start: '2024-02-26', end: '2024-03-04' }, -1, MARCH_10)).toEqual({ start: '2024-02-19', end: '2024-02-26' });
    expect(stepRange({ start: '2024-02-22', end: '2024-02-29' }, 1, MARCH_10)).toEqual({ start: '2024-02-29', end: '2024-03-07' });
  });
});

describe('chart labels and sizes', () => {
  it.each([
    [15000, '15k'],
    [1000, '1k'],
    [2500, '3k'],
    [800, '800'],
    [0, '0'],
  ])('%d reads %s', (v, label) => expect(kLabel(v)).toBe(label));
  it('the top-services chart is 40 px and 36 px per service', () => {
    expect(barChartHeight(3)).toBe(148);
    expect(barChartHeight(5)).toBe(220);
  });
});

describe('answers', () => {
  it('reads the summary by its snake_case keys only, keeps none for a non-object', () => {
    expect(phoneSummary({ today_revenue: 1, today_orders: 2, today_customers: 3, month_revenue: 4 })).toEqual({
      todayRevenue: 1, todayOrders: 2, todayCustomers: 3, monthRevenue: 4,
    });
    // The bridge answers snake_case: a camelCase key is nobody's and counts for nothing.
    expect(phoneSummary({ todayRevenue: 9, todayOrders: 2, today_customers: 3, monthRevenue: 4 })).toEqual({
      todayRevenue: 0, todayOrders: 0, todayCustomers: 3, monthRevenue: 0,
    });
    // Takings withheld for want of their key stay null (the cards show "—"); counts read on.
    expect(phoneSummary({ today_revenue: null, today_orders: 2, today_customers: 3, month_revenue: null })).toEqual({
      todayRevenue: null, todayOrders: 2, todayCustomers: 3, monthRevenue: null,
    });
    expect(phoneSummary(null)).toBeNull();
    expect(phoneSummary([1])).toBeNull();
  });
  it('reads trend points and the first five services under either name', () => {
    expect(trendPoints([{ date: '2025-03-01', revenue: 5, orders: 2 }, { total: 7, order_count: 3 }])).toEqual([
      { date: '2025-03-01', revenue: 5, orders: 2 },
      { date: '', revenue: 7, orders: 3 },
    ]);
    const ranking = Array.from({ length: 7 }, (_, i) => ({ service_name: `s${i}`, count: i, revenue: i * 10 }));
    expect(topServices(ranking).map((s) => s.name)).toEqual(['s0', 's1', 's2', 's3', 's4']);
    expect(topServices([{ name: 'a', order_count: 2, total_revenue: 9 }])).toEqual([{ name: 'a', count: 2, revenue: 9 }]);
  });
  it('keeps an amount withheld from the caller as null, never 0, and its count', () => {
    expect(trendPoints([{ date: '2025-03-01', revenue: null, order_count: 4 }])).toEqual([{ date: '2025-03-01', revenue: null, orders: 4 }]);
    expect(topServices([{ name: 'a', count: 3, revenue: null }])).toEqual([{ name: 'a', count: 3, revenue: null }]);
  });
  it('an order row names walk-ins 散客 and shows its number when it has no lines', () => {
    const detail = {
      order: { id: 'o1', order_no: 'N1', final_amount: 99.6, status: '', created_at: '2025-03-10 10:30:00' },
      items: [],
      payments: [],
      customer_name: null,
    } as unknown as OrderDetail;
    const row = phoneOrderRow(detail);
    expect(row).toMatchObject({ id: 'o1', customer: '散客', amount: 99.6, status: 'completed' });
    expect(rowItems(row)).toBe('N1');
    const lined = phoneOrderRow({ ...detail, items: [{ item_name: '面部护理', quantity: 2 }, { name: '按摩' }] } as unknown as OrderDetail);
    expect(rowItems(lined)).toBe('面部护理, 按摩');
    expect(lined.items.map((i) => i.quantity)).toEqual([2, 1]);
  });
  it('labels statuses: unknown ones as completed in the list, as their own grey text in the detail', () => {
    expect(phoneListStatus('refunded')).toEqual({ label: '已退款', color: '#8c8c8c' });
    expect(phoneDetailStatus('refunded')).toEqual({ label: '已退款', color: '#8c8c8c' });
    expect(phoneListStatus('odd')).toEqual({ label: '已完成', color: '#52c41a' });
    expect(phoneDetailStatus('odd')).toEqual({ label: 'odd', color: '#8c8c8c' });
  });
});
