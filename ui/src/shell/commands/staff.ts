// The staff commands (employees, attendance, schedules) as the settings, profile and attendance
// pages write them, where that differs from the map generated from the rows (commands.gen.ts):
// the pages' own forms over it.
import type { Attendance, Employee, EmployeeData, ScheduleData, TechnicianSchedule } from '../records.gen';
import type { CommandSpec, Enveloped, Fields, PageArgs, Paged } from './spec';

export interface StaffCommands {
  get_employees: CommandSpec<PageArgs, Enveloped<Paged<Employee>> | Employee[]>;
  update_employee: CommandSpec<{ id: string; data: Fields<EmployeeData> }, Enveloped<Employee>>;
  // Without an employee the desktop clocks the signed-in account's own.
  check_in: CommandSpec<{ employee_id?: string | null }, Enveloped<Attendance>>;
  check_out: CommandSpec<{ employee_id?: string | null }, Enveloped<Attendance>>;
  get_my_attendance_record: CommandSpec<{ date: string }, Enveloped<Attendance | null>>;
  get_technician_schedule: CommandSpec<{ technicianId: string; weekStart: string }, Enveloped<TechnicianSchedule[]>>;
  // The schedule view still builds its entries as loose objects.
  save_schedule: CommandSpec<{ data: ScheduleData | (Omit<ScheduleData, 'entries'> & { entries: Record<string, unknown>[] }) }, unknown>;
}
