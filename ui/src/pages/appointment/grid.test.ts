import { describe, expect, it } from 'vitest';
import { blockPlacement, monthGrid, nowLineTop, overlapLanes, shownDays, START_TIMES, weekDays, HOUR_LABELS } from './grid';

describe('blockPlacement', () => {
  it.each([
    ['10:00', 90, 40, 60, 90],
    ['09:00', 20, 40, 0, 40],
    ['09:00', 20, 28, 0, 28],
    ['13:30:00', 60, 40, 270, 60],
    ['08:30', 60, 40, -30, 60],
  ])('%s for %i min (min %i) sits at %i, %i tall', (start, duration, min, top, height) => {
    expect(blockPlacement(start, duration, min)).toEqual({ top, height });
  });

  it.each([
    [8 * 60 + 59, null],
    [9 * 60, 0],
    [14 * 60 + 5, 305],
    [22 * 60, 780],
    [22 * 60 + 1, null],
  ])('the now line at minute %i', (now, top) => expect(nowLineTop(now)).toBe(top));

  it('has 13 hour rows and 25 start times', () => {
    expect([HOUR_LABELS[0], HOUR_LABELS[12], HOUR_LABELS.length]).toEqual(['09:00', '21:00', 13]);
    expect([START_TIMES[0], START_TIMES[1], START_TIMES[24], START_TIMES.length]).toEqual(['09:00', '09:30', '21:00', 25]);
  });
});

describe('week and month grids', () => {
  it.each([
    ['a Wednesday', '2025-06-18', '2025-06-16', '2025-06-22'],
    ['a Monday', '2025-06-16', '2025-06-16', '2025-06-22'],
    ['a Sunday belongs to the week before', '2025-06-22', '2025-06-16', '2025-06-22'],
    ['across a year end', '2025-01-01', '2024-12-30', '2025-01-05'],
  ])('the week of %s', (_n, date, first, last) => {
    const days = weekDays(date);
    expect([days.length, days[0], days[6]]).toEqual([7, first, last]);
  });

  it.each([
    // month, first cell, last cell, rows
    ['2025-06-18', '2025-05-26', '2025-07-06', 6], // 1st a Sunday
    ['2025-09-30', '2025-09-01', '2025-10-05', 5], // 1st a Monday
    ['2021-02-10', '2021-02-01', '2021-02-28', 4], // Monday 1st, Sunday 28th
    ['2025-03-01', '2025-02-24', '2025-04-06', 6],
  ])('the month of %s', (date, first, last, rows) => {
    const grid = monthGrid(date);
    expect([grid[0][0], grid[grid.length - 1][6], grid.length]).toEqual([first, last, rows]);
    expect(grid.every((r) => r.length === 7)).toBe(true);
  });

  it('shows one day, a week or the month', () => {
    expect(shownDays('day', '2025-06-18')).toEqual(['2025-06-18']);
    expect(shownDays('week', '2025-06-18')).toHaveLength(7);
    expect(shownDays('month', '2025-06-18')).toHaveLength(42);
  });
});

describe('side-by-side lanes', () => {
  const b = (startTime: string, duration: number) => ({ startTime, duration });
  it.each([
    ['alone', [b('10:00', 60)], [[0, 1]]],
    ['back to back share a lane', [b('10:00', 60), b('11:00', 60)], [[0, 1], [0, 1]]],
    ['two at once stand side by side', [b('10:00', 60), b('10:30', 60)], [[0, 2], [1, 2]]],
    [
      'a freed lane is taken again within the group',
      [b('10:00', 90), b('10:00', 30), b('10:30', 30), b('13:00', 30)],
      [[0, 2], [1, 2], [1, 2], [0, 1]],
    ],
    ['a short block counts at its drawn height', [b('10:00', 5), b('10:20', 30)], [[0, 2], [1, 2]]],
  ])('%s', (_n, blocks, expected) => expect(overlapLanes(blocks, 28).map((l) => [l.lane, l.lanes])).toEqual(expected));
});
