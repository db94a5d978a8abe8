// The staff commands beyond the dashboard's summary: employees, attendance, schedules, payroll
// and commissions, as the settings, profile and attendance pages use them.
import type { Attendance, Employee, EmployeeCommissions, EmployeeData, Payroll, ScheduleData, TechnicianSchedule } from '../records.gen';
import type { CommandSpec, Enveloped, Fields, PageArgs, Paged } from './spec';

export interface StaffCommands {
  get_employees: CommandSpec<PageArgs, Enveloped<Paged<Employee>> | Employee[]>;
  create_employee: CommandSpec<{ data: Fields<EmployeeData> & { name: string } }, Enveloped<Employee>>;
  update_employee: CommandSpec<{ id: string; data: Fields<EmployeeData> }, Enveloped<Employee>>;
  delete_employee: CommandSpec<{ id: string }, unknown>;
  // Without an employee the desktop clocks the signed-in account's own.
  check_in: CommandSpec<{ employee_id?: string | null }, Enveloped<Attendance>>;
  check_out: CommandSpec<{ employee_id?: string | null }, Enveloped<Attendance>>;
  get_my_attendance_record: CommandSpec<{ date: string }, Enveloped<Attendance | null>>;
  get_attendance_records: CommandSpec<{ date: string }, Enveloped<Attendance[]>>;
  get_employee_attendance_history: CommandSpec<{ employee_id: string; month: string }, Enveloped<Attendance[]>>;
  auto_mark_absent: CommandSpec<void, Enveloped<number>>;
  get_schedule: CommandSpec<{ week_start: string }, Enveloped<TechnicianSchedule[]>>;
  get_technician_schedule: CommandSpec<{ technicianId: string; weekStart: string }, Enveloped<TechnicianSchedule[]>>;
  // The schedule view still builds its entries as loose objects.
  save_schedule: CommandSpec<{ data: ScheduleData | (Omit<ScheduleData, 'entries'> & { entries: Record<string, unknown>[] }) }, unknown>;
  get_payrolls: CommandSpec<{ month: string }, Enveloped<Payroll[]>>;
  generate_payroll: CommandSpec<{ month: string }, Enveloped<Payroll[]>>;
  get_employee_commissions: CommandSpec<{ employee_id: string }, Enveloped<EmployeeCommissions>>;
}
