import { Button, Card, Checkbox, Col, Row, Select, Spin } from 'antd';
import { SafetyOutlined, SaveOutlined } from '@ant-design/icons';
import { SCOPE_CHOICES, moduleState, overDefaults, toggleModule } from './rolesEditor';
import type { Account, RolesState } from './useRoles';

/** The chosen account's keys by module, its data scopes, and the template and save buttons. */
export function PermissionEditor({ roles, account }: { roles: RolesState; account: Account }) {
  const { templates, tree, loading, selection, setSelection, scopes, setScopes, changed, setChanged, applyTemplate, saveAccount } = roles;
  return (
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
          <Button type="primary" icon={<SaveOutlined />} disabled={!changed} loading={roles.saveBusy} onClick={() => void saveAccount()}>
            保存权限
          </Button>
          <Button onClick={roles.dialog.show}>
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
  );
}
