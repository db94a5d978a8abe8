import { useState } from 'react';
import { App as KitApp, Button, Card, Checkbox, Col, Input, Modal, Popconfirm, Row, Select, Spin, Switch, Table, Tag } from 'antd';
import { DeleteOutlined, PlusOutlined, SafetyOutlined, SaveOutlined, TeamOutlined } from '@ant-design/icons';
import { callCommand } from '@/shell/bridge';
import { PermissionGuard } from '@/shell/guards';
import { useCommand, useSave, useSaveGroup } from '@/shell/useCommand';
import { commandErrorText, unwrapList } from '@/shell/reply';
import { SCOPE_CHOICES, editableAccounts, moduleState, overDefaults, templateAfterCreate, toggleModule, visibleTree, withoutHidden, type PermissionModule } from './rolesEditor';

interface Account {
  id: string;
  username: string;
  account_type?: string;
  employee_name?: string | null;
  role_name?: string | null;
  is_active?: boolean;
}

/** The shared account of the passwordless guest login on phones and tablets. */
const GUEST_ACCOUNT = 'public';

interface Template {
  id: string;
  name: string;
  is_system?: boolean;
}

const NOTHING_LOADED: { accounts: Account[]; templates: Template[]; tree: PermissionModule[] } = { accounts: [], templates: [], tree: [] };

