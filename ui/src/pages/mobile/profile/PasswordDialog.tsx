// The own-password change of a phone session: old, new and confirmed, checked here first and
// then by the LAN service, which answers {success, error}.
import { useState } from 'react';
import { App as KitApp, Button, Input, Modal } from 'antd';
import { LockOutlined } from '@ant-design/icons';
import { getAuthHeaders, getServerUrl } from '@/shell/bridge';
import { useBeautyColors } from '@/shell/themeStore';
import { useSave } from '@/shell/useCommand';
import { passwordRefusal } from './profile';

export function PasswordDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  const [oldPassword, setOldPassword] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [confirmPassword, setConfirmPassword] = useState('');
  const gradient = `linear-gradient(135deg, ${colors.roseGold}, ${colors.roseGoldLight})`;

  const closePassword = () => {
    onClose();
    setOldPassword('');
    setNewPassword('');
    setConfirmPassword('');
  };

  // A refusal is the service's error text alone.
  const passwordChange = useSave(
    async (oldText: string, newText: string) => {
      const r = await fetch(`${getServerUrl()}/api/auth/change-password`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', ...getAuthHeaders() },
        body: JSON.stringify({ old_password: oldText, new_password: newText }),
      });
      return (await r.json()) as { success?: boolean; error?: string };
    },
    { success: '密码修改成功', refused: (body) => (body.success === true ? null : body.error || '修改失败'), failureText: (e) => String(e) },
  );
  const submitting = passwordChange.busy;
  const changePassword = async () => {
    const refusal = passwordRefusal(oldPassword, newPassword, confirmPassword);
    if (refusal) {
      message[refusal.level](refusal.text);
      return;
    }
    if (await passwordChange.run(oldPassword, newPassword)) closePassword();
  };

  return (
    <Modal
      open={open}
      title={
        <span>
          <LockOutlined style={{ color: colors.roseGold }} /> 修改密码
        </span>
      }
      footer={null}
      onCancel={closePassword}
      destroyOnHidden
    >
      <div className="password-dialog" style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
        <Input.Password className="password-old" prefix={<LockOutlined />} placeholder="旧密码" value={oldPassword} onChange={(e) => setOldPassword(e.target.value)} />
        <Input.Password className="password-new" prefix={<LockOutlined />} placeholder="新密码（至少6位）" value={newPassword} onChange={(e) => setNewPassword(e.target.value)} />
        <Input.Password
          className="password-confirm"
          prefix={<LockOutlined />}
          placeholder="确认新密码"
          value={confirmPassword}
          onChange={(e) => setConfirmPassword(e.target.value)}
          onPressEnter={() => void changePassword()}
        />
        <Button type="primary" block loading={submitting} style={{ background: gradient, border: 'none' }} onClick={() => void changePassword()}>
          确认修改
        </Button>
      </div>
    </Modal>
  );
}
