// The staff login on phones and tablets: the store PC's address, user name and password, a
// remembered user name, the resume by a stored session token, and the forced first password
// change. No password is stored; the one typed stays in memory until the login is done.
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { Alert, App, Button, Card, Checkbox, Input, Spin, Typography } from 'antd';
import { GlobalOutlined, LockOutlined, UserOutlined } from '@ant-design/icons';
import { readStored, removeStored, writeStored } from '@/lib/storage';
import { getServerUrl, normalizeServerUrl, setAuthToken } from '@/shell/bridge';
import { mapServerUser, useAppStore, type ServerUser } from '@/shell/appStore';
import { restoreMobileUser, takeSessionNotice } from '@/shell/mobileSession';
import { useSave } from '@/shell/useCommand';
import { useThemeStore } from '@/shell/themeStore';
import { ChangePasswordDialog } from '@/features/auth/ChangePasswordDialog';
import { loginSuccess, postChangePassword, postLogin, refusalText, requestFailureText, tickAuto, tickRemember, waitText } from './loginFlow';

/** A login that still has to change its password: its address, account and token. */
interface PendingChange {
  server: string;
  username: string;
  password: string;
  token: string;
}

export default function MobileLoginPage() {
  const navigate = useNavigate();
  const { message } = App.useApp();
  const storeName = useAppStore((s) => s.storeName);
  const storeLogo = useAppStore((s) => s.storeLogo);
  const setCurrentUser = useAppStore((s) => s.setCurrentUser);
  const token = useThemeStore((s) => s.currentTheme.token);
  const syncFromServer = useThemeStore((s) => s.syncFromServer);

  const [checking, setChecking] = useState(true);
  const [server, setServer] = useState(() => getServerUrl());
  const [username, setUsername] = useState(() => readStored('mobileSavedUsername') ?? '');
  const [password, setPassword] = useState('');
  const [remember, setRemember] = useState(() => (readStored('mobileSavedUsername') ?? '') !== '');
  const [auto, setAuto] = useState(() => readStored('mobileAutoLogin') === 'true');
  const pending = useRef<PendingChange | null>(null);
  const [changeOpen, setChangeOpen] = useState(false);
  const [notice, setNotice] = useState<string | null>(() => takeSessionNotice());

  useEffect(() => {
    let live = true;
    const address = normalizeServerUrl(getServerUrl());
    if (address === '' || !readStored('authToken')) {
      setChecking(false);
      return;
    }
    void restoreMobileUser().then((restored) => {
      if (!live) return;
      if (restored) {
        void syncFromServer();
        navigate('/m/dashboard', { replace: true });
      } else {
        const why = takeSessionNotice();
        if (why) setNotice(why);
        setChecking(false);
      }
    });
    return () => {
      live = false;
    };
    // Runs once when the page opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const enter = (sessionToken: string, user: ServerUser) => {
    if (remember) writeStored('mobileSavedUsername', username);
    else removeStored('mobileSavedUsername');
    if (auto) writeStored('mobileAutoLogin', 'true');
    else removeStored('mobileAutoLogin');
    setAuthToken(sessionToken);
    setCurrentUser(mapServerUser(user, { usePlainName: true }));
    void syncFromServer();
    message.success('登录成功');
    navigate('/m/dashboard');
  };

  const onBlurServer = () => {
    const normal = normalizeServerUrl(server);
    setServer(normal);
    if (normal !== '') writeStored('serverUrl', normal);
  };

  // A login the service paces waits the seconds it names and is sent again by itself, so that
  // the device keeps its place in line; the button counts the wait down meanwhile.
  const [wait, setWait] = useState(0);
  const waitingAddress = useRef<string | null>(null);

  type Refusal = { refusal: string | null };
  const logging = useSave(
    async (address: string): Promise<Refusal> => {
      writeStored('serverUrl', address);
      setServer(address);
      const answer = await postLogin(address, username, password);
      const ok = loginSuccess(answer);
      if (!ok && answer.retryAfter) {
        waitingAddress.current = address;
        setWait(answer.retryAfter);
        return { refusal: null };
      }
      if (!ok) return { refusal: refusalText(answer.body) };
      if (ok.user.must_change_password) {
        // Nothing is stored and the page stays until the new password is set.
        pending.current = { server: address, username, password, token: ok.token };
        setChangeOpen(true);
        return { refusal: null };
      }
      enter(ok.token, ok.user);
      return { refusal: null };
    },
    { refused: (r) => r.refusal, failureText: requestFailureText },
  );
  const busy = logging.busy;
  const runLogin = logging.run;
  useEffect(() => {
    if (wait <= 0) return;
    const timer = window.setTimeout(() => {
      setWait(wait - 1);
      const address = waitingAddress.current;
      if (wait === 1 && address !== null) {
        waitingAddress.current = null;
        void runLogin(address);
      }
    }, 1000);
    return () => window.clearTimeout(timer);
  }, [wait, runLogin]);
  const login = async () => {
    if (busy || wait > 0) return;
    const address = normalizeServerUrl(server === '' ? getServerUrl() : server);
    if (address === '') {
      message.error('请先填写PC端服务地址');
      return;
    }
    await logging.run(address);
  };

  // The change ends the account's sessions: it logs in again with the new password, and the
  // page enters with that session after "密码修改成功".
  const changedSession = useRef<{ token: string; user: ServerUser } | null>(null);
  const changing = useSave(
    async (p: PendingChange, newPassword: string): Promise<Refusal> => {
      const changed = await postChangePassword(p.server, p.token, p.password, newPassword);
      if (!changed.ok || changed.body.success !== true) return { refusal: `修改密码失败: ${refusalText(changed.body)}` };
      const again = await postLogin(p.server, p.username, newPassword);
      const ok = loginSuccess(again);
      if (!ok) return { refusal: refusalText(again.body) };
      pending.current = null;
      setChangeOpen(false);
      setPassword('');
      changedSession.current = ok;
      return { refusal: null };
    },
    { success: '密码修改成功', refused: (r) => r.refusal, failureText: (e) => `修改密码失败: ${requestFailureText(e)}` },
  );
  const changeBusy = changing.busy;
  const changePassword = async (newPassword: string) => {
    const p = pending.current;
    if (!p) return;
    changedSession.current = null;
    if ((await changing.run(p, newPassword)) && changedSession.current) {
      const { token: sessionToken, user } = changedSession.current;
      enter(sessionToken, user);
    }
  };

  if (checking) {
    return (
      <div className="mobile-login-check" style={{ minHeight: '100vh', display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', gap: 16, background: token.colorBgLayout }}>
        <Spin size="large" />
        <Typography.Text type="secondary">正在连接门店系统...</Typography.Text>
      </div>
    );
  }

  return (
    <div className="mobile-login" style={{ minHeight: '100vh', background: token.colorBgLayout, display: 'flex', justifyContent: 'center', padding: '48px 16px' }}>
      <div style={{ width: '100%', maxWidth: 380, display: 'flex', flexDirection: 'column', alignItems: 'center' }}>
        <img src={storeLogo || '/logo.png'} alt="" style={{ width: 64, height: 64, borderRadius: 16 }} />
        <Typography.Title level={3} style={{ margin: '12px 0 4px', color: token.colorText }}>
          {storeName}
        </Typography.Title>
        <Typography.Text type="secondary" style={{ marginBottom: 24 }}>
          员工移动端登录
        </Typography.Text>
        <Card style={{ width: '100%', background: token.colorBgContainer, borderRadius: 16 }} styles={{ body: { display: 'flex', flexDirection: 'column', gap: 14 } }}>
          {notice && <Alert className="mobile-login-notice" type="warning" showIcon message={notice} />}
          <Input
            className="mobile-login-server"
            size="large"
            prefix={<GlobalOutlined />}
            placeholder="PC端服务地址，如 192.168.1.10:5000"
            value={server}
            onChange={(e) => setServer(e.target.value)}
            onBlur={onBlurServer}
          />
          <Input className="mobile-login-username" size="large" prefix={<UserOutlined />} placeholder="用户名" autoComplete="off" value={username} onChange={(e) => setUsername(e.target.value)} />
          <Input.Password
            className="mobile-login-password"
            size="large"
            prefix={<LockOutlined />}
            placeholder="密码"
            autoComplete="off"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            onPressEnter={() => void login()}
          />
          <Button className="mobile-login-submit" type="primary" size="large" block loading={busy} disabled={wait > 0} autoInsertSpace={false} onClick={() => void login()}>
            {wait > 0 ? waitText(wait) : '登录'}
          </Button>
          <div style={{ display: 'flex', justifyContent: 'space-between' }}>
            <Checkbox
              className="mobile-login-remember"
              checked={remember}
              onChange={(e) => {
                const next = tickRemember(e.target.checked, auto);
                setRemember(next.remember);
                setAuto(next.auto);
              }}
            >
              记住账号密码
            </Checkbox>
            <Checkbox
              className="mobile-login-auto"
              checked={auto}
              onChange={(e) => {
                const next = tickAuto(e.target.checked, remember);
                setRemember(next.remember);
                setAuto(next.auto);
              }}
            >
              自动登录
            </Checkbox>
          </div>
        </Card>
      </div>
      <ChangePasswordDialog open={changeOpen} busy={changeBusy} onSubmit={(p) => void changePassword(p)} />
    </div>
  );
}
