// The geometry of the views: hour rows from 09:00 at one pixel a minute, block placement, and
// the days of the week and month grids (weeks run Monday to Sunday). Dates are "YYYY-MM-DD".
import dayjs from 'dayjs';
import { dayText as fmt } from '@/lib/dayRange';
import { timeToMinutes } from '@/features/appointment/calendar';

export const DAY_START_MINUTES = 9 * 60;
export const HOUR_HEIGHT = 60;
/** The thirteen hour rows "09:00" to "21:00". */
export const HOUR_LABELS: readonly string[] = Array.from({ length: 13 }, (_, i) => `${String(9 + i).padStart(2, '0')}:00`);
export const DAY_MIN_BLOCK = 40;
export const WEEK_MIN_BLOCK = 28;

/** Where a block sits below 09:00 and how tall it is, at least `minHeight`. */
export function blockPlacement(startTime: string, duration: number, minHeight: number): { top: number; height: number } {
  return { top: timeToMinutes(startTime) - DAY_START_MINUTES, height: Math.max(duration, minHeight) };
}

/** The current-time line's offset below 09:00, when the time lies between 09:00 and 22:00. */
export function nowLineTop(nowMinutes: number): number | null {
  if (nowMinutes < DAY_START_MINUTES || nowMinutes > 22 * 60) return null;
  return nowMinutes - DAY_START_MINUTES;
}

// dayjs reads a bare "YYYY-MM-DD" as local midnight.
const parse = (date: string) => dayjs(date);

/** Monday of the week holding the date (independent of the locale's week start). */
function mondayOf(d: dayjs.Dayjs): dayjs.Dayjs {
  return d.subtract((d.day() + 6) % 7, 'day');
}

/** The seven days, Monday to Sunday, of the week holding the date. */
export function weekDays(date: string): string[] {
  const monday = mondayOf(parse(date));
  return Array.from({ length: 7 }, (_, i) => fmt(monday.add(i, 'day')));
}

/** Rows of seven days, from the week holding the month's first day to the week holding its last. */
export function monthGrid(date: string): string[][] {
  const first = parse(date).startOf('month');
  const last = first.endOf('month').startOf('day');
  const rows: string[][] = [];
  for (let monday = mondayOf(first); !monday.isAfter(last); monday = monday.add(7, 'day')) {
    rows.push(Array.from({ length: 7 }, (_, i) => fmt(monday.add(i, 'day'))));
  }
  return rows;
}

/** The days a view shows: one for the day view, seven for the week, the grid's for the month. */
export function shownDays(view: 'day' | 'week' | 'month', date: string): string[] {
  if (view === 'week') return weekDays(date);
  if (view === 'month') return monthGrid(date).flat();
  return [date];
}

/** The 25 start times of the booking form, 09:00 to 21:00 every 30 minutes. */
export const START_TIMES: readonly string[] = Array.from({ length: 25 }, (_, i) => {
  const m = DAY_START_MINUTES + i * 30;
  return `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
});

/**
 * Side-by-side lanes for one day's blocks: blocks that overlap in time (as drawn, at least
 * `minHeight` tall) share a group, and each takes the first lane free at its start. Answers
 * each block's lane and its group's lane count, by the block's index.
 */
export function overlapLanes(blocks: readonly { startTime: string; duration: number }[], minHeight: number): { lane: number; lanes: number }[] {
  const spans = blocks.map((b, i) => {
    const { top, height } = blockPlacement(b.startTime, b.duration, minHeight);
    return { i, start: top, end: top + height };
  });
  const order = spans.slice().sort((a, b) => a.start - b.start || a.i - b.i);
  const out: { lane: number; lanes: number }[] = blocks.map(() => ({ lane: 0, lanes: 1 }));
  let group: typeof spans = [];
  let laneEnds: number[] = [];
  let groupEnd = -Infinity;
  const close = () => {
    for (const s of group) out[s.i].lanes = laneEnds.length;
    group = [];
    laneEnds = [];
  };
  for (const s of order) {
    if (s.start >= groupEnd) close();
    let lane = laneEnds.findIndex((end) => end <= s.start);
    if (lane < 0) lane = laneEnds.push(s.end) - 1;
    else laneEnds[lane] = s.end;
    out[s.i].lane = lane;
    group.push(s);
    groupEnd = Math.max(groupEnd === -Infinity ? s.end : groupEnd, s.end);
  }
  close();
  return out;
}
