// The staff tab's pure logic: the staff items read from the employee records, the filters and
// figures, the record a save sends, and the dates, rates and totals of the four views.
import dayjs, { type Dayjs } from 'dayjs';
import { numberOr0 } from '@/lib/format';
import { fieldErrorsText, type FormErrorField } from '@/lib/labels';
import type { AnswerRecord } from '@/shell/reply';
import type { Employee } from '@/shell/records.gen';

export type RoleLabel = '管理员' | '店长' | '技师' | '前台' | '学徒';
export type StatusLabel = '在职' | '休假' | '离职';

export const VIEWS = ['员工列表', '排班管理', '考勤记录', '提成方案', '工资报表'] as const;
export type ViewName = (typeof VIEWS)[number];

export const ROLE_LABELS: readonly RoleLabel[] = ['管理员', '店长', '技师', '前台', '学徒'];
export const STATUS_LABELS: readonly StatusLabel[] = ['在职', '休假', '离职'];

export const SPECIALTIES = [
  '面部护理', '抗衰疗程', 'SPA', '美甲', '美睫', '纹绣', '身体护理', '精油按摩', '水光护理',
  '祛斑', '半永久', '手足护理', '芳香疗法', '客户接待', '预约管理', '收银管理', '门店管理', '员工培训',
] as const;

/** One employee record as the back end sends it. */
export type EmployeeRecord = AnswerRecord<Employee>;

export interface StaffItem {
  id: string;
  name: string;
  phone: string;
  role: RoleLabel;
  /** The stored role code, kept so that an edit can leave it alone. */
  roleCode: string;
  hireDate: string;
  specialties: string[];
  monthRevenue: number;
  monthOrders: number;
  monthCommission: number;
  status: StatusLabel;
  baseSalary: number;
  commissionRate: number;
  canBook: boolean;
  /** The employee's photo as a data URL; empty for none. */
  avatar: string;
}

/** Each post by its own label; a role the table does not know reads as 前台. */
export function roleLabelOf(role: string | null | undefined): RoleLabel {
  const found = (Object.keys(ROLE_CODES) as RoleLabel[]).find((label) => ROLE_CODES[label] === role);
  return found ?? '前台';
}

export function statusLabelOf(status: string | null | undefined): StatusLabel {
  if (status === 'active') return '在职';
  if (status === 'on_leave') return '休假';
  return '离职';
}

export const ROLE_CODES: Record<RoleLabel, string> = { 管理员: 'admin', 店长: 'manager', 技师: 'technician', 前台: 'receptionist', 学徒: 'trainee' };

/** The skills text as a list: a JSON array's elements, nothing for other JSON, else a comma list. */
export function readSkills(text: string | null | undefined): string[] {
  if (!text) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? parsed.map(String) : [];
  } catch {
    return text
      .split(',')
      .map((s) => s.trim())
      .filter((s) => s.length > 0);
  }
}

export function staffItem(e: EmployeeRecord): StaffItem {
  return {
    id: e.id,
    name: e.name ?? '',
    phone: e.phone ?? '',
    role: roleLabelOf(e.role),
    roleCode: e.role ?? '',
    hireDate: e.hire_date ?? '',
    specialties: readSkills(e.skills),
    monthRevenue: numberOr0(e.monthly_revenue),
    monthOrders: numberOr0(e.monthly_orders),
    monthCommission: numberOr0(e.monthly_commission),
    status: statusLabelOf(e.status),
    baseSalary: numberOr0(e.base_salary),
    commissionRate: numberOr0(e.commission_rate),
    canBook: e.can_book !== false,
    avatar: e.avatar ?? '',
  };
}

export interface StaffFilters {
  search: string;
  role?: RoleLabel | null;
  status?: StatusLabel | null;
}

/** The shown items: matching the filters, departed staff after all others, otherwise in order. */
export function filterStaff(items: readonly StaffItem[], f: StaffFilters): StaffItem[] {
  const shown = items.filter(
    (i) =>
      (!f.search || i.name.includes(f.search) || i.phone.includes(f.search)) &&
      (!f.role || i.role === f.role) &&
      (!f.status || i.status === f.status),
  );
  return [...shown.filter((i) => i.status !== '离职'), ...shown.filter((i) => i.status === '离职')];
}

