// Session and shell state shared by the guards, both frames and the pages.
import { create } from 'zustand';
import { callCommand, isDesktopHost, isMobilePath, lanGet } from './bridge';
import type { ServerUser } from './commands/auth';
import type { NotificationRow } from './commands/notification';
import { unwrapList, unwrapObject } from './reply';
import { readStored, readWindowStored, removeWindowStored, writeWindowStored } from '@/lib/storage';

/**
 * Whether the shell may take up the PC session it finds at start: in the counter PC's window
 * only when the account asked for automatic login, or when this window itself logged in (a
 * reload of the page). A phone or tablet's browser always keeps its own device session: ending
 * it at start would log the device out whenever it opened a desktop page.
 */
export function mayResumePcSession(onDesktop: boolean = isDesktopHost): boolean {
  return !onDesktop || readStored('autoLogin') === 'true' || readWindowStored('pcWindowLogin') === 'true';
}

/** The login page marks the window as logged in by itself. */
export function markWindowLogin(): void {
  writeWindowStored('pcWindowLogin', 'true');
}

export type { ServerUser };

/** The older per-module flags, by their camelCase names (canView...). */
type ModuleFlagMap = Record<string, boolean>;

export interface SessionUser {
  id: string;
  name: string;
  role: string;
  username: string;
  accountType: string;
  employeeId?: string | null;
  roleId?: string | null;
  roleName?: string | null;
  mustChangePassword: boolean;
  permissions: Record<string, ModuleFlagMap>;
  permissionKeys: string[];
  dataScopes: Record<string, string>;
}

export interface AppNotification {
  id: string;
  type: string;
  title: string;
  content: string;
  read: boolean;
  createdAt: string;
  relatedId?: string;
}

/** The server's account record as the login and session replies carry it. */
const ROLE_LABELS: Record<string, string> = {
  店长: 'manager',
  前台接待: 'receptionist',
  学徒: 'trainee',
};

export function roleLabel(accountType: string | undefined, roleName: string | null | undefined): string {
  if (accountType === 'admin') return 'admin';
  return (roleName && ROLE_LABELS[roleName]) || 'technician';
}

/**
 * Builds the page's account record from the server's. The phone replies may
 * carry a plain `name` field, used (with usePlainName) before the user name.
 */
export function mapServerUser(u: ServerUser, opts: { usePlainName?: boolean } = {}): SessionUser {
  let name = u.employee_name && u.employee_name !== '' ? u.employee_name : '';
  if (!name && opts.usePlainName && u.name) name = u.name;
  if (!name) name = u.username;
  const isMap = u.permissions !== null && typeof u.permissions === 'object' && !Array.isArray(u.permissions);
  return {
    id: u.id,
    name,
    role: roleLabel(u.account_type, u.role_name),
    username: u.username,
    accountType: u.account_type ?? '',
    employeeId: u.employee_id ?? null,
    roleId: u.role_id ?? null,
    roleName: u.role_name ?? null,
    mustChangePassword: Boolean(u.must_change_password),
    permissions: isMap ? (u.permissions as Record<string, ModuleFlagMap>) : {},
    permissionKeys: Array.isArray(u.permissions) ? (u.permissions as string[]) : [],
    dataScopes: u.data_scopes && typeof u.data_scopes === 'object' ? u.data_scopes : {},
  };
}

/** The shop's shared guest account (and a guest login): it reads, it is never staff. */
export function isGuestAccount(user: Pick<SessionUser, 'accountType'> | null | undefined): boolean {
  return user?.accountType === 'guest' || user?.accountType === 'public';
}

