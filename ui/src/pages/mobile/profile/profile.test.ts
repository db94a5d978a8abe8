import { describe, expect, it } from 'vitest';
import type { SessionUser } from '@/shell/appStore';
import { commissionLineText, passwordRefusal, profileRights, profileRoleLabel } from './profile';

const user = (over: Partial<SessionUser>) => ({ id: 'ua-1', accountType: 'employee', employeeId: 'e1', ...over }) as SessionUser;

describe('profile rights', () => {
  const none = () => false;
  const salary = (k: string) => k === 'employee.view_salary';
  it.each([
    ['linked staff', user({}), none, { staffId: 'e1', isStaff: true, maySeeCommission: true, mayAttend: true }],
    ['unlinked account', user({ employeeId: null }), none, { staffId: 'ua-1', isStaff: true, maySeeCommission: true, mayAttend: true }],
    ['guest', user({ accountType: 'guest' }), none, { staffId: 'e1', isStaff: false, maySeeCommission: false, mayAttend: false }],
    ['guest with the salary key', user({ accountType: 'guest' }), salary, { staffId: 'e1', isStaff: false, maySeeCommission: true, mayAttend: false }],
    ['nobody', null, none, { staffId: '', isStaff: false, maySeeCommission: false, mayAttend: false }],
  ])('%s', (_, u, perm, rights) => expect(profileRights(u, perm)).toEqual(rights));

  it('labels roles', () => {
    expect(profileRoleLabel(user({ role: 'technician' }))).toBe('美容师');
    expect(profileRoleLabel(user({ role: 'technician', accountType: 'guest' }))).toBe('公共账号');
    expect(profileRoleLabel(user({ role: '' }))).toBe('公共账号');
    expect(profileRoleLabel(null)).toBe('公共账号');
    expect(profileRoleLabel(user({ role: 'boss' }))).toBe('未知');
  });
});

describe('texts', () => {
  it('writes a commission line', () => {
    expect(commissionLineText({ order_no: 'NO-1', subtotal: 298, commission_rate: 0.125, order_status: '', created_at: '2025-03-05 10:00:00' })).toBe(
      'NO-1 · ¥298.0 · 12.5% · completed · 03-05 10:00',
    );
  });
  it.each([
    ['', 'abcdef', 'abcdef', '请填写所有字段'],
    ['old', 'abcde', 'abcde', '新密码至少6位'],
    ['old', 'abcdef', 'abcdeg', '两次输入的新密码不一致'],
  ])('refuses %s/%s/%s', (o, n, c, text) => expect(passwordRefusal(o, n, c)?.text).toBe(text));
  it('lets a sound change through', () => expect(passwordRefusal('old', 'abcdef', 'abcdef')).toBeNull());
});
