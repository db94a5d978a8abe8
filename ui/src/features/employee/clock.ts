// The phone's own attendance calls, shared by the attendance page and the profile.
import { callCommand } from '@/shell/bridge';
import { commandErrorText, unwrapData } from '@/shell/reply';
import type { AttendanceRecord } from './attendance';

/** Today's own record; none when there is none or it could not be read. */
export async function readTodayRecord(date: string): Promise<AttendanceRecord | null> {
  try {
    const r = unwrapData<AttendanceRecord | null>(await callCommand('get_my_attendance_record', { date }));
    return r && typeof r === 'object' ? r : null;
  } catch {
    return null;
  }
}

/** Checks in; `done` is false when the day's check-in was already there, which is no failure. */
export async function checkInOnce(employeeId: string | null | undefined): Promise<{ done: boolean; answer?: unknown }> {
  try {
    return { done: true, answer: await callCommand('check_in', { employee_id: employeeId }) };
  } catch (e) {
    if (commandErrorText(e).includes('已签到')) return { done: false };
    throw e;
  }
}
