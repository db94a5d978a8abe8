import { useCallback, useEffect, useMemo, useState } from 'react';
import { App as KitApp, Form } from 'antd';
import dayjs from 'dayjs';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useSave } from '@/shell/useCommand';
import {
  employeeData,
  filterStaff,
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
import type { Account } from '../useRoles';


export interface RoleChoice {
  id: string;
  name: string;
}

/** The keys of the staff tab: each write offered to the holders of the key the bridge asks for the same command. */
export function useStaffKeys() {
  return {
    canCreate: useAppStore((s) => s.hasPerm('employee.create')),
    canEdit: useAppStore((s) => s.hasPerm('employee.edit')),
    canDelete: useAppStore((s) => s.hasPerm('employee.delete')),
    // Salaries and login accounts are shown only to those whose keys reach them.
    showSalary: useAppStore((s) => s.hasPerm('employee.view_salary')),
    manageAccounts: useAppStore((s) => s.hasPerm('auth.manage_accounts')),
  };
}

// An answer with an `error` member is the store's refusal, shown alone.
const refusalOf = (reply: Record<string, unknown> | null | undefined) => (typeof reply?.error === 'string' ? reply.error : null);

/** The staff tab's state: the employees and their logins, the list's filters, and the dialog with its saves. */
export function useEmployees() {
  const { message, modal } = KitApp.useApp();
  const { showSalary, manageAccounts } = useStaffKeys();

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
        loginUsername: account?.username ?? undefined,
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

  return {
    items,
    roles,
    view,
    setView,
    searchText,
    setSearchText,
    setSearch,
    roleFilter,
    setRoleFilter,
    statusFilter,
    setStatusFilter,
    shown,
    figures,
    depart,
    dialog: {
      open: dialogOpen,
      editing,
      editingAccount: editing && manageAccounts ? accountOf(editing.id) : undefined,
      form,
      photo,
      setPhoto,
      setRolePicked,
      busy: saving.busy,
      openDialog,
      closeDialog,
      save,
    },
  };
}

export type EmployeesState = ReturnType<typeof useEmployees>;
