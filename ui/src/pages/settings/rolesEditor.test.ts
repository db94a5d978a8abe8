import { describe, expect, it } from 'vitest';
import { editableAccounts, moduleState, overDefaults, templateAfterCreate, toggleModule, visibleTree, withoutHidden } from './rolesEditor';

const TREE = [
  { module_id: 'customer', module_label: '客户管理', permissions: [{ key: 'customer.view', label: '查看' }, { key: 'customer.export', label: '导出' }, { key: 'customer.edit', label: '编辑' }] },
  { module_id: 'x', module_label: '导出', permissions: [{ key: 'inventory.export', label: '导出' }, { key: 'analytics.export', label: '导出' }] },
  { module_id: 'auth', module_label: '账号', permissions: [{ key: 'auth.set_permissions', label: '权限' }] },
];

describe('the permission editor', () => {
  it('hides the export keys and the modules they empty', () => {
    const t = visibleTree(TREE);
    expect(t.map((m) => [m.module_id, m.permissions.map((p) => p.key)])).toEqual([
      ['customer', ['customer.view', 'customer.edit']],
      ['auth', ['auth.set_permissions']],
    ]);
    expect(withoutHidden(['customer.export', '*', 'customer.view', 'analytics.export', 'unknown.key'])).toEqual(['*', 'customer.view', 'unknown.key']);
  });

  it.each([
    [[], 'none'],
    [['customer.view'], 'some'],
    [['customer.view', 'customer.edit'], 'all'],
    [['customer.export'], 'none'],
  ])('selection %j ticks the module %s', (keys, state) => {
    expect(moduleState(visibleTree(TREE)[0], new Set(keys))).toBe(state);
  });

  it('ticks and unticks a whole module, leaving keys the tree does not show', () => {
    const m = visibleTree(TREE)[0];
    const on = toggleModule(m, new Set(['*', 'auth.set_permissions']), true);
    expect([...on].sort()).toEqual(['*', 'auth.set_permissions', 'customer.edit', 'customer.view']);
    expect([...toggleModule(m, on, false)].sort()).toEqual(['*', 'auth.set_permissions']);
  });

  it.each([
    [null, { customer_scope: 'served', appointment_scope: 'own', order_scope: 'own', employee_scope: 'own' }],
    [{ customer_scope: 'all', extra_scope: 'x' }, { customer_scope: 'all', appointment_scope: 'own', order_scope: 'own', employee_scope: 'own', extra_scope: 'x' }],
  ])('scopes %j over the defaults are %j', (scopes, expected) => expect(overDefaults(scopes)).toEqual(expected));

  it('lists every account but the admin ones, guests included', () => {
    const accounts = [{ id: 'a', account_type: 'admin' }, { id: 'g', account_type: 'guest' }, { id: 'e', account_type: 'employee' }];
    expect(editableAccounts(accounts).map((a) => a.id)).toEqual(['g', 'e']);
  });

  it.each([
    ['r2', '新模板', 'r2'],
    [{ data: 'r2' }, '新模板', 'r2'],
    [null, '新模板', 'r2'],
    [null, '别的', 'r1'],
  ])('after creating with answer %j and name %s chooses %s', (answer, name, id) => {
    expect(templateAfterCreate(answer, name, [{ id: 'r1', name: '管理员' }, { id: 'r2', name: '新模板' }])).toBe(id);
  });
});
