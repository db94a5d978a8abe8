import dayjs from 'dayjs';
import '@/lib/format';
import { describe, expect, it } from 'vitest';
import { toCalendarAppointment, type CalendarAppointment } from './calendar';
import {
  bookingSlot,
  buildBookingData,
  buildUpdateArgs,
  conflictMessage,
  customerMatches,
  findConflict,
  parseSkills,
  toServiceOptions,
  toTechnicians,
  bookingTimeProblem,
  SEEDED_HOURS,
  restsAt,
  walkInBooking,
} from './booking';

const appt = (id: string, tech: string, time: string, duration: number, status = 'pending', name = '李四'): CalendarAppointment =>
  toCalendarAppointment({ appointment: { id, technician_id: tech, appointment_time: time, duration, status }, customer_name: name }, '');

describe('findConflict', () => {
  const day = [appt('x', 'A', '2025-06-18 10:30', 60)];
  const slot = (start: string, end: string, over = {}) => ({ employeeId: 'A', date: '2025-06-18', startTime: start, endTime: end, ...over });
  it.each([
    ['overlapping start', slot('10:00', '11:00'), 'x'],
    ['inside', slot('10:45', '11:00'), 'x'],
    ['covering', slot('10:00', '12:00'), 'x'],
    ['back to back after', slot('11:30', '12:30'), undefined],
    ['back to back before', slot('09:30', '10:30'), undefined],
    ['another technician', slot('10:00', '11:00', { employeeId: 'B' }), undefined],
    ['another day', slot('10:00', '11:00', { date: '2025-06-19' }), undefined],
    ['the edited one left out', slot('10:30', '11:30', { excludeId: 'x' }), undefined],
  ])('%s', (_n, s, id) => expect(findConflict(day, s)?.id).toBe(id));

  it.each([
    ['pending', 'x'],
    ['confirmed', 'x'],
    ['in_progress', 'x'],
    ['completed', 'x'],
    ['cancelled', undefined],
    ['no_show', undefined],
  ])('a %s appointment', (status, id) => {
    expect(findConflict([appt('x', 'A', '2025-06-18 10:30', 60, status)], slot('10:00', '11:00'))?.id).toBe(id);
  });

  it('compares without seconds and names the first conflict', () => {
    const list = [appt('c', 'A', '2025-06-18 09:00:00', 30, 'cancelled'), appt('y', 'A', '2025-06-18 10:00:30', 60, 'confirmed', '王五'), appt('z', 'A', '2025-06-18 10:15', 15)];
    const hit = findConflict(list, slot('10:00', '10:30'))!;
    expect(hit.id).toBe('y');
    expect(conflictMessage(hit)).toBe('时间冲突：该时段已有 王五 的预约（10:00:30-11:00）');
  });
});

describe('builders', () => {
  const values = { customerId: 'c1', employeeId: 'A', serviceId: 's1', date: '2025-06-20', startTime: '14:30', remark: '靠窗' };
  it('a booking carries the date, the time and the service duration', () => {
    expect(buildBookingData(values, 90)).toEqual({ customer_id: 'c1', technician_id: 'A', service_id: 's1', appointment_time: '2025-06-20 14:30', duration: 90, source: 'phone', notes: '靠窗' });
    const bare = buildBookingData({ ...values, employeeId: undefined, remark: undefined, source: 'wechat' }, 45);
    expect('technician_id' in bare).toBe(false);
    expect([bare.source, bare.notes]).toEqual(['wechat', '']);
    expect(bookingSlot(values, 90)).toEqual({ employeeId: 'A', date: '2025-06-20', startTime: '14:30', endTime: '16:00', excludeId: undefined });
    expect(bookingSlot({ ...values, employeeId: '' }, 90)).toBeNull();
  });

  it('a walk-in is today at the current minute', () => {
    const b = walkInBooking({ customerId: 'c1', serviceId: 's1' }, { date: '2025-06-18', time: '15:07' });
    expect(buildBookingData(b, 60)).toEqual({ customer_id: 'c1', service_id: 's1', appointment_time: '2025-06-18 15:07', duration: 60, source: 'walk_in', notes: '' });
  });

  it('an edit sends camelCase keys and the duration', () => {
    expect(buildUpdateArgs('a1', values, 75)).toEqual({ id: 'a1', customerId: 'c1', technicianId: 'A', serviceId: 's1', appointmentTime: '2025-06-20 14:30', duration: 75, notes: '靠窗' });
  });
});

