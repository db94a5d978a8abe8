// The forced first password change, shared by the desktop login and the phone login: it cannot
// be dismissed, and hands the checked new password to its page, which knows where to send it.
import { Alert, Button, Form, Modal } from 'antd';
import { SafetyCertificateOutlined } from '@ant-design/icons';
import { NewPasswordFields } from '@/shell/NewPasswordFields';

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
        <NewPasswordFields />
        <Button type="primary" htmlType="submit" block loading={busy}>
          保存并登录
        </Button>
      </Form>
    </Modal>
  );
}
