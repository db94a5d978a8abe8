// Day ranges of the report pages: the presets, the previous period of equal length and the
// last n days, all as "YYYY-MM-DD" texts in the browser's local time, weeks from Monday.
import dayjs, { type Dayjs } from 'dayjs';
import './dayjsSetup';
import { DATE_FORMAT } from './format';

export interface DayRange {
  start: string;
  end: string;
}

export type RangePreset = 'today' | 'yesterday' | 'week' | 'month' | 'quarter' | 'year';

/** The presets as their buttons show them, in button order. */
export const RANGE_PRESETS: readonly { value: RangePreset; label: string }[] = [
  { value: 'today', label: '今日' },
  { value: 'yesterday', label: '昨日' },
  { value: 'week', label: '本周' },
  { value: 'month', label: '本月' },
  { value: 'quarter', label: '本季' },
  { value: 'year', label: '本年' },
];

export const dayText = (d: Dayjs): string => d.format(DATE_FORMAT);

const parseDay = (text: string): Dayjs => dayjs(text, DATE_FORMAT);

/** From the first day of the preset's period to today (yesterday alone for "yesterday"). */
export function presetRange(preset: RangePreset, now: Dayjs = dayjs()): DayRange {
  const today = now.locale('zh-cn').startOf('day');
  const end = dayText(today);
  switch (preset) {
    case 'today':
      return { start: end, end };
    case 'yesterday': {
      const y = dayText(today.subtract(1, 'day'));
      return { start: y, end: y };
    }
    case 'week':
      return { start: dayText(today.startOf('week')), end };
    case 'month':
      return { start: dayText(today.startOf('month')), end };
    case 'quarter':
      return { start: dayText(today.startOf('quarter')), end };
    case 'year':
      return { start: dayText(today.startOf('year')), end };
  }
}

/** The n days ending today, both ends included. */
export function lastDays(n: number, now: Dayjs = dayjs()): DayRange {
  const today = now.startOf('day');
  return { start: dayText(today.subtract(n - 1, 'day')), end: dayText(today) };
}

/** Each day of the n days ending today, oldest first. */
export function lastDayList(n: number, now: Dayjs = dayjs()): string[] {
  const today = now.startOf('day');
  return Array.from({ length: n }, (_, i) => dayText(today.subtract(n - 1 - i, 'day')));
}

/** Days from start to end, both included. */
export function dayCount(range: DayRange): number {
  return parseDay(range.end).diff(parseDay(range.start), 'day') + 1;
}

/** The period of the same length that ends the day before the range starts. */
export function previousPeriod(range: DayRange): DayRange {
  const start = parseDay(range.start);
  const n = dayCount(range);
  return { start: dayText(start.subtract(n, 'day')), end: dayText(start.subtract(1, 'day')) };
}

/** The `date_range` argument of the order list: the two days joined with ",". */
export const orderDateRange = (range: DayRange): string => `${range.start},${range.end}`;
