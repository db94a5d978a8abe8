// The phone profile page's pure logic: the derived rights, the role label and the line texts.
import { isGuestAccount, type SessionUser } from '@/shell/appStore';
import { rateText } from '@/features/employee/staff';
import type { CommissionRecord } from '@/shell/records.gen';

export const PROFILE_ROLES: Record<string, string> = {
  admin: '管理员',
  manager: '店长',
  technician: '美容师',
  receptionist: '前台',
  trainee: '学徒',
  guest: '公共账号',
};

/** The role chip: the shell's role code, and a guest or public account as "公共账号". */
export function profileRoleLabel(user: Pick<SessionUser, 'role' | 'accountType'> | null | undefined): string {
  if (!user || isGuestAccount(user)) return PROFILE_ROLES.guest;
  return PROFILE_ROLES[user.role || 'guest'] ?? '未知';
}

export interface ProfileRights {
  staffId: string;
  isStaff: boolean;
  maySeeCommission: boolean;
  mayAttend: boolean;
}

export function profileRights(user: SessionUser | null | undefined, hasPerm: (key: string) => boolean): ProfileRights {
  const staffId = user ? user.employeeId || user.id || '' : '';
  const isStaff = !!staffId && !isGuestAccount(user);
  return {
    staffId,
    isStaff,
    maySeeCommission: isStaff || hasPerm('employee.view_salary'),
    mayAttend: isStaff || hasPerm('employee.manage_attendance'),
  };
}

/** What a commission line's text shows of the line. */
export type CommissionLine = Pick<CommissionRecord, 'order_no' | 'subtotal' | 'commission_rate' | 'order_status' | 'created_at'>;

/** "NO-1 · ¥298.0 · 10% · completed · 03-05 10:00". */
export function commissionLineText(l: CommissionLine): string {
  return `${l.order_no} · ¥${l.subtotal.toFixed(1)} · ${rateText(l.commission_rate)} · ${l.order_status || 'completed'} · ${lineTime(l.created_at)}`;
}

/** "03-05 10:00" of a stored timestamp. */
export const lineTime = (stamp: string | null | undefined): string => (stamp ?? '').slice(5, 16);

/** The refusal of a password change on the device, or nothing when it may be sent. */
export function passwordRefusal(oldPassword: string, newPassword: string, confirm: string): { level: 'warning' | 'error'; text: string } | null {
  if (!oldPassword || !newPassword || !confirm) return { level: 'warning', text: '请填写所有字段' };
  if (newPassword.length < 6) return { level: 'warning', text: '新密码至少6位' };
  if (newPassword !== confirm) return { level: 'error', text: '两次输入的新密码不一致' };
  return null;
}
