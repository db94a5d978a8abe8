// The new password and its repeat, as every password form of the shell asks for them.
import { LockOutlined } from '@ant-design/icons';
import { Form, Input } from 'antd';
import { CONFIRM_PASSWORD_RULES, NEW_PASSWORD_RULES } from './passwordRules';

export function NewPasswordFields() {
  return (
    <>
      <Form.Item name="newPassword" label="新密码" rules={NEW_PASSWORD_RULES}>
        <Input.Password prefix={<LockOutlined />} placeholder="请输入新密码（至少6位）" autoComplete="new-password" />
      </Form.Item>
      <Form.Item name="confirmPassword" label="确认新密码" dependencies={['newPassword']} rules={CONFIRM_PASSWORD_RULES}>
        <Input.Password prefix={<LockOutlined />} placeholder="请再次输入新密码" autoComplete="new-password" />
      </Form.Item>
    </>
  );
}
