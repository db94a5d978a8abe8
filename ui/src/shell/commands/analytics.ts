// The analytics family's commands as the dashboard and the report pages use them.
import type { AnalyticsSummary } from '../records.gen';
import type { CommandSpec } from './spec';

export interface TopService {
  service_name: string;
  count: number;
  revenue: number;
}

export interface DashboardStats {
  today_revenue: number;
  today_orders: number;
  today_customers: number;
  today_appointments: number;
  month_revenue: number;
  month_orders: number;
  new_customers_month: number;
  pending_appointments: number;
  low_stock_products: number;
  top_services: TopService[];
  hourly_distribution: { hour: number; count: number }[];
  /** Customers who joined within the window. */
  today_new_customers: number;
}

export interface RevenuePoint {
  date: string;
  revenue: number;
  orders: number;
}

export interface ServiceRanking {
  service_name: string;
  category: string;
  count: number;
  revenue: number;
  avg_price: number;
}

export interface MemberLevelStats {
  member_level: string;
  customer_count: number;
  total_spending: number;
  avg_spending: number;
  visit_count: number;
  avg_visits: number;
}

export interface TimeSlotStat {
  time_slot: string;
  date: string;
  appointment_count: number;
  revenue: number;
}

export interface TechnicianPerformance {
  technician_id: string;
  technician_name: string;
  service_count: number;
  revenue: number;
  commission: number;
  avg_rating: number;
  attendance_days: number;
}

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
  get_technician_performance: CommandSpec<ReportRangeArgs, TechnicianPerformance[]>;
  save_report_csv: CommandSpec<{ filename: string; content: string }, SaveReportAnswer>;
}
