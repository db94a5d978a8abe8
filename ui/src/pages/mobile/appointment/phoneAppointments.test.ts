import { describe, expect, it } from 'vitest';
import { cardTime, cardUrgency, phoneBookingData, readDay, toCard } from './phoneAppointments';

describe('phone appointment cards', () => {
  it('reads the row with its defaults', () => {
    expect(toCard({ id: 'a', appointment_time: '2025-06-18 10:00', duration: 0, status: 'weird' })).toEqual({
      id: 'a',
      customer_name: '',
      employee_name: '',
      appointment_time: '2025-06-18 10:00',
      duration: 60,
      status: 'pending',
      notes: '',
    });
    expect(cardTime('2025-06-18 09:05:00')).toBe('09:05');
    expect(cardTime('2025-06-18')).toBe('');
  });

  const now = new Date(2025, 5, 18, 10, 0, 0);
  it.each([
    ['2025-06-18 10:20', 'confirmed', 'urgent'],
    ['2025-06-18 10:30', 'pending', 'urgent'],
    ['2025-06-18 10:31', 'pending', 'normal'],
    ['2025-06-18 10:00', 'pending', 'past'],
    ['2025-06-18 09:55', 'in_progress', 'past'],
    ['2025-06-18 10:20', 'completed', 'normal'],
    ['2025-06-18 09:55', 'cancelled', 'normal'],
  ])('%s %s is %s', (time, status, urgency) => {
    expect(cardUrgency(toCard({ id: 'x', appointment_time: time, status }), now)).toBe(urgency);
  });
});

describe('reading a whole day', () => {
  const rows = (times: string[]) => times.map((t) => ({ appointment_time: t }));
  it('reads on past later days until rows before the day, keeping the order', async () => {
    const pages = [rows([...Array(200).fill('2025-06-20 10:00')]), rows(['2025-06-19 09:00', ...Array(197).fill('2025-06-18 15:00'), '2025-06-18 11:00', '2025-06-17 09:00']), rows(['2025-06-16 09:00'])];
    const asked: number[] = [];
    const day = await readDay(async (p, per) => {
      asked.push(p);
      expect(per).toBe(200);
      return pages[p - 1] ?? [];
    }, '2025-06-18');
    expect(asked).toEqual([1, 2]);
    expect(day.length).toBe(198);
    expect(day[197]).toEqual({ appointment_time: '2025-06-18 11:00' });
  });

  it('a short first page ends the reading', async () => {
    let calls = 0;
    const day = await readDay(async () => {
      calls++;
      return rows(['2025-06-18 15:00', '2025-06-18 09:00']);
    }, '2025-06-18');
    expect([calls, day.length]).toEqual([1, 2]);
  });
});

describe('phone booking data', () => {
  it('books the first service, no technician when none is chosen, 60 for an unreadable duration', () => {
    expect(phoneBookingData({ customer_id: 'c', date: '2025-06-18', time: '14:15', service_ids: ['s1', 's2'], duration: 90, employee_id: 't' })).toEqual({
      customer_id: 'c',
      technician_id: 't',
      service_id: 's1',
      appointment_time: '2025-06-18 14:15',
      duration: 90,
      notes: '',
      source: 'manual',
    });
    expect(phoneBookingData({ customer_id: 'c', date: '2025-06-18', time: '14:15', duration: 'x', notes: '备注' })).toEqual({
      customer_id: 'c',
      appointment_time: '2025-06-18 14:15',
      duration: 60,
      notes: '备注',
      source: 'manual',
    });
  });
});
