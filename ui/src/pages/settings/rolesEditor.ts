// The permission tab's rules: keys it never shows or saves, the tick state of a module, and
// the data scopes laid over the defaults.
import { DEFAULT_SCOPES } from '@/shell/appStore';
import type { PermissionItem, PermissionModule } from '@/shell/records.gen';
export type { PermissionItem, PermissionModule };

export { DEFAULT_SCOPES };

export const HIDDEN_KEYS: ReadonlySet<string> = new Set(['customer.export', 'inventory.export', 'analytics.export']);

export const withoutHidden = (keys: readonly string[]): string[] => keys.filter((k) => !HIDDEN_KEYS.has(k));

/** The tree without the hidden keys; a module left without keys is dropped. */
export function visibleTree(tree: readonly PermissionModule[]): PermissionModule[] {
  return tree
    .map((m) => ({ ...m, permissions: (m.permissions ?? []).filter((p) => !HIDDEN_KEYS.has(p.key)) }))
    .filter((m) => m.permissions.length > 0);
}

/** Whether a module's title box is ticked, half-ticked or empty for the selection. */
export function moduleState(m: PermissionModule, selection: ReadonlySet<string>): 'all' | 'some' | 'none' {
  const held = m.permissions.filter((p) => selection.has(p.key)).length;
  if (held === 0) return 'none';
  return held === m.permissions.length ? 'all' : 'some';
}

/** The selection after ticking (or unticking) every key of a module; other keys stay. */
export function toggleModule(m: PermissionModule, selection: ReadonlySet<string>, on: boolean): Set<string> {
  const next = new Set(selection);
  for (const p of m.permissions) {
    if (on) next.add(p.key);
    else next.delete(p.key);
  }
  return next;
}

export const SCOPE_CHOICES: readonly { key: string; label: string; choices: { value: string; label: string }[] }[] = [
  {
    key: 'customer_scope',
    label: '客户数据范围',
    choices: [
      { value: 'all', label: '所有客户' },
      { value: 'served', label: '仅自己服务过的' },
      { value: 'none', label: '无权限' },
    ],
  },
  {
    key: 'appointment_scope',
    label: '预约数据范围',
    choices: [
      { value: 'all', label: '所有预约' },
      { value: 'own', label: '仅自己的预约' },
    ],
  },
  {
    key: 'order_scope',
    label: '订单数据范围',
    choices: [
      { value: 'all', label: '所有订单' },
      { value: 'own', label: '自己创建的订单' },
    ],
  },
  {
    key: 'employee_scope',
    label: '员工数据范围',
    choices: [
      { value: 'all', label: '所有员工' },
      { value: 'own', label: '仅自己' },
    ],
  },
];

/** The four defaults with every entry of the given map replacing or adding its key. */
export function overDefaults(scopes: Readonly<Record<string, string>> | null | undefined): Record<string, string> {
  return { ...DEFAULT_SCOPES, ...(scopes ?? {}) };
}

/** The accounts the tab edits: every one whose type is not "admin". */
export const editableAccounts = <T extends { account_type?: string | null }>(accounts: readonly T[]): T[] => accounts.filter((a) => a.account_type !== 'admin');

/** The template to choose after a create: the answered id, else the one of that name, else the first. */
export function templateAfterCreate(answer: unknown, name: string, roles: readonly { id: string; name: string }[]): string | undefined {
  const data = answer !== null && typeof answer === 'object' && 'data' in answer ? (answer as { data: unknown }).data : answer;
  if (typeof data === 'string' && roles.some((r) => r.id === data)) return data;
  return roles.find((r) => r.name === name)?.id ?? roles[0]?.id;
}