/** The permission rule shared with the native side (plus the older module flags). */
export function userHasPerm(user: SessionUser | null | undefined, key: string): boolean {
  if (!user) return false;
  if (user.accountType === 'admin') return true;
  const keys = user.permissionKeys ?? [];
  if (keys.includes('*') || keys.includes(key)) return true;
  const dot = key.indexOf('.');
  const module = dot < 0 ? key : key.slice(0, dot);
  if (keys.includes(`${module}.*`)) return true;
  const flags = user.permissions?.[module];
  if (!flags) return false;
  const rest = dot < 0 ? '' : key.slice(dot + 1);
  const second = rest.indexOf('.');
  const action = second < 0 ? rest : rest.slice(0, second);
  const flag = `can${action.charAt(0).toUpperCase()}${action.slice(1)}`;
  return flags[flag] === true;
}

/** The data scopes of an account that has none of its own. */
export const DEFAULT_SCOPES: Readonly<Record<string, string>> = {
  customer_scope: 'served',
  appointment_scope: 'own',
  order_scope: 'own',
  employee_scope: 'own',
};

export function userDataScope(user: SessionUser | null | undefined, scopeKey: string): string {
  if (!user) return 'none';
  if (user.accountType === 'admin') return 'all';
  const value = user.dataScopes?.[scopeKey];
  if (value) return value;
  return DEFAULT_SCOPES[scopeKey] ?? 'own';
}

function mapNotification(row: NotificationRow): AppNotification {
  return {
    id: row.id,
    type: row.type ? row.type : 'info',
    title: row.title ?? '',
    content: row.message ? row.message : '',
    read: Boolean(row.is_read),
    createdAt: row.created_at ?? '',
    relatedId: row.related_id ? row.related_id : undefined,
  };
}

export interface AppState {
  storeName: string;
  storeLogo: string;
  currentUser: SessionUser | null;
  onboardingCompleted: boolean;
  notifications: AppNotification[];
  unreadCount: number;
  sidebarCollapsed: boolean;
  globalLoading: boolean;
  loadingText: string;
  isOnline: boolean;

  setCurrentUser: (user: SessionUser | null) => void;
  setOnboardingCompleted: (done: boolean) => void;
  toggleSidebar: () => void;
  setSidebarCollapsed: (collapsed: boolean) => void;
  setGlobalLoading: (loading: boolean, text?: string) => void;
  setOnline: (online: boolean) => void;

  hasPerm: (key: string) => boolean;
  hasPermission: (module: string, action: string) => boolean;
  getDataScope: (scopeKey: string) => string;
  initializeApp: () => Promise<void>;
  /** Reads whether the first-run wizard is done; a failure keeps the flag as it is. */
  checkOnboarding: () => Promise<void>;
  loadStoreName: () => Promise<void>;
  logout: () => Promise<void>;
  fetchNotifications: () => Promise<void>;
  addNotification: (n: { title: string; content?: string; type?: string; relatedId?: string }) => Promise<void>;
  markNotificationRead: (id: string) => Promise<void>;
  markAllNotificationsRead: () => Promise<void>;
  removeNotification: (id: string) => Promise<void>;
  clearNotifications: () => Promise<void>;
}

export const DEFAULT_STORE_NAME = '禾伦AI智慧门店';

