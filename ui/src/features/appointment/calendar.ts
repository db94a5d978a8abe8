// The calendar's own record of an appointment, built from the server's row with its names, and
// the status and source tables the views draw with.
import type { AppointmentRow } from '@/shell/commands/appointment';
import type { AppointmentWithDetails } from '@/shell/records.gen';
import { text } from '@/lib/values';
import { readableOn, TINT_GROUND } from '@/lib/contrast';

export type AppointmentStatus = 'pending' | 'confirmed' | 'in_progress' | 'completed' | 'cancelled' | 'no_show';

export interface ServiceItem {
  id: string;
  name: string;
  duration: number;
  price: number;
}

export interface CalendarAppointment {
  id: string;
  customerId: string;
  customerName: string;
  customerPhone: string;
  employeeId: string;
  employeeName: string;
  serviceItems: ServiceItem[];
  date: string;
  startTime: string;
  endTime: string;
  duration: number;
  status: AppointmentStatus;
  source: string;
  remark: string;
  createdAt: string;
  updatedAt: string;
}

export const STATUSES: readonly AppointmentStatus[] = ['pending', 'confirmed', 'in_progress', 'completed', 'cancelled', 'no_show'];

/** A text value of a server row, '' for anything else. */

/** Minutes since midnight of "HH:mm" or "HH:mm:ss" (seconds ignored); 0 for what cannot be read. */
export function timeToMinutes(time: string): number {
  const m = /^(\d{1,2}):(\d{2})/.exec(time.trim());
  return m ? Number(m[1]) * 60 + Number(m[2]) : 0;
}

/** "HH:mm" of minutes since midnight; hours run past 23 rather than wrapping at midnight. */
export function minutesToTime(minutes: number): string {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return `${String(h).padStart(2, '0')}:${String(m).padStart(2, '0')}`;
}

/** The end of a start plus a duration in minutes, as "HH:mm". */
export function addMinutes(start: string, duration: number): string {
  return minutesToTime(timeToMinutes(start) + duration);
}

export function isStatus(value: unknown): value is AppointmentStatus {
  return typeof value === 'string' && (STATUSES as readonly string[]).includes(value);
}

/** A listed appointment: nested under "appointment" with the names beside it, or flat. */
type ListedAppointment = Partial<Omit<AppointmentWithDetails, 'appointment'>> & { appointment?: AppointmentRow } & AppointmentRow;

/** The calendar record of one server row; `askedDate` dates a row whose time is empty. */
export function toCalendarAppointment(row: ListedAppointment, askedDate: string): CalendarAppointment {
  const a: AppointmentRow = row.appointment ?? row;
  const time = text(a.appointment_time);
  const blank = time.indexOf(' ');
  const date = time === '' ? askedDate : blank < 0 ? time : time.slice(0, blank);
  const rest = blank < 0 ? '' : time.slice(blank + 1);
  const startTime = rest.split(' ')[0] || '10:00';
  const duration = typeof a.duration === 'number' && a.duration !== 0 ? a.duration : 60;
  const serviceName = text(row.service_name);
  return {
    id: text(a.id),
    customerId: text(a.customer_id),
    customerName: text(row.customer_name),
    customerPhone: text(row.customer_phone),
    employeeId: text(a.technician_id),
    employeeName: text(row.technician_name),
    serviceItems: serviceName !== '' ? [{ id: text(a.service_id), name: serviceName, duration, price: 0 }] : [],
    date,
    startTime,
    endTime: addMinutes(startTime, duration),
    duration,
    status: isStatus(a.status) ? a.status : 'pending',
    source: text(a.source) || 'phone',
    remark: text(a.notes),
    createdAt: text(a.created_at),
    updatedAt: '',
  };
}

/** The duration the drawer shows: the appointment's when it has a service, else 60. */
export function shownDuration(a: CalendarAppointment): number {
  return a.serviceItems.length > 0 ? a.duration : 60;
}

export const serviceNames = (a: CalendarAppointment, sep = ' + '): string => a.serviceItems.map((s) => s.name).join(sep);

export interface StatusColors {
  text: string;
  bg: string;
  border: string;
}

export interface StatusDisplay {
  label: string;
  light: StatusColors;
  dark: StatusColors;
}

const c = (text: string, bg: string, border: string): StatusColors => ({ text, bg, border });
// A light theme's status text stands on its own tint and on the cards: drawn in the shade that reads there.
const l = (text: string, bg: string, border: string): StatusColors => c(readableOn(text, TINT_GROUND), bg, border);

export const STATUS_DISPLAY: Record<AppointmentStatus, StatusDisplay> = {
  pending: { label: '待确认', light: l('#D46B08', '#FFF7E6', '#FFD591'), dark: c('#FFA940', 'rgba(212,107,8,0.15)', 'rgba(255,213,145,0.3)') },
  confirmed: { label: '已确认', light: l('#0958D9', '#E6F4FF', '#91CAFF'), dark: c('#69B1FF', 'rgba(9,88,217,0.15)', 'rgba(145,202,255,0.3)') },
  in_progress: { label: '服务中', light: l('#389E0D', '#F6FFED', '#B7EB8F'), dark: c('#73D13D', 'rgba(56,158,13,0.15)', 'rgba(183,235,143,0.3)') },
  completed: { label: '已完成', light: l('#8C8C8C', '#FAFAFA', '#F0F0F0'), dark: c('#BFBFBF', 'rgba(140,140,140,0.1)', 'rgba(140,140,140,0.2)') },
  cancelled: { label: '已取消', light: l('#CF1322', '#FFF1F0', '#FFA39E'), dark: c('#FF7875', 'rgba(207,19,34,0.15)', 'rgba(255,163,158,0.3)') },
  no_show: { label: '未到店', light: l('#AD6800', '#FFFBE6', '#FFE58F'), dark: c('#FFC53D', 'rgba(173,104,0,0.15)', 'rgba(255,229,143,0.3)') },
};

/** The status colours of the theme in force; an unknown status is drawn as pending. */
export function statusColors(status: string, isDark: boolean): StatusColors {
  const d = STATUS_DISPLAY[isStatus(status) ? status : 'pending'];
  return isDark ? d.dark : d.light;
}

export const statusLabel = (status: string): string => STATUS_DISPLAY[isStatus(status) ? status : 'pending'].label;

/** The drawer's one step forward from a status, when there is one. */
export const NEXT_STEP: Partial<Record<AppointmentStatus, { label: string; to: AppointmentStatus }>> = {
  pending: { label: '确认预约', to: 'confirmed' },
  confirmed: { label: '开始服务', to: 'in_progress' },
  in_progress: { label: '完成服务', to: 'completed' },
};

/** Whether the drawer offers "编辑" and "取消预约". */
export const canEditOrCancel = (status: AppointmentStatus): boolean => status !== 'cancelled' && status !== 'completed';

/** Source labels; other sources ("manual", "online") show nothing. */
export const SOURCE_LABELS: Record<string, string> = { phone: '电话', wechat: '微信', walk_in: '到店', app: 'APP' };
