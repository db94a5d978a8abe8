import { describe, expect, it } from 'vitest';
import dayjs from 'dayjs';
import {
  copiedEntries,
  ROLE_CODES,
  roleLabelOf,
  dayCell,
  employeeData,
  filterStaff,
  monthHeading,
  payrollRows,
  payrollTotals,
  rateText,
  readSkills,
  staffFigures,
  staffItem,
  stepMonth,
  weekMonday,
  weekRangeText,
  attendanceStatusText,
  validationWarning,
  type StaffItem,
} from './staff';

const item = (id: string, over: Partial<StaffItem> = {}): StaffItem => ({
  ...staffItem({ id, name: `员工${id}`, phone: `1390000000${id}`, role: 'technician', status: 'active', base_salary: 3000 }),
  ...over,
});

describe('readSkills', () => {
  it.each([
    ['["面部护理","SPA"]', ['面部护理', 'SPA']],
    ['{"a":1}', []],
    ['42', []],
    ['面部护理, SPA,,美甲', ['面部护理', 'SPA', '美甲']],
    ['', []],
    [null, []],
  ])('%s', (text, list) => expect(readSkills(text)).toEqual(list));
});

describe('staff items', () => {
  it.each([
    ['admin', '管理员'],
    ['manager', '店长'],
    ['technician', '技师'],
    ['receptionist', '前台'],
    ['trainee', '学徒'],
    ['unknown', '前台'],
  ])('the post %s reads %s, and saves back as itself', (code, label) => {
    expect(roleLabelOf(code)).toBe(label);
    if (code !== 'unknown') expect(ROLE_CODES[roleLabelOf(code)]).toBe(code);
  });

  it('reads labels and defaults', () => {
    const s = staffItem({ id: 'e', name: 'n', role: 'manager', status: 'on_leave' });
    expect(s).toMatchObject({ role: '店长', roleCode: 'manager', status: '休假', phone: '', baseSalary: 0, canBook: true });
    expect(staffItem({ id: 'e', name: 'n', role: 'admin', status: 'inactive', can_book: false })).toMatchObject({
      role: '管理员',
      status: '离职',
      canBook: false,
    });
  });

  it('filters, lists departed staff last and counts the figures', () => {
    const items = [item('1', { status: '离职' }), item('2'), item('3', { status: '休假', role: '前台' })];
    expect(filterStaff(items, { search: '' }).map((i) => i.id)).toEqual(['2', '3', '1']);
    expect(filterStaff(items, { search: '00003' }).map((i) => i.id)).toEqual(['3']);
    expect(filterStaff(items, { search: '', role: '前台' }).map((i) => i.id)).toEqual(['3']);
    expect(filterStaff(items, { search: '', status: '离职' }).map((i) => i.id)).toEqual(['1']);
    expect(staffFigures(items)).toEqual({ total: 2, onDuty: 1, onLeave: 1, salaries: 6000 });
  });
});

describe('employeeData', () => {
  const values = { name: '小李', phone: '139', role: '前台' as const, hireDate: dayjs('2025-01-02'), baseSalary: 4000, commissionRate: 0.1 };
  it('sends a new employee active with its role', () => {
    expect(employeeData(values, { editing: null, rolePicked: false, showSalary: true })).toEqual({
      name: '小李',
      phone: '139',
      hireDate: '2025-01-02',
      baseSalary: 4000,
      commissionRate: 0.1,
      skills: '[]',
      canBook: true,
      role: 'receptionist',
      status: 'active',
    });
  });
  it('keeps the stored role, status and hidden salary of an edit', () => {
    const d = employeeData(values, { editing: item('1'), rolePicked: false, showSalary: false });
    expect(d).not.toHaveProperty('role');
    expect(d).not.toHaveProperty('status');
    expect(d).not.toHaveProperty('baseSalary');
    expect(employeeData(values, { editing: item('1'), rolePicked: true, showSalary: true }).role).toBe('receptionist');
  });
});

