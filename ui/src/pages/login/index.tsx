// The desktop login: user name and password, the forced first password change, a remembered
// user name and automatic login through the persistent PC session. No password is ever kept
// beyond this page's memory.
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { Alert, App, Button, Card, Checkbox, Form, Input, Typography } from 'antd';
import { LockOutlined, SafetyCertificateOutlined, UserOutlined } from '@ant-design/icons';
import { readStored, removeStored, writeStored } from '@/lib/storage';
import { callCommand } from '@/shell/bridge';
import { useSave } from '@/shell/useCommand';
import { mapServerUser, markWindowLogin, useAppStore, type SessionUser } from '@/shell/appStore';
import { ChangePasswordDialog } from '@/features/auth/ChangePasswordDialog';
import { StoreNotice } from './StoreNotice';

const PAGE_COLOUR = '#B76E79';
// The same hue, dark enough for white text on it (5.5:1).
const BUTTON_COLOUR = '#A0505C';

interface LoginForm {
  username: string;
  password: string;
}

export default function LoginPage() {
  const navigate = useNavigate();
  const { message } = App.useApp();
  const storeName = useAppStore((s) => s.storeName);
  const storeLogo = useAppStore((s) => s.storeLogo);
  const setCurrentUser = useAppStore((s) => s.setCurrentUser);
  const checkOnboarding = useAppStore((s) => s.checkOnboarding);

  const [adminNotice, setAdminNotice] = useState(false);
  const [changeOpen, setChangeOpen] = useState(false);
  const [pendingUser, setPendingUser] = useState<SessionUser | null>(null);
  const [remember, setRemember] = useState(() => readStored('savedUsername') !== null);
  const [autoLogin, setAutoLogin] = useState(() => readStored('autoLogin') === 'true');
  // The password of this attempt, for the first-password change only.
  const typedPassword = useRef('');

  // Every login asks whether the first-run wizard is done, so the desktop guard sends a new
  // store's owner there straight away rather than at the next start.
  const enter = async (user: SessionUser, text: string) => {
    markWindowLogin();
    setCurrentUser(user);
    await checkOnboarding();
    message.success(text);
    navigate('/');
  };

  useEffect(() => {
    let live = true;
    callCommand('is_admin_default_password')
      .then((v) => live && setAdminNotice(v === true))
      .catch(() => live && setAdminNotice(false));
    if (readStored('autoLogin') === 'true') {
      callCommand('pc_get_current_user')
        .then((u) => {
          if (!live || !u || u.must_change_password) return;
          void enter(mapServerUser(u), '登录成功');
        })
        .catch(() => undefined);
    }
    return () => {
      live = false;
    };
    // Runs once when the page opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onRemember = (checked: boolean) => {
    setRemember(checked);
    if (!checked) setAutoLogin(false);
  };
  const onAutoLogin = (checked: boolean) => {
    setAutoLogin(checked);
    if (checked) setRemember(true);
  };

  // A refused login answers {success: false, message}: that text alone, else "登录失败".
  const logging = useSave(
    async (values: LoginForm) => {
      const r = await callCommand('pc_login', {
        username: values.username,
        password: values.password,
      });
      if (!(r && r.success && r.user)) return { refusal: r?.message ? r.message : '登录失败' };
      const user = mapServerUser(r.user);
      if (user.mustChangePassword) {
        setPendingUser(user);
        setChangeOpen(true);
      } else {
        await enter(user, '登录成功');
      }
      return { refusal: null };
    },
    { refused: (r) => r.refusal },
  );
  const loginBusy = logging.busy;
  const onLogin = async (values: LoginForm) => {
    typedPassword.current = values.password;
    if (remember) writeStored('savedUsername', values.username);
    else removeStored('savedUsername');
    if (autoLogin) writeStored('autoLogin', 'true');
    else removeStored('autoLogin');
    await logging.run(values);
  };

  // Answers whether it entered (whose own message then says it).
  const changing = useSave(
    async (newPassword: string) => {
      await callCommand('pc_change_password', {
        oldPassword: typedPassword.current,
        newPassword,
      });
      const user = pendingUser ? { ...pendingUser, mustChangePassword: false } : null;
      setChangeOpen(false);
      setAdminNotice(false);
      typedPassword.current = '';
      if (user) {
        await enter(user, '密码修改成功');
        return true;
      }
      navigate('/');
      return false;
    },
    { success: (entered) => (entered ? null : '密码修改成功'), failure: '修改密码失败' },
  );
  const saveBusy = changing.busy;
  const onChange = (newPassword: string) => changing.run(newPassword);

  return (
    <div
      className="login-page login-placeholder"
      style={{
        minHeight: '100vh',
        background: PAGE_COLOUR,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <Card
        className="login-card"
        style={{ width: 400, borderRadius: 16, boxShadow: '0 12px 40px rgba(0, 0, 0, 0.18)' }}
        styles={{ body: { padding: 36 } }}
      >
        <div style={{ textAlign: 'center', marginBottom: 24 }}>
          <img src={storeLogo || '/logo.png'} alt="" style={{ width: 64, height: 64 }} />
          <Typography.Title level={3} style={{ margin: '12px 0 4px' }}>
            {storeName}
          </Typography.Title>
          <Typography.Text type="secondary">请登录您的账号</Typography.Text>
        </div>

        <StoreNotice />

        {adminNotice && (
          <Alert
            className="login-admin-notice"
            type="info"
            showIcon
            icon={<SafetyCertificateOutlined />}
            style={{ marginBottom: 20 }}
            message="初始管理员账户"
            description="管理员账号 admin 仍在使用初始密码，首次登录后必须修改密码。"
          />
        )}

        <Form<LoginForm>
          className="login-form"
          size="large"
          autoComplete="off"
          initialValues={{ username: readStored('savedUsername') ?? '', password: '' }}
          onFinish={onLogin}
        >
          <Form.Item name="username" rules={[{ required: true, message: '请输入用户名' }]}>
            <Input prefix={<UserOutlined />} placeholder="用户名" autoComplete="off" />
          </Form.Item>
          <Form.Item name="password" rules={[{ required: true, message: '请输入密码' }]}>
            <Input.Password prefix={<LockOutlined />} placeholder="密码" autoComplete="off" />
          </Form.Item>
          <Form.Item style={{ marginBottom: 12 }}>
            <Button
              type="primary"
              htmlType="submit"
              block
              loading={loginBusy}
              autoInsertSpace={false}
              style={{ height: 44, background: BUTTON_COLOUR, borderColor: BUTTON_COLOUR }}
            >
              登录
            </Button>
          </Form.Item>
          <div style={{ display: 'flex', justifyContent: 'space-between' }}>
            <Checkbox
              className="login-remember"
              checked={remember}
              onChange={(e) => onRemember(e.target.checked)}
            >
              记住账号
            </Checkbox>
            <Checkbox
              className="login-auto"
              checked={autoLogin}
              onChange={(e) => onAutoLogin(e.target.checked)}
            >
              自动登录
            </Checkbox>
          </div>
        </Form>
      </Card>

      <ChangePasswordDialog open={changeOpen} busy={saveBusy} onSubmit={(newPassword) => void onChange(newPassword)} />
    </div>
  );
}
