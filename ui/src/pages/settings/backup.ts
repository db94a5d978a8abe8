// The backup tab's rules apart from its view: the interval, the type tags, and the settings map.
import type { BackupInfo } from '@/shell/records.gen';

/**
 * An interval in hours: a finite number cut down to a whole number, 24 for anything else; a
 * fraction below 1 gives 24 too, never an interval of 0 hours.
 */
export function normalizeInterval(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  const whole = Number.isFinite(n) ? Math.trunc(n) : 0;
  return whole >= 1 ? whole : 24;
}

/** The label of the type tag: the two known types by either spelling, anything else unchanged. */
export function backupTypeLabel(type: string): string {
  if (type === '手动备份' || type === 'manual') return '手动备份';
  if (type === '自动备份' || type === 'auto') return '自动备份';
  return type;
}

export const rowKey = (row: Pick<BackupInfo, 'id' | 'filename'>): string => row.id || row.filename;

/** What the settings map says of the automatic backup; only the keys it holds. */
export function autoBackupFromSettings(settings: Record<string, unknown>): {
  folder?: string;
  enabled?: boolean;
  interval?: number;
} {
  const out: { folder?: string; enabled?: boolean; interval?: number } = {};
  const folder = settings.backup_path;
  if (typeof folder === 'string' && folder !== '') out.folder = folder;
  if ('auto_backup' in settings) out.enabled = settings.auto_backup === 'true';
  if ('auto_backup_interval_hours' in settings) out.interval = normalizeInterval(settings.auto_backup_interval_hours);
  return out;
}

/** The three writes of "保存设置", in the order they are sent. */
export function autoBackupWrites(enabled: boolean, folder: string, interval: number): { key: string; value: string }[] {
  return [
    { key: 'auto_backup', value: enabled ? 'true' : 'false' },
    { key: 'backup_path', value: folder },
    { key: 'auto_backup_interval_hours', value: String(normalizeInterval(interval)) },
  ];
}

/** The line of the "自动备份" card and of the strip. */
export const autoBackupLine = (enabled: boolean, interval: number, off: string): string =>
  enabled ? `每${interval}小时自动备份` : off;
