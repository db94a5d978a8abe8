// The web interface's own module catalogue: which pages exist, which the
// side menu lists and whether the module guard lets a page show.
import { create } from 'zustand';
import { PAGE_ROWS, type ModuleCategory } from './pageTable';

export interface ModuleEntry {
  id: string;
  label: string;
  route: string;
  icon: string;
  category: ModuleCategory;
}

// The modules without a page of their own, listed after the page modules.
const PAGELESS_MODULES: readonly ModuleEntry[] = [
  { id: 'phone_access', label: '手机端访问', route: '', icon: 'MobileOutlined', category: 'mobile' },
  { id: 'tablet_access', label: '平板端访问', route: '', icon: 'TabletOutlined', category: 'mobile' },
  { id: 'multi_store', label: '多门店管理', route: '', icon: 'ApartmentOutlined', category: 'optional' },
  { id: 'ai_advanced', label: 'AI助手(高级)', route: '', icon: 'RobotOutlined', category: 'optional' },
];

/** The catalogue: the page table's menu rows in table order, then the pageless modules. */
export const MODULE_CATALOGUE: readonly ModuleEntry[] = [
  ...PAGE_ROWS.flatMap((r) => (r.menu && r.module ? [{ id: r.module, label: r.menu.label, route: r.path, icon: r.menu.icon, category: r.menu.category }] : [])),
  ...PAGELESS_MODULES,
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
