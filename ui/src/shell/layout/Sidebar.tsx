import { ConfigProvider, Menu } from 'antd';
import { RobotOutlined } from '@ant-design/icons';
import { useLocation, useNavigate } from 'react-router-dom';
import { useAppStore } from '../appStore';
import { themeTextColor } from '../themes';
import { useModuleStore, type ModuleEntry } from '../moduleStore';
import { useThemeStore } from '../themeStore';
import { MENU_ICONS, PAGE_ROWS } from '../pageTable';

/** The permission key of a menu entry: its page row's. */
const menuPermission = (route: string): string | undefined => PAGE_ROWS.find((r) => r.path === route)?.permission;

/** The side menu's modules for the current account, in catalogue order. */
export function visibleSidebarModules(modules: ModuleEntry[], hasPerm: (key: string) => boolean): ModuleEntry[] {
  return modules.filter((m) => {
    const key = menuPermission(m.route);
    return key === undefined || hasPerm(key);
  });
}

const EASE = 'cubic-bezier(0.4, 0, 0.2, 1)';

export interface SidebarProps {
  collapsed: boolean;
  width?: number;
  collapsedWidth?: number;
}

export function Sidebar({ collapsed, width = 260, collapsedWidth = 80 }: SidebarProps) {
  const navigate = useNavigate();
  const location = useLocation();
  const theme = useThemeStore((s) => s.currentTheme);
  const storeName = useAppStore((s) => s.storeName);
  const storeLogo = useAppStore((s) => s.storeLogo);
  useAppStore((s) => s.currentUser); // re-filter when the account changes
  const hasPerm = useAppStore((s) => s.hasPerm);
  const getEnabledSidebarModules = useModuleStore((s) => s.getEnabledSidebarModules);
  useModuleStore((s) => s.enabledModules);

  const dark = theme.category === 'dark';
  const kept = visibleSidebarModules(getEnabledSidebarModules(), hasPerm);
  const showAi = kept.some((m) => m.id === 'ai_basic');
  const firstSegment = location.pathname.split('/')[1] ?? '';
  const selectedKey = `/${firstSegment}`;
  const aiActive = firstSegment === 'ai';

  const items = kept
    .filter((m) => m.id !== 'ai_basic')
    .map((m) => ({ key: m.route, icon: MENU_ICONS[m.icon], label: m.label }));

  return (
    <aside
      className="app-sidebar"
      style={{
        position: 'fixed',
        left: 0,
        top: 0,
        bottom: 0,
        zIndex: 100,
        width: collapsed ? collapsedWidth : width,
        transition: `width 0.3s ${EASE}`,
        background: theme.sidebar.bg,
        borderRight: `1px solid ${theme.sidebar.border}`,
        boxShadow: `4px 0 24px ${theme.token.colorPrimary}08`,
        display: 'flex',
        flexDirection: 'column',
        overflow: 'hidden',
      }}
    >
      <div
        style={{
          height: 72,
          flexShrink: 0,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          gap: 12,
          padding: `0 ${collapsed ? 12 : 24}px`,
          borderBottom: `1px solid ${theme.sidebar.border}`,
        }}
      >
        {/* The program's logo at twice its size here, not the 800 px original the icons are made from. */}
        <img
          src={storeLogo || '/logo-small.png'}
          alt=""
          style={{
            width: 40,
            height: 40,
            borderRadius: 12,
            objectFit: 'contain',
            flexShrink: 0,
            filter: dark ? 'brightness(0.9) hue-rotate(10deg)' : undefined,
          }}
        />
        {!collapsed && (
          <span
            className="sidebar-store-name"
            style={{
              fontSize: 16,
              fontWeight: 700,
              lineHeight: 1.3,
              color: themeTextColor(theme),
              whiteSpace: 'nowrap',
              overflow: 'hidden',
              textOverflow: 'ellipsis',
            }}
          >
            {storeName}
          </span>
        )}
      </div>
      <div style={{ flex: 1, overflowY: 'auto', overflowX: 'hidden' }}>
        {/* Entry text in the theme's side-menu colour, not the kit's text colour. */}
        <ConfigProvider theme={{ components: { Menu: { itemColor: theme.sidebar.text } } }}>
          <Menu
            mode="inline"
            inlineCollapsed={collapsed}
            selectedKeys={[selectedKey]}
            items={items}
            onClick={({ key }) => navigate(key)}
            style={{
              border: 'none',
              borderInlineEnd: 'none',
              background: 'transparent',
              padding: '12px 8px 8px',
              fontWeight: 500,
              color: theme.sidebar.text,
            }}
          />
        </ConfigProvider>
        {showAi && <AiCard collapsed={collapsed} active={aiActive} dark={dark} textColor={theme.sidebar.text} onClick={() => navigate('/ai')} />}
      </div>
    </aside>
  );
}

function AiCard(props: { collapsed: boolean; active: boolean; dark: boolean; textColor: string; onClick: () => void }) {
  const { collapsed, active, dark, textColor, onClick } = props;
  const inactiveAlpha = dark ? 0.12 : 0.07;
  return (
    <div style={{ margin: '4px 16px 16px' }}>
      <div
        className="sidebar-ai-card"
        data-active={active ? 'true' : 'false'}
        role="button"
        onClick={onClick}
        style={{
          position: 'relative',
          overflow: 'hidden',
          display: 'flex',
          alignItems: 'center',
          gap: 10,
          padding: '10px 14px',
          borderRadius: 12,
          cursor: 'pointer',
          transition: 'all 0.25s',
          background: active
            ? 'linear-gradient(135deg, #B76E79 0%, #D4A574 100%)'
            : `linear-gradient(135deg, rgba(183,110,121,${inactiveAlpha}) 0%, rgba(212,165,116,${inactiveAlpha}) 100%)`,
          border: active ? 'none' : `1px solid rgba(183,110,121,${dark ? 0.18 : 0.12})`,
          boxShadow: active ? '0 4px 16px rgba(183,110,121,0.35)' : undefined,
        }}
      >
        {!active && (
          <span
            aria-hidden
            style={{
              position: 'absolute',
              top: -8,
              right: -8,
              width: 32,
              height: 32,
              borderRadius: '50%',
              background: `rgba(183,110,121,${dark ? 0.08 : 0.05})`,
            }}
          />
        )}
        <span
          style={{
            width: 26,
            height: 26,
            borderRadius: 8,
            flexShrink: 0,
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            color: '#fff',
            fontSize: 14,
            background: active ? 'rgba(255,255,255,0.3)' : 'linear-gradient(135deg, #B76E79 0%, #D4A574 100%)',
            boxShadow: active ? undefined : '0 2px 8px rgba(183,110,121,0.3)',
          }}
        >
          <RobotOutlined />
        </span>
        {!collapsed && (
          <span style={{ flex: 1, minWidth: 0 }}>
            <span style={{ display: 'block', fontSize: 14, fontWeight: 700, color: active ? '#fff' : textColor }}>AI 智能体</span>
            <span style={{ display: 'block', fontSize: 10, color: active ? 'rgba(255,255,255,0.75)' : `${textColor}88` }}>
              4 大 AI 能力
            </span>
          </span>
        )}
        {!collapsed && !active && (
          <span
            style={{
              fontSize: 10,
              fontWeight: 700,
              color: '#B76E79',
              background: 'rgba(183,110,121,0.1)',
              padding: '2px 8px',
              borderRadius: 6,
            }}
          >
            NEW
          </span>
        )}
      </div>
    </div>
  );
}
