// What the forms book with: the option lists read from the server's answers, the page's overlap
// check (the same rule as the server's booking check) and the arguments of the three commands.
import dayjs, { type Dayjs } from 'dayjs';
import type { AppointmentData } from '@/shell/records.gen';
import { addMinutes, timeToMinutes, type CalendarAppointment } from './calendar';
import { num, text } from '@/lib/values';

// ---------------------------------------------------------------- option lists

export interface Technician {
  id: string;
  name: string;
  avatar: string;
  color: string;
  specialties: string[];
}

export interface ServiceOption {
  id: string;
  name: string;
  duration: number;
  price: number;
  category: string;
}

export interface CustomerOption {
  id: string;
  name: string;
  phone: string;
}

export const TECHNICIAN_COLORS = ['#B76E79', '#1890FF', '#722ED1', '#FAAD14', '#52C41A', '#EB2F96'] as const;

type Row = Record<string, unknown>;

/** Up to two specialties: a list as it is, a text holding a JSON list parsed, else split at commas. */
export function parseSkills(skills: unknown): string[] {
  let list: unknown[] = [];
  if (Array.isArray(skills)) list = skills;
  else if (typeof skills === 'string') {
    let parsed: unknown;
    try {
      parsed = JSON.parse(skills);
    } catch {
      parsed = undefined;
    }
    list = Array.isArray(parsed) ? parsed : skills.split(',').filter((s) => s.trim() !== '');
  }
  return list.map((s) => String(s).trim()).filter((s) => s !== '').slice(0, 2);
}

/**
 * Whether an employee is offered for a service: active (never departed, inactive or on leave)
 * and bookable (can_book true or 1; the placeholder staff of an industry template are not).
 */
export function isBookable(e: Row): boolean {
  return e.status === 'active' && (e.can_book === true || e.can_book === 1);
}

/** The bookable technicians, in the order given. */
export function toTechnicians(employees: Row[]): Technician[] {
  return employees
    .filter(isBookable)
    .map((e, i) => {
      const name = text(e.name);
      return { id: text(e.id), name, avatar: name.charAt(0), color: TECHNICIAN_COLORS[i % TECHNICIAN_COLORS.length], specialties: parseSkills(e.skills) };
    });
}

export function toServiceOptions(products: Row[]): ServiceOption[] {
  return products.map((p) => ({
    id: text(p.id),
    name: text(p.name),
    duration: num(p.duration, 60) || 60,
    price: num(p.price, 0),
    category: text(p.category) || '面部',
  }));
}

export function toCustomerOptions(customers: Row[]): CustomerOption[] {
  return customers.map((c) => ({ id: text(c.id), name: text(c.name), phone: text(c.phone) }));
}

/** The local match of a customer choice: the name and the unmasked phone, case-insensitive. */
export function customerMatches(customer: CustomerOption, input: string): boolean {
  return `${customer.name} ${customer.phone}`.toLowerCase().includes(input.trim().toLowerCase());
}

// ---------------------------------------------------------------- overlap

export interface Slot {
  employeeId: string;
  date: string;
  startTime: string;
  endTime: string;
  /** The appointment being edited, left out of the check. */
  excludeId?: string;
}

/** Statuses that free their slot; every other one, completed included, holds it. */
const FREEING = new Set(['cancelled', 'no_show']);

/** The first appointment of the same technician and day whose time overlaps; back to back is no overlap. */
export function findConflict(appointments: readonly CalendarAppointment[], slot: Slot): CalendarAppointment | undefined {
  const start = timeToMinutes(slot.startTime);
  const end = timeToMinutes(slot.endTime);
  return appointments.find((a) => {
    if (a.employeeId !== slot.employeeId || a.date !== slot.date) return false;
    if (slot.excludeId !== undefined && a.id === slot.excludeId) return false;
    if (FREEING.has(a.status)) return false;
    return !(timeToMinutes(a.endTime) <= start || timeToMinutes(a.startTime) >= end);
  });
}

/** The live panel's line about a conflicting appointment. */
export const conflictLine = (a: CalendarAppointment): string => `该时段已有 ${a.customerName} 的预约（${a.startTime}-${a.endTime}）`;
/** The refusal of a submission that conflicts on the page. */
export const conflictMessage = (a: CalendarAppointment): string => `时间冲突：${conflictLine(a)}`;

