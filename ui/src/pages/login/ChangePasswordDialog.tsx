// The forced first password change, shared by the desktop login and the phone login: it cannot
// be dismissed, and hands the checked new password to its page, which knows where to send it.
import { Alert, Button, Form, Input, Modal } from 'antd';
import { LockOutlined, SafetyCertificateOutlined } from '@ant-design/icons';
import { CONFIRM_PASSWORD_RULES, NEW_PASSWORD_RULES } from '@/shell/passwordRules';

interface ChangeForm {
  newPassword: string;
  confirmPassword: string;
}

export interface ChangePasswordDialogProps {
  open: boolean;
  busy: boolean;
  onSubmit: (newPassword: string) => void;
}

export function ChangePasswordDialog({ open, busy, onSubmit }: ChangePasswordDialogProps) {
  return (
    <Modal
      className="login-change-dialog"
      open={open}
      closable={false}
      maskClosable={false}
      keyboard={false}
      footer={null}
      destroyOnHidden
      title={
        <span>
          <SafetyCertificateOutlined style={{ color: '#764ba2', marginRight: 8 }} />
          首次登录 — 请修改管理员密码
        </span>
      }
    >
      <Alert type="warning" showIcon style={{ marginBottom: 20 }} message="为保障系统安全，管理员首次登录必须修改默认密码" />
      <Form<ChangeForm> layout="vertical" autoComplete="off" onFinish={(v) => onSubmit(v.newPassword)}>
        <Form.Item
          name="newPassword"
          label="新密码"
          rules={NEW_PASSWORD_RULES}
        >
          <Input.Password prefix={<LockOutlined />} placeholder="请输入新密码（至少6位）" autoComplete="new-password" />
        </Form.Item>
        <Form.Item
          name="confirmPassword"
          label="确认新密码"
          dependencies={['newPassword']}
          rules={CONFIRM_PASSWORD_RULES}
        >
          <Input.Password prefix={<LockOutlined />} placeholder="请再次输入新密码" autoComplete="new-password" />
        </Form.Item>
        <Button type="primary" htmlType="submit" block loading={busy}>
          保存并登录
        </Button>
      </Form>
    </Modal>
  );
}
