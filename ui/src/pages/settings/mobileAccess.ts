// What the mobile access tab shows of the module configuration and the device list.
import type { ConnectedDevice, MobileAccessAddress } from '@/shell/commands/settings';
import { unwrapList, unwrapObject } from '@/shell/reply';
import { DEFAULT_THEME_ID } from '@/shell/themes';

/** The tab's first card: the access switch and the phones' theme ("rose-gold" when none is set). */
export function mobileAccessValues(reply: unknown): { accessEnabled: boolean; mobileTheme: string } {
  const c = unwrapObject(reply);
  const theme = typeof c.mobile_theme === 'string' && c.mobile_theme !== '' ? c.mobile_theme : DEFAULT_THEME_ID;
  return { accessEnabled: c.mobile_access_enabled === true, mobileTheme: theme };
}

export const devicesOf = (reply: unknown): ConnectedDevice[] => unwrapList<ConnectedDevice>(reply);

export const onlineCount = (devices: readonly ConnectedDevice[]): number => devices.filter((d) => d.status === 'active').length;

/** The type column's tag: text and colour ('' for the default colour). */
export function deviceTypeTag(type: string): { text: string; color: string } {
  if (type === 'phone') return { text: '手机', color: 'blue' };
  if (type === 'tablet') return { text: '平板', color: 'purple' };
  if (type === 'guest') return { text: '公共', color: 'orange' };
  return { text: type, color: '' };
}

/** The login column: the employee's name (bold), else the user name, else "-" (grey). */
export function deviceUser(d: ConnectedDevice): { text: string; kind: 'employee' | 'account' | 'none' } {
  if (d.employee_name) return { text: d.employee_name, kind: 'employee' };
  if (d.username) return { text: d.username, kind: 'account' };
  return { text: '-', kind: 'none' };
}

/** Date, hours and minutes of the connection time, "-" without one. */
export const connectedAtText = (d: ConnectedDevice): string => (d.connected_at ? d.connected_at.slice(0, 16) : '-');

/** The notice of a disk too full for the devices' uploads, from the same answer; null while they are taken. */
export function diskNotice(reply: unknown): string | null {
  const a = (reply ?? {}) as Partial<MobileAccessAddress>;
  return a.uploads_stopped === true ? '磁盘空间不足，已停止接收上传' : null;
}

/** The addresses phones open, from the PC's answer: each URL with its host, none when unread. */
export function phoneAddresses(reply: unknown): { port: number | null; urls: string[] } {
  const a = (reply ?? {}) as Partial<MobileAccessAddress>;
  const urls = Array.isArray(a.urls) ? a.urls.filter((u): u is string => typeof u === 'string' && u !== '') : [];
  return { port: typeof a.port === 'number' ? a.port : null, urls };
}
