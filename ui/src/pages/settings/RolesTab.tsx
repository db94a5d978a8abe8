import { Button, Card, Col, Row, Switch, Table, Tag } from 'antd';
import { TeamOutlined } from '@ant-design/icons';
import { PermissionGuard } from '@/shell/guards';
import { PermissionEditor } from './PermissionEditor';
import { RoleTemplateDialog } from './RoleTemplateDialog';
import { useRoles, type Account } from './useRoles';

function RolesTabContent() {
  const roles = useRoles();
  const { accounts, chosen, account, guest, guestBusy, setGuestRoad, loading, loadAccount } = roles;

  return (
    <Row gutter={16} className="roles-tab">
      <Col span={8}>
        {guest && (
          <Card size="small" className="guest-road" title="公共账号登录" style={{ marginBottom: 12 }}>
            <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 8 }}>
              <span style={{ color: '#999' }}>手机和平板可免密码以公共账号进入</span>
              <Switch className="guest-switch" checked={guest.is_active !== false} loading={guestBusy} onChange={(on) => void setGuestRoad(on)} checkedChildren="开启" unCheckedChildren="关闭" />
            </div>
          </Card>
        )}
        <Card size="small" title="员工账号" styles={{ body: { maxHeight: 600, overflow: 'auto' } }}>
          <Table<Account>
            className="account-table"
            size="small"
            rowKey="id"
            pagination={false}
            loading={loading && accounts.length === 0}
            dataSource={accounts}
            onRow={(a) => ({ onClick: () => void loadAccount(a.id), style: a.id === chosen ? { background: '#e6f7ff' } : undefined })}
            columns={[
              { title: '账号', dataIndex: 'username', width: 120 },
              { title: '关联员工', dataIndex: 'employee_name', width: 100, render: (v?: string | null) => (v ? v : '-') },
              { title: '角色模板', dataIndex: 'role_name', width: 90, render: (v?: string | null) => (v ? <Tag>{v}</Tag> : '-') },
              {
                title: '操作',
                width: 80,
                render: (_: unknown, a) => (
                  <Button size="small" type={a.id === chosen ? 'primary' : 'default'}>
                    编辑权限
                  </Button>
                ),
              },
            ]}
          />
        </Card>
      </Col>
      <Col span={16}>
        {!account ? (
          <Card>
            <div style={{ textAlign: 'center', color: '#999', padding: 40 }}>
              <TeamOutlined style={{ fontSize: 48 }} />
              <div style={{ marginTop: 12 }}>请从左侧选择一个员工账号来配置权限</div>
            </div>
          </Card>
        ) : (
          <PermissionEditor roles={roles} account={account} />
        )}
      </Col>

      <RoleTemplateDialog dialog={roles.dialog} templates={roles.templates} />
    </Row>
  );
}

/** The settings tab 权限管理: each staff account's keys and scopes, and the role templates. */
export function RolesTab() {
  return <PermissionGuard permission="auth.set_permissions" element={<RolesTabContent />} />;
}