describe('dates', () => {
  it.each([
    ['2025-03-10', '2025-03-10'], // Monday
    ['2025-03-12', '2025-03-10'],
    ['2025-03-16', '2025-03-10'], // Sunday: six days back
    ['2025-01-01', '2024-12-30'],
  ])('the Monday of %s is %s', (day, monday) => expect(weekMonday(dayjs(day)).format('YYYY-MM-DD')).toBe(monday));

  it('writes the week range and the month steps', () => {
    expect(weekRangeText(dayjs('2024-12-30'))).toBe('2024年12月30日 - 2025年1月5日');
    expect(stepMonth('2025-01', -1)).toBe('2024-12');
    expect(stepMonth('2024-12', 1)).toBe('2025-01');
    expect(monthHeading('2025-03')).toBe('2025年03月');
  });
});

describe('rates and statuses', () => {
  it.each([
    [0.15, '15%'],
    [0.125, '12.5%'],
    [0, '0%'],
    [1, '100%'],
    [0.3333, '33.33%'],
  ])('%d reads %s', (rate, text) => expect(rateText(rate)).toBe(text));

  it('names attendance statuses', () => {
    expect(attendanceStatusText('overtime')).toBe('加班');
    expect(attendanceStatusText('')).toBe('正常');
    expect(attendanceStatusText('odd')).toBe('odd');
  });
});

describe('payroll', () => {
  const items = [item('1', { monthCommission: 120.5 }), item('2', { status: '离职' })];
  it('estimates the current month only, without departed staff', () => {
    const rows = payrollRows([], items, '2025-03', '2025-03');
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ base_salary: 3000, commission_amount: 120.5, total_amount: 3120.5 });
    expect(payrollRows([], items, '2025-02', '2025-03')).toEqual([]);
  });
  it('shows and sums the stored payrolls', () => {
    const rows = payrollRows(
      [
        { id: 'p1', employee_name: 'a', base_salary: 3000, commission_amount: 100, bonus: 50, deduction: 10, total_amount: 3140 },
        { id: 'p2', employee_name: 'b', base_salary: 2000, total_amount: 2000 },
      ],
      items,
      '2025-02',
      '2025-03',
    );
    expect(payrollTotals(rows)).toEqual({ base: 5000, commission: 100, bonus: 50, total: 5140 });
  });
});

describe('schedule cells', () => {
  const rows = [
    { technician_id: 'e1', date: '2025-03-10', is_available: false, start_time: '10:00:00' },
    { technician_id: 'e1', date: '2025-03-11', is_available: true, start_time: '10:30:00', max_appointments: 0 },
  ];
  it('reads rows, pending changes and the default day', () => {
    expect(dayCell(rows, new Map(), 'e1', '2025-03-10').available).toBe(false);
    expect(dayCell(rows, new Map(), 'e1', '2025-03-11')).toEqual({ available: true, time: '10:30' });
    expect(dayCell(rows, new Map(), 'e2', '2025-03-11')).toEqual({ available: true, time: '09:00' });
    const pending = new Map([['e1|2025-03-10', { is_available: true, start_time: '09:00', end_time: '21:00' }]]);
    expect(dayCell(rows, pending, 'e1', '2025-03-10').available).toBe(true);
  });
  it('copies a week seven days later with at least one booking slot count', () => {
    expect(copiedEntries(rows, 'e1')[1]).toEqual({
      date: '2025-03-18',
      start_time: '10:30:00',
      end_time: '21:00',
      is_available: true,
      max_appointments: 8,
      note: '',
    });
  });
});

describe('the employee dialog\'s form errors', () => {
  const fields = [
    { name: ['loginUsername'], errors: ['请输入用户名'] },
    { name: ['phone'], errors: [] },
    { name: ['name'], errors: ['请输入员工姓名', '第二条'] },
  ];

  it('the employee dialog names no field by its key', () => {
    const text = validationWarning(fields.slice(0, 3));
    expect(text).toBe('校验失败：登录用户名: 请输入用户名；姓名: 请输入员工姓名');
    expect(text).not.toMatch(/loginUsername|name:/);
    expect(validationWarning([{ name: ['loginPassword'], errors: ['请输入密码'] }], true)).toBe('校验失败：修改密码: 请输入密码');
  });
});
