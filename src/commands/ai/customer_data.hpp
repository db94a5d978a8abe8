// The store data of the customer AI prompts, read before the request on a connection of its
// own and released at once; the statements are shared with the benchmark in bench/.
#pragma once

#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "db/summaries.hpp"

namespace pos::commands::ai {

namespace sql {
// The 50 highest-spending customers with their completed orders since ?1 (90 days) and ?2 (30).
inline constexpr const char* kForecastCustomers =
    "SELECT c.id, c.name, c.member_level, c.total_spending, c.visit_count, c.last_visit, "
    "c.balance, c.points, (SELECT COUNT(*) FROM orders o WHERE o.customer_id = c.id AND o.status "
    "= 'completed' AND o.created_at >= ?1) as orders_90d, (SELECT COUNT(*) FROM orders o WHERE "
    "o.customer_id = c.id AND o.status = 'completed' AND o.created_at >= ?2) as orders_30d FROM "
    "customers c ORDER BY c.total_spending DESC, c.visit_count DESC LIMIT 50";
// Completed orders per month since twelve months before ?1, the program's local time.
// Money in whole millionths, as the summed form (over db::summary::kMonthOrders from the same
// start) sums it.
inline constexpr const char* kMonthlyRevenue =
    "SELECT strftime('%Y-%m', o.created_at) as month, SUM(" POS_UNITS("o.final_amount") ") / "
    "1000000.0 as revenue, COUNT(*) as order_count, COUNT(DISTINCT o.customer_id) as "
    "customer_count FROM orders o WHERE o.status = 'completed' AND o.created_at >= datetime(?1, "
    "'-12 months') GROUP BY month ORDER BY month";
inline constexpr const char* kMonthlyRevenueStart = "SELECT datetime(?1, '-12 months')";
inline constexpr const char* kSummedMonthlyRevenue =
    "SELECT month, SUM(amount_u) / 1000000.0 as revenue, SUM(orders) as order_count, "
    "SUM(customers) as customer_count FROM ({parts}) GROUP BY month ORDER BY month";
// A first or current month of the window: its orders and revenue over the daily summaries'
// rows ({hours}, of db::summary::kOrderHours), its distinct customers from the orders'
// covering index (status, created_at, customer_id); no row when it has no completed order.
// Binds: the month, then the customers' range (?lo, and ?hi or none).
inline constexpr const char* kPartMonthRevenue =
    "SELECT {month} AS month, SUM(orders) AS orders, SUM(amount_u) AS amount_u, (SELECT "
    "COUNT(DISTINCT o.customer_id) FROM orders o WHERE o.status = 'completed' AND {range} AND "
    "strftime('%Y-%m', o.created_at) IS NOT NULL) AS customers FROM ({hours}) WHERE date IS NOT "
    "NULL HAVING SUM(orders) > 0";
// Orders dated after the current month (a clock moved back), per month as the orders give them.
inline constexpr const char* kLaterMonthsRevenue =
    "SELECT strftime('%Y-%m', o.created_at) AS month, COUNT(*) AS orders, SUM(" POS_UNITS(
        "o.final_amount") ") AS amount_u, COUNT(DISTINCT o.customer_id) AS customers FROM orders "
                          "o WHERE o.status = 'completed' AND o.created_at >= {from} GROUP BY 1";
inline constexpr const char* kCareProfile =
    "SELECT name, gender, member_level, phone, total_spending, visit_count, last_visit, "
    "preferences, personality_tags FROM customers WHERE id = ?1";
// The limit counts order items: five items of one recent order fill the list.
inline constexpr const char* kCarePurchases =
    "SELECT oi.item_name, o.created_at FROM order_items oi JOIN orders o ON oi.order_id = o.id "
    "WHERE o.customer_id = ?1 AND o.status = 'completed' ORDER BY o.created_at DESC LIMIT 5";
inline constexpr const char* kUpsellCustomer =
    "SELECT name, gender, member_level, total_spending, visit_count, last_visit, preferences "
    "FROM customers WHERE id = ?1";
// The store marks its services by type; category holds a category label.
inline constexpr const char* kUpsellServices =
    "SELECT name, price FROM products WHERE type = 'service' AND is_active = 1 LIMIT 20";
inline constexpr const char* kUpsellDone =
    "SELECT DISTINCT oi.item_name FROM order_items oi JOIN orders o ON oi.order_id = o.id WHERE "
    "o.customer_id = ?1 AND o.status = 'completed' LIMIT 10";
}  // namespace sql

// The forecast's customer records, highest spending first, windows counted back from `now`.
Result<Json> read_forecast_customers(const DateTime& now);
// The month lines "{month}: 营收 {revenue}, 订单 {n}, 客户 {m}" of the twelve months before `now`.
Result<std::vector<std::string>> read_revenue_month_lines(const DateTime& now);

// The forecast's window from `start` (now less twelve months) on: the first month's part
// before its first whole month (none when start is a month's first second), the whole months,
// the current month up to the next, and what lies after it.
struct RevenueWindows {
    std::optional<db::SummaryWindow> first;
    std::string first_month;
    db::SummaryWindow whole;
    db::SummaryWindow current;
    std::string current_month;
    std::string later;  // the next month's first second
};
RevenueWindows revenue_windows(const std::string& start, const DateTime& now);
// Prepares `reads` (before its begin()) for the windows' statement.
void prepare_revenue_reads(db::SummaryReads& reads, const RevenueWindows& w);
// The statement of the month lines (month, revenue, orders, customers by month): the whole
// months from their summaries, the first and the current month from the daily summaries, so
// that the read grows with the days of the window rather than with its orders.
Result<std::string> revenue_months_statement(db::SummaryReads& reads, const RevenueWindows& w,
                                             db::Binder& b);

struct CareData {
    Json profile;
    Json purchases;
};
Result<CareData> read_care_data(const std::string& customer_id);

struct UpsellData {
    Json customer;
    Json options;
    std::vector<std::string> done;
};
Result<UpsellData> read_upsell_data(const std::string& customer_id);

}  // namespace pos::commands::ai
