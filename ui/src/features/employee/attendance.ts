// The phone attendance page's pure logic: who is checking in, today's state and the date texts.
import dayjs from 'dayjs';
import { isGuestAccount, type CurrentUser } from '@/shell/appStore';
import { ATTENDANCE_STATUS } from './staff';

export interface AttendanceRecord {
  id?: string;
  date: string;
  check_in_time?: string | null;
  check_out_time?: string | null;
  status?: string | null;
  work_hours?: number | null;
  notes?: string | null;
}

/** The employee the page checks in: the account's employee, else the account itself. */
export function attendanceEmployeeId(user: CurrentUser | null | undefined): string {
  if (!user) return '';
  return user.employeeId || user.id || '';
}

export function isNotEmployee(user: CurrentUser | null | undefined): boolean {
  return !attendanceEmployeeId(user) || isGuestAccount(user);
}

export type TodayState = 'none' | 'in' | 'done';

export function todayState(record: AttendanceRecord | null | undefined): TodayState {
  if (!record?.check_in_time) return 'none';
  return record.check_out_time ? 'done' : 'in';
}

/** The status chips: the desktop's labels, each with its colour. */
const STATUS_COLORS: Record<string, string> = {
  normal: 'green',
  late: 'orange',
  early_leave: 'gold',
  absent: 'red',
  leave: 'blue',
  overtime: 'purple',
};
export const STATUS_TAGS: Record<string, { label: string; color: string }> = Object.fromEntries(
  Object.entries(STATUS_COLORS).map(([status, color]) => [status, { label: ATTENDANCE_STATUS[status], color }]),
);

const WEEKDAYS = ['日', '一', '二', '三', '四', '五', '六'];

/** "%H:%M" of a stored timestamp ("YYYY-MM-DD HH:MM:SS"), or of a time of day given alone. */
export const timeOf = (stamp: string | null | undefined): string =>
  !stamp ? '' : /^\d{4}-\d{2}-\d{2}[ T]/.test(stamp) ? stamp.slice(11, 16) : stamp.slice(0, 5);

/** "3月5日 周三". */
export function todayHeading(day: string): string {
  const d = dayjs(day);
  return `${d.month() + 1}月${d.date()}日 周${WEEKDAYS[d.day()]}`;
}

/** "3/5 周三". */
export function recordDay(day: string): string {
  const d = dayjs(day);
  return `${d.month() + 1}/${d.date()} 周${WEEKDAYS[d.day()]}`;
}

/** "2025年3月 考勤记录". */
export function monthTitle(month: string): string {
  const [y, m] = month.split('-');
  return `${y}年${Number(m)}月 考勤记录`;
}
