// The analytics family's commands as the dashboard and the report pages use them.
import type { CommandSpec } from './spec';
import type {
  AnalyticsSummary,
  DashboardStats,
  MemberLevelStats,
  RevenuePoint,
  ServiceRanking,
  TechnicianPerformance,
  TimeSlotStat,
  TodaySummary,
  TopService,
} from '../records.gen';

export type { MemberLevelStats, RevenuePoint, ServiceRanking, TechnicianPerformance, TimeSlotStat, TopService };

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
  get_dashboard_stats: CommandSpec<Partial<ReportRangeArgs>, DashboardStats>;
  get_analytics_summary: CommandSpec<void, AnalyticsSummary | { success: boolean; data: AnalyticsSummary }>;
  get_revenue_trend: CommandSpec<ReportRangeArgs | CamelRangeArgs, RevenuePoint[]>;
  get_service_ranking: CommandSpec<ReportRangeArgs, ServiceRanking[]>;
  get_customer_analysis: CommandSpec<ReportRangeArgs, MemberLevelStats[]>;
  get_time_slot_analysis: CommandSpec<ReportRangeArgs, TimeSlotStat[]>;
  get_today_summary: CommandSpec<void, TodaySummary>;
  get_technician_performance: CommandSpec<ReportRangeArgs, TechnicianPerformance[]>;
  save_report_csv: CommandSpec<{ filename: string; content: string }, SaveReportAnswer>;
}