export interface StaffFigures {
  total: number;
  onDuty: number;
  onLeave: number;
  salaries: number;
}

export function staffFigures(items: readonly StaffItem[]): StaffFigures {
  const current = items.filter((i) => i.status !== '离职');
  return {
    total: current.length,
    onDuty: items.filter((i) => i.status === '在职').length,
    onLeave: items.filter((i) => i.status === '休假').length,
    salaries: current.reduce((s, i) => s + i.baseSalary, 0),
  };
}

/** "¥12,345": the grouping of the Chinese locale. */
export const groupedYuan = (amount: number): string => `¥${numberOr0(amount).toLocaleString('zh-CN')}`;

export interface EmployeeFormValues {
  name: string;
  phone: string;
  role?: RoleLabel;
  hireDate?: Dayjs;
  specialties?: string[];
  baseSalary?: number;
  commissionRate?: number;
  canBook?: boolean;
  loginUsername?: string;
  loginPassword?: string;
  accountActive?: boolean;
  loginRoleId?: string;
  /** A photo picked in the dialog (data URL); absent leaves the stored one. */
  avatar?: string;
}

/**
 * The record a save sends. An edit sends the role only when the user picked one, never a
 * status, and the base salary only when the user may see it: what the dialog does not show
 * keeps its stored value.
 */
export function employeeData(
  v: EmployeeFormValues,
  opts: { editing: StaffItem | null; rolePicked: boolean; showSalary: boolean },
): Record<string, unknown> {
  const data: Record<string, unknown> = {
    name: v.name,
    phone: v.phone,
    hireDate: v.hireDate ? v.hireDate.format('YYYY-MM-DD') : undefined,
    commissionRate: v.commissionRate ?? 0,
    skills: JSON.stringify(v.specialties ?? []),
    canBook: v.canBook !== false,
  };
  if (opts.showSalary) data.baseSalary = v.baseSalary ?? 0;
  if (v.avatar) data.avatar = v.avatar;
  if (!opts.editing) {
    data.role = v.role ? ROLE_CODES[v.role] : 'technician';
    data.status = 'active';
  } else if (opts.rolePicked && v.role) {
    data.role = ROLE_CODES[v.role];
  }
  if (data.hireDate === undefined) delete data.hireDate;
  return data;
}

// The fields of the employee dialog by the labels it shows them with.
export const EMPLOYEE_FIELD_LABELS: Readonly<Record<string, string>> = {
  name: '姓名',
  phone: '手机号',
  role: '岗位',
  hireDate: '入职日期',
  specialties: '专长技能',
  baseSalary: '基本工资',
  commissionRate: '提成比例',
  loginUsername: '登录用户名',
  loginPassword: '登录密码',
  accountActive: '登录启用',
  canBook: '可被预约',
  loginRoleId: '岗位权限',
};

/**
 * The validation warning: "校验失败：" and each failing field's label and first message; an
 * edit names the password field as the dialog then does, 修改密码.
 */
export function validationWarning(fields: readonly FormErrorField[], editing = false): string {
  const labels = editing ? { ...EMPLOYEE_FIELD_LABELS, loginPassword: '修改密码' } : EMPLOYEE_FIELD_LABELS;
  return `校验失败：${fieldErrorsText(fields, labels)}`;
}

// ---- views ----

/** The Monday of the week holding the day (a Sunday goes back six days). */
export function weekMonday(day: Dayjs): Dayjs {
  const d = day.startOf('day');
  const back = (d.day() + 6) % 7;
  return d.subtract(back, 'day');
}

const chineseDate = (d: Dayjs): string => `${d.year()}年${d.month() + 1}月${d.date()}日`;

/** "2025年3月10日 - 2025年3月16日". */
export function weekRangeText(monday: Dayjs): string {
  return `${chineseDate(monday)} - ${chineseDate(monday.add(6, 'day'))}`;
}

/** The month "YYYY-MM" moved by step months, across year ends. */
export function stepMonth(month: string, step: number): string {
  return dayjs(`${month}-01`).add(step, 'month').format('YYYY-MM');
}

