import { describe, expect, it } from 'vitest';
import type { ServiceRanking, TimeSlotStat } from '@/shell/commands/analytics';
import { anOrder, anOrderDetail, anOrderItem } from '@/testing/records';
import {
  amountsShown,
  changePercent,
  customerFigures,
  dayColumns,
  figuresOf,
  heatMap,
  heatStep,
  orderListOf,
  orderRow,
  serviceSlices,
  tenThousandsText,
  slotOfHour,
  technicianRows,
  weekdayIndex,
} from './figures';

describe('changePercent', () => {
  it.each([
    [150, 100, 50],
    [100, 150, -33.3],
    [100, 100, 0],
    [1, 3, -66.7],
    [0, 100, -100],
    [5, 0, null],
    [0, 0, null],
    [112.5, 100, 12.5],
  ])('%d against %d is %s', (cur, prev, change) => {
    expect(changePercent(cur, prev)).toBe(change);
  });
});

describe('figuresOf', () => {
  it('reads missing figures as 0 and never divides by zero', () => {
    expect(figuresOf(null)).toEqual({ revenue: 0, orders: 0, customers: 0, average: 0 });
    expect(figuresOf({ today_revenue: 1000, today_orders: 3, today_customers: 2 })).toEqual({ revenue: 1000, orders: 3, customers: 2, average: 333 });
  });
  it('keeps a withheld revenue and the average made of it null, the counts as they are', () => {
    const withheld = { revenue: null, orders: 3, customers: 2, average: null };
    expect(figuresOf({ today_revenue: null as unknown as number, today_orders: 3, today_customers: 2 })).toEqual(withheld);
    expect(figuresOf({ today_revenue: 1000, today_orders: 3, today_customers: 2 }, false)).toEqual(withheld);
  });
});

describe('amountsShown', () => {
  it.each([
    [true, [{ revenue: 5 }, { revenue: 0 }], true],
    [true, [], true],
    [true, [{ revenue: 5 }, { revenue: null }], false],
    [false, [{ revenue: 5 }], false],
    [true, [null, { revenue: 1 }], true],
  ])('with the key %s over %j: %s', (mayView, rows, shown) => {
    expect(amountsShown(mayView, rows)).toBe(shown);
  });
  it('reads the member it is given', () => {
    expect(amountsShown(true, [{ revenue: 1, total_spending: null }], 'total_spending')).toBe(false);
  });
});

describe('dayColumns', () => {
  const days = ['2025-03-01', '2025-03-02', '2025-03-03'];
  it('scales to 160 px with at least 6, a missing day 0', () => {
    const cols = dayColumns(days, [
      { date: '2025-03-01', revenue: 800, orders: 2 },
      { date: '2025-03-03', revenue: 20, orders: 1 },
      { date: '2025-02-01', revenue: 9999, orders: 1 },
    ]);
    expect(cols.map((c) => [c.label, c.amount, c.height])).toEqual([
      ['03/01', 800, 160],
      ['03/02', 0, 6],
      ['03/03', 20, 6],
    ]);
  });
  it('gives every column 6 px when nothing was earned', () => {
    expect(dayColumns(days, []).map((c) => c.height)).toEqual([6, 6, 6]);
  });
});

describe('serviceSlices', () => {
  // Each service's lines counted, and revenue that says otherwise: the shares follow the lines.
  const rank = (counts: number[]): ServiceRanking[] =>
    counts.map((n, i) => ({ service_name: `s${i}`, category: '', count: n, revenue: 1000 - n, avg_price: 0 }));
  const colors = ['a', 'b', 'c', 'd', 'e'];

  it('cuts five slices by lines, halves up, leaving the rest empty', () => {
    const { slices, lines } = serviceSlices(rank([100, 50, 30, 10, 5, 5]), colors);
    expect(slices.map((s) => s.percentage)).toEqual([50, 25, 15, 5, 3]);
    expect(slices.map((s) => s.color)).toEqual(colors);
    expect(100 - slices.reduce((s, x) => s + x.percentage, 0)).toBe(2);
    expect(lines).toBe(200);
  });
  it('shares of nothing are 0', () => {
    expect(serviceSlices(rank([0, 0]), colors).slices.map((s) => s.percentage)).toEqual([0, 0]);
    expect(serviceSlices([], colors)).toEqual({ slices: [], lines: 0 });
  });
});

