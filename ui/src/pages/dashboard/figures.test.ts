import { describe, expect, it } from 'vitest';
import type { RevenuePoint, TechnicianPerformance } from '@/shell/commands/analytics';
import { averageOrder, rankEntries, teamTotal, trendBars, trendStrip } from './figures';

const tech = (name: string, revenue: number): TechnicianPerformance => ({
  technician_id: name, technician_name: name, service_count: 1, revenue, commission: 0, avg_rating: 0, attendance_days: 0,
});
const points = (values: number[]): RevenuePoint[] =>
  values.map((revenue, i) => ({ date: `2025-03-0${i + 1}`, revenue, orders: 1 }));

describe('averageOrder', () => {
  it.each([[1000, 3, 333], [0, 0, 0], [500, 0, 0], [199.5, 1, 200]])('%d over %d orders is %d', (r, o, a) => {
    expect(averageOrder(r, o)).toBe(a);
  });
});

describe('rankEntries', () => {
  it('takes the first three, names the nameless by place and scales to the first', () => {
    const list = [tech('李娜', 800), tech('', 400), tech('', 0), tech('赵六', 100)];
    expect(rankEntries(list).map((e) => [e.name, e.share, e.color])).toEqual([
      ['李娜', 100, '#B76E79'],
      ['技师2', 50, '#D4A574'],
      ['技师3', 0, '#7C9EB2'],
    ]);
  });
  it('with a first revenue of 0 divides by 1', () => {
    expect(rankEntries([tech('a', 0)])[0].share).toBe(0);
    expect(rankEntries([])).toEqual([]);
  });
});

describe('teamTotal', () => {
  it('adds every technician of the list, beyond the three shown', () => {
    expect(teamTotal([tech('a', 420), tech('b', 160), tech('c', 0), tech('d', 20.5)])).toBe(600.5);
    expect(teamTotal([])).toBe(0);
  });
});

describe('trendBars', () => {
  it('scales to the top in whole per cent of 200 px, at least 8, the fifth highlighted', () => {
    const bars = trendBars(points([100, 1000, 500, 3, 250, 1000]));
    expect(bars.map((b) => b.height)).toEqual([20, 200, 100, 8, 50, 200]);
    expect(bars.map((b) => b.label)).toEqual(['03/01', '03/02', '03/03', '03/04', '03/05', '03/06']);
    expect(bars.map((b) => b.highlighted)).toEqual([false, false, false, false, true, false]);
    expect(bars.map((b) => b.caption)).toEqual([false, true, false, false, true, true]);
  });
  it('with fewer than five points has no highlight; all zero gives every bar 8 px', () => {
    const bars = trendBars(points([0, 0, 0]));
    expect(bars.map((b) => [b.height, b.highlighted, b.caption])).toEqual([[8, false, false], [8, false, false], [8, false, false]]);
  });
});

describe('trendStrip', () => {
  it('divides by seven whatever the number of days', () => {
    expect(trendStrip(points([700, 350]))).toEqual({ total: 1050, daily: 150, best: 700 });
    expect(trendStrip([])).toEqual({ total: 0, daily: 0, best: 0 });
  });
});