/** "2025年03月". */
export const monthHeading = (month: string): string => `${month.replace('-', '年')}月`;

/** 0.15 -> "15%", 0.125 -> "12.5%", 0 -> "0%". */
export function rateText(rate: number): string {
  const text = (numberOr0(rate) * 100).toFixed(2).replace(/0+$/, '').replace(/\.$/, '');
  return `${text}%`;
}

export const ATTENDANCE_STATUS: Record<string, string> = {
  normal: '正常',
  late: '迟到',
  early_leave: '早退',
  absent: '缺勤',
  overtime: '加班',
  leave: '请假',
};

export const attendanceStatusText = (status: string | null | undefined): string =>
  !status ? '正常' : ATTENDANCE_STATUS[status] ?? status;

/** "HH:mm" of a stored time, "-" when empty. */
export function clockText(stamp: string | null | undefined): string {
  if (!stamp) return '-';
  const d = dayjs(stamp);
  return d.isValid() ? d.format('HH:mm') : stamp.slice(11, 16) || '-';
}

export interface PayrollRow {
  key: string;
  employee_name: string;
  base_salary: number;
  commission_amount: number;
  bonus: number;
  deduction: number;
  total_amount: number;
}

/**
 * The report's rows: the month's payrolls; with none, for the current month only, an estimate
 * from the staff items (their month-to-date commission belongs to the current month).
 */
export function payrollRows(
  payrolls: readonly Record<string, unknown>[],
  items: readonly StaffItem[],
  month: string,
  currentMonth: string,
): PayrollRow[] {
  if (payrolls.length > 0)
    return payrolls.map((p, i) => ({
      key: String(p.id ?? i),
      employee_name: String(p.employee_name ?? ''),
      base_salary: numberOr0(p.base_salary),
      commission_amount: numberOr0(p.commission_amount),
      bonus: numberOr0(p.bonus),
      deduction: numberOr0(p.deduction),
      total_amount: numberOr0(p.total_amount),
    }));
  if (month !== currentMonth) return [];
  return items
    .filter((i) => i.status !== '离职')
    .map((i) => ({
      key: i.id,
      employee_name: i.name,
      base_salary: i.baseSalary,
      commission_amount: i.monthCommission,
      bonus: 0,
      deduction: 0,
      total_amount: i.baseSalary + i.monthCommission,
    }));
}

export function payrollTotals(rows: readonly PayrollRow[]) {
  const sum = (k: keyof PayrollRow) => rows.reduce((s, r) => s + numberOr0(r[k]), 0);
  return { base: sum('base_salary'), commission: sum('commission_amount'), bonus: sum('bonus'), total: sum('total_amount') };
}

/** A schedule row of get_schedule (the members the view reads). */
export interface ScheduleRow {
  technician_id: string;
  date: string;
  is_available?: boolean | null;
  start_time?: string | null;
  end_time?: string | null;
  max_appointments?: number | null;
}

export interface CellChange {
  is_available: boolean;
  start_time: string;
  end_time: string;
}

export const cellKey = (employee: string, date: string) => `${employee}|${date}`;

/** A day cell: available, and the time it shows. */
export function dayCell(rows: readonly ScheduleRow[], pending: ReadonlyMap<string, CellChange>, employee: string, date: string) {
  const row = rows.find((r) => r.technician_id === employee && r.date === date);
  const change = pending.get(cellKey(employee, date));
  const available = change ? change.is_available : row ? row.is_available !== false : true;
  return { available, time: row?.start_time ? row.start_time.slice(0, 5) : '09:00' };
}

/** Last week's rows of one employee moved seven days later, as save_schedule takes them. */
export function copiedEntries(rows: readonly ScheduleRow[], employee: string) {
  return rows
    .filter((r) => r.technician_id === employee)
    .map((r) => ({
      date: dayjs(r.date).add(7, 'day').format('YYYY-MM-DD'),
      start_time: r.start_time ?? '09:00',
      end_time: r.end_time ?? '21:00',
      is_available: r.is_available !== false,
      max_appointments: r.max_appointments ? r.max_appointments : 8,
      note: '',
    }));
}
