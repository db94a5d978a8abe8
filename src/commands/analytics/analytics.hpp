// The analytics family: the dashboard figures, today's figures and the summaries built on them,
// the five date-range reports and the export of a report file. Every command only reads the
// store (the export writes the file a page built) and keeps nothing between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"

namespace pos::commands::analytics {

// ---- records ----

struct TopService {
    std::string service_name;
    std::int64_t count = 0;
    double revenue = 0.0;

    static constexpr auto fields() {
        using R = TopService;
        return std::tuple{field("service_name", &R::service_name), field("count", &R::count),
                          field("revenue", &R::revenue)};
    }
};

struct HourlyCount {
    std::int64_t hour = 0;
    std::int64_t count = 0;

    static constexpr auto fields() {
        using R = HourlyCount;
        return std::tuple{field("hour", &R::hour), field("count", &R::count)};
    }
};

// The four today_ figures hold the window's figures, whatever window was asked for.
struct DashboardStats {
    double today_revenue = 0.0;
    std::int64_t today_orders = 0;
    std::int64_t today_customers = 0;
    std::int64_t today_appointments = 0;
    double month_revenue = 0.0;
    std::int64_t month_orders = 0;
    std::int64_t new_customers_month = 0;
    std::int64_t pending_appointments = 0;
    std::int64_t low_stock_products = 0;
    std::vector<TopService> top_services;
    std::vector<HourlyCount> hourly_distribution;
    // Customers whose join_date lies in the window.
    std::int64_t today_new_customers = 0;

    static constexpr auto fields() {
        using R = DashboardStats;
        return std::tuple{field("today_revenue", &R::today_revenue),
                          field("today_orders", &R::today_orders),
                          field("today_customers", &R::today_customers),
                          field("today_appointments", &R::today_appointments),
                          field("month_revenue", &R::month_revenue),
                          field("month_orders", &R::month_orders),
                          field("new_customers_month", &R::new_customers_month),
                          field("pending_appointments", &R::pending_appointments),
                          field("low_stock_products", &R::low_stock_products),
                          field("top_services", &R::top_services),
                          field("hourly_distribution", &R::hourly_distribution),
                          field("today_new_customers", &R::today_new_customers)};
    }
};

struct AnalyticsSummary {
    double today_revenue = 0.0;
    std::int64_t today_orders = 0;
    std::int64_t today_customers = 0;
    std::int64_t today_appointments = 0;

    static constexpr auto fields() {
        using R = AnalyticsSummary;
        return std::tuple{field("today_revenue", &R::today_revenue),
                          field("today_orders", &R::today_orders),
                          field("today_customers", &R::today_customers),
                          field("today_appointments", &R::today_appointments)};
    }
};

// Today's figures as every screen of the day shows them (the dashboard, the phone's home and
// reports pages and their summaries): read in one place, so that the screens agree. The
// today_ members are the day's (the dashboard's window's, when it asks for another window),
// the month's the calendar month of today; the members TodayAsk names read 0 unless asked.
struct TodayFigures {
    // Completed orders: their takings, their number and their distinct customers.
    double today_revenue = 0.0;
    std::int64_t today_orders = 0;
    std::int64_t today_customers = 0;
    // The distinct customers of every order of the day, whatever its status.
    std::int64_t today_visitors = 0;
    std::int64_t today_appointments = 0;
    // Customers whose join_date is the day.
    std::int64_t today_new_customers = 0;
    double month_revenue = 0.0;
    std::int64_t month_orders = 0;
    std::int64_t new_customers_month = 0;
    // Pending and confirmed appointments from now on.
    std::int64_t pending_appointments = 0;
    // Every completed order of the store, and every customer.
    double total_revenue = 0.0;
    std::int64_t total_orders = 0;
    std::int64_t total_customers = 0;

    static constexpr auto fields() {
        using R = TodayFigures;
        return std::tuple{field("today_revenue", &R::today_revenue),
                          field("today_orders", &R::today_orders),
                          field("today_customers", &R::today_customers),
                          field("today_visitors", &R::today_visitors),
                          field("today_appointments", &R::today_appointments),
                          field("today_new_customers", &R::today_new_customers),
                          field("month_revenue", &R::month_revenue),
                          field("month_orders", &R::month_orders),
                          field("new_customers_month", &R::new_customers_month),
                          field("pending_appointments", &R::pending_appointments),
                          field("total_revenue", &R::total_revenue),
                          field("total_orders", &R::total_orders),
                          field("total_customers", &R::total_customers)};
    }
};

// The figures past the day and the month that a screen asks for: each reads rows that grow
// with the day or with the store, so a screen that does not show them does not read them.
struct TodayAsk {
    bool visitors = false;         // today_visitors
    bool total_customers = false;  // total_customers
    bool total_orders = false;     // total_revenue, total_orders
};

// The phone reports page's cards: today's completed orders, the month's takings and every
// customer of the store.
struct TodaySummary {
    double today_revenue = 0.0;
    std::int64_t today_orders = 0;
    std::int64_t today_customers = 0;
    std::int64_t total_customers = 0;
    double month_revenue = 0.0;

