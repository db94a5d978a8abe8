import { describe, expect, it } from 'vitest';
import { appointmentClock, appointmentTag, clockOf, todaysAppointments, type HomeAppointment } from './figures';

const TODAY = '2025-03-15';
const at = (id: string, time: string, status = 'pending'): HomeAppointment => ({ id, appointment_time: time, status, customer_name: id });

/** A newest-first list cut into pages of `size`, recording which pages were asked for. */
function pages(list: HomeAppointment[], size = 200) {
  const asked: number[] = [];
  const fetch = async (page: number) => {
    asked.push(page);
    return list.slice((page - 1) * size, page * size);
  };
  return { fetch, asked };
}

describe('todaysAppointments', () => {
  it('reads past more than a page of future bookings to today', async () => {
    const future = Array.from({ length: 250 }, (_, i) => at(`f${i}`, `2025-04-${String(30 - (i % 30)).padStart(2, '0')} 10:00:00`));
    const today = [at('t1', `${TODAY} 18:00:00`), at('t2', `${TODAY} 09:00:00`)];
    const { fetch, asked } = pages([...future, ...today, at('y', '2025-03-14 23:59:59')]);
    expect((await todaysAppointments(fetch, TODAY)).map((a) => a.id)).toEqual(['t1', 't2']);
    expect(asked).toEqual([1, 2]);
  });
  it('keeps the first five of today in the answer order and stops at them', async () => {
    const today = Array.from({ length: 7 }, (_, i) => at(`t${i}`, `${TODAY} ${String(20 - i).padStart(2, '0')}:00:00`));
    const filler = Array.from({ length: 200 }, (_, i) => at(`y${i}`, '2025-03-10 10:00:00'));
    const { fetch, asked } = pages([...today, ...filler], 5);
    expect((await todaysAppointments(fetch, TODAY)).map((a) => a.id)).toEqual(['t0', 't1', 't2', 't3', 't4']);
    expect(asked).toEqual([1]);
  });
  it('stops at a short page, at a day before today and at a failing page', async () => {
    const short = pages([at('f', '2025-03-16 10:00:00')]);
    expect(await todaysAppointments(short.fetch, TODAY)).toEqual([]);
    expect(short.asked).toEqual([1]);
    const past = pages(Array.from({ length: 200 }, (_, i) => at(`p${i}`, i === 0 ? `${TODAY} 10:00:00` : '2025-03-01 10:00:00')));
    expect((await todaysAppointments(past.fetch, TODAY)).map((a) => a.id)).toEqual(['p0']);
    expect(past.asked).toEqual([1]);
    expect(await todaysAppointments(() => Promise.reject(new Error('没有权限执行该操作')), TODAY)).toEqual([]);
  });
});

describe('appointment rows', () => {
  it.each([
    ['2025-03-15 09:30:00', '09:30'],
    ['2025-03-15 9:05 extra', '9:05'],
    ['2025-03-15', ''],
    ['', ''],
  ])('the time of %j is %j', (time, shown) => expect(appointmentClock(time)).toBe(shown));
  it.each([
    ['pending', '待确认', 'orange'],
    ['confirmed', '已确认', 'blue'],
    ['in_progress', '进行中', 'cyan'],
    ['completed', '已完成', 'green'],
    ['cancelled', '已取消', 'red'],
    ['no_show', '待确认', 'orange'],
  ])('%s shows %s in %s', (status, label, color) => expect(appointmentTag(status)).toEqual({ label, color }));
  it('a check-in without a time shows the device clock as HH:mm', () => {
    expect(clockOf(new Date(2025, 2, 15, 8, 5))).toBe('08:05');
  });
});