describe('option lists', () => {
  it.each([
    [['面部', '身体', '头部'], ['面部', '身体']],
    ['["美甲"]', ['美甲']],
    ['按摩, 推拿,,', ['按摩', '推拿']],
    ['', []],
    [null, []],
  ])('skills %j', (skills, out) => expect(parseSkills(skills)).toEqual(out));

  it('keeps active bookable technicians in order with cycling colours', () => {
    const e = (id: string, status: string, can_book: unknown) => ({ id, name: `技师${id}`, status, can_book, skills: '[]' });
    const techs = toTechnicians([e('1', 'active', true), e('2', 'active', 0), e('3', 'on_leave', true), e('4', 'active', 1), e('5', 'active', false), e('6', 'resigned', true), e('7', 'inactive', 1)]);
    expect(techs.map((t) => [t.id, t.avatar, t.color])).toEqual([
      ['1', '技', '#B76E79'],
      ['4', '技', '#1890FF'],
    ]);
  });

  it('fills service defaults and matches customers', () => {
    expect(toServiceOptions([{ id: 's', name: 'n', duration: null, price: null, category: '' }])).toEqual([{ id: 's', name: 'n', duration: 60, price: 0, category: '面部' }]);
    const c = { id: '1', name: 'Amy 王', phone: '13800001111' };
    expect([customerMatches(c, 'amy'), customerMatches(c, '0001'), customerMatches(c, 'bob')]).toEqual([true, true, false]);
  });
});

describe('a booking within its day', () => {
  const now = dayjs('2025-06-18 14:05', 'YYYY-MM-DD HH:mm');
  const late = '预约结束时间超出营业时间';
  const early = '预约开始时间早于营业时间';
  const night = { opening: '12:00', closing: '02:00' };
  it.each([
    ['later today', '2025-06-18', '15:00', 60, SEEDED_HOURS, false, null],
    ['within the quarter hour of grace', '2025-06-18', '13:50', 60, SEEDED_HOURS, false, null],
    ['gone by more than a quarter hour', '2025-06-18', '13:49', 60, SEEDED_HOURS, false, '预约时间已过'],
    ['yesterday', '2025-06-17', '10:00', 60, SEEDED_HOURS, false, '预约时间已过'],
    ['an edit keeping its past time', '2025-06-17', '10:00', 90, SEEDED_HOURS, true, null],
    ['an edit keeping its past time, now past closing', '2025-06-17', '20:00', 90, SEEDED_HOURS, true, late],
    ['from opening', '2025-06-19', '09:00', 60, SEEDED_HOURS, false, null],
    ['before opening', '2025-06-19', '08:30', 60, SEEDED_HOURS, false, early],
    ['ending at closing', '2025-06-19', '20:00', 60, SEEDED_HOURS, false, null],
    ['ending after closing', '2025-06-19', '20:30', 60, SEEDED_HOURS, false, late],
    ['running past midnight', '2025-06-19', '23:30', 60, SEEDED_HOURS, false, late],
    ['open past midnight: the evening', '2025-06-19', '23:30', 150, night, false, null],
    ['open past midnight: after midnight', '2025-06-19', '01:00', 60, night, false, null],
    ['open past midnight: past its closing', '2025-06-19', '01:30', 60, night, false, late],
    ['open past midnight: before opening', '2025-06-19', '11:00', 60, night, false, early],
  ])('%s', (_n, date, start, duration, hours, kept, text) => expect(bookingTimeProblem(date, start, duration, now, hours, kept)).toBe(text));

  it('reads a rest day from the schedule rows as the service does', () => {
    const row = (date: string, is_available: unknown, start_time = '09:00', end_time = '18:00') => ({ date, is_available, start_time, end_time });
    expect(restsAt([], '2025-06-18', '10:00')).toBe(false);
    expect(restsAt([row('2025-06-18', 0)], '2025-06-18', '10:00')).toBe(true);
    expect(restsAt([row('2025-06-18', 1)], '2025-06-18', '10:00')).toBe(false);
    expect(restsAt([row('2025-06-18', true)], '2025-06-18', '19:00')).toBe(true);
    expect(restsAt([row('2025-06-19', 0)], '2025-06-18', '10:00')).toBe(false);
  });
});
