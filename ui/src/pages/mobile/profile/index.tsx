// The phone profile: who is logged in, the own password, commissions and services, today's
// attendance, and logging out.
import { useState, type ReactNode } from 'react';
import { App as KitApp } from 'antd';
import { LockOutlined, LogoutOutlined, MoneyCollectOutlined, RightOutlined, UnorderedListOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { useLocation, useNavigate } from 'react-router-dom';
import { checkInOnce, readTodayRecord } from '@/features/employee/clock';
import { useAppStore } from '@/shell/appStore';
import { callCommand, clearMobileToken } from '@/shell/bridge';
import type { EmployeeCommissions } from '@/shell/records.gen';
import { commandErrorText, unwrapData } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { useCommand, useSave } from '@/shell/useCommand';
import { AttendanceCard } from './AttendanceCard';
import { PasswordDialog } from './PasswordDialog';
import { profileRights, profileRoleLabel } from './profile';
import { ProfileRecords } from './ProfileRecords';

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
  const view = pathname.endsWith('/commission') ? 'commission' : pathname.endsWith('/services') ? 'services' : 'main';

  // Read only for those who may see them; a failed or unreadable answer shows none.
  const commissionLoad = useCommand(async () => {
    if (!staffId || !maySeeCommission) return null;
    const c = unwrapData<EmployeeCommissions>(await callCommand('get_employee_commissions', { employee_id: staffId }));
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

  if (view !== 'main') return <ProfileRecords view={view} commissions={commissions} loading={commissionsLoading} card={card} onBack={() => navigate('/m/profile')} />;

  const entry = (label: string, second: string, icon: ReactNode, background: string, to: string) => (
    <button
      type="button"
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
      {mayAttend && <AttendanceCard record={record} busy={busy} card={card} onAttend={(c: 'check_in' | 'check_out') => void attend(c)} onOpen={() => navigate('/m/attendance')} />}
      {user?.accountType === 'guest' && !maySeeCommission && !mayAttend && (
        <div className="profile-guest-notice" style={{ border: `1px dashed ${colors.roseGold}`, borderRadius: 12, padding: 14, color: colors.secondaryText }}>
          当前为公共账号，可查看的功能由管理员配置。如需更多权限，请联系管理员开通员工账号。
        </div>
      )}
      <div className="profile-logout" onClick={confirmLogout} style={{ ...card, padding: '14px 16px', display: 'flex', alignItems: 'center', gap: 12, color: colors.errorRed, cursor: 'pointer' }}>
        <LogoutOutlined />
        <span style={{ flex: 1 }}>退出登录</span>
        <RightOutlined />
      </div>

      <PasswordDialog open={passwordOpen} onClose={() => setPasswordOpen(false)} />
    </div>
  );
}