function RolesTabContent() {
  const { message } = KitApp.useApp();
  const [chosen, setChosen] = useState<string | null>(null);
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [scopes, setScopes] = useState<Record<string, string>>({});
  const [changed, setChanged] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [templateChoice, setTemplateChoice] = useState<string | undefined>(undefined);
  const [newName, setNewName] = useState('');

  // Without the accounts the tab has nothing to edit; templates and the tree may be missing.
  const loaded = useCommand(
    async () => {
      const [acc, roles, perms] = await Promise.allSettled([callCommand('admin_get_user_accounts'), callCommand('admin_get_roles'), callCommand('admin_get_permission_tree')]);
      if (acc.status === 'rejected') throw acc.reason;
      return {
        accounts: editableAccounts(unwrapList<Account>(acc.value)),
        templates: roles.status === 'fulfilled' ? unwrapList<Template>(roles.value) : [],
        tree: perms.status === 'fulfilled' ? visibleTree(unwrapList<PermissionModule>(perms.value)) : [],
      };
    },
    [],
    { onError: (e) => message.error(commandErrorText(e)) },
  );
  const { accounts, templates, tree } = loaded.data ?? NOTHING_LOADED;

  const loadTemplates = async (): Promise<Template[]> => {
    let list: Template[] = [];
    try {
      list = unwrapList<Template>(await callCommand('admin_get_roles'));
    } catch {
      list = [];
    }
    loaded.set({ accounts, tree, templates: list });
    return list;
  };

  // Reading an account and applying a template to it share the permission panel's spinner.
  const accountWork = useSaveGroup();
  const accountLoad = useSave(
    async (accountId: string) => {
      const answer = (await callCommand('admin_get_account_permissions', { account_id: accountId })) as { permissions?: string[]; data_scopes?: Record<string, string> };
      setSelection(new Set(withoutHidden(answer?.permissions ?? [])));
      setScopes(overDefaults(answer?.data_scopes));
      setChosen(accountId);
      setChanged(false);
    },
    { group: accountWork },
  );
  const loadAccount = (accountId: string) => accountLoad.run(accountId);

  const keysToSave = () => withoutHidden([...selection]);

  const saving = useSave(
    (accountId: string) => callCommand('admin_set_account_permissions', { account_id: accountId, permission_keys: keysToSave(), data_scopes: overDefaults(scopes) }),
    { success: '权限已保存' },
  );
  const saveAccount = async () => {
    if (chosen && (await saving.run(chosen))) setChanged(false);
  };

  const applying = useSave((accountId: string, roleId: string) => callCommand('admin_apply_role_template', { account_id: accountId, role_id: roleId }), {
    success: '模板已应用',
    group: accountWork,
  });
  const applyTemplate = async (roleId: string | undefined) => {
    if (!chosen || !roleId) return;
    if (await applying.run(chosen, roleId)) await loadAccount(chosen);
  };

  // The template dialog's buttons wait for one another.
  const dialogWork = useSaveGroup();
  const creating = useSave(
    async (name: string) => {
      const answer = await callCommand('admin_create_role', { name, description: '权限模板' });
      const list = await loadTemplates();
      setTemplateChoice(templateAfterCreate(answer, name, list));
      setNewName('');
    },
    { success: '模板已新建', group: dialogWork },
  );
  const createTemplate = async () => {
    const name = newName.trim();
    if (name === '') {
      message.warning('请输入模板名称');
      return;
    }
    await creating.run(name);
  };

  const deleting = useSave(
    async (roleId: string) => {
      await callCommand('admin_delete_role', { id: roleId });
      const list = await loadTemplates();
      setTemplateChoice(list[0]?.id);
    },
    { success: '模板已删除', group: dialogWork },
  );
  const deleteTemplate = async () => {
    if (templateChoice) await deleting.run(templateChoice);
  };

  const savingTemplate = useSave(
    async (roleId: string) => {
      await callCommand('admin_set_role_template_permissions', { role_id: roleId, permission_keys: keysToSave(), data_scopes: overDefaults(scopes) });
      await loadTemplates();
      setDialogOpen(false);
    },
    { success: '权限模板已保存', group: dialogWork },
  );
  const saveToTemplate = async () => {
    if (!templateChoice) {
      message.warning('请选择要保存的模板');
      return;
    }
    await savingTemplate.run(templateChoice);
  };

  const guest = accounts.find((a) => a.username === GUEST_ACCOUNT);
  // Switching the guest road off deactivates the shared account, which ends its sessions.
  const guestRoad = useSave(
    async (guestId: string, on: boolean) => {
      await callCommand('admin_update_user_account', { id: guestId, isActive: on });
      loaded.set({ accounts: accounts.map((a) => (a.id === guestId ? { ...a, is_active: on } : a)), templates, tree });
    },
    { success: (_answer, _guestId, on) => (on ? '公共账号登录已开启' : '公共账号登录已关闭') },
  );
  const setGuestRoad = async (on: boolean) => {
    if (guest) await guestRoad.run(guest.id, on);
  };
  const loading = loaded.loading || accountWork.busy;
  const dialogBusy = dialogWork.busy;
  const guestBusy = guestRoad.busy;

  const account = accounts.find((a) => a.id === chosen);
  const chosenTemplate = templates.find((t) => t.id === templateChoice);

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
          <Card
            size="small"
            className="permission-editor"
            title={
              <span>
                <SafetyOutlined /> 权限设置 — {account.username}
              </span>
            }
            extra={
              <span style={{ display: 'flex', gap: 8 }}>
                <Select
                  className="apply-template"
                  allowClear
                  style={{ width: 150 }}
                  placeholder="应用权限模板"
                  value={null}
                  options={templates.map((t) => ({ value: t.id, label: t.name }))}
                  onChange={(v) => void applyTemplate(v ?? undefined)}
                />
                <Button type="primary" icon={<SaveOutlined />} disabled={!changed} loading={saving.busy} onClick={() => void saveAccount()}>
                  保存权限
                </Button>
                <Button
                  onClick={() => {
                    setTemplateChoice(templates[0]?.id);
                    setNewName('');
                    setDialogOpen(true);
                  }}
                >
                  保存模板
                </Button>
              </span>
            }
          >
            <Spin spinning={loading}>
              {tree.map((m) => {
                const state = moduleState(m, selection);
                return (
                  <Card
                    key={m.module_id}
                    size="small"
                    className="permission-module"
                    data-module={m.module_id}
                    style={{ marginBottom: 8 }}
                    title={
                      <span className="module-check">
                        <Checkbox
                          checked={state === 'all'}
                          indeterminate={state === 'some'}
                          onChange={(e) => {
                            setSelection(toggleModule(m, selection, e.target.checked));
                            setChanged(true);
                          }}
                        >
                          <strong>{m.module_label}</strong>
                        </Checkbox>
                      </span>
                    }
                  >
                    <Row>
                      {m.permissions.map((p) => (
                        <Col span={8} key={p.key}>
                          <span className="key-check" data-key={p.key}>
                            <Checkbox
                              checked={selection.has(p.key)}
                              onChange={(e) => {
                                const next = new Set(selection);
                                if (e.target.checked) next.add(p.key);
                                else next.delete(p.key);
                                setSelection(next);
                                setChanged(true);
                              }}
                            >
                              {p.label}
                            </Checkbox>
                          </span>
                        </Col>
                      ))}
                    </Row>
                  </Card>
                );
              })}
              <Card size="small" title="数据范围" className="data-scopes">
                <Row gutter={[16, 8]}>
                  {SCOPE_CHOICES.map((s) => (
                    <Col span={12} key={s.key}>
                      <span style={{ display: 'inline-block', width: 100 }}>{s.label}:</span>
                      <Select
                        size="small"
                        className={`scope-${s.key}`}
                        style={{ width: 160 }}
                        value={scopes[s.key] ?? overDefaults(null)[s.key] ?? 'own'}
                        options={s.choices}
                        onChange={(v) => {
                          setScopes({ ...scopes, [s.key]: v });
                          setChanged(true);
                        }}
                      />
                    </Col>
                  ))}
                </Row>
              </Card>
            </Spin>
          </Card>
        )}
      </Col>

      <Modal
        title="保存权限模板"
        open={dialogOpen}
        okText="保存到模板"
        cancelText="取消"
        confirmLoading={dialogBusy}
        onOk={() => void saveToTemplate()}
        onCancel={() => setDialogOpen(false)}
      >
        <div style={{ fontWeight: 500, marginBottom: 6 }}>选择模板</div>
        <Select
          className="template-choice"
          style={{ width: '100%' }}
          placeholder="请选择模板"
          value={templateChoice}
          onChange={setTemplateChoice}
          options={templates.map((t) => ({ value: t.id, label: t.is_system ? `${t.name}（系统模板）` : t.name }))}
        />
        <div style={{ display: 'flex', gap: 8, margin: '12px 0' }}>
          <Input className="new-template-name" placeholder="输入新模板名称" value={newName} onChange={(e) => setNewName(e.target.value)} onPressEnter={() => void createTemplate()} />
          <Button icon={<PlusOutlined />} loading={dialogBusy} onClick={() => void createTemplate()}>
            新建模板
          </Button>
        </div>
        <Popconfirm title="确定删除这个模板吗？" description="系统模板和正在被员工账号使用的模板不能删除。" okText="删除" cancelText="取消" onConfirm={() => void deleteTemplate()}>
          <Button danger icon={<DeleteOutlined />} disabled={!chosenTemplate || Boolean(chosenTemplate.is_system)}>
            删除模板
          </Button>
        </Popconfirm>
      </Modal>
    </Row>
  );
}

/** The settings tab 权限管理: each staff account's keys and scopes, and the role templates. */
export function RolesTab() {
  return <PermissionGuard permission="auth.set_permissions" element={<RolesTabContent />} />;
}
