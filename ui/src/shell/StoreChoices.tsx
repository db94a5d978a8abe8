// The way back from a store the program refuses, shown on the login page and, once logged in,
// as a banner on every page: the backups the program made and their restore (which work on
// such a store since they replace it), and, where the store file is gone beside its backups,
// the owner's other choice, a new blank store.
import { useCallback, useEffect, useState } from 'react';
import { Alert, App, Button, List, Modal, Typography } from 'antd';
import { useNavigate } from 'react-router-dom';
import { useAppStore } from '@/shell/appStore';
import { callCommand, isDesktopHost } from '@/shell/bridge';
import type { BackupInfo, RestoreLoss } from '@/shell/records.gen';
import { commandErrorText, unwrapData, unwrapList } from '@/shell/reply';
import { useCommand, useSave } from '@/shell/useCommand';
import { isDamagedStore, isMissingStore, storeRefusal, useStoreRefusalStore } from '@/shell/storeRefusal';

/** What a restore over the live store leaves behind (get_restore_loss); null where unknown. */
const countText = (n: number | null) => (n === null ? '未知' : String(n));

/** The sentence of a damaged store's restore dialog: what stays only in the safety copy. */
export function lossText(loss: RestoreLoss): string {
  return (
    `该备份（${loss.since}）之后写入的 ${countText(loss.orders)} 笔订单、${countText(loss.payments)} 笔支付记录、` +
    `${countText(loss.customers)} 位客户不会恢复，它们保留在恢复前的安全备份（…_pre_restore.bak）中。`
  );
}

// Registered once for the window: the host's event of damage found while it runs.
let listening = false;
function listenForDamage() {
  if (listening || !isDesktopHost) return;
  listening = true;
  void (async () => {
    try {
      const { listen } = await import('@/shell/host/event');
      await listen<{ message?: string }>('store-damaged', (e) => {
        const text = e.payload?.message ? storeRefusal(e.payload.message) : null;
        if (text) useStoreRefusalStore.getState().setRefusal(text);
      });
    } catch {
      listening = false; // no host event interface: the commands' refusals alone tell
    }
  })();
}

/**
 * Asks the store whether it is refused: any command of the store answers the refusal (the
 * bridge notes it); this one reads nothing else. True when it answered.
 */
const probeStore = () => callCommand('is_admin_default_password').then(
  () => true,
  () => false,
);

/** The refusal of the store, null while it is sound; probed once when first asked. */
export function useStoreRefusal(): string | null {
  const refusal = useStoreRefusalStore((s) => s.refusal);
  useEffect(() => {
    listenForDamage();
    void probeStore();
  }, []);
  return refusal;
}

/**
 * A restore or a new blank store took the refused store's place, and the program ran its start
 * checks on it: once the store answers, the notice goes, the brand reads the store's name and
 * the page starts again from the login (whoever was logged in belongs to the old store). A
 * store still refused keeps the notice with its new text. True when the store answered.
 */
function useStoreReopened(): () => Promise<boolean> {
  const navigate = useNavigate();
  return useCallback(async () => {
    if (!(await probeStore())) return false;
    useStoreRefusalStore.getState().setRefusal(null);
    const app = useAppStore.getState();
    await Promise.all([app.loadStoreName(), app.checkOnboarding()]);
    if (useAppStore.getState().currentUser) await app.logout();
    navigate('/login', { replace: true });
    return true;
  }, [navigate]);
}

function useBackups() {
  return useCommand(async () => unwrapList<BackupInfo>(await callCommand('list_backups')).filter((r) => !r.missing), []);
}