// ---------------------------------------------------------------- command arguments

export interface BookingValues {
  customerId: string;
  employeeId?: string;
  serviceId: string;
  date: string;
  startTime: string;
  source?: string;
  remark?: string;
}

/** The slot a booking takes, for the overlap check; none without a technician. */
export function bookingSlot(values: BookingValues, duration: number, excludeId?: string): Slot | null {
  if (!values.employeeId) return null;
  return { employeeId: values.employeeId, date: values.date, startTime: values.startTime, endTime: addMinutes(values.startTime, duration), excludeId };
}

/** A new booking from the booking form. */
export function buildBookingData(values: BookingValues, duration: number): AppointmentData & { duration: number; source: string; notes: string } {
  const data: AppointmentData & { duration: number; source: string; notes: string } = {
    customer_id: values.customerId,
    service_id: values.serviceId,
    appointment_time: `${values.date} ${values.startTime}`,
    duration,
    source: values.source || 'phone',
    notes: values.remark ?? '',
  };
  if (values.employeeId) data.technician_id = values.employeeId;
  return data;
}

export interface WalkInValues {
  customerId: string;
  employeeId?: string;
  serviceId: string;
  remark?: string;
}

/** The booking of a walk-in: today at the current minute, from the walk-in source. */
export function walkInBooking(values: WalkInValues, now: { date: string; time: string }): BookingValues {
  return { customerId: values.customerId, employeeId: values.employeeId, serviceId: values.serviceId, date: now.date, startTime: now.time, source: 'walk_in', remark: values.remark };
}

/** The arguments of `update_appointment` for an edit. */
export function buildUpdateArgs(id: string, values: BookingValues, duration: number) {
  return {
    id,
    customerId: values.customerId,
    technicianId: values.employeeId,
    serviceId: values.serviceId,
    appointmentTime: `${values.date} ${values.startTime}`,
    duration,
    notes: values.remark ?? '',
  };
}

/** The store's hours, each "HH:MM". */
export interface StoreHours {
  opening: string;
  closing: string;
}

export const SEEDED_HOURS: StoreHours = { opening: '09:00', closing: '21:00' };

/**
 * What keeps a booking, or an edit that moves one, out of its day, as the service refuses it:
 * a start more than a quarter of an hour ago (not asked of an edit that keeps its time), a start
 * before opening, or an end after closing. A closing at or before the opening closes on the next
 * day, and a start before it belongs to the previous day's hours. Null when it fits.
 */
export function bookingTimeProblem(date: string, startTime: string, duration: number, now: Dayjs, hours: StoreHours, timeKept = false): string | null {
  const start = dayjs(`${date} ${startTime}`, 'YYYY-MM-DD HH:mm', true);
  if (!start.isValid()) return null;
  if (!timeKept && start.isBefore(now.subtract(15, 'minute'))) return '预约时间已过';
  const at = (hhmm: string) => dayjs(`${date} ${hhmm}`, 'YYYY-MM-DD HH:mm', true);
  let open = at(hours.opening);
  let close = at(hours.closing);
  if (hours.closing <= hours.opening) {
    if (startTime >= hours.opening) close = close.add(1, 'day');
    else if (startTime < hours.closing) open = open.subtract(1, 'day');
  }
  if (start.isBefore(open)) return '预约开始时间早于营业时间';
  if (start.add(duration, 'minute').isAfter(close)) return '预约结束时间超出营业时间';
  return null;
}

/** The service's text for a technician who does not work at the chosen time. */
export const REST_DAY_TEXT = '该技师在此日期不可用，请查看排班情况';

/**
 * Whether the technician's schedule rows keep them off at `startTime` on `date`, by the
 * service's rule: a day without rows is open; otherwise an available row must cover the time.
 */
export function restsAt(rows: readonly Row[], date: string, startTime: string): boolean {
  const day = rows.filter((r) => r.date === date);
  if (day.length === 0) return false;
  return !day.some((r) => (r.is_available === true || r.is_available === 1) && text(r.start_time) <= startTime && text(r.end_time) >= startTime);
}
