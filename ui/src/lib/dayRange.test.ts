import { describe, expect, it } from 'vitest';
import dayjs from 'dayjs';
import { dayCount, lastDayList, lastDays, orderDateRange, presetRange, previousPeriod, type RangePreset } from './dayRange';

const at = (text: string) => dayjs(`${text} 15:30:00`);

describe('presetRange', () => {
  it.each<[RangePreset, string, string, string]>([
    ['today', '2025-03-12', '2025-03-12', '2025-03-12'],
    ['yesterday', '2025-03-01', '2025-02-28', '2025-02-28'],
    // Weeks start on Monday: a Sunday belongs to the week that began six days before.
    ['week', '2025-03-16', '2025-03-10', '2025-03-16'],
    ['week', '2025-03-10', '2025-03-10', '2025-03-10'],
    ['week', '2025-03-12', '2025-03-10', '2025-03-12'],
    ['month', '2025-03-31', '2025-03-01', '2025-03-31'],
    ['quarter', '2025-05-20', '2025-04-01', '2025-05-20'],
    ['quarter', '2025-12-31', '2025-10-01', '2025-12-31'],
    ['year', '2024-02-29', '2024-01-01', '2024-02-29'],
  ])('%s on %s runs from %s to %s', (preset, today, start, end) => {
    expect(presetRange(preset, at(today))).toEqual({ start, end });
  });
});

describe('previousPeriod', () => {
  it.each([
    ['2025-03-10', '2025-03-16', '2025-03-03', '2025-03-09', 7],
    ['2025-03-12', '2025-03-12', '2025-03-11', '2025-03-11', 1],
    ['2025-03-01', '2025-03-31', '2025-01-29', '2025-02-28', 31],
    ['2024-01-01', '2024-12-31', '2022-12-31', '2023-12-31', 366],
  ])('%s..%s follows %s..%s (%i days)', (start, end, ps, pe, n) => {
    expect(dayCount({ start, end })).toBe(n);
    expect(previousPeriod({ start, end })).toEqual({ start: ps, end: pe });
  });
});

describe('last days', () => {
  it('are the n days ending today, oldest first', () => {
    expect(lastDays(7, at('2025-03-02'))).toEqual({ start: '2025-02-24', end: '2025-03-02' });
    expect(lastDayList(3, at('2025-03-01'))).toEqual(['2025-02-27', '2025-02-28', '2025-03-01']);
  });

  it('join into the order list argument', () => {
    expect(orderDateRange({ start: '2025-03-01', end: '2025-03-31' })).toBe('2025-03-01,2025-03-31');
  });
});
