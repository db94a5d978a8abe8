import { Button, Card, Table, Tag } from 'antd';
import { FileTextOutlined, ReloadOutlined } from '@ant-design/icons';
import { logModuleLabel } from '@/lib/labels';
import { callCommand } from '@/shell/bridge';
import { PermissionGuard } from '@/shell/guards';
import { unwrapList } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { useCommand } from '@/shell/useCommand';
import { LOG_PAGE_SIZE, operatorOf, type LogRow } from './operationLog';

const NO_NAMES = new Map<string, string>();

function LogTabContent() {
  const colors = useBeautyColors();
  const primary = colors.roseGold;
  const logs = useCommand(
    async () => {
      const list = unwrapList<LogRow>(await callCommand('get_operation_logs', { page: 1, per_page: 100 }));
      // Rows that carry only an operator id are named by that account's user name.
      let names = new Map<string, string>();
      if (list.some((r) => !r.operator_name && r.operator_id)) {
        try {
          const accounts = unwrapList<{ id: string; username: string }>(await callCommand('admin_get_user_accounts'));
          names = new Map(accounts.map((a) => [a.id, a.username]));
        } catch {
          // without the accounts those rows read 系统
        }
      }
      return { rows: list, usernames: names };
    },
    [],
    { onError: (e) => console.error('加载日志失败:', e) },
  );
  const rows = logs.data?.rows ?? [];
  const usernames = logs.data?.usernames ?? NO_NAMES;

  return (
    <Card
      className="operation-log-tab"
      variant="borderless"
      style={{ borderRadius: 16, boxShadow: colors.shadowCard }}
      title={
        <h4 style={{ margin: 0, fontSize: 16, color: colors.darkText }}>
          <FileTextOutlined style={{ color: primary, marginRight: 8 }} />
          操作日志
        </h4>
      }
      extra={
        <Button icon={<ReloadOutlined />} style={{ borderRadius: 10 }} onClick={() => void logs.reload()}>
          刷新
        </Button>
      }
    >
      <Table<LogRow>
        className="log-table"
        rowKey="id"
        size="middle"
        loading={logs.loading}
        dataSource={rows}
        pagination={{ pageSize: LOG_PAGE_SIZE, showSizeChanger: false, showTotal: (n) => `共 ${n} 条日志` }}
        columns={[
          { title: '时间', dataIndex: 'created_at', width: 180, render: (v: string) => <span style={{ fontSize: 13, color: colors.secondaryText }}>{v}</span> },
          {
            title: '操作人',
            width: 100,
            render: (_: unknown, r) => {
              const name = operatorOf(r, usernames);
              return name ? <Tag color={primary}>{name}</Tag> : <Tag color="blue">系统</Tag>;
            },
          },
          { title: '操作内容', dataIndex: 'description', render: (v: string) => <span style={{ color: colors.darkText }}>{v}</span> },
          {
            title: '所属模块',
            dataIndex: 'module',
            width: 120,
            render: (v: string) => (
              <Tag bordered={false} style={{ borderRadius: 12, background: `${primary}1A`, color: primary }}>
                {logModuleLabel(v)}
              </Tag>
            ),
          },
        ]}
      />
    </Card>
  );
}

/** The settings tab 操作日志: the newest 100 entries of the operation log. */
export function OperationLogTab() {
  return <PermissionGuard permission="system.operation_log" element={<LogTabContent />} />;
}
