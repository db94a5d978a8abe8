import dayjs from 'dayjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dayPartGreeting, daysUntilBirthday, getGreeting, greetingForHour, isBirthdaySoon, isBirthdayWithinWeek, sortByUpcomingBirthday } from './greeting';

afterEach(() => vi.useRealTimers());

function at(text: string) {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(text));
}

describe('dayPartGreeting', () => {
  it.each([
    [0, '早上好'],
    [11, '早上好'],
    [12, '下午好'],
    [17, '下午好'],
    [18, '晚上好'],
    [23, '晚上好'],
  ])('hour %i greets %s', (hour, text) => {
    expect(dayPartGreeting(hour)).toBe(text);
  });
});

describe('getGreeting', () => {
  it.each([
    [0, '凌晨好'],
    [5, '凌晨好'],
    [6, '早上好'],
    [11, '早上好'],
    [12, '中午好'],
    [13, '中午好'],
    [14, '下午好'],
    [17, '下午好'],
    [18, '晚上好'],
    [23, '晚上好'],
  ])('hour %i greets %s', (hour, expected) => {
    expect(greetingForHour(hour)).toBe(expected);
  });

  it.each([
    ['2026-03-05T05:59:00', '凌晨好'],
    ['2026-03-05T06:00:00', '早上好'],
    ['2026-03-05T13:59:00', '中午好'],
    ['2026-03-05T18:00:00', '晚上好'],
  ])('at %s greets %s', (now, expected) => {
    at(now);
    expect(getGreeting()).toBe(expected);
  });
});

describe('birthdays', () => {
  it.each([
    ['1990-03-05', 0, true],
    ['1990-03-06', 0, true],
    ['1990-03-07', 1, true],
    ['1990-03-13', 7, true],
    ['1990-03-14', 8, false],
    ['1990-03-04', 363, false],
    ['', Infinity, false],
    [null, Infinity, false],
    ['not a date', Infinity, false],
  ])('on 5 March 2026 at 15:00, %j is %s days away', (birthday, days, soon) => {
    at('2026-03-05T15:00:00');
    expect(daysUntilBirthday(birthday)).toBe(days);
    expect(isBirthdayWithinWeek(birthday)).toBe(soon);
    expect(isBirthdaySoon(birthday)).toBe(soon);
  });

  it('counts calendar days from a given midnight', () => {
    at('2026-03-05T15:00:00');
    const midnight = dayjs('2026-03-05T00:00:00');
    expect([daysUntilBirthday('1990-03-05', midnight), daysUntilBirthday('1990-03-06', midnight), daysUntilBirthday('1990-03-04', midnight)]).toEqual([0, 1, 364]);
  });

  it('counts one day more when a 29 February lies between', () => {
    at('2027-03-05T15:00:00');
    expect(daysUntilBirthday('1990-03-04')).toBe(364);
  });

  it('counts a 29 February birthday to 1 March in a year without one', () => {
    at('2026-02-27T10:00:00');
    expect(daysUntilBirthday('2000-02-29')).toBe(1);
  });

  it('sorts by the coming birthday, unreadable last, stable, without touching the input', () => {
    at('2026-03-05T15:00:00');
    const list = [
      { id: 'none', birthday: '' },
      { id: 'far', birthday: '1990-03-04' },
      { id: 'soon-a', birthday: '1990-03-07' },
      { id: 'bad', birthday: 'x' },
      { id: 'today', birthday: '1985-03-05' },
      { id: 'soon-b', birthday: '2001-03-07' },
    ];
    const copy = [...list];
    expect(sortByUpcomingBirthday(list).map((c) => c.id)).toEqual(['today', 'soon-a', 'soon-b', 'far', 'none', 'bad']);
    expect(list).toEqual(copy);
  });
});
