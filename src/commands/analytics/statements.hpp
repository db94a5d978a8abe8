// The statements of the analytics commands, shared with the benchmark and the plan tests
// so that they measure and check exactly what the commands run. Each figure has its plain
// statement over every row of its window, and the long windows' statement over the daily
// summaries ("{parts}": the summary's rows of the window, db/summaries.hpp), which answers the
// same. Money is summed in whole millionths (POS_UNITS) in both, so that both sums are exact
// and equal. Ties of a ranking are broken by the grouped key, last first: that is how SQLite's
// sort listed the tied groups before the tie-break was written down, so the rankings stay as
// they were, and both statements list them alike.
#pragma once

#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "db/migrations.hpp"
#include "db/summaries.hpp"

namespace pos::commands::analytics::sql {

// Dashboard and summary figures: each is completed by the window condition on the column it
// names (created_at, appointment_time, o.created_at).
inline constexpr std::string_view kWindowRevenue =
    "SELECT COALESCE(SUM(" POS_UNITS("final_amount") ") / 1000000.0, 0) FROM orders WHERE "
    "status = 'completed' AND ";
inline constexpr std::string_view kWindowOrders =
    "SELECT COUNT(*) FROM orders WHERE status = 'completed' AND ";
inline constexpr std::string_view kWindowCustomers =
    "SELECT COUNT(DISTINCT customer_id) FROM orders WHERE status = 'completed' AND ";
inline constexpr std::string_view kWindowAppointments = "SELECT COUNT(*) FROM appointments WHERE ";
// The distinct customers of one day's orders, counted in the day's entries of
// idx_orders_day_customer (?1 = the date): of every status (the phone's today), and of the
// completed ones as the summaries bucket a day, the times from the date to the next day's
// (?3): the rows of the date's prefix, and those in [?2, ?3), ?2 the prefix's successor, which
// only a time that is no time of the day holds ("2025-06-31 ..." is the 30th's), each
// customer once.
inline constexpr std::string_view kDayCustomers =
    "SELECT COUNT(DISTINCT customer_id) FROM orders WHERE " POS_ORDER_DAY " = ?1";
inline constexpr std::string_view kDayCompletedCustomers =
    "SELECT (SELECT COUNT(DISTINCT customer_id) FROM orders WHERE status = 'completed' "
    "AND " POS_ORDER_DAY
    " = ?1) + (SELECT COUNT(DISTINCT o.customer_id) FROM orders o WHERE "
    "o.status = 'completed' AND o.created_at >= ?2 AND o.created_at < ?3 AND NOT EXISTS "
    "(SELECT 1 FROM orders WHERE status = 'completed' AND " POS_ORDER_DAY
    " = ?1 AND customer_id = o.customer_id))";
// Completed by the window condition on join_date, a day without a time.
inline constexpr std::string_view kWindowNewCustomers = "SELECT COUNT(*) FROM customers WHERE ";
// The services' and the technicians' revenue is what their lines brought in
// (POS_LINE_TAKINGS), not their list prices: the figures of a day with a coupon add up to the
// day's revenue.
inline constexpr std::string_view kTopServicesHead =
    "SELECT oi.item_name, COUNT(*) as cnt, SUM(" POS_UNITS(POS_LINE_TAKINGS) ") / 1000000.0 as "
    "revenue "
    "FROM order_items oi JOIN orders o ON oi.order_id = o.id "
    "WHERE o.status = 'completed' AND ";
inline constexpr std::string_view kTopServicesTail =
    " AND oi.type = 'service' GROUP BY oi.item_name ORDER BY cnt DESC, oi.item_name DESC LIMIT 5";
inline constexpr std::string_view kHourlyHead =
    "SELECT CAST(strftime('%H', o.created_at) AS INTEGER) as hour, COUNT(*) as count "
    "FROM orders o WHERE o.status = 'completed' AND ";
inline constexpr std::string_view kHourlyTail = " GROUP BY hour ORDER BY hour";

// Month figures (?1 = the first of the month, with " 00:00:00" for orders; ?2, where
// bound, the first of the next month: a row dated ahead is not this month's).
inline constexpr std::string_view kMonthRevenue =
    "SELECT COALESCE(SUM(" POS_UNITS("final_amount") ") / 1000000.0, 0) FROM orders WHERE "
    "status = 'completed' AND created_at >= ?1";
inline constexpr std::string_view kMonthOrders =
    "SELECT COUNT(*) FROM orders WHERE status = 'completed' AND created_at >= ?1";
inline constexpr std::string_view kNewCustomersMonth =
    "SELECT COUNT(*) FROM customers WHERE join_date >= ?1 AND join_date < ?2";
// The store's totals: every completed order and every customer.
inline constexpr std::string_view kTotalRevenue =
    "SELECT COALESCE(SUM(" POS_UNITS("final_amount") ") / 1000000.0, 0) FROM orders WHERE "
    "status = 'completed'";
inline constexpr std::string_view kTotalOrders =
    "SELECT COUNT(*) FROM orders WHERE status = 'completed'";
// The totals' rows over the summaries (kRevenueOf and kOrdersOf take them as their parts): the
// months before this one ({months}, kMonthOrders), this month ({month}, kOrderHours) and the
// rows of whatever is dated after it (?{later} = the first of the next month, 00:00:00).
inline constexpr std::string_view kAllTimeParts =
    "SELECT orders, amount_u FROM ({months}) UNION ALL SELECT orders, amount_u FROM ({month}) "
    "UNION ALL SELECT COUNT(*), SUM(" POS_UNITS("final_amount") ") FROM orders WHERE status = "
    "'completed' AND created_at >= {later}";
inline constexpr std::string_view kTotalCustomers = "SELECT COUNT(*) FROM customers";
// ?1 = now.
inline constexpr std::string_view kPendingAppointments =
    "SELECT COUNT(*) FROM appointments WHERE status IN ('pending', 'confirmed') AND "
    "appointment_time >= ?1";
inline constexpr std::string_view kLowStockProducts =
    "SELECT COUNT(*) FROM products WHERE is_active = 1 AND stock_quantity <= "
    "low_stock_threshold AND type IN ('product', 'consumable')";

// Reports: ?1 = start_date 00:00:00, ?2 = end_date 23:59:59.
inline constexpr std::string_view kRevenueTrend =
    "SELECT strftime('%Y-%m-%d', o.created_at) as date, SUM(" POS_UNITS("o.final_amount") ") / "
    "1000000.0 as revenue, "
    "COUNT(*) as orders FROM orders o "
    "WHERE o.status = 'completed' AND o.created_at >= ?1 AND o.created_at <= ?2 "
    "GROUP BY date ORDER BY date";
inline constexpr std::string_view kServiceRanking =
    "SELECT oi.item_name as service_name, MAX(p.category) as category, COUNT(*) as count, "
    "SUM(" POS_UNITS(POS_LINE_TAKINGS) ") / 1000000.0 as revenue, SUM(" POS_UNITS(
        POS_LINE_TAKINGS
        " / oi.quantity") ") / 1000000.0 / COUNT(" POS_LINE_TAKINGS
                          " / oi.quantity) as avg_price "
                          "FROM order_items oi JOIN orders o ON oi.order_id = o.id "
                          "LEFT JOIN products p ON oi.item_id = p.id "
                          "WHERE oi.type = 'service' AND o.status = 'completed' "
                          "AND o.created_at >= ?1 AND o.created_at <= ?2 "
                          "GROUP BY oi.item_name ORDER BY count DESC, service_name DESC";
// The customer analysis around its spending per level (total_u, visits), in both forms.
#define POS_LEVELS_HEAD                                                          \
    "WITH levels AS (SELECT member_level, COUNT(*) AS customers FROM customers " \
    "GROUP BY member_level), "
#define POS_LEVELS_TAIL                                                                 \
    "SELECT l.member_level, l.customers as customer_count, "                            \
    "COALESCE(s.total_u / 1000000.0, 0) as total_spending, "                            \
    "COALESCE(s.total_u / 1000000.0 / s.visits, 0) as avg_spending, "                   \
    "COALESCE(s.visits, 0) as visit_count, "                                            \
    "CASE WHEN l.customers > 0 THEN CAST(COALESCE(s.visits, 0) AS REAL) / l.customers " \
    "ELSE 0 END as avg_visits "                                                         \
    "FROM levels l LEFT JOIN spent s ON s.member_level = l.member_level "               \
    "ORDER BY l.member_level"
inline constexpr std::string_view kCustomerAnalysis =
    POS_LEVELS_HEAD
    "spent AS (SELECT c.member_level, SUM(" POS_UNITS("o.final_amount") ") AS total_u, "
    "COUNT(*) AS visits "
    "FROM orders o JOIN customers c ON c.id = o.customer_id "
    "WHERE o.status = 'completed' AND o.created_at >= ?1 AND o.created_at <= ?2 "
    "GROUP BY c.member_level) "
    POS_LEVELS_TAIL;
// A cancelled booking takes no slot and brings no revenue to one.
inline constexpr std::string_view kTimeSlot =
    "SELECT strftime('%H:00', a.appointment_time) as time_slot, "
    "date(a.appointment_time) as date, COUNT(*) as appointment_count, "
    "COALESCE(SUM(" POS_UNITS("o.final_amount") ") / 1000000.0, 0) as revenue "
    "FROM appointments a LEFT JOIN orders o ON o.customer_id = a.customer_id "
    "AND o.status = 'completed' AND o.created_at >= date(a.appointment_time) "
    "AND o.created_at < date(a.appointment_time, '+1 day') "
    "WHERE a.appointment_time >= ?1 AND a.appointment_time <= ?2 "
    "AND a.status != 'cancelled' AND date(a.appointment_time) IS NOT NULL "
    "GROUP BY time_slot, date ORDER BY date, time_slot";
// ?1, ?2 = the plain dates (attendance), ?3, ?4 = the window.
inline constexpr std::string_view kTechnicianPerformance =
    "SELECT oi.technician_id as technician_id, e.name as technician_name, "
    "COUNT(DISTINCT oi.order_id) as service_count, SUM(" POS_UNITS(POS_LINE_TAKINGS) ") / "
    "1000000.0 as revenue, SUM(" POS_UNITS("oi.commission_amount") ") / 1000000.0 as commission, "
    "0.0 as avg_rating, "
    "(SELECT COUNT(*) FROM attendance a WHERE a.employee_id = oi.technician_id "
    "AND a.date >= ?1 AND a.date <= ?2 AND a.status != 'absent') as attendance_days "
    "FROM order_items oi JOIN orders o ON oi.order_id = o.id "
    "LEFT JOIN employees e ON oi.technician_id = e.id "
    "WHERE o.status = 'completed' AND o.created_at >= ?3 AND o.created_at <= ?4 "
    "AND oi.technician_id IS NOT NULL "
    "GROUP BY oi.technician_id ORDER BY revenue DESC, oi.technician_id DESC";

// The same figures over the summaries ({parts}: the rows of the fill named beside each).
// kOrderHours (and db::summary::kRevenueOf, kOrdersOf):
inline constexpr std::string_view kSummedHourly =
    "SELECT hour, SUM(orders) as count FROM ({parts}) GROUP BY hour ORDER BY hour";
inline constexpr std::string_view kSummedRevenueTrend =
    "SELECT date, SUM(amount_u) / 1000000.0 as revenue, SUM(orders) as orders FROM ({parts}) "
    "GROUP BY date ORDER BY date";
// kServices:
inline constexpr std::string_view kSummedTopServices =
    "SELECT item_name, SUM(lines) as cnt, SUM(subtotal_u) / 1000000.0 as revenue FROM ({parts}) "
    "GROUP BY item_name ORDER BY cnt DESC, item_name DESC LIMIT 5";
inline constexpr std::string_view kSummedServiceRanking =
    "SELECT r.item_name as service_name, MAX(p.category) as category, SUM(r.lines) as count, "
    "SUM(r.subtotal_u) / 1000000.0 as revenue, SUM(r.unit_u) / 1000000.0 / SUM(r.unit_n) as "
    "avg_price FROM ({parts}) r LEFT JOIN products p ON r.item_id = p.id "
    "GROUP BY r.item_name ORDER BY count DESC, service_name DESC";
// kLevelSpending:
inline constexpr std::string_view kSummedCustomerAnalysis = POS_LEVELS_HEAD
    "spent AS (SELECT member_level, SUM(amount_u) AS total_u, SUM(visits) AS visits "
    "FROM ({parts}) GROUP BY member_level) " POS_LEVELS_TAIL;
// kTimeSlots:
inline constexpr std::string_view kSummedTimeSlot =
    "SELECT time_slot, date, SUM(appointments) as appointment_count, "
    "COALESCE(SUM(revenue_u) / 1000000.0, 0) as revenue FROM ({parts}) "
    "GROUP BY time_slot, date ORDER BY date, time_slot";
// kTechnicians ({first}, {last}: the plain dates, for attendance):
inline constexpr std::string_view kSummedTechnicianPerformance =
    "SELECT r.technician_id as technician_id, e.name as technician_name, "
    "SUM(r.orders) as service_count, SUM(r.subtotal_u) / 1000000.0 as revenue, "
    "SUM(r.commission_u) / 1000000.0 as commission, 0.0 as avg_rating, "
    "(SELECT COUNT(*) FROM attendance a WHERE a.employee_id = r.technician_id "
    "AND a.date >= {first} AND a.date <= {last} AND a.status != 'absent') as attendance_days "
    "FROM ({parts}) r LEFT JOIN employees e ON r.technician_id = e.id "
    "GROUP BY r.technician_id ORDER BY revenue DESC, r.technician_id DESC";
#undef POS_LEVELS_HEAD
#undef POS_LEVELS_TAIL

}  // namespace pos::commands::analytics::sql

namespace pos::commands::analytics {

// The store's all-time totals over the summaries (kAllTimeParts at `now`): the windows to fill
// before the read, and inside it the parts that kRevenueOf and kOrdersOf sum.
void prepare_all_time(db::SummaryReads& reads, const DateTime& now);
Result<std::string> all_time_parts(db::SummaryReads& reads, const DateTime& now, db::Binder& b);

}  // namespace pos::commands::analytics
