import { describe, expect, it } from 'vitest';
import { contrastRatio } from '@/lib/contrast';
import { addMinutes, statusColors, statusLabel, timeToMinutes, toCalendarAppointment, NEXT_STEP, canEditOrCancel, STATUSES } from './calendar';

const row = (a: Record<string, unknown>, names: Record<string, unknown> = {}) => ({ appointment: { id: 'a1', ...a }, ...names });

describe('toCalendarAppointment', () => {
  it.each([
    ['full time with seconds', { appointment_time: '2025-06-18 10:00:00', duration: 90 }, '2025-06-18', '10:00:00', '11:30', 90],
    ['time without seconds', { appointment_time: '2025-06-18 13:30', duration: 45 }, '2025-06-18', '13:30', '14:15', 45],
    ['a bare date starts at 10:00', { appointment_time: '2025-06-18', duration: 30 }, '2025-06-18', '10:00', '10:30', 30],
    ['an empty time takes the asked date', { appointment_time: '', duration: 60 }, '2025-01-02', '10:00', '11:00', 60],
    ['duration 0 is read as 60', { appointment_time: '2025-06-18 09:00', duration: 0 }, '2025-06-18', '09:00', '10:00', 60],
    ['a missing duration is read as 60', { appointment_time: '2025-06-18 09:00' }, '2025-06-18', '09:00', '10:00', 60],
    ['the end is not wrapped at midnight', { appointment_time: '2025-06-18 23:30', duration: 90 }, '2025-06-18', '23:30', '25:00', 90],
    ['a further blank ends the start', { appointment_time: '2025-06-18 11:00 x', duration: 60 }, '2025-06-18', '11:00', '12:00', 60],
  ])('%s', (_name, a, date, start, end, duration) => {
    const c = toCalendarAppointment(row(a), '2025-01-02');
    expect([c.date, c.startTime, c.endTime, c.duration]).toEqual([date, start, end, duration]);
  });

  it('reads names and falls back where the row is silent', () => {
    const c = toCalendarAppointment(
      row({ customer_id: 'c1', technician_id: null, service_id: 's1', appointment_time: '2025-06-18 10:00', duration: 90, status: 'odd', source: null, notes: null, created_at: 'x' }, { customer_name: '张三', customer_phone: '138', service_name: '面部护理' }),
      '2025-06-18',
    );
    expect(c).toMatchObject({ customerId: 'c1', customerName: '张三', customerPhone: '138', employeeId: '', employeeName: '', status: 'pending', source: 'phone', remark: '', createdAt: 'x', updatedAt: '' });
    expect(c.serviceItems).toEqual([{ id: 's1', name: '面部护理', duration: 90, price: 0 }]);
    expect(toCalendarAppointment(row({ appointment_time: '2025-06-18 10:00' }), '').serviceItems).toEqual([]);
  });

  it('takes a flat row when there is no nested appointment', () => {
    const c = toCalendarAppointment({ id: 'f', appointment_time: '2025-06-18 12:00', status: 'no_show' }, '');
    expect([c.id, c.startTime, c.status]).toEqual(['f', '12:00', 'no_show']);
  });
});

describe('time texts', () => {
  it.each([
    ['09:00', 540],
    ['10:30:45', 630],
    ['7:05', 425],
    ['', 0],
  ])('%s is %i minutes', (t, m) => expect(timeToMinutes(t)).toBe(m));
  it.each([
    ['10:00', 90, '11:30'],
    ['23:00', 120, '25:00'],
    ['09:15:30', 15, '09:30'],
  ])('%s plus %i is %s', (s, d, e) => expect(addMinutes(s, d)).toBe(e));
});

describe('status tables', () => {
  it.each([
    ['pending', false, '#a55306', '#FFF7E6', '#FFD591'],
    ['confirmed', true, '#69B1FF', 'rgba(9,88,217,0.15)', 'rgba(145,202,255,0.3)'],
    ['in_progress', false, '#2b7a0a', '#F6FFED', '#B7EB8F'],
    ['completed', true, '#BFBFBF', 'rgba(140,140,140,0.1)', 'rgba(140,140,140,0.2)'],
    ['cancelled', false, '#CF1322', '#FFF1F0', '#FFA39E'],
    ['no_show', true, '#FFC53D', 'rgba(173,104,0,0.15)', 'rgba(255,229,143,0.3)'],
    ['unknown', false, '#a55306', '#FFF7E6', '#FFD591'],
  ])('%s (dark %s)', (status, dark, text, bg, border) => expect(statusColors(status, dark)).toEqual({ text, bg, border }));

  it('draws every light status text at 4.5:1 on its tint and on the cards', () => {
    for (const s of STATUSES) {
      const { text, bg } = statusColors(s, false);
      expect(contrastRatio(text, bg)).toBeGreaterThanOrEqual(4.5);
      expect(contrastRatio(text, '#FFFFFF')).toBeGreaterThanOrEqual(4.5);
    }
  });

  it('labels and steps', () => {
    expect(STATUSES.map(statusLabel)).toEqual(['待确认', '已确认', '服务中', '已完成', '已取消', '未到店']);
    expect(statusLabel('x')).toBe('待确认');
    expect(STATUSES.map((s) => NEXT_STEP[s]?.to ?? null)).toEqual(['confirmed', 'in_progress', 'completed', null, null, null]);
    expect(STATUSES.filter(canEditOrCancel)).toEqual(['pending', 'confirmed', 'in_progress', 'no_show']);
  });
});