describe('tenThousandsText', () => {
  it.each([[0, '0.0'], [1050, '0.1'], [149, '0.0'], [500, '0.1'], [123456, '12.3'], [99999, '10.0']])('%d is %s', (a, t) => {
    expect(tenThousandsText(a)).toBe(t);
  });
});

describe('technicianRows', () => {
  it('scales bars to the best and marks a nameless row with "?"', () => {
    const rows = technicianRows([
      { technician_id: 'a', technician_name: '李娜', service_count: 4, revenue: 800, commission: 0, avg_rating: 0, attendance_days: 0 },
      { technician_id: 'b', technician_name: '', service_count: 1, revenue: 300, commission: 0, avg_rating: 0, attendance_days: 0 },
    ]);
    expect(rows.map((r) => [r.letter, r.orders, r.share])).toEqual([['李', 4, 100], ['?', 1, 38]]);
  });
});

describe('heat map', () => {
  it.each([
    [8, 0], [9, 0], [11, 0], [12, 1], [14, 1], [15, 2], [17, 2], [18, 3], [20, 3], [23, 3],
  ])('hour %i is slot %i', (hour, slot) => {
    expect(slotOfHour(hour)).toBe(slot);
  });

  it('puts dated records on their weekday and spreads undated ones', () => {
    const records = [
      { time_slot: '20:00', date: '2025-03-16', appointment_count: 2, revenue: 0 }, // a Sunday
      { time_slot: '08:00', date: '2025-03-10', appointment_count: 1, revenue: 0 }, // a Monday
      { time_slot: '10:00', date: '2025-03-10', appointment_count: 3, revenue: 0 },
      { time_slot: '13:00', date: '', appointment_count: 14, revenue: 0 },
    ] as TimeSlotStat[];
    const grid = heatMap(records);
    expect(weekdayIndex('2025-03-16')).toBe(6);
    expect(grid[6]).toEqual([0, 2, 0, 2]);
    expect(grid[0]).toEqual([4, 2, 0, 0]);
    expect(grid.map((r) => r[1])).toEqual([2, 2, 2, 2, 2, 2, 2]);
  });

  it.each([
    [0, 'softPink', 0.4, false], [2, 'softPink', 0.4, false], [3, 'champagneLight', 0.55, false], [5, 'champagne', 0.7, false],
    [7, 'roseGoldLight', 0.85, false], [8, 'roseGoldLight', 0.85, false], [9, 'roseGold', 1, true], [40, 'roseGold', 1, true],
  ])('count %i is %s at %d', (n, color, opacity, white) => {
    expect(heatStep(n)).toEqual({ color, opacity, whiteText: white });
  });
});

describe('customerFigures', () => {
  it('sums the levels and shares the visits out', () => {
    const levels = [
      { member_level: 'gold', customer_count: 2, total_spending: 0, avg_spending: 0, visit_count: 5, avg_visits: 0 },
      { member_level: 'normal', customer_count: 5, total_spending: 0, avg_spending: 0, visit_count: 3, avg_visits: 0 },
      { member_level: 'silver', customer_count: 1, total_spending: 0, avg_spending: 0, visit_count: 0, avg_visits: 0 },
    ];
    expect(customerFigures(levels, 3)).toEqual({ total: 8, members: 3, newThisMonth: 3, avgVisits: 1, newShare: 38, memberShare: 38 });
  });
  it('with no customers is all 0', () => {
    expect(customerFigures([], 0)).toEqual({ total: 0, members: 0, newThisMonth: 0, avgVisits: 0, newShare: 0, memberShare: 0 });
  });
});

describe('order rows', () => {
  it('read the list from a bare or an enveloped page', () => {
    const page = { data: [{ order: { id: 'x' } }], total: 1 };
    expect(orderListOf(page)).toHaveLength(1);
    expect(orderListOf({ success: true, data: page })).toHaveLength(1);
    expect(orderListOf(null)).toEqual([]);
  });
  it('default a missing customer and status, and list each technician once', () => {
    const row = orderRow(
      anOrderDetail({
        order: anOrder({ id: 'x', order_no: 'N', status: '' }),
        items: [anOrderItem({ item_name: 'A', technician_name: '李娜' }), anOrderItem({ item_name: 'B', technician_name: '李娜' }), anOrderItem({ item_name: 'C' })],
      }),
    );
    expect([row.customer, row.status, row.items, row.technicians, row.signed]).toEqual(['散客', 'completed', 'A, B, C', '李娜', false]);
  });
});
