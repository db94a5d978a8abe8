// The header's "个人信息": who is logged in on this PC, and the change of their own password.
import { Button, Descriptions, Divider, Form, Input, Modal } from 'antd';
import { LockOutlined } from '@ant-design/icons';
import { NewPasswordFields } from '../NewPasswordFields';
import { employeeRoleLabel } from '@/lib/labels';
import { useAppStore } from '../appStore';
import { callCommand } from '../bridge';
import { useSave } from '../useCommand';

interface PasswordForm {
  oldPassword: string;
  newPassword: string;
  confirmPassword: string;
}

/** The account's kind as staff read it. */
const accountTypeText = (type: string): string => (type === 'admin' ? '管理员账号' : '员工账号');

export function ProfileDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const user = useAppStore((s) => s.currentUser);
  const [form] = Form.useForm<PasswordForm>();
  const changing = useSave(
    async (v: PasswordForm) => {
      await callCommand('pc_change_password', { oldPassword: v.oldPassword, newPassword: v.newPassword });
      form.resetFields();
    },
    { success: '密码修改成功', failure: '修改密码失败' },
  );
  const busy = changing.busy;
  const change = async (v: PasswordForm) => {
    if (await changing.run(v)) onClose();
  };

  return (
    <Modal className="profile-dialog" open={open} title="个人信息" footer={null} onCancel={onClose} destroyOnHidden width={480}>
      {user && (
        <Descriptions className="profile-account" column={1} size="small" bordered>
          <Descriptions.Item label="姓名">{user.name}</Descriptions.Item>
          <Descriptions.Item label="用户名">{user.username}</Descriptions.Item>
          <Descriptions.Item label="账号类型">{accountTypeText(user.accountType)}</Descriptions.Item>
          <Descriptions.Item label="岗位权限">{user.roleName || employeeRoleLabel(user.role, '-')}</Descriptions.Item>
        </Descriptions>
      )}
      <Divider plain>修改密码</Divider>
      <Form<PasswordForm> className="profile-password" form={form} layout="vertical" autoComplete="off" onFinish={(v) => void change(v)}>
        <Form.Item name="oldPassword" label="当前密码" rules={[{ required: true, message: '请输入当前密码' }]}>
          <Input.Password prefix={<LockOutlined />} placeholder="请输入当前密码" autoComplete="current-password" />
        </Form.Item>
        <NewPasswordFields />
        <Button type="primary" htmlType="submit" block loading={busy}>
          修改密码
        </Button>
      </Form>
    </Modal>
  );
}