export const useAppStore = create<AppState>()((set, get) => ({
  storeName: DEFAULT_STORE_NAME,
  storeLogo: '',
  currentUser: null,
  onboardingCompleted: true,
  notifications: [],
  unreadCount: 0,
  sidebarCollapsed: false,
  globalLoading: false,
  loadingText: '',
  isOnline: true,

  setCurrentUser: (user) => set({ currentUser: user }),
  setOnboardingCompleted: (done) => set({ onboardingCompleted: done }),
  toggleSidebar: () => set((s) => ({ sidebarCollapsed: !s.sidebarCollapsed })),
  setSidebarCollapsed: (collapsed) => set({ sidebarCollapsed: collapsed }),
  setGlobalLoading: (loading, text = '') => set({ globalLoading: loading, loadingText: text }),
  setOnline: (online) => set({ isOnline: online }),

  hasPerm: (key) => userHasPerm(get().currentUser, key),
  hasPermission: (module, action) => userHasPerm(get().currentUser, `${module}.${action}`),
  getDataScope: (scopeKey) => userDataScope(get().currentUser, scopeKey),

  initializeApp: async () => {
    set({ globalLoading: true, loadingText: '正在检查登录状态...' });
    void get().loadStoreName();
    try {
      await get().checkOnboarding();
      if (mayResumePcSession()) {
        try {
          const user = await callCommand('pc_get_current_user');
          if (user && typeof user === 'object') set({ currentUser: mapServerUser(user) });
        } catch {
          console.log('No active session found');
        }
      } else {
        // A new start of a counter PC without automatic login: the session left by the last
        // person at the counter ends here, so the next one is asked for a password.
        try {
          await callCommand('pc_logout');
        } catch {
          // no session to end, or the store cannot be reached: nobody is logged in either way
        }
      }
    } finally {
      set({ globalLoading: false, loadingText: '' });
    }
  },

  checkOnboarding: async () => {
    try {
      const done = await callCommand('check_onboarding');
      set({ onboardingCompleted: Boolean(done) });
    } catch {
      // a failing check never sends the user to the wizard
    }
  },

  loadStoreName: async () => {
    try {
      // Phones and tablets read the name and logo through the read every session may make:
      // most staff may not read the store's settings.
      const onDevice = !isDesktopHost || isMobilePath();
      const data = unwrapObject(onDevice ? await lanGet('/api/store/brand') : await callCommand('get_settings'));
      const name = typeof data.store_name === 'string' ? data.store_name : '';
      const logo = typeof data.store_logo === 'string' ? data.store_logo : '';
      if (name !== '') {
        set(logo !== '' ? { storeName: name, storeLogo: logo } : { storeName: name });
        document.title = name;
      } else if (logo !== '') {
        set({ storeLogo: logo });
      }
    } catch {
      // keep the built-in name and logo
    }
  },

  logout: async () => {
    removeWindowStored('pcWindowLogin');
    try {
      await callCommand('pc_logout');
    } catch (error) {
      console.error('Logout error:', error);
    }
    set({ currentUser: null });
  },

  fetchNotifications: async () => {
    try {
      const rows = unwrapList<NotificationRow>(await callCommand('get_notifications'));
      const notifications = rows.map(mapNotification);
      set({ notifications, unreadCount: notifications.filter((n) => !n.read).length });
    } catch (error) {
      console.error('Failed to fetch notifications', error);
    }
  },

  addNotification: async (n) => {
    try {
      await callCommand('create_notification', {
        title: n.title,
        message: n.content ?? '',
        type: n.type,
        relatedId: n.relatedId,
      });
      await get().fetchNotifications();
    } catch (error) {
      console.error('Failed to add notification', error);
    }
  },

  markNotificationRead: async (id) => {
    const notifications = get().notifications.map((n) => (n.id === id ? { ...n, read: true } : n));
    set({ notifications, unreadCount: notifications.filter((n) => !n.read).length });
    try {
      await callCommand('mark_notification_read', { id });
    } catch (error) {
      console.error('Failed to mark notification read', error);
    }
  },

  markAllNotificationsRead: async () => {
    set({ notifications: get().notifications.map((n) => ({ ...n, read: true })), unreadCount: 0 });
    try {
      await callCommand('mark_all_notifications_read');
    } catch (error) {
      console.error('Failed to mark all notifications read', error);
    }
  },

  removeNotification: async (id) => {
    try {
      await callCommand('delete_notification', { id });
      await get().fetchNotifications();
    } catch (error) {
      console.error('Failed to remove notification', error);
    }
  },

  clearNotifications: async () => {
    try {
      await callCommand('clear_notifications');
      set({ notifications: [], unreadCount: 0 });
    } catch (error) {
      console.error('Failed to clear notifications', error);
    }
  },
}));