/** The backups with their restore; on a damaged store the dialog names what stays behind. */
export function RestoreList({ refusal }: { refusal: string }) {
  const { modal } = App.useApp();
  const listed = useBackups();
  const reopened = useStoreReopened();
  // The program takes the restored store at once: no restart is asked for.
  const restoring = useSave((row: BackupInfo) => callCommand('restore_backup', { backupPath: row.path }), {
    success: '数据恢复成功',
    failure: '恢复失败',
  });
  const restoreRow = async (row: BackupInfo) => {
    const done = await restoring.run(row);
    // The list gains the safety copy the restore made, and keeps showing while still refused.
    await listed.reload();
    if (done) await reopened();
  };
  const [asking, setAsking] = useState(false);
  const restore = async (row: BackupInfo) => {
    let loss: string | null = null;
    if (isDamagedStore(refusal)) {
      setAsking(true);
      try {
        loss = lossText(unwrapData<RestoreLoss>(await callCommand('get_restore_loss', { backupPath: row.path })));
      } catch (e) {
        loss = `无法统计该备份之后写入的数据（${commandErrorText(e)}），它们保留在恢复前的安全备份中。`;
      } finally {
        setAsking(false);
      }
    }
    modal.confirm({
      title: '确认恢复数据',
      content: (
        <>
          <div>{`将从 ${row.created_at} 的备份恢复数据。当前数据库文件会先保存为恢复前备份。`}</div>
          {loss && <div className="store-restore-loss" style={{ marginTop: 8 }}>{loss}</div>}
        </>
      ),
      okText: '确认恢复',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: () => restoreRow(row),
    });
  };
  return (
    <List<BackupInfo>
      className="store-notice-backups"
      size="small"
      loading={listed.loading}
      dataSource={listed.data ?? []}
      locale={{ emptyText: '没有可用的备份' }}
      renderItem={(row) => (
        <List.Item
          actions={[
            <Button key="restore" size="small" danger loading={restoring.busy || asking} onClick={() => void restore(row)}>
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

/** A new blank store in place of a lost one, after a confirmation that names the newest backup. */
function BlankStoreButton() {
  const { modal } = App.useApp();
  const listed = useBackups();
  const reopened = useStoreReopened();
  const creating = useSave(() => callCommand('create_blank_store'), {
    success: '已新建空白门店',
    failure: '新建空白门店失败',
  });
  const newest = (listed.data ?? [])[0];
  const confirm = () =>
    modal.confirm({
      title: '确认新建空白门店',
      content: newest
        ? `最新的备份时间为 ${newest.created_at}。新建的门店不含任何数据；备份仍保留，之后也可从备份恢复。`
        : '新建的门店不含任何数据。',
      okText: '确认新建',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        if (await creating.run()) await reopened();
      },
    });
  return (
    <Button className="store-blank" size="small" loading={creating.busy || listed.loading} onClick={confirm}>
      新建空白门店
    </Button>
  );
}

/** The refusal's text with its choices; `restoreInDialog` opens the backup list in a dialog. */
export function StoreChoices({ refusal, restoreInDialog = false }: { refusal: string; restoreInDialog?: boolean }) {
  const [restoreOpen, setRestoreOpen] = useState(false);
  const buttons = (
    <div style={{ marginTop: 8, display: 'flex', gap: 8 }}>
      <Button className="login-store-restore" size="small" onClick={() => setRestoreOpen(true)}>
        从备份恢复
      </Button>
      {isMissingStore(refusal) && <BlankStoreButton />}
    </div>
  );
  return (
    <>
      <div className="login-store-notice-text">{refusal}</div>
      {restoreInDialog ? (
        <>
          {buttons}
          <Modal title="从备份恢复" open={restoreOpen} footer={null} onCancel={() => setRestoreOpen(false)} destroyOnHidden>
            <RestoreList refusal={refusal} />
          </Modal>
        </>
      ) : restoreOpen ? (
        <RestoreList refusal={refusal} />
      ) : (
        buttons
      )}
    </>
  );
}

/**
 * The notice of a refused store with its choices, nothing while the store is sound: above the
 * login form, or as the banner above every page of the window (`banner`, the backups then in a
 * dialog).
 */
export function StoreAlert({ className, banner = false }: { className: string; banner?: boolean }) {
  const refusal = useStoreRefusal();
  if (!refusal) return null;
  return (
    <Alert
      className={className}
      type="error"
      showIcon
      role="alert"
      banner={banner}
      style={{ marginBottom: banner ? 16 : 20 }}
      message="数据库无法使用"
      description={<StoreChoices refusal={refusal} restoreInDialog={banner} />}
    />
  );
}

/** The banner above every page of the window while the store is refused. */
export const StoreBanner = () => <StoreAlert className="store-banner" banner />;
