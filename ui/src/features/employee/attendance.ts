// The phone attendance page's pure logic: who is checking in, today's state and the date texts.
import dayjs from 'dayjs';
import { isGuestAccount, type SessionUser } from '@/shell/appStore';
import { ATTENDANCE_STATUS } from './staff';
import type { AnswerRecord } from '@/shell/reply';
import type { Attendance } from '@/shell/records.gen';

/** An attendance record as the attendance commands answer it; none yet has no id. */
export type AttendanceRecord = Partial<AnswerRecord<Attendance>> & { date: string };

/** The employee the page checks in: the account's employee, else the account itself. */
export function attendanceEmployeeId(user: SessionUser | null | undefined): string {
  if (!user) return '';
  return user.employeeId || user.id || '';
}

export function isNotEmployee(user: SessionUser | null | undefined): boolean {
  return !attendanceEmployeeId(user) || isGuestAccount(user);
}

export type TodayState = 'none' | 'in' | 'done';

export function todayState(record: AttendanceRecord | null | undefined): TodayState {
  if (!record?.check_in_time) return 'none';
  return record.check_out_time ? 'done' : 'in';
}

/**
 * The attendance tones of the desktop's tiles and the phone's chips: `text` reads at 4.5:1 on
 * white and on its tinted `ground`; `bright` is the text on a dark theme's card.
 */
export interface AttendanceTone {
  text: string;
  ground: string;
  border: string;
  bright: string;
}
export const ATTENDANCE_TONES: Record<string, AttendanceTone> = {
  normal: { text: '#237804', ground: '#F6FFED', border: '#B7EB8F', bright: '#73D13D' },
  late: { text: '#AD4E00', ground: '#FFFBE6', border: '#FFE58F', bright: '#FFC53D' },
  early_leave: { text: '#876800', ground: '#FEFFE6', border: '#FFFB8F', bright: '#FADB14' },
  absent: { text: '#CF1322', ground: '#FFF2F0', border: '#FFCCC7', bright: '#FF7875' },
  leave: { text: '#0958D9', ground: '#E6F4FF', border: '#91CAFF', bright: '#69B1FF' },
  overtime: { text: '#531DAB', ground: '#F9F0FF', border: '#D3ADF7', bright: '#B37FEB' },
  // Not yet checked in: no status of its own.
  none: { text: '#595959', ground: '#F5F5F5', border: '#D9D9D9', bright: '#BFBFBF' },
};

/** The status chips: the desktop's labels on their tone (a solid chip: white on `text`). */
export const STATUS_TAGS: Record<string, { label: string; color: string }> = Object.fromEntries(
  Object.keys(ATTENDANCE_STATUS).map((status) => [status, { label: ATTENDANCE_STATUS[status], color: ATTENDANCE_TONES[status].text }]),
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
