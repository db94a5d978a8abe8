// The web interface's own module catalogue: which pages exist, which the
// side menu lists and whether the module guard lets a page show.
import { create } from 'zustand';

export interface ModuleEntry {
  id: string;
  label: string;
  route: string;
  icon: string;
  category: 'core' | 'optional' | 'premium' | 'mobile';
}

export const MODULE_CATALOGUE: readonly ModuleEntry[] = [
  { id: 'dashboard', label: '首页仪表盘', route: '/dashboard', icon: 'DashboardOutlined', category: 'core' },
  { id: 'customer', label: '客户管理', route: '/customer', icon: 'TeamOutlined', category: 'optional' },
  { id: 'appointment', label: '预约管理', route: '/appointment', icon: 'CalendarOutlined', category: 'optional' },
  { id: 'billing', label: '收银结账', route: '/billing', icon: 'ShoppingCartOutlined', category: 'optional' },
  { id: 'inventory', label: '进销存管理', route: '/inventory', icon: 'InboxOutlined', category: 'optional' },
  { id: 'analytics', label: '数据统计', route: '/analytics', icon: 'BarChartOutlined', category: 'optional' },
  { id: 'ai_basic', label: 'AI 智能体', route: '/ai', icon: 'RobotOutlined', category: 'premium' },
  { id: 'settings', label: '系统设置', route: '/settings', icon: 'SettingOutlined', category: 'core' },
  { id: 'phone_access', label: '手机端访问', route: '', icon: 'MobileOutlined', category: 'mobile' },
  { id: 'tablet_access', label: '平板端访问', route: '', icon: 'TabletOutlined', category: 'mobile' },
  { id: 'multi_store', label: '多门店管理', route: '', icon: 'ApartmentOutlined', category: 'optional' },
  { id: 'ai_advanced', label: 'AI助手(高级)', route: '', icon: 'RobotOutlined', category: 'optional' },
];

const ALWAYS_ENABLED = ['dashboard', 'settings'];
const ALWAYS_IN_SIDEBAR = ['dashboard', 'settings', 'ai_basic'];

export interface ModuleState {
  enabledModules: string[];
  isLoaded: boolean;
  loadModules: (ids: string[]) => void;
  isModuleEnabled: (id: string) => boolean;
  getEnabledSidebarModules: () => ModuleEntry[];
  getOptionalModules: () => ModuleEntry[];
}

export const useModuleStore = create<ModuleState>()((set, get) => ({
  enabledModules: MODULE_CATALOGUE.map((m) => m.id),
  isLoaded: false,
  loadModules: (ids) => set({ enabledModules: [...ids], isLoaded: true }),
  isModuleEnabled: (id) => ALWAYS_ENABLED.includes(id) || get().enabledModules.includes(id),
  getEnabledSidebarModules: () => {
    const enabled = get().enabledModules;
    return MODULE_CATALOGUE.filter(
      (m) => m.category !== 'mobile' && m.route !== '' && (ALWAYS_IN_SIDEBAR.includes(m.id) || enabled.includes(m.id)),
    );
  },
  getOptionalModules: () => MODULE_CATALOGUE.filter((m) => m.category === 'optional'),
}));
