import { useCallback, useEffect, useState, type KeyboardEvent, type ReactNode } from 'react';
import { App as KitApp, Button, Card, Col, Form, Input, InputNumber, Modal, Row, Space, Switch, Table, Tag } from 'antd';
import { ClockCircleOutlined, CloudOutlined, DeleteOutlined, FolderOpenOutlined, HddOutlined, SyncOutlined } from '@ant-design/icons';
import { useAppStore } from '@/shell/appStore';
import { useCommand, useSave } from '@/shell/useCommand';
import { callCommand, isDesktopHost } from '@/shell/bridge';
import { commandErrorText, unwrapList, unwrapObject } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import {
  autoBackupFromSettings,
  autoBackupLine,
  autoBackupWrites,
  backupTypeLabel,
  normalizeInterval,
  rowKey,
  type BackupRow,
  type BackupStats,
} from './backup';

const NO_ROWS: BackupRow[] = [];

async function chooseFolder(title: string): Promise<string | null> {
  const { chooseFolder: open } = await import('@/shell/host/dialog');
  return open(title);
}

interface EntryCardProps {
  title: string;
  line: string;
  icon: ReactNode;
  tag?: ReactNode;
  disabled?: boolean;
  onActivate: () => void;
}

/** One of the three entry cards: a button by click, Enter or Space. */
function EntryCard({ title, line, icon, tag, disabled, onActivate }: EntryCardProps) {
  const colors = useBeautyColors();
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onActivate();
    }
  };
  return (
    <Card
      hoverable={!disabled}
      role="button"
      tabIndex={0}
      aria-label={title}
      aria-disabled={disabled || undefined}
      onClick={onActivate}
      onKeyDown={onKeyDown}
      style={{ position: 'relative', textAlign: 'center', opacity: disabled ? 0.55 : 1, cursor: disabled ? 'not-allowed' : 'pointer' }}
    >
      {tag && <div style={{ position: 'absolute', top: 10, right: 10 }}>{tag}</div>}
      <div style={{ fontSize: 30, marginBottom: 8 }}>{icon}</div>
      <div style={{ fontWeight: 600, color: colors.darkText }}>{title}</div>
      <div style={{ fontSize: 13, color: colors.secondaryText, marginTop: 4 }}>{line}</div>
    </Card>
  );
}

