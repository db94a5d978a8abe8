// The login page's notice of a store the program refuses (damaged, not a store, from a newer
// program), with the way back: the backups the program made and their restore, which work on
// such a store since they replace it.
import { useEffect, useState } from 'react';
import { Alert, App, Button, List, Typography } from 'antd';
import { callCommand, isDesktopHost } from '@/shell/bridge';
import { commandErrorText, unwrapList } from '@/shell/reply';
import { useCommand, useSave } from '@/shell/useCommand';

/** What the notice reads of a listed backup. */
interface BackupRow {
  path: string;
  created_at: string;
  backup_type: string;
  missing?: boolean;
}

// The refusal texts every command answers on such a store begin so.
const REFUSALS = ['数据库文件已损坏，请从备份恢复：', '数据库文件不是有效的门店数据：', '数据库版本 '];

/** The refusal text when `text` is one, else null. */
export function storeRefusal(text: string): string | null {
  if (text.startsWith('数据库版本 ') && !text.endsWith('请升级程序')) return null;
  return REFUSALS.some((p) => text.startsWith(p)) ? text : null;
}

/** The refusal of the store as the first probe and the integrity check report it; null while sound. */
function useStoreRefusal(): string | null {
  const [refusal, setRefusal] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    let unlisten: (() => Promise<void>) | null = null;
    // Any command of the store answers the refusal; this one reads nothing else.
    callCommand('is_admin_default_password').catch((e) => {
      const text = storeRefusal(commandErrorText(e));
      if (live && text) setRefusal(text);
    });
    if (isDesktopHost) {
      void (async () => {
        try {
          const { listen } = await import('@/shell/host/event');
          const off = await listen<{ message?: string }>('store-damaged', (e) => {
            if (live && e.payload?.message) setRefusal(e.payload.message);
          });
          if (live) unlisten = off;
          else void off().catch(() => undefined);
        } catch {
          // no host event interface: the first probe alone tells
        }
      })();
    }
    return () => {
      live = false;
      if (unlisten) void unlisten().catch(() => undefined);
    };
  }, []);
  return refusal;
}

function RestoreList() {
  const { modal } = App.useApp();
  const listed = useCommand(async () => unwrapList<BackupRow>(await callCommand('list_backups')), []);
  const restoring = useSave((row: BackupRow) => callCommand('restore_backup', { backupPath: row.path }), {
    success: '恢复成功，请重启应用',
    failure: '恢复失败',
  });
  const rows = (listed.data ?? []).filter((r) => !r.missing);
  const restore = (row: BackupRow) =>
    modal.confirm({
      title: '确认恢复数据',
      content: `将从 ${row.created_at} 的备份恢复数据。当前数据库文件会先保存为恢复前备份。`,
      okText: '确认恢复',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: () => restoring.run(row),
    });
  return (
    <List<BackupRow>
      className="store-notice-backups"
      size="small"
      loading={listed.loading}
      dataSource={rows}
      locale={{ emptyText: '没有可用的备份' }}
      renderItem={(row) => (
        <List.Item
          actions={[
            <Button key="restore" size="small" danger loading={restoring.busy} onClick={() => restore(row)}>
              恢复
            </Button>,
          ]}
        >
          <Typography.Text>{row.created_at}</Typography.Text>
          <Typography.Text type="secondary" style={{ marginLeft: 8 }}>
            {row.backup_type}
          </Typography.Text>
        </List.Item>
      )}
    />
  );
}

/** Shown above the login form while the store is refused. */
export function StoreNotice() {
  const refusal = useStoreRefusal();
  const [restoreOpen, setRestoreOpen] = useState(false);
  if (!refusal) return null;
  return (
    <Alert
      className="login-store-notice"
      type="error"
      showIcon
      role="alert"
      style={{ marginBottom: 20 }}
      message="数据库无法使用"
      description={
        <>
          <div className="login-store-notice-text">{refusal}</div>
          {restoreOpen ? (
            <RestoreList />
          ) : (
            <Button className="login-store-restore" size="small" style={{ marginTop: 8 }} onClick={() => setRestoreOpen(true)}>
              从备份恢复
            </Button>
          )}
        </>
      }
    />
  );
}
