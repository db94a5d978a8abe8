import { useCallback, useEffect, useState } from 'react';
import { App as KitApp } from 'antd';
import { useCommand, useSave } from '@/shell/useCommand';
import { callCommand, isDesktopHost } from '@/shell/bridge';
import type { BackupInfo, BackupStats } from '@/shell/records.gen';
import { commandErrorText, unwrapList, unwrapObject } from '@/shell/reply';
import { autoBackupFromSettings, autoBackupWrites, normalizeInterval } from './backup';

const NO_ROWS: BackupInfo[] = [];

async function chooseFolder(title: string): Promise<string | null> {
  const { chooseFolder: open } = await import('@/shell/host/dialog');
  return open(title);
}

/** The backup tab's state: the backups and their figures, the automatic backup settings, and each backup command. */
export function useBackups() {
  const { message, modal } = KitApp.useApp();
  const [enabled, setEnabled] = useState(false);
  const [interval, setIntervalHours] = useState(24);
  const [folder, setFolder] = useState('');
  const [dialogOpen, setDialogOpen] = useState(false);

  const loaded = useCommand(
    async () => {
      const [list, s] = await Promise.all([callCommand('list_backups'), callCommand('get_backup_stats')]);
      const st: Partial<BackupStats> = unwrapObject(s);
      setEnabled(st.auto_backup_enabled === true);
      setIntervalHours(normalizeInterval(st.auto_backup_interval_hours));
      return { rows: unwrapList<BackupInfo>(list), stats: st };
    },
    [],
    { onError: (e) => console.error('加载备份数据失败:', commandErrorText(e)) },
  );
  const rows = loaded.data?.rows ?? NO_ROWS;
  const stats = loaded.data?.stats ?? null;
  const loading = loaded.loading;
  const load = loaded.reload;

  const readSettings = useCallback(async () => {
    try {
      const stored = autoBackupFromSettings(unwrapObject(await callCommand('get_settings')));
      if (stored.folder !== undefined) setFolder(stored.folder);
      if (stored.enabled !== undefined) setEnabled(stored.enabled);
      if (stored.interval !== undefined) setIntervalHours(stored.interval);
    } catch (e) {
      console.error('加载备份设置失败:', commandErrorText(e));
    }
  }, []);

  useEffect(() => {
    void readSettings();
  }, [readSettings]);

  // Answers whether a backup was made: choosing no folder makes none and says nothing.
  const making = useSave(
    async () => {
      let destination = 'local';
      if (isDesktopHost) {
        const chosen = await chooseFolder('选择备份保存位置');
        if (!chosen) return false;
        destination = chosen;
      }
      await callCommand('create_backup', { backupType: 'manual', destination });
      void load();
      return true;
    },
    { success: (made) => (made ? '本地备份成功' : null), failure: '备份失败' },
  );
  const makeBackup = () => making.run();
  const creating = making.busy;

  const verifying = useSave((row: BackupInfo) => callCommand('verify_backup', { backupPath: row.path }), { success: (answer) => String(answer) });
  const verify = (row: BackupInfo) => verifying.run(row);

  const restoring = useSave(
    async (row: BackupInfo) => {
      await callCommand('restore_backup', { backupPath: row.path });
      void load();
    },
    { success: '恢复成功，建议重启应用', failure: '恢复失败' },
  );
  const removing = useSave(
    async (row: BackupInfo) => {
      await callCommand('delete_backup', { backupPath: row.path });
      void load();
    },
    { success: '已删除', failure: '删除失败' },
  );

  const restore = (row: BackupInfo) =>
    modal.confirm({
      title: '确认恢复数据',
      content: `将从 ${row.created_at} 的备份恢复数据。恢复前会自动创建当前数据的安全备份。建议恢复后重启应用。`,
      okText: '确认恢复',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: () => restoring.run(row),
    });

  const remove = (row: BackupInfo) =>
    modal.confirm({
      title: '确认删除',
      content: '确定要删除此备份吗？',
      okText: '删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: () => removing.run(row),
    });

  const pickAutoFolder = async () => {
    if (!isDesktopHost) {
      message.warning('仅桌面端支持选择路径');
      return;
    }
    try {
      const chosen = await chooseFolder('选择自动备份保存位置');
      if (!chosen) return;
      setFolder(chosen);
      message.success('已选择备份路径，请保存设置');
    } catch (e) {
      message.error(commandErrorText(e));
    }
  };

  const saving = useSave(
    async (hours: number) => {
      for (const write of autoBackupWrites(enabled, folder, hours)) await callCommand('update_setting', write);
    },
    { success: '自动备份设置已保存' },
  );
  const saveSettings = async () => {
    const hours = normalizeInterval(interval);
    if (!(await saving.run(hours))) return;
    setIntervalHours(hours);
    setDialogOpen(false);
    void load();
  };

  const cancelSettings = () => {
    setDialogOpen(false);
    void load().then(readSettings);
  };

  return {
    rows,
    stats,
    loading,
    creating,
    makeBackup,
    verify,
    restore,
    remove,
    auto: { enabled, setEnabled, interval, setIntervalHours, folder, setFolder, dialogOpen, setDialogOpen, pickAutoFolder, saveSettings, cancelSettings, saving: saving.busy },
  };
}

export type AutoBackupState = ReturnType<typeof useBackups>['auto'];
