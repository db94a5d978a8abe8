import { useCallback, useEffect, useMemo, useState } from 'react';
import { readAsDataUrl } from '@/lib/files';
import {
  App as KitApp,
  Badge,
  Button,
  Card,
  Col,
  DatePicker,
  Empty,
  Form,
  Input,
  InputNumber,
  Modal,
  Row,
  Select,
  Switch,
  Tag,
  Upload,
} from 'antd';
import { DeleteOutlined, PlusOutlined, UserOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useSave } from '@/shell/useCommand';
import { useBeautyColors } from '@/shell/themeStore';
import { AttendanceView } from './AttendanceView';
import { CommissionView } from './CommissionView';
import { PayrollView } from './PayrollView';
import { ScheduleView } from './ScheduleView';
import {
  ROLE_LABELS,
  SPECIALTIES,
  STATUS_LABELS,
  VIEWS,
  employeeData,
  filterStaff,
  groupedYuan,
  staffFigures,
  staffItem,
  validationWarning,
  type EmployeeFormValues,
  type EmployeeRecord,
  type RoleLabel,
  type StaffItem,
  type StatusLabel,
  type ViewName,
} from '@/features/employee/staff';

interface Account {
  id: string;
  username: string;
  employee_id?: string | null;
  role_id?: string | null;
  is_active?: boolean;
}

interface RoleChoice {
  id: string;
  name: string;
}

const AVATAR_GRADIENTS = [
  'linear-gradient(135deg,#f6a5c0,#e07a9b)',
  'linear-gradient(135deg,#b8a1e3,#8a6fd1)',
  'linear-gradient(135deg,#f7c59f,#e8956b)',
  'linear-gradient(135deg,#9fd3c7,#5fb3a1)',
  'linear-gradient(135deg,#a1c4fd,#6f8fe3)',
  'linear-gradient(135deg,#f9d976,#f39f86)',
  'linear-gradient(135deg,#d4a5a5,#b07878)',
  'linear-gradient(135deg,#c3cfe2,#8e9eb8)',
];

const STATUS_BADGE: Record<StatusLabel, string> = { 在职: '#52c41a', 休假: '#faad14', 离职: '#ff4d4f' };

