import type { FormInstance } from 'antd';
import { App as KitApp, Col, DatePicker, Form, Input, InputNumber, Modal, Row, Select, Switch, Upload } from 'antd';
import { UserOutlined } from '@ant-design/icons';
import { readAsDataUrl } from '@/lib/files';
import { FIELD_RULES, PHONE_MAX } from '@/lib/fieldRules';
import { useBeautyColors } from '@/shell/themeStore';
import { ROLE_LABELS, SPECIALTIES, type EmployeeFormValues, type RoleLabel, type StaffItem } from '@/features/employee/staff';
import type { Account } from '../useRoles';
import type { RoleChoice } from './useEmployees';

export interface EmployeeDialogProps {
  open: boolean;
  /** The employee edited; null: a new one. */
  editing: StaffItem | null;
  /** The login of the edited employee, shown to whoever manages accounts. */
  editingAccount: Account | undefined;
  form: FormInstance<EmployeeFormValues>;
  photo: string | null;
  onPhoto: (dataUrl: string) => void;
  onRolePicked: () => void;
  roles: RoleChoice[];
  canEdit: boolean;
  manageAccounts: boolean;
  showSalary: boolean;
  busy: boolean;
  onOk: () => void;
  onCancel: () => void;
}

/** The dialog 添加员工 / 编辑员工: photo, login account (with auth.manage_accounts), profile and salary (with employee.view_salary). */
export function EmployeeDialog(props: EmployeeDialogProps) {
  const { open: dialogOpen, editing, editingAccount, form, photo, onPhoto, onRolePicked, roles, canEdit, manageAccounts, showSalary, busy, onOk, onCancel } = props;
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  return (
    <Modal
      className="employee-dialog"
      width={580}
      open={dialogOpen}
      title={editing ? '编辑员工' : '添加员工'}
      okText={editing ? '保存' : '添加'}
      cancelText="取消"
      okButtonProps={{
        style: { background: colors.gradientPrimary, border: 'none', display: editing && !canEdit ? 'none' : undefined },
        loading: busy,
      }}
      onOk={onOk}
      onCancel={onCancel}
      destroyOnHidden
    >
      <Form form={form} layout="vertical" requiredMark={false}>
        <Row gutter={12}>
          <Col span={editingAccount ? 8 : 24}>
            <Form.Item label="员工照片">
              <Upload
                className="employee-photo"
                listType="picture-card"
                maxCount={1}
                accept="image/*"
                showUploadList={false}
                beforeUpload={(file) => {
                  readAsDataUrl(file).then(onPhoto, () => message.error('照片读取失败'));
                  return false;
                }}
              >
                {photo || editing?.avatar ? (
                  <img className="employee-photo-preview" src={photo ?? editing?.avatar} alt={editing?.name ?? '员工照片'} style={{ width: '100%', height: '100%', objectFit: 'cover' }} />
                ) : (
                  '上传照片'
                )}
              </Upload>
            </Form.Item>
          </Col>
          {editingAccount && (
            <Col span={16}>
              <div className="linked-account" style={{ background: colors.softPink, padding: '6px 10px', borderRadius: 8 }}>
                已关联账号：{editingAccount.username}（{editingAccount.is_active !== false ? '正常' : '已停用'}）
              </div>
            </Col>
          )}
        </Row>
        <Row gutter={12}>
          {manageAccounts && (
            <>
              <Col span={7}>
                <Form.Item
                  label="登录用户名"
                  name="loginUsername"
                  rules={editing ? [] : [{ required: true, message: '请输入用户名' }]}
                >
                  <Input prefix={<UserOutlined />} placeholder="登录用户名" disabled={!!editingAccount} />
                </Form.Item>
              </Col>
              <Col span={7}>
                <Form.Item
                  label={editing ? '修改密码' : '登录密码'}
                  name="loginPassword"
                  tooltip={editing ? '留空则不修改' : undefined}
                  dependencies={['loginUsername']}
                  rules={[
                    ({ getFieldValue }) => ({
                      // An account is created only with a password.
                      required: !editing || (!editingAccount && !!getFieldValue('loginUsername')),
                      message: '请输入密码',
                    }),
                    // Refused here, before the employee is saved without the account.
                    ...FIELD_RULES.employee.loginPassword,
                  ]}
                >
                  <Input.Password placeholder={editing ? '留空则不修改' : '登录密码'} />
                </Form.Item>
              </Col>
              <Col span={5}>
                <Form.Item label="登录启用" name="accountActive" valuePropName="checked" tooltip="禁用后该账号无法登录系统">
                  <Switch checkedChildren="启用" unCheckedChildren="禁用" />
                </Form.Item>
              </Col>
            </>
          )}
          <Col span={5}>
            <Form.Item
              label="可被预约"
              name="canBook"
              valuePropName="checked"
              tooltip="开启后，该员工将出现在预约管理中供客户选择"
            >
              <Switch checkedChildren="可预约" unCheckedChildren="不可预约" />
            </Form.Item>
          </Col>
        </Row>
        <Row gutter={12}>
          <Col span={12}>
            <Form.Item label="姓名 *" name="name" rules={[{ required: true, message: '请输入员工姓名' }, ...FIELD_RULES.employee.name]}>
              <Input placeholder="请输入姓名" />
            </Form.Item>
          </Col>
          <Col span={12}>
            <Form.Item label="手机号 *" name="phone" rules={[{ required: true, message: '请输入手机号' }, ...FIELD_RULES.employee.phone]}>
              <Input placeholder="请输入手机号" maxLength={PHONE_MAX} />
            </Form.Item>
          </Col>
          <Col span={12}>
            <Form.Item label="岗位 *" name="role" rules={[{ required: true, message: '请选择岗位' }]}>
              <Select
                className="employee-role"
                placeholder="请选择岗位"
                options={ROLE_LABELS.map((r) => ({ value: r, label: r }))}
                onChange={(r: RoleLabel) => {
                  onRolePicked();
                  form.setFieldValue('canBook', r === '技师');
                }}
              />
            </Form.Item>
          </Col>
          <Col span={12}>
            <Form.Item label="入职日期 *" name="hireDate" rules={[{ required: true, message: '请选择入职日期' }]}>
              <DatePicker style={{ width: '100%' }} />
            </Form.Item>
          </Col>
          <Col span={24}>
            <Form.Item label="专长技能" name="specialties">
              <Select mode="multiple" maxTagCount={3} placeholder="请选择专长技能" options={SPECIALTIES.map((s) => ({ value: s, label: s }))} />
            </Form.Item>
          </Col>
          {showSalary && (
            <Col span={12}>
              <Form.Item label="基本工资 (元/月) *" name="baseSalary" rules={[{ required: true, message: '请输入基本工资' }, ...FIELD_RULES.employee.baseSalary]}>
                <InputNumber<number>
                  min={0}
                  step={500}
                  style={{ width: '100%' }}
                  formatter={(v) => `¥ ${v ?? ''}`.replace(/\B(?=(\d{3})+(?!\d))/g, ',')}
                  parser={(v) => Number((v ?? '').replace(/[¥,\s]/g, '')) || 0}
                />
              </Form.Item>
            </Col>
          )}
          <Col span={12}>
            <Form.Item
              label="旧默认提成比例（不再用于新订单）"
              name="commissionRate"
              tooltip="新订单按服务项目提成比例计算，此字段仅保留历史兼容"
            >
              <InputNumber<number>
                min={0}
                max={1}
                step={0.01}
                style={{ width: '100%' }}
                placeholder="如 15%"
                formatter={(v) => (v === undefined || v === null ? '' : `${Math.round(Number(v) * 100)}%`)}
                parser={(v) => Number((v ?? '').replace('%', '')) / 100}
              />
            </Form.Item>
          </Col>
          {manageAccounts && (
            <Col span={12}>
              <Form.Item label="岗位权限" name="loginRoleId">
                <Select allowClear placeholder="选择岗位权限（可选）" options={roles.map((r) => ({ value: r.id, label: r.name }))} />
              </Form.Item>
            </Col>
          )}
        </Row>
      </Form>
    </Modal>
  );
}