/** The settings tab 数据备份: backups made, checked, restored and deleted, and the automatic backup settings. */
export function BackupTab() {
  const colors = useBeautyColors();
  const { message, modal } = KitApp.useApp();
  // Every backup command and the backup settings ask settings.backup on the bridge.
  const canEdit = useAppStore((s) => s.hasPerm('settings.backup'));
  const [enabled, setEnabled] = useState(false);
  const [interval, setIntervalHours] = useState(24);
  const [folder, setFolder] = useState('');
  const [dialogOpen, setDialogOpen] = useState(false);

  const loaded = useCommand(
    async () => {
      const [list, s] = await Promise.all([callCommand('list_backups'), callCommand('get_backup_stats')]);
      const st = unwrapObject(s) as BackupStats;
      setEnabled(st.auto_backup_enabled === true);
      setIntervalHours(normalizeInterval(st.auto_backup_interval_hours));
      return { rows: unwrapList<BackupRow>(list), stats: st };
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

  const verifying = useSave((row: BackupRow) => callCommand('verify_backup', { backupPath: row.path }), { success: (answer) => String(answer) });
  const verify = (row: BackupRow) => verifying.run(row);

  const restoring = useSave(
    async (row: BackupRow) => {
      await callCommand('restore_backup', { backupPath: row.path });
      void load();
    },
    { success: '恢复成功，建议重启应用', failure: '恢复失败' },
  );
  const removing = useSave(
    async (row: BackupRow) => {
      await callCommand('delete_backup', { backupPath: row.path });
      void load();
    },
    { success: '已删除', failure: '删除失败' },
  );

  const restore = (row: BackupRow) =>
    modal.confirm({
      title: '确认恢复数据',
      content: `将从 ${row.created_at} 的备份恢复数据。恢复前会自动创建当前数据的安全备份。建议恢复后重启应用。`,
      okText: '确认恢复',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: () => restoring.run(row),
    });

  const remove = (row: BackupRow) =>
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

  const autoLine = autoBackupLine(enabled, interval, '设置频率和保存路径');
  const columns = [
    { title: '备份时间', dataIndex: 'created_at', key: 'created_at', width: 180 },
    {
      title: '备份类型',
      dataIndex: 'backup_type',
      key: 'backup_type',
      width: 120,
      render: (v: string) => <Tag color="blue">{backupTypeLabel(v)}</Tag>,
    },
    { title: '文件大小', dataIndex: 'size_display', key: 'size_display', width: 100, render: (v?: string) => v || '-' },
    {
      title: '状态',
      dataIndex: 'verified',
      key: 'verified',
      width: 100,
      render: (v: boolean, row: BackupRow) =>
        row.missing ? <Tag color="warning">文件已丢失</Tag> : v ? <Tag color="success">已验证</Tag> : <Tag>未验证</Tag>,
    },
    {
      title: '操作',
      key: 'actions',
      width: 180,
      render: (_: unknown, row: BackupRow) => (
        <Space size={0}>
          <Button type="link" size="small" disabled={row.missing} onClick={() => void verify(row)}>
            验证
          </Button>
          {canEdit && (
            <Button type="link" size="small" disabled={row.missing} onClick={() => restore(row)}>
              恢复
            </Button>
          )}
          {canEdit && <Button type="text" size="small" danger aria-label="删除" icon={<DeleteOutlined />} onClick={() => remove(row)} />}
        </Space>
      ),
    },
  ];

  return (
    <Card variant="borderless" className="backup-tab">
      <h4 style={{ color: colors.darkText, marginTop: 0 }}>数据备份与恢复</h4>
      {canEdit && (
        <Row gutter={16} role="group" aria-label="备份操作入口" style={{ marginBottom: 20 }}>
          <Col span={8}>
            <EntryCard title="本地备份" line="备份数据到本地磁盘" icon={<HddOutlined style={{ color: colors.roseGold }} />} onActivate={() => void makeBackup()} />
          </Col>
          <Col span={8}>
            <EntryCard
              title="自动备份"
              line={autoLine}
              icon={<ClockCircleOutlined style={{ color: enabled ? colors.roseGold : colors.secondaryText }} />}
              tag={enabled ? <Tag color="success">已开启</Tag> : <Tag>已关闭</Tag>}
              onActivate={() => setDialogOpen(true)}
            />
          </Col>
          <Col span={8}>
            <EntryCard
              title="云端备份"
              line="备份数据到百度网盘"
              icon={<CloudOutlined style={{ color: colors.secondaryText }} />}
              tag={<Tag>开发中</Tag>}
              disabled
              onActivate={() => message.info('云端备份功能开发中，敬请期待')}
            />
          </Col>
        </Row>
      )}
      <div
        className="backup-strip"
        style={{ display: 'flex', alignItems: 'center', gap: 32, padding: '14px 18px', borderRadius: 12, background: colors.lightBg, marginBottom: 20 }}
      >
        <div>
          <div style={{ fontSize: 12, color: colors.secondaryText }}>上次备份时间</div>
          <div style={{ fontWeight: 600 }}>{stats?.last_backup_time || '暂无备份记录'}</div>
        </div>
        <div>
          <div style={{ fontSize: 12, color: colors.secondaryText }}>自动备份状态</div>
          <div style={{ fontWeight: 600 }}>{autoBackupLine(enabled, interval, '已关闭')}</div>
        </div>
        {canEdit && (
          <Button type="primary" icon={<SyncOutlined />} loading={creating} onClick={() => void makeBackup()} style={{ marginLeft: 'auto' }}>
            立即备份
          </Button>
        )}
      </div>
      <h4 style={{ color: colors.darkText }}>备份历史</h4>
      <Table<BackupRow>
        className="backup-history"
        size="small"
        rowKey={rowKey}
        loading={loading}
        dataSource={rows}
        columns={columns}
        pagination={{ pageSize: 5, showTotal: (total) => `共 ${total} 条记录` }}
      />
      <Modal
        title="自动备份设置"
        width={520}
        open={dialogOpen}
        onCancel={cancelSettings}
        footer={[
          <Button key="cancel" onClick={cancelSettings}>
            取消
          </Button>,
          <Button key="save" type="primary" loading={saving.busy} onClick={() => void saveSettings()}>
            保存设置
          </Button>,
        ]}
      >
        <Form layout="vertical">
          <Form.Item label="自动备份开关">
            <Switch checkedChildren="开" unCheckedChildren="关" checked={enabled} onChange={setEnabled} aria-label="自动备份开关" />
          </Form.Item>
          <Form.Item label="备份间隔（小时）" extra="建议设置为 12 到 24 小时；最短 1 小时，最长 7 天。">
            <InputNumber
              min={1}
              max={168}
              precision={0}
              value={interval}
              onChange={(v) => setIntervalHours(normalizeInterval(v))}
              aria-label="备份间隔（小时）"
              style={{ width: '100%' }}
            />
          </Form.Item>
          <Form.Item label="备份保存路径" extra="留空时使用系统默认数据备份目录。">
            <Space.Compact style={{ width: '100%' }}>
              <Input
                placeholder="默认备份路径（应用数据目录）"
                value={folder}
                onChange={(e) => setFolder(e.target.value)}
                aria-label="备份保存路径"
              />
              <Button icon={<FolderOpenOutlined />} onClick={() => void pickAutoFolder()}>
                选择路径
              </Button>
            </Space.Compact>
          </Form.Item>
        </Form>
      </Modal>
    </Card>
  );
}