    static constexpr auto fields() {
        using R = TodaySummary;
        return std::tuple{field("today_revenue", &R::today_revenue),
                          field("today_orders", &R::today_orders),
                          field("today_customers", &R::today_customers),
                          field("total_customers", &R::total_customers),
                          field("month_revenue", &R::month_revenue)};
    }
};

struct RevenuePoint {
    std::string date;
    double revenue = 0.0;
    std::int64_t orders = 0;

    static constexpr auto fields() {
        using R = RevenuePoint;
        return std::tuple{field("date", &R::date), field("revenue", &R::revenue),
                          field("orders", &R::orders)};
    }
};

struct ServiceRanking {
    std::string service_name;
    std::string category;
    std::int64_t count = 0;
    double revenue = 0.0;
    double avg_price = 0.0;

    static constexpr auto fields() {
        using R = ServiceRanking;
        return std::tuple{field("service_name", &R::service_name), field("category", &R::category),
                          field("count", &R::count), field("revenue", &R::revenue),
                          field("avg_price", &R::avg_price)};
    }
};

struct MemberLevelStats {
    std::string member_level;
    std::int64_t customer_count = 0;
    double total_spending = 0.0;
    double avg_spending = 0.0;
    std::int64_t visit_count = 0;
    double avg_visits = 0.0;

    static constexpr auto fields() {
        using R = MemberLevelStats;
        return std::tuple{field("member_level", &R::member_level),
                          field("customer_count", &R::customer_count),
                          field("total_spending", &R::total_spending),
                          field("avg_spending", &R::avg_spending),
                          field("visit_count", &R::visit_count),
                          field("avg_visits", &R::avg_visits)};
    }
};

struct TimeSlotStat {
    std::string time_slot;
    std::string date;
    std::int64_t appointment_count = 0;
    double revenue = 0.0;

    static constexpr auto fields() {
        using R = TimeSlotStat;
        return std::tuple{field("time_slot", &R::time_slot), field("date", &R::date),
                          field("appointment_count", &R::appointment_count),
                          field("revenue", &R::revenue)};
    }
};

struct TechnicianPerformance {
    std::string technician_id;
    std::string technician_name;
    std::int64_t service_count = 0;
    double revenue = 0.0;
    double commission = 0.0;
    double avg_rating = 0.0;
    std::int64_t attendance_days = 0;

    static constexpr auto fields() {
        using R = TechnicianPerformance;
        return std::tuple{field("technician_id", &R::technician_id),
                          field("technician_name", &R::technician_name),
                          field("service_count", &R::service_count),
                          field("revenue", &R::revenue),
                          field("commission", &R::commission),
                          field("avg_rating", &R::avg_rating),
                          field("attendance_days", &R::attendance_days)};
    }
};

// ---- dashboard and summary ----

// The window runs from start_date 00:00:00 to end_date 23:59:59 (absent dates are today); the
// month figures, pending appointments and low stock ignore it.
Result<DashboardStats> get_dashboard_stats(std::optional<std::string> start_date,
                                           std::optional<std::string> end_date);
// Today's figures at one reading of the clock, in one read of the store. A figure whose
// statement fails reads 0 and the others still come; only a store that cannot be opened fails.
Result<TodayFigures> today_figures(TodayAsk ask = {});
Result<AnalyticsSummary> get_analytics_summary();
Result<TodaySummary> get_today_summary();

// ---- date-range reports: start_date 00:00:00 to end_date 23:59:59, both inclusive ----

Result<std::vector<RevenuePoint>> get_revenue_trend(std::string start_date, std::string end_date);
Result<std::vector<ServiceRanking>> get_service_ranking(std::string start_date,
                                                        std::string end_date);
Result<std::vector<MemberLevelStats>> get_customer_analysis(std::string start_date,
                                                            std::string end_date);
Result<std::vector<TimeSlotStat>> get_time_slot_analysis(std::string start_date,
                                                         std::string end_date);
Result<std::vector<TechnicianPerformance>> get_technician_performance(std::string start_date,
                                                                      std::string end_date);

// ---- report file ----

// Asks the host where to save `content` (suggesting `filename`) and writes it there as is.
// The saved path, or "用户取消了保存", "无效路径", "保存文件失败: {cause}".
Result<std::string> save_report_file(AppHandle& app, const std::string& filename,
                                     const std::string& content);
// The desktop answer: {"success": true, "path"} or {"success": false, "error"}.
OJson save_report_answer(const Result<std::string>& outcome);
Result<OJson> save_report_csv(AppHandle& app, std::string filename, std::string content);

// A device names the file and sends the bytes, but the dialog opens on the store PC: the
// suggested name is reduced to a bare file name ending in ".csv" ("report.csv" when nothing is
// left), and while one device's dialog is open another device's save answers
// "已有保存对话框打开，请稍后再试" instead of stacking dialogs.
std::string device_report_name(std::string_view filename);
Result<std::string> save_device_report(AppHandle& app, const std::string& filename,
                                       const std::string& content);

}  // namespace pos::commands::analytics
