import { lazy, Suspense, useState } from 'react';
import { Avatar, Dropdown, Input, Tooltip, type MenuProps } from 'antd';
import {
  LogoutOutlined,
  MenuFoldOutlined,
  MenuUnfoldOutlined,
  RobotOutlined,
  SearchOutlined,
  SettingOutlined,
  UserOutlined,
} from '@ant-design/icons';
import dayjs from 'dayjs';
import { useNavigate } from 'react-router-dom';
import { useAppStore } from '../appStore';
import { useThemeStore } from '../themeStore';
import { getGreeting } from '@/lib/greeting';
import { NotificationBell } from './NotificationBell';

// The profile dialog (its form and the password rules) loads when first asked for, not with
// every page.
const ProfileDialog = lazy(() => import('./ProfileDialog').then((m) => ({ default: m.ProfileDialog })));

export interface HeaderBarProps {
  collapsed: boolean;
  onToggle: () => void;
  height?: number;
}

const tile = (background: string): React.CSSProperties => ({
  width: 40,
  height: 40,
  borderRadius: 12,
  background,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  cursor: 'pointer',
});

export function HeaderBar({ collapsed, onToggle, height = 64 }: HeaderBarProps) {
  const navigate = useNavigate();
  const theme = useThemeStore((s) => s.currentTheme);
  const user = useAppStore((s) => s.currentUser);
  const hasPerm = useAppStore((s) => s.hasPerm);
  const logout = useAppStore((s) => s.logout);
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchText, setSearchText] = useState('');
  const [profileOpen, setProfileOpen] = useState(false);
  // Once opened, the dialog stays mounted so that it closes as it always did.
  const [profileAsked, setProfileAsked] = useState(false);
  if (profileOpen && !profileAsked) setProfileAsked(true);

  const primary = theme.token.colorPrimary;
  const secondary = theme.token.colorTextSecondary;
  const name = user?.name;

  const userItems: MenuProps['items'] = [
    { key: 'profile', icon: <UserOutlined />, label: '个人信息' },
    ...(hasPerm('settings.access') ? [{ key: 'settings', icon: <SettingOutlined />, label: '系统设置' }] : []),
    { type: 'divider' as const },
    { key: 'logout', icon: <LogoutOutlined />, label: '退出登录', danger: true },
  ];

  const onUserMenu: MenuProps['onClick'] = ({ key }) => {
    if (key === 'profile') setProfileOpen(true);
    if (key === 'settings') navigate('/settings');
    if (key === 'logout') void logout().then(() => navigate('/login'));
  };

  // The term goes to the customer list, which searches names and phones.
  const search = () => {
    const term = searchText.trim();
    if (term === '') return;
    setSearchOpen(false);
    navigate(`/customer?search=${encodeURIComponent(term)}`);
  };

  return (
    <header
      className="app-header"
      style={{
        height,
        position: 'sticky',
        top: 0,
        zIndex: 99,
        padding: '0 24px',
        background: theme.header.bg,
        borderBottom: `1px solid ${theme.header.border}`,
        boxShadow: '0 1px 8px rgba(0,0,0,0.03)',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'space-between',
      }}
    >
      <div style={{ display: 'flex', alignItems: 'center', gap: 16 }}>
        <span
          className="header-toggle"
          role="button"
          aria-label={collapsed ? '展开菜单' : '收起菜单'}
          onClick={onToggle}
          style={{ fontSize: 20, color: theme.header.text, cursor: 'pointer', display: 'flex' }}
        >
          {collapsed ? <MenuUnfoldOutlined /> : <MenuFoldOutlined />}
        </span>
        <div>
          <div className="header-greeting" style={{ fontSize: 14, fontWeight: 600, color: theme.header.text }}>
            {getGreeting()}，{name || '欢迎回来'}
          </div>
          <div style={{ fontSize: 12, color: secondary }}>{dayjs().format('YYYY年MM月DD日 dddd')}</div>
        </div>
      </div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
        {/* The search opens the customer list, which get_customers fills for customer.view. */}
        {!hasPerm('customer.view') ? null : searchOpen ? (
          <Input
            autoFocus
            value={searchText}
            onChange={(e) => setSearchText(e.target.value)}
            onBlur={() => setSearchOpen(false)}
            onPressEnter={search}
            placeholder="搜索客户、订单..."
            prefix={<SearchOutlined style={{ color: primary }} />}
            style={{ width: 240, borderRadius: 20 }}
          />
        ) : (
          <Tooltip title="搜索">
            <div className="header-search" style={tile(`${primary}10`)} onClick={() => setSearchOpen(true)}>
              <SearchOutlined style={{ color: secondary }} />
            </div>
          </Tooltip>
        )}
        {hasPerm('ai.access') && (
          <Tooltip title="AI 智能助手">
            <div className="header-ai" style={tile(theme.gradients.pink)} onClick={() => navigate('/ai')}>
              <RobotOutlined style={{ fontSize: 18, color: primary }} />
            </div>
          </Tooltip>
        )}
        <NotificationBell tileStyle={tile(`${primary}10`)} />
        <Dropdown menu={{ items: userItems, onClick: onUserMenu }} placement="bottomRight" trigger={['click']}>
          <Avatar
            className="header-avatar"
            size={38}
            style={{ marginLeft: 8, background: theme.gradients.primary, fontWeight: 600, cursor: 'pointer' }}
          >
            {name ? name.charAt(0) : '管'}
          </Avatar>
        </Dropdown>
      </div>
      {profileAsked && (
        <Suspense fallback={null}>
          <ProfileDialog open={profileOpen} onClose={() => setProfileOpen(false)} />
        </Suspense>
      )}
    </header>
  );
}
