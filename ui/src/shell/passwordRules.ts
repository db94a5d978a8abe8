// The checks of a new password, shared by the forced change at login and the header's own change.
import type { FormRule } from 'antd';
import { FIELD_RULES } from '@/lib/fieldRules';

export const NEW_PASSWORD_RULES: FormRule[] = [
  { required: true, message: '请输入新密码' },
  ...FIELD_RULES.newPassword,
];

/** The repeat field: required, and equal to the field `newPassword`. */
export const CONFIRM_PASSWORD_RULES: FormRule[] = [
  { required: true, message: '请确认新密码' },
  ({ getFieldValue }) => ({
    validator(_, value) {
      if (!value || getFieldValue('newPassword') === value) return Promise.resolve();
      return Promise.reject(new Error('两次输入的密码不一致'));
    },
  }),
];
