// Greeting by the hour and the birthday helpers of the customer, cashier and
// AI pages.
import dayjs, { type Dayjs } from 'dayjs';

export function greetingForHour(hour: number): string {
  if (hour < 6) return '凌晨好';
  if (hour < 12) return '早上好';
  if (hour < 14) return '中午好';
  if (hour < 18) return '下午好';
  return '晚上好';
}

/** The three-part greeting of the home pages: morning before 12, afternoon before 18, else evening. */
export function dayPartGreeting(hour: number): string {
  if (hour < 12) return '早上好';
  if (hour < 18) return '下午好';
  return '晚上好';
}

export function getGreeting(): string {
  return greetingForHour(new Date().getHours());
}

/**
 * Whole days from now to the next occurrence of the birthday (0 for today and,
 * after midnight, for tomorrow); Infinity when there is no readable date. A `now`
 * at the start of a day counts calendar days: 1 for tomorrow.
 */
export function daysUntilBirthday(birthday: string | null | undefined, now: Dayjs = dayjs()): number {
  if (!birthday) return Infinity;
  if (!/^\d{4}-\d{1,2}-\d{1,2}/.test(birthday)) return Infinity;
  const born = dayjs(birthday);
  if (!born.isValid()) return Infinity;
  // A 29 February rolls over to 1 March in years without one (dayjs's own
  // year setter would clamp it to 28 February instead).
  const inYear = (year: number) => dayjs(new Date(year, born.month(), born.date()));
  let next = inYear(now.year());
  if (next.isBefore(now, 'day')) next = inYear(now.year() + 1);
  return next.diff(now, 'day');
}

export function isBirthdayWithinWeek(birthday: string | null | undefined): boolean {
  const days = daysUntilBirthday(birthday);
  return days >= 0 && days <= 7;
}

/** A new list ordered by the coming birthday; unreadable birthdays last, stable. */
export function sortByUpcomingBirthday<T extends { birthday?: string | null }>(customers: readonly T[]): T[] {
  return customers
    .map((c, i) => ({ c, i, d: daysUntilBirthday(c.birthday) }))
    .sort((a, b) => (a.d === b.d ? a.i - b.i : a.d < b.d ? -1 : 1))
    .map((x) => x.c);
}

// Name under which other pages import it.
export const isBirthdaySoon = isBirthdayWithinWeek;
