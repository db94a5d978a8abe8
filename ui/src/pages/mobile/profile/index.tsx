import { useState } from 'react';
import { App as KitApp, Button, Empty, Input, Modal, Spin } from 'antd';
import {
  ClockCircleOutlined,
  LeftOutlined,
  LockOutlined,
  LogoutOutlined,
  MoneyCollectOutlined,
  RightOutlined,
  UnorderedListOutlined,
} from '@ant-design/icons';
import dayjs from 'dayjs';
import { useLocation, useNavigate } from 'react-router-dom';
import { useAppStore } from '@/shell/appStore';
import { callCommand, clearMobileToken, getAuthHeaders, getServerUrl } from '@/shell/bridge';
import { commandErrorText, unwrapData } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { timeOf } from '@/features/employee/attendance';
import { checkInOnce, readTodayRecord } from '@/features/employee/clock';
import { useCommand, useSave } from '@/shell/useCommand';
import { commissionLineText, lineTime, passwordRefusal, profileRights, profileRoleLabel, type CommissionLine } from './profile';

interface Commissions {
  total_commission: number;
  today_commission: number;
  month_commission: number;
  records: CommissionLine[];
}

/** /m/profile with its two sub-views: who is logged in, own commissions, today's attendance. */
export default function MobileProfilePage() {
  const colors = useBeautyColors();
  const { message, modal } = KitApp.useApp();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const user = useAppStore((s) => s.currentUser);
  const hasPerm = useAppStore((s) => s.hasPerm);
  const logout = useAppStore((s) => s.logout);
  const { staffId, isStaff, maySeeCommission, mayAttend } = profileRights(user, hasPerm);
  const mayChangePassword = hasPerm('settings.access');
  const today = dayjs().format('YYYY-MM-DD');
  const [passwordOpen, setPasswordOpen] = useState(false);
  const [oldPassword, setOldPassword] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [confirmPassword, setConfirmPassword] = useState('');
  const view = pathname.endsWith('/commission') ? 'commission' : pathname.endsWith('/services') ? 'services' : 'main';

  // Read only for those who may see them; a failed or unreadable answer shows none.
  const commissionLoad = useCommand(async () => {
    if (!staffId || !maySeeCommission) return null;
    const c = unwrapData<Commissions>(await callCommand('get_employee_commissions', { employee_id: staffId }));
    return c && typeof c === 'object' && 'total_commission' in c ? c : null;
  }, [staffId, maySeeCommission]);
  const commissions = commissionLoad.data ?? null;
  const commissionsLoading = commissionLoad.loading && Boolean(staffId && maySeeCommission);
  const recordLoad = useCommand(() => (staffId && mayAttend ? readTodayRecord(today) : Promise.resolve(null)), [staffId, mayAttend, today]);
  const record = recordLoad.data ?? null;

  const attending = useSave(
    async (command: 'check_in' | 'check_out') => {
      if (command === 'check_out') await callCommand(command, { employee_id: staffId });
      else if (!(await checkInOnce(staffId)).done) {
        void recordLoad.reload();
        message.info('今日已签到');
        return false;
      }
      void recordLoad.reload();
      return true;
    },
    { success: (done, command) => (done ? (command === 'check_in' ? '签到成功' : '签退成功') : null), failureText: (e) => `Error: ${commandErrorText(e)}` },
  );
  const busy = attending.busy;
  const attend = (command: 'check_in' | 'check_out') => attending.run(command);

  const closePassword = () => {
    setPasswordOpen(false);
    setOldPassword('');
    setNewPassword('');
    setConfirmPassword('');
  };

  // The service answers {success, error}; a refusal is its error text alone.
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

  const confirmLogout = () => {
    modal.confirm({
      title: '确认退出',
      content: '退出后需要重新登录',
      okText: '退出',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        await logout();
        localStorage.removeItem('mobile_server_url');
        localStorage.removeItem('mobile_auto_login');
        clearMobileToken();
        navigate('/m/login');
      },
    });
  };

  const card = { background: colors.surface, border: `1px solid ${colors.cardBorder}`, borderRadius: 16, boxShadow: colors.shadowCard };
  const gradient = `linear-gradient(135deg, ${colors.roseGold}, ${colors.roseGoldLight})`;
  const lines = commissions?.records ?? [];

  if (view !== 'main') {
    const title = view === 'commission' ? '我的提成' : '服务记录';
    return (
      <div className="profile-page" style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
          <Button aria-label="返回我的" icon={<LeftOutlined />} style={{ ...card, width: 38, height: 38, borderRadius: 12 }} onClick={() => navigate('/m/profile')} />
          <span style={{ fontSize: 18, fontWeight: 800, color: colors.darkText }}>{title}</span>
        </div>
        <div className={`profile-${view}`} style={{ ...card, padding: 16 }}>
          {commissionsLoading ? (
            <div style={{ textAlign: 'center' }}>
              <Spin size="small" />
            </div>
          ) : view === 'commission' && commissions ? (
            <>
              <div style={{ display: 'flex', justifyContent: 'space-around', textAlign: 'center', marginBottom: 12 }}>
                {(
                  [
                    ['今日', commissions.today_commission, colors.roseGold],
                    ['本月', commissions.month_commission, '#faad14'],
                    ['累计', commissions.total_commission, colors.darkText],
                  ] as const
                ).map(([label, value, color]) => (
                  <div key={label} className="profile-figure" data-figure={label}>
                    <div style={{ fontSize: 20, fontWeight: 800, color }}>¥{value}</div>
                    <div style={{ color: colors.secondaryText }}>{label}</div>
                  </div>
                ))}
              </div>
              {lines.length === 0 ? (
                <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无提成记录" />
              ) : (
                lines.map((l) => (
                  <div key={l.id} className="profile-line" style={{ display: 'flex', justifyContent: 'space-between', padding: '8px 0', borderTop: `1px solid ${colors.borderColor}` }}>
                    <div>
                      <div style={{ fontSize: 13, fontWeight: 600 }}>{l.item_name}</div>
                      <div style={{ fontSize: 11, color: colors.secondaryText }}>{commissionLineText(l)}</div>
                    </div>
                    <b style={{ fontSize: 14, color: colors.roseGold }}>+¥{(l.commission_amount ?? 0).toFixed(1)}</b>
                  </div>
                ))
              )}
            </>
          ) : view === 'services' && lines.length > 0 ? (
            lines.map((l) => (
              <div key={l.id} className="profile-line" style={{ padding: '8px 0', borderTop: `1px solid ${colors.borderColor}` }}>
                <div style={{ display: 'flex', justifyContent: 'space-between' }}>
                  <span style={{ fontSize: 13, fontWeight: 600 }}>{l.item_name}</span>
                  <span style={{ fontSize: 12, color: colors.secondaryText }}>{lineTime(l.created_at)}</span>
                </div>
                <div style={{ fontSize: 11, color: colors.secondaryText }}>
                  {`${l.order_no ?? ''} · 成交 ¥${(l.subtotal ?? 0).toFixed(1)} · 状态 ${l.order_status || 'completed'}`}
                </div>
              </div>
            ))
          ) : (
            <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={view === 'commission' ? '暂无提成记录' : '暂无服务记录'} />
          )}
        </div>
      </div>
    );
  }

  const entry = (label: string, second: string, icon: React.ReactNode, background: string, to: string) => (
    <button
      type="button"
      aria-label={label}
      className="profile-entry"
      onClick={() => navigate(to)}
      style={{ ...card, padding: 16, display: 'flex', alignItems: 'center', gap: 12, width: '100%', textAlign: 'left', cursor: 'pointer' }}
    >
      <span style={{ width: 38, height: 38, borderRadius: 12, background, color: '#fff', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>{icon}</span>
      <span style={{ flex: 1 }}>
        <div style={{ fontWeight: 700, fontSize: 15, color: colors.darkText }}>{label}</div>
        <div className="profile-entry-second" style={{ fontSize: 12, color: colors.secondaryText }}>
          {second}
        </div>
      </span>
      <RightOutlined />
    </button>
  );

  return (
    <div className="profile-page" style={{ display: 'flex', flexDirection: 'column', gap: 12, paddingBottom: 20 }}>
      <div style={{ borderRadius: 20, background: gradient, padding: '28px 20px 24px', position: 'relative', overflow: 'hidden', color: '#fff' }}>
        <div style={{ position: 'absolute', top: -30, right: -30, width: 120, height: 120, borderRadius: '50%', background: 'rgba(255,255,255,0.08)' }} />
        <div style={{ position: 'absolute', bottom: -30, right: 20, width: 100, height: 100, borderRadius: '50%', background: 'rgba(255,255,255,0.05)' }} />
        <div style={{ display: 'flex', alignItems: 'center', gap: 14, position: 'relative' }}>
          <div style={{ width: 60, height: 60, borderRadius: 18, background: 'rgba(255,255,255,0.2)', display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 26, fontWeight: 700 }}>
            {user?.name ? user.name.charAt(0) : '?'}
          </div>
          <div>
            <div className="profile-name" style={{ fontSize: 22, fontWeight: 800 }}>
              {user?.name || '未登录'}
            </div>
            <span className="profile-role" style={{ fontSize: 11, background: 'rgba(255,255,255,0.2)', border: '1px solid rgba(255,255,255,0.3)', borderRadius: 8, padding: '1px 8px' }}>
              {profileRoleLabel(user)}
            </span>
          </div>
        </div>
      </div>

      {mayChangePassword && (
        <div className="profile-password" onClick={() => setPasswordOpen(true)} style={{ ...card, padding: '14px 16px', display: 'flex', alignItems: 'center', gap: 12, cursor: 'pointer' }}>
          <span style={{ width: 36, height: 36, borderRadius: 10, background: '#faad1415', color: '#faad14', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
            <LockOutlined />
          </span>
          <span style={{ flex: 1, fontWeight: 600 }}>修改密码</span>
          <RightOutlined />
        </div>
      )}
      {maySeeCommission &&
        entry(
          '我的提成',
          commissions ? `今日 ¥${commissions.today_commission} · 本月 ¥${commissions.month_commission}` : '查看每笔服务提成流水',
          <MoneyCollectOutlined />,
          gradient,
          '/m/profile/commission',
        )}
      {isStaff &&
        entry(
          '服务记录',
          lines.length > 0 ? `${lines.length} 条服务流水` : '查看历史服务项目记录',
          <UnorderedListOutlined />,
          'linear-gradient(135deg, #1890FF, #40A9FF)',
          '/m/profile/services',
        )}
      {mayAttend && (
        <div className="profile-attendance" style={card}>
          <div onClick={() => navigate('/m/attendance')} style={{ padding: 16, borderBottom: `1px solid ${colors.borderColor}`, display: 'flex', alignItems: 'center', gap: 10, cursor: 'pointer' }}>
            <span style={{ width: 32, height: 32, borderRadius: 10, background: 'linear-gradient(135deg, #52C41A, #73D13D)', color: '#fff', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
              <ClockCircleOutlined />
            </span>
            <span style={{ flex: 1, fontWeight: 700 }}>今日考勤</span>
            <RightOutlined />
          </div>
          <div style={{ padding: 16 }}>
            {record?.check_in_time ? (
              <>
                <div style={{ display: 'flex', justifyContent: 'space-between' }}>
                  <div>
                    <div style={{ color: colors.secondaryText }}>签到时间</div>
                    <b className="profile-check-in-time" style={{ color: '#52C41A' }}>
                      {timeOf(record.check_in_time)}
                    </b>
                  </div>
                  <div style={{ textAlign: 'right' }}>
                    <div style={{ color: colors.secondaryText }}>签退时间</div>
                    {record.check_out_time ? <b style={{ color: '#1890FF' }}>{timeOf(record.check_out_time)}</b> : <span style={{ color: colors.secondaryText }}>未签退</span>}
                  </div>
                </div>
                {!record.check_out_time && (
                  <Button
                    className="profile-check-out"
                    block
                    disabled={busy}
                    onClick={() => void attend('check_out')}
                    style={{ marginTop: 12, height: 44, borderRadius: 12, border: 'none', color: '#fff', fontSize: 16, fontWeight: 700, background: 'linear-gradient(135deg, #1890FF, #40A9FF)' }}
                  >
                    签退下班
                  </Button>
                )}
              </>
            ) : (
              <Button
                className="profile-check-in"
                block
                disabled={busy}
                onClick={() => void attend('check_in')}
                style={{ height: 48, borderRadius: 12, border: 'none', color: '#fff', fontSize: 18, fontWeight: 700, background: gradient, boxShadow: `0 4px 16px ${colors.roseGold}40` }}
              >
                签到上班
              </Button>
            )}
          </div>
        </div>
      )}
      {user?.accountType === 'guest' && !maySeeCommission && !mayAttend && (
        <div className="profile-guest-notice" style={{ border: `1px dashed ${colors.roseGold}`, borderRadius: 12, padding: 14, color: colors.secondaryText }}>
          当前为公共账号，可查看的功能由管理员配置。如需更多权限，请联系管理员开通员工账号。
        </div>
      )}
      <div className="profile-logout" onClick={confirmLogout} style={{ ...card, padding: '14px 16px', display: 'flex', alignItems: 'center', gap: 12, color: '#ff4d4f', cursor: 'pointer' }}>
        <LogoutOutlined />
        <span style={{ flex: 1 }}>退出登录</span>
        <RightOutlined />
      </div>

      <Modal
        open={passwordOpen}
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
    </div>
  );
}
