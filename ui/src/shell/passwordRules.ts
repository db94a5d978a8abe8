// The checks of a new password, shared by the forced change at login and the header's own change.
import type { FormRule } from 'antd';

export const NEW_PASSWORD_RULES: FormRule[] = [
  { required: true, message: '请输入新密码' },
  { min: 6, message: '密码至少6位' },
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
