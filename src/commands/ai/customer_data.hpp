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
    "customers c ORDER BY c.total_spending DESC LIMIT 50";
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
