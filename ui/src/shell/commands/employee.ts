// The employee family's commands as the dashboard uses them.
import type { CommandSpec } from './spec';

export interface AttendanceSummary {
  total_active: number;
  checked_in: number;
  late: number;
  absent: number;
  leave: number;
  not_checked_in: number;
}

export interface EmployeeCommands {
  get_attendance_summary: CommandSpec<{ date?: string }, AttendanceSummary>;
}
