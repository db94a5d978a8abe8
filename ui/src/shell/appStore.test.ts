import { afterEach, describe, expect, it, vi } from 'vitest';
import { mapServerUser, markWindowLogin, mayResumePcSession, roleLabel, useAppStore, userDataScope, userHasPerm, type SessionUser } from './appStore';

function user(over: Partial<SessionUser> = {}): SessionUser {
  return {
    id: 'u1',
    name: '小王',
    role: 'technician',
    username: 'wang',
    accountType: 'staff',
    mustChangePassword: false,
    permissions: {},
    permissionKeys: [],
    dataScopes: {},
    ...over,
  };
}

describe('hasPerm', () => {
  const admin = user({ accountType: 'admin' });
  const star = user({ permissionKeys: ['*'] });
  const customerAll = user({ permissionKeys: ['customer.*'] });
  const exact = user({ permissionKeys: ['dashboard.view'] });
  const flags = user({ permissions: { customer: { canView: true, canEdit: false, canViewSensitive: true } } });

  it.each([
    ['nobody', null, 'dashboard.view', false],
    ['admin with no keys', admin, 'settings.system', true],
    ['holder of *', star, 'anything.at_all', true],
    ['module wildcard, same module', customerAll, 'customer.view_sensitive', true],
    ['module wildcard, other module', customerAll, 'appointment.view', false],
    ['exact key', exact, 'dashboard.view', true],
    ['exact key, other action', exact, 'dashboard.edit', false],
    ['module flag true', flags, 'customer.view', true],
    ['module flag false', flags, 'customer.edit', false],
    ['module flag, two dots reads the middle part', flags, 'customer.view.extra', true],
    ['module flag missing', flags, 'customer.delete', false],
    ['no module entry', flags, 'billing.view', false],
    ['flag is exactly true only', user({ permissions: { billing: { canView: 1 as unknown as boolean } } }), 'billing.view', false],
  ])('%s: %s', (_label, u, key, expected) => {
    expect(userHasPerm(u, key)).toBe(expected);
  });
});

describe('getDataScope', () => {
  it.each([
    [null, 'customer_scope', 'none'],
    [user({ accountType: 'admin', dataScopes: { customer_scope: 'none' } }), 'customer_scope', 'all'],
    [user(), 'customer_scope', 'served'],
    [user(), 'order_scope', 'own'],
    [user(), 'appointment_scope', 'own'],
    [user(), 'employee_scope', 'own'],
    [user(), 'other_scope', 'own'],
    [user({ dataScopes: { order_scope: 'all' } }), 'order_scope', 'all'],
    [user({ dataScopes: { customer_scope: '' } }), 'customer_scope', 'served'],
  ])('%#: %s', (u, key, expected) => {
    expect(userDataScope(u, key)).toBe(expected);
  });
});

describe('account record', () => {
  it.each([
    ['admin', '前台接待', 'admin'],
    ['staff', '店长', 'manager'],
    ['staff', '前台接待', 'receptionist'],
    ['staff', '学徒', 'trainee'],
    ['staff', '美容师', 'technician'],
    ['staff', null, 'technician'],
  ])('account %s with role %s is %s', (type, roleName, expected) => {
    expect(roleLabel(type, roleName)).toBe(expected);
  });

  it('maps the server record, with a key list as permission keys', () => {
    const u = mapServerUser({
      id: 'ua-1',
      username: 'li',
      account_type: 'staff',
      employee_id: 'e1',
      employee_name: '李娜',
      role_id: 'role-manager',
      role_name: '店长',
      must_change_password: true,
      permissions: ['customer.view'],
      data_scopes: { customer_scope: 'all' },
    });
    expect(u).toEqual({
      id: 'ua-1',
      name: '李娜',
      role: 'manager',
      username: 'li',
      accountType: 'staff',
      employeeId: 'e1',
      roleId: 'role-manager',
      roleName: '店长',
      mustChangePassword: true,
      permissions: {},
      permissionKeys: ['customer.view'],
      dataScopes: { customer_scope: 'all' },
    });
  });

  it.each([
    [{ employee_name: '' }, {}, 'li'],
    [{ employee_name: null }, {}, 'li'],
    [{ employee_name: null, name: '阿李' }, { usePlainName: true }, '阿李'],
    [{ employee_name: '李娜', name: '阿李' }, { usePlainName: true }, '李娜'],
  ])('display name %#', (extra, opts, expected) => {
    expect(mapServerUser({ id: 'x', username: 'li', ...extra }, opts).name).toBe(expected);
  });

  it('takes a module map of flags as permissions and defaults missing lists', () => {
    const u = mapServerUser({ id: 'x', username: 'li', permissions: { customer: { canView: true } } });
    expect(u.permissions).toEqual({ customer: { canView: true } });
    expect(u.permissionKeys).toEqual([]);
    expect(u.dataScopes).toEqual({});
    expect(u.mustChangePassword).toBe(false);
  });
});

describe('taking up the PC session at start', () => {
  const stores = () => {
    const local = new Map<string, string>();
    const window = new Map<string, string>();
    const stub = (m: Map<string, string>) => ({
      getItem: (k: string) => m.get(k) ?? null,
      setItem: (k: string, v: string) => void m.set(k, v),
      removeItem: (k: string) => void m.delete(k),
    });
    vi.stubGlobal('localStorage', stub(local));
    vi.stubGlobal('sessionStorage', stub(window));
    return { local, window };
  };
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['a new start without automatic login', {}, {}, false],
    ['a remembered name alone', { pc_saved_username: 'admin' }, {}, false],
    ['automatic login', { pc_auto_login: 'true' }, {}, true],
    ['a reload of a window that logged in', {}, { pc_window_login: 'true' }, true],
  ])('%s', (_n, local, window, expected) => {
    const s = stores();
    for (const [k, v] of Object.entries(local)) s.local.set(k, v);
    for (const [k, v] of Object.entries(window)) s.window.set(k, v);
    expect(mayResumePcSession(true)).toBe(expected);
  });

  it("a device's browser keeps its own session, with or without automatic login", () => {
    stores();
    expect(mayResumePcSession(false)).toBe(true);
  });

  it('a login marks the window; a logout takes the mark away', async () => {
    const s = stores();
    markWindowLogin();
    expect(mayResumePcSession(true)).toBe(true);
    await useAppStore.getState().logout();
    expect(s.window.size).toBe(0);
    expect(mayResumePcSession(true)).toBe(false);
  });
});
