import { App as KitApp, Button, Card, Col, Row, Space, Table, Tag } from 'antd';
import { ClockCircleOutlined, CloudOutlined, DeleteOutlined, HddOutlined, SyncOutlined } from '@ant-design/icons';
import { useAppStore } from '@/shell/appStore';
import type { BackupInfo } from '@/shell/records.gen';
import { useBeautyColors } from '@/shell/themeStore';
import { AutoBackupDialog } from './AutoBackupDialog';
import { EntryCard } from './BackupEntryCard';
import { autoBackupLine, backupTypeLabel, rowKey } from './backup';
import { useBackups } from './useBackups';

/** The settings tab 数据备份: backups made, checked, restored and deleted, and the automatic backup settings. */
export function BackupTab() {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  // Every backup command and the backup settings ask settings.backup on the bridge.
  const canEdit = useAppStore((s) => s.hasPerm('settings.backup'));
  const { rows, stats, loading, creating, makeBackup, verify, restore, remove, auto } = useBackups();
  const { enabled, interval } = auto;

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
      render: (v: boolean, row: BackupInfo) =>
        row.missing ? <Tag color="warning">文件已丢失</Tag> : v ? <Tag color="success">已验证</Tag> : <Tag>未验证</Tag>,
    },
    {
      title: '操作',
      key: 'actions',
      width: 180,
      render: (_: unknown, row: BackupInfo) => (
        <Space size={0}>
          {canEdit && (
            <Button type="link" size="small" disabled={row.missing} onClick={() => void verify(row)}>
              验证
            </Button>
          )}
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
              onActivate={() => auto.setDialogOpen(true)}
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
      <Table<BackupInfo>
        className="backup-history"
        size="small"
        rowKey={rowKey}
        loading={loading}
        dataSource={rows}
        columns={columns}
        pagination={{ pageSize: 5, showTotal: (total) => `共 ${total} 条记录` }}
      />
      <AutoBackupDialog auto={auto} />
    </Card>
  );
}