/** The settings tab 员工管理: the staff figures, the five views and the employee dialog. */
export function EmployeesTab() {
  const colors = useBeautyColors();
  const { message, modal } = KitApp.useApp();
  // The writes are offered to the holders of the keys the bridge asks for the same commands.
  const canCreate = useAppStore((s) => s.hasPerm('employee.create'));
  const canEdit = useAppStore((s) => s.hasPerm('employee.edit'));
  const canDelete = useAppStore((s) => s.hasPerm('employee.delete'));
  // Salaries and login accounts are shown only to those whose keys reach them.
  const showSalary = useAppStore((s) => s.hasPerm('employee.view_salary'));
  const manageAccounts = useAppStore((s) => s.hasPerm('auth.manage_accounts'));

  const [items, setItems] = useState<StaffItem[]>([]);
  const [accounts, setAccounts] = useState<Account[]>([]);
  const [roles, setRoles] = useState<RoleChoice[]>([]);
  const [view, setView] = useState<ViewName>('员工列表');
  const [searchText, setSearchText] = useState('');
  const [search, setSearch] = useState('');
  const [roleFilter, setRoleFilter] = useState<RoleLabel | null>(null);
  const [statusFilter, setStatusFilter] = useState<StatusLabel | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [editing, setEditing] = useState<StaffItem | null>(null);
  const [rolePicked, setRolePicked] = useState(false);
  // The photo picked in the dialog, read as a data URL; it is saved with the employee.
  const [photo, setPhoto] = useState<string | null>(null);
  const [form] = Form.useForm<EmployeeFormValues>();

  const loadStaff = useCallback(async () => {
    try {
      setItems(unwrapList<EmployeeRecord>(await callCommand('get_employees', { page: 1, perPage: 100 })).map(staffItem));
    } catch {
      setItems([]);
    }
  }, []);
  const loadAccounts = useCallback(async () => {
    if (!manageAccounts) return;
    try {
      setAccounts(unwrapList<Account>(await callCommand('admin_get_user_accounts')));
    } catch {
      setAccounts([]);
    }
  }, [manageAccounts]);

  useEffect(() => {
    void loadStaff();
    void loadAccounts();
    if (manageAccounts)
      callCommand('admin_get_roles').then(
        (r) => setRoles(unwrapList<Record<string, unknown>>(r).map((x) => ({ id: String(x.id ?? ''), name: String(x.name ?? '') }))),
        () => setRoles([]),
      );
  }, [loadStaff, loadAccounts, manageAccounts]);

  const accountOf = (id: string) => accounts.find((a) => a.employee_id === id);
  const figures = staffFigures(items);
  const shown = useMemo(
    () => filterStaff(items, { search, role: roleFilter, status: statusFilter }),
    [items, search, roleFilter, statusFilter],
  );

  const openDialog = (item: StaffItem | null) => {
    setEditing(item);
    setPhoto(null);
    setRolePicked(false);
    form.resetFields();
    if (!item) {
      form.setFieldsValue({ canBook: true, accountActive: true });
    } else {
      const account = accountOf(item.id);
      form.setFieldsValue({
        name: item.name,
        phone: item.phone,
        role: item.role,
        hireDate: item.hireDate ? dayjs(item.hireDate) : undefined,
        specialties: item.specialties,
        baseSalary: item.baseSalary,
        commissionRate: item.commissionRate,
        canBook: item.canBook,
        loginUsername: account?.username,
        loginRoleId: account?.role_id ?? undefined,
        accountActive: account ? account.is_active !== false : true,
      });
    }
    setDialogOpen(true);
  };

  const closeDialog = () => {
    setDialogOpen(false);
    setEditing(null);
    form.resetFields();
  };

  /** Creates the login of an employee; false when one of the calls failed. */
  const createLogin = async (employeeId: string, v: EmployeeFormValues): Promise<boolean> => {
    try {
      await callCommand('admin_create_user_account', {
        username: v.loginUsername,
        password: v.loginPassword,
        accountType: 'employee',
        employeeId,
        roleId: v.loginRoleId || undefined,
      });
      if (v.accountActive === false) {
        const list = unwrapList<Account>(await callCommand('admin_get_user_accounts'));
        const created = list.find((a) => a.employee_id === employeeId);
        if (!created) return false;
        await callCommand('admin_update_user_account', { id: created.id, isActive: false });
      }
      return true;
    } catch {
      return false;
    }
  };

  const save = async () => {
    let v: EmployeeFormValues;
    try {
      v = await form.validateFields();
    } catch (e) {
      const fields = (e as { errorFields?: { name: (string | number)[]; errors: string[] }[] }).errorFields ?? [];
      message.warning(validationWarning(fields, editing !== null));
      return;
    }
    const data = employeeData(photo ? { ...v, avatar: photo } : v, { editing, rolePicked, showSalary });
    if (await saving.run(v, data)) {
      closeDialog();
      void loadStaff();
      void loadAccounts();
    }
  };

  // An answer with an `error` member is the store's refusal, shown alone.
  const refusalOf = (reply: Record<string, unknown> | null | undefined) => (typeof reply?.error === 'string' ? reply.error : null);
  const saving = useSave(
    async (v: EmployeeFormValues, data: ReturnType<typeof employeeData>): Promise<{ notice?: string; refusal?: string | null }> => {
      if (editing) {
        const reply = await callCommand<Record<string, unknown>>('update_employee', { id: editing.id, data });
        if (refusalOf(reply) !== null) return { refusal: refusalOf(reply) };
        const account = manageAccounts ? accountOf(editing.id) : undefined;
        if (account) {
          try {
            await callCommand('admin_update_user_account', {
              id: account.id,
              roleId: v.loginRoleId || undefined,
              isActive: v.accountActive !== false,
            });
            if (v.loginPassword) await callCommand('admin_reset_password', { id: account.id, new_password: v.loginPassword });
            return { notice: '员工信息及账号已更新' };
          } catch {
            return { notice: '员工信息已更新，但账号操作失败' };
          }
        }
        if (manageAccounts && v.loginUsername)
          return { notice: (await createLogin(editing.id, v)) ? '员工信息已更新，登录账号已创建' : '员工信息已更新，但登录账号创建失败' };
        return { notice: '员工信息已更新' };
      }
      const created = await callCommand<Record<string, unknown>>('create_employee', { data });
      if (refusalOf(created) !== null) return { refusal: refusalOf(created) };
      if (manageAccounts && v.loginUsername)
        return { notice: (await createLogin(String(created.id), v)) ? '新员工已添加，登录账号已创建' : '新员工已添加，但登录账号创建失败' };
      return { notice: '新员工已添加' };
    },
    { success: (r) => r.notice, refused: (r) => r.refusal, failure: '保存失败' },
  );

  const departing = useSave(
    async (id: string) => {
      const reply = await callCommand<Record<string, unknown>>('delete_employee', { id });
      if (refusalOf(reply) === null) void loadStaff();
      return reply;
    },
    { success: '已标记为离职', refused: refusalOf, failure: '操作失败' },
  );

  const depart = (item: StaffItem) => {
    modal.confirm({
      title: '确认离职',
      content: `确定将「${item.name}」标记为离职吗？该员工的历史记录和工资数据将保留。`,
      okText: '确认离职',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: () => departing.run(item.id),
    });
  };

  const editingAccount = editing && manageAccounts ? accountOf(editing.id) : undefined;
  const figureCards: [string, string][] = [
    ['员工总数', String(figures.total)],
    ['今日在岗', String(figures.onDuty)],
    ['请假人数', String(figures.onLeave)],
  ];
  if (showSalary) figureCards.push(['本月工资支出', groupedYuan(figures.salaries)]);
  const views = VIEWS.filter((v) => v !== '工资报表' || showSalary);
  const roleTagColor: Record<RoleLabel, string> = { 管理员: 'purple', 店长: 'geekblue', 技师: colors.roseGold, 前台: colors.champagne, 学徒: 'cyan' };

  return (
    <div className="employees-tab" style={{ padding: 24 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 20 }}>
        <div>
          <h3 style={{ margin: 0, color: colors.darkText }}>员工管理</h3>
          <div style={{ color: colors.secondaryText }}>管理员工档案、排班考勤、提成方案与工资报表</div>
        </div>
        {canCreate && (
          <Button
            type="primary"
            size="large"
            icon={<PlusOutlined />}
            style={{ background: colors.gradientPrimary, border: 'none' }}
            onClick={() => openDialog(null)}
          >
            添加员工
          </Button>
        )}
      </div>

      <Row gutter={16} style={{ marginBottom: 20 }}>
        {figureCards.map(([label, value]) => (
          <Col span={24 / figureCards.length} key={label}>
            <Card className="staff-figure" data-figure={label} style={{ background: colors.surface, boxShadow: colors.shadowCard }}>
              <div style={{ color: colors.secondaryText }}>{label}</div>
              <div className="staff-figure-value" style={{ fontSize: 24, fontWeight: 600, color: colors.darkText }}>
                {value}
              </div>
            </Card>
          </Col>
        ))}
      </Row>

      <div className="staff-view-bar" style={{ display: 'flex', gap: 8, marginBottom: 20 }}>
        {views.map((v) => (
          <Button
            key={v}
            style={{
              flex: 1,
              ...(v === view ? { background: colors.gradientPrimary, color: '#fff', border: 'none' } : {}),
            }}
            onClick={() => setView(v)}
          >
            {v}
          </Button>
        ))}
      </div>

      {view === '员工列表' && (
        <>
          <div style={{ display: 'flex', gap: 12, marginBottom: 16 }}>
            <Input.Search
              className="staff-search"
              placeholder="搜索员工姓名 / 手机号"
              allowClear
              value={searchText}
              onChange={(e) => {
                setSearchText(e.target.value);
                if (!e.target.value) setSearch('');
              }}
              onSearch={(v) => setSearch(v)}
              style={{ maxWidth: 320 }}
            />
            <Select
              className="staff-role-filter"
              placeholder="岗位筛选"
              allowClear
              style={{ width: 140 }}
              value={roleFilter ?? undefined}
              onChange={(v) => setRoleFilter(v ?? null)}
              options={ROLE_LABELS.map((r) => ({ value: r, label: r }))}
            />
            <Select
              className="staff-status-filter"
              placeholder="状态筛选"
              allowClear
              style={{ width: 140 }}
              value={statusFilter ?? undefined}
              onChange={(v) => setStatusFilter(v ?? null)}
              options={STATUS_LABELS.map((r) => ({ value: r, label: r }))}
            />
          </div>
          {shown.length === 0 ? (
            <Empty description="暂无匹配的员工记录" />
          ) : (
            <Row gutter={[16, 16]}>
              {shown.map((item, index) => (
                <Col xs={24} md={12} xl={8} key={item.id}>
                  <Card
                    className="staff-card"
                    data-employee={item.id}
                    hoverable
                    onClick={() => openDialog(item)}
                    style={{ background: colors.surface, boxShadow: colors.shadowCard, position: 'relative' }}
                  >
                    <div style={{ position: 'absolute', top: 12, right: 12, display: 'flex', gap: 8, alignItems: 'center' }}>
                      {canDelete && (
                        <Button
                          className="staff-depart"
                          size="small"
                          danger
                          type="text"
                          icon={<DeleteOutlined />}
                          onClick={(e) => {
                            e.stopPropagation();
                            depart(item);
                          }}
                        />
                      )}
                      <Badge className="staff-status" color={STATUS_BADGE[item.status]} text={item.status} />
                    </div>
                    <div style={{ display: 'flex', gap: 12 }}>
                      <div
                        style={{
                          width: 48,
                          height: 48,
                          borderRadius: 12,
                          background: AVATAR_GRADIENTS[index % AVATAR_GRADIENTS.length],
                          color: '#fff',
                          display: 'flex',
                          alignItems: 'center',
                          justifyContent: 'center',
                          fontSize: 20,
                        }}
                      >
                        {item.avatar ? (
                          <img className="staff-photo" src={item.avatar} alt={item.name} style={{ width: 48, height: 48, borderRadius: 12, objectFit: 'cover' }} />
                        ) : (
                          item.name.charAt(0)
                        )}
                      </div>
                      <div>
                        <div>
                          <strong className="staff-name" style={{ color: colors.darkText }}>
                            {item.name}
                          </strong>{' '}
                          <Tag color={roleTagColor[item.role]}>{item.role}</Tag>
                        </div>
                        <div style={{ color: colors.secondaryText }}>{item.phone}</div>
                        <div style={{ color: colors.secondaryText }}>入职: {item.hireDate}</div>
                      </div>
                    </div>
                    <div style={{ margin: '8px 0' }}>
                      {item.specialties.map((s) => (
                        <Tag key={s} style={{ background: colors.softPink }}>
                          {s}
                        </Tag>
                      ))}
                    </div>
                    <div className="staff-card-footer" style={{ display: 'flex', justifyContent: 'space-between', color: colors.secondaryText }}>
                      {item.role === '技师' ? (
                        <>
                          <span>
                            本月营收 <b style={{ color: colors.champagne }}>{groupedYuan(item.monthRevenue)}</b>
                          </span>
                          <span>
                            本月服务 <b>{item.monthOrders}单</b>
                          </span>
                          {showSalary && (
                            <span>
                              本月提成 <b style={{ color: colors.champagne }}>{groupedYuan(item.monthCommission)}</b>
                            </span>
                          )}
                        </>
                      ) : (
                        <>
                          {showSalary && (
                            <span>
                              基本工资 <b style={{ color: colors.champagne }}>{groupedYuan(item.baseSalary)}</b>
                            </span>
                          )}
                          <span>
                            岗位 <b>{item.role}</b>
                          </span>
                        </>
                      )}
                    </div>
                  </Card>
                </Col>
              ))}
            </Row>
          )}
        </>
      )}
      {view === '排班管理' && <ScheduleView items={items} />}
      {view === '考勤记录' && <AttendanceView />}
      {view === '提成方案' && <CommissionView />}
      {view === '工资报表' && showSalary && <PayrollView items={items} />}

      <Modal
        className="employee-dialog"
        width={580}
        open={dialogOpen}
        title={editing ? '编辑员工' : '添加员工'}
        okText={editing ? '保存' : '添加'}
        cancelText="取消"
        okButtonProps={{
          style: { background: colors.gradientPrimary, border: 'none', display: editing && !canEdit ? 'none' : undefined },
          loading: saving.busy,
        }}
        onOk={() => void save()}
        onCancel={closeDialog}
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
                    readAsDataUrl(file).then(setPhoto, () => message.error('照片读取失败'));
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
              <Form.Item label="姓名 *" name="name" rules={[{ required: true, message: '请输入员工姓名' }]}>
                <Input placeholder="请输入姓名" />
              </Form.Item>
            </Col>
            <Col span={12}>
              <Form.Item label="手机号 *" name="phone" rules={[{ required: true, message: '请输入手机号' }]}>
                <Input placeholder="请输入手机号" />
              </Form.Item>
            </Col>
            <Col span={12}>
              <Form.Item label="岗位 *" name="role" rules={[{ required: true, message: '请选择岗位' }]}>
                <Select
                  className="employee-role"
                  placeholder="请选择岗位"
                  options={ROLE_LABELS.map((r) => ({ value: r, label: r }))}
                  onChange={(r: RoleLabel) => {
                    setRolePicked(true);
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
                <Form.Item label="基本工资 (元/月) *" name="baseSalary" rules={[{ required: true, message: '请输入基本工资' }]}>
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
    </div>
  );
}
