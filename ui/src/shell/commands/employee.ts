// The employee family's commands as the dashboard uses them.
import type { CommandSpec } from './spec';
import type { AttendanceSummary } from '../records.gen';

export type { AttendanceSummary };

export interface EmployeeCommands {
  get_attendance_summary: CommandSpec<{ date?: string }, AttendanceSummary>;
}
