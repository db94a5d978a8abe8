import { describe, expect, it } from 'vitest';
import type { SessionUser } from '@/shell/appStore';
import { contrastRatio } from '@/shell/themes';
import { ATTENDANCE_TONES, attendanceEmployeeId, isNotEmployee, monthTitle, recordDay, STATUS_TAGS, timeOf, todayHeading, todayState } from './attendance';

const user = (over: Partial<SessionUser>) => ({ id: 'ua-1', accountType: 'employee', employeeId: 'e1', ...over }) as SessionUser;

describe('who checks in', () => {
  it.each([
    [user({}), 'e1', false],
    [user({ employeeId: null }), 'ua-1', false],
    [user({ accountType: 'guest' }), 'e1', true],
    [user({ accountType: 'public', employeeId: null }), 'ua-1', true],
    [user({ id: '', employeeId: '' }), '', true],
    [null, '', true],
  ])('%#', (u, id, not) => {
    expect(attendanceEmployeeId(u)).toBe(id);
    expect(isNotEmployee(u)).toBe(not);
  });
});

describe('today and the texts', () => {
  it('reads the day state', () => {
    expect(todayState(null)).toBe('none');
    expect(todayState({ date: 'd', status: 'absent', check_in_time: null })).toBe('none');
    expect(todayState({ date: 'd', check_in_time: '2025-03-05 09:01:00' })).toBe('in');
    expect(todayState({ date: 'd', check_in_time: '2025-03-05 09:01:00', check_out_time: '2025-03-05 21:00:00' })).toBe('done');
  });
  it('writes dates and times', () => {
    expect(todayHeading('2025-03-05')).toBe('3月5日 周三');
    expect(recordDay('2025-03-09')).toBe('3/9 周日');
    expect(monthTitle('2025-03')).toBe('2025年3月 考勤记录');
    expect(timeOf('2025-03-05 09:01:30')).toBe('09:01');
    expect(timeOf('09:01')).toBe('09:01');
    expect(timeOf(null)).toBe('');
  });
});

describe('attendance tones', () => {
  it.each(Object.entries(ATTENDANCE_TONES))('%s reads at 4.5:1 on white, on its ground and as a solid chip', (_status, tone) => {
    for (const ground of ['#FFFFFF', tone.ground]) expect(contrastRatio(tone.text, ground)).toBeGreaterThanOrEqual(4.5);
    // On a dark theme's card.
    expect(contrastRatio(tone.bright, '#1E1E24')).toBeGreaterThanOrEqual(4.5);
  });

  it('gives every status a chip in its tone', () => {
    expect(STATUS_TAGS.late).toEqual({ label: '迟到', color: ATTENDANCE_TONES.late.text });
    expect(Object.keys(STATUS_TAGS).sort()).toEqual(['absent', 'early_leave', 'late', 'leave', 'normal', 'overtime']);
  });
});
