// The analytics commands as the dashboard and the report pages read them, where that differs
// from the map generated from the rows (commands.gen.ts): the pages' own forms over it.
import type { CommandSpec } from './spec';
import type {
  DashboardStats,
  MemberLevelStats,
  RevenuePoint,
  ServiceRanking,
  TechnicianPerformance,
  TimeSlotStat,
} from '../records.gen';

export type { MemberLevelStats, RevenuePoint, ServiceRanking, TechnicianPerformance, TimeSlotStat };

export type { DashboardStats };

/** Report arguments; the bridge function turns them into startDate and endDate on the desktop. */
export interface ReportRangeArgs {
  start_date: string;
  end_date: string;
}

/** The same range under the desktop's keys, as the phone reports page writes the trend's. */
export interface CamelRangeArgs {
  startDate: string;
  endDate: string;
}

/** The outcome of a report file: always this object, a cancel included. */
export type SaveReportAnswer = { success: true; path: string } | { success: false; error: string };

export interface AnalyticsCommands {
  get_revenue_trend: CommandSpec<ReportRangeArgs | CamelRangeArgs, RevenuePoint[]>;
  save_report_csv: CommandSpec<{ filename: string; content: string }, SaveReportAnswer>;
}
