// The page table: every page of the program is one row here, and the routes, the side menu,
// the module catalogue and the phone tabs are all read from it. A row names its page by key;
// app/pages.tsx attaches each key's lazily loaded component, so the shell never loads a page.
// A new page is one row here, one key there and one folder under ui/src/pages.
import type { ReactNode } from 'react';
import {
  BarChartOutlined,
  CalendarOutlined,
  DashboardOutlined,
  HomeOutlined,
  InboxOutlined,
  RobotOutlined,
  SettingOutlined,
  ShoppingCartOutlined,
  TeamOutlined,
  UserOutlined,
} from '@ant-design/icons';

export type PageFrame = 'open' | 'desktop' | 'phone';
export type ModuleCategory = 'core' | 'optional' | 'premium' | 'mobile';

/** The pages by key: the profile's sub-pages show the profile page until their own work lands. */
export type PageKey =
  | 'login'
  | 'onboarding'
  | 'mobile/login'
  | 'dashboard'
  | 'customer'
  | 'customer/detail'
  | 'appointment'
  | 'billing'
  | 'inventory'
  | 'analytics'
  | 'ai'
  | 'settings'
  | 'mobile/dashboard'
  | 'mobile/appointment'
  | 'mobile/billing'
  | 'mobile/customer'
  | 'mobile/inventory'
  | 'mobile/analytics'
  | 'mobile/signature'
  | 'mobile/ai'
  | 'mobile/attendance'
  | 'mobile/profile';

export interface PageRowData {
  /** The full path: "/login", "/customer/:id", "/m/profile/commission". */
  path: string;
  /** The page this path shows. */
  key: PageKey;
  /** open: no frame and no guard; desktop and phone: inside that tree's frame and session guard. */
  frame: PageFrame;
  /** The key the page's permission guard asks for; none: the session is enough. */
  permission?: string;
  /** The web module this page belongs to (its entry in the module catalogue). */
  module?: string;
  /** True: the module guard hides the page while its module is off. */
  moduleGuard?: boolean;
  /** A row with a menu entry: the side menu and the module catalogue list it. */
  menu?: { label: string; icon: string; category: ModuleCategory };
  /**
   * A row with a tab in the phone frame's bottom bar. The tab shows for every account unless
   * `gated`: then only for accounts that hold the row's permission.
   */
  tab?: { label: string; centre: boolean; icon?: ReactNode; gated?: boolean };
}

export const PAGE_ROWS: readonly PageRowData[] = [
  { path: '/login', frame: 'open', key: 'login' },
  { path: '/onboarding', frame: 'open', key: 'onboarding' },
  { path: '/m/login', frame: 'open', key: 'mobile/login' },

  {
    path: '/dashboard',
    frame: 'desktop',
    permission: 'dashboard.view',
    module: 'dashboard',
    menu: { label: '首页仪表盘', icon: 'DashboardOutlined', category: 'core' },
    key: 'dashboard',
  },
  {
    path: '/customer',
    frame: 'desktop',
    permission: 'customer.view',
    module: 'customer',
    moduleGuard: true,
    menu: { label: '客户管理', icon: 'TeamOutlined', category: 'optional' },
    key: 'customer',
  },
  {
    path: '/customer/:id',
    frame: 'desktop',
    permission: 'customer.view',
    module: 'customer',
    moduleGuard: true,
    key: 'customer/detail',
  },
  {
    path: '/appointment',
    frame: 'desktop',
    permission: 'appointment.view',
    module: 'appointment',
    moduleGuard: true,
    menu: { label: '预约管理', icon: 'CalendarOutlined', category: 'optional' },
    key: 'appointment',
  },
  {
    path: '/billing',
    frame: 'desktop',
    permission: 'billing.view',
    module: 'billing',
    moduleGuard: true,
    menu: { label: '收银结账', icon: 'ShoppingCartOutlined', category: 'optional' },
    key: 'billing',
  },
  {
    path: '/inventory',
    frame: 'desktop',
    permission: 'inventory.view',
    module: 'inventory',
    moduleGuard: true,
    menu: { label: '进销存管理', icon: 'InboxOutlined', category: 'optional' },
    key: 'inventory',
  },
  {
    path: '/analytics',
    frame: 'desktop',
    permission: 'analytics.view',
    module: 'analytics',
    moduleGuard: true,
    menu: { label: '数据统计', icon: 'BarChartOutlined', category: 'optional' },
    key: 'analytics',
  },
  {
    path: '/ai',
    frame: 'desktop',
    permission: 'ai.access',
    module: 'ai_basic',
    menu: { label: 'AI 智能体', icon: 'RobotOutlined', category: 'premium' },
    key: 'ai',
  },
  {
    path: '/settings',
    frame: 'desktop',
    permission: 'settings.access',
    module: 'settings',
    menu: { label: '系统设置', icon: 'SettingOutlined', category: 'core' },
    key: 'settings',
  },

  {
    path: '/m/dashboard',
    frame: 'phone',
    permission: 'dashboard.view',
    tab: { label: '首页', centre: false, icon: <HomeOutlined /> },
    key: 'mobile/dashboard',
  },
  { path: '/m/appointment', frame: 'phone', permission: 'appointment.view', key: 'mobile/appointment' },
  { path: '/m/billing', frame: 'phone', permission: 'billing.view', key: 'mobile/billing' },
  { path: '/m/customer', frame: 'phone', permission: 'customer.view', key: 'mobile/customer' },
  { path: '/m/inventory', frame: 'phone', permission: 'inventory.view', key: 'mobile/inventory' },
  { path: '/m/analytics', frame: 'phone', permission: 'analytics.view', key: 'mobile/analytics' },
  { path: '/m/signature', frame: 'phone', key: 'mobile/signature' },
  {
    path: '/m/ai',
    frame: 'phone',
    permission: 'ai.access',
    tab: { label: 'AI', centre: true, gated: true },
    key: 'mobile/ai',
  },
  { path: '/m/attendance', frame: 'phone', key: 'mobile/attendance' },
  {
    path: '/m/profile',
    frame: 'phone',
    tab: { label: '我的', centre: false, icon: <UserOutlined /> },
    key: 'mobile/profile',
  },
  { path: '/m/profile/commission', frame: 'phone', key: 'mobile/profile' },
  { path: '/m/profile/services', frame: 'phone', key: 'mobile/profile' },
];

/** The side menu's icons by the catalogue's icon names. */
export const MENU_ICONS: Record<string, ReactNode> = {
  DashboardOutlined: <DashboardOutlined />,
  TeamOutlined: <TeamOutlined />,
  CalendarOutlined: <CalendarOutlined />,
  ShoppingCartOutlined: <ShoppingCartOutlined />,
  InboxOutlined: <InboxOutlined />,
  BarChartOutlined: <BarChartOutlined />,
  RobotOutlined: <RobotOutlined />,
  SettingOutlined: <SettingOutlined />,
};
