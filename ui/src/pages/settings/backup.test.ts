import { describe, expect, it } from 'vitest';
import { autoBackupFromSettings, autoBackupLine, autoBackupWrites, backupTypeLabel, normalizeInterval, rowKey } from './backup';

describe('normalizeInterval', () => {
  it('cuts finite numbers above 0 and gives 24 for everything else', () => {
    const cases: [unknown, number][] = [
      [12, 12],
      [12.9, 12],
      ['6', 6],
      [' 8.5 ', 8],
      [0.5, 24],
      [0, 24],
      [-3, 24],
      ['', 24],
      ['abc', 24],
      [undefined, 24],
      [null, 24],
      [Infinity, 24],
      [NaN, 24],
    ];
    for (const [input, want] of cases) expect(normalizeInterval(input), String(input)).toBe(want);
  });
});

describe('backup rows', () => {
  it('labels both spellings of the known types and keeps others', () => {
    expect(backupTypeLabel('manual')).toBe('手动备份');
    expect(backupTypeLabel('手动备份')).toBe('手动备份');
    expect(backupTypeLabel('auto')).toBe('自动备份');
    expect(backupTypeLabel('pre_restore')).toBe('pre_restore');
  });

  it('keys a row by its id, else its file name', () => {
    const row = { filename: 'f.bak' };
    expect(rowKey({ ...row, id: 'a' })).toBe('a');
    expect(rowKey({ ...row, id: '' })).toBe('f.bak');
    expect(rowKey(row as { id: string; filename: string })).toBe('f.bak');
  });
});

describe('automatic backup settings', () => {
  it('reads only the keys the map holds', () => {
    expect(autoBackupFromSettings({})).toEqual({});
    expect(autoBackupFromSettings({ backup_path: '', auto_backup: 'yes', auto_backup_interval_hours: 'x' })).toEqual({ enabled: false, interval: 24 });
    expect(autoBackupFromSettings({ backup_path: '/b', auto_backup: 'true', auto_backup_interval_hours: '6' })).toEqual({ folder: '/b', enabled: true, interval: 6 });
  });

  it('writes three rows in order, the folder unchanged and the interval whole', () => {
    expect(autoBackupWrites(true, '', 7.8)).toEqual([
      { key: 'auto_backup', value: 'true' },
      { key: 'backup_path', value: '' },
      { key: 'auto_backup_interval_hours', value: '7' },
    ]);
    expect(autoBackupWrites(false, ' /a ', 0)[2].value).toBe('24');
  });

  it('describes the switch', () => {
    expect(autoBackupLine(true, 12, '已关闭')).toBe('每12小时自动备份');
    expect(autoBackupLine(false, 12, '已关闭')).toBe('已关闭');
  });
});
