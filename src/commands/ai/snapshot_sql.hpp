// The statements of the store compass snapshot, shared with the benchmark in bench/: each
// figure's own statement, and the whole list with its parameters in the order the snapshot
// runs it. The order windows and the best sellers are read from the daily summaries of their
// whole days (the summed forms, db/summaries.hpp) and answer what their plain statements do;
// money is summed in whole millionths in both.
#pragma once

#include <string>
#include <vector>

#include "core/clock.hpp"
#include "db/summaries.hpp"

namespace pos::commands::ai {

namespace sql {
inline constexpr const char* kRevenueSince =
    "SELECT COALESCE(SUM(" POS_UNITS("final_amount") ") / 1000000.0, 0) FROM orders WHERE "
    "status='completed' AND created_at >= ?1";
inline constexpr const char* kCustomerCount = "SELECT COUNT(*) FROM customers";
inline constexpr const char* kMemberLevels =
    "SELECT member_level, COUNT(*) as cnt FROM customers GROUP BY member_level";
// The average spending summed in whole millionths, so that it does not depend on the order
// of the rows (visits are integers, whose sum never does).
inline constexpr const char* kAvgSpending =
    "SELECT SUM(" POS_UNITS("total_spending") ") / 1000000.0 / COUNT(total_spending) FROM "
    "customers";
inline constexpr const char* kAvgVisits = "SELECT AVG(visit_count) FROM customers";
// Both averages in one walk of the spending index, which holds both columns: each is the one
// of its own statement above, to the last bit.
inline constexpr const char* kCustomerAverages =
    "SELECT SUM(" POS_UNITS("total_spending") ") / 1000000.0 / COUNT(total_spending), "
    "AVG(visit_count) FROM customers";
// The ten highest spenders; of equal sums, the more visits first.
inline constexpr const char* kTopCustomers =
    "SELECT name, member_level, total_spending, visit_count, last_visit, points, balance FROM "
    "customers ORDER BY total_spending DESC, visit_count DESC LIMIT 10";
inline constexpr const char* kOrderWindow =
    "SELECT COUNT(*), COALESCE(SUM(" POS_UNITS("final_amount") ") / 1000000.0, 0), "
    "COALESCE(SUM(" POS_UNITS("final_amount") ") / 1000000.0 / COUNT(*), 0) FROM orders "
    "WHERE status='completed' AND created_at >= ?1";
inline constexpr const char* kSummedOrderWindow =
    "SELECT COALESCE(SUM(orders), 0), COALESCE(SUM(amount_u) / 1000000.0, 0), "
    "COALESCE(SUM(amount_u) / 1000000.0 / SUM(orders), 0) FROM ({parts})";
inline constexpr const char* kRevenueBetween =
    "SELECT COALESCE(SUM(" POS_UNITS("final_amount") ") / 1000000.0, 0) FROM orders WHERE "
    "status='completed' AND created_at >= ?1 AND created_at < ?2";
inline constexpr const char* kRecentOrders =
    "SELECT o.order_no, o.final_amount, o.created_at, (SELECT GROUP_CONCAT(oi.item_name || 'x' || "
    "oi.quantity) FROM order_items oi WHERE oi.order_id = o.id) as items_summary FROM orders o "
    "WHERE o.status='completed' AND o.created_at >= ?1 ORDER BY o.created_at DESC LIMIT 20";
inline constexpr const char* kAppointmentsByStatus =
    "SELECT status, COUNT(*) as cnt FROM appointments WHERE created_at >= ?1 GROUP BY +status";
// The same counts without sorting the window's bookings: each status in turn by a seek of the
// smallest one after the last, and its count from its own range of (status, created_at). The
// statuses come in their order, and one without bookings in the window is left out, as the
// grouping above does (the counts are materialized so that each runs once).
inline constexpr const char* kAppointmentsByStatusSeek =
    "WITH RECURSIVE s(status) AS (SELECT MIN(status) FROM appointments UNION ALL SELECT (SELECT "
    "MIN(status) FROM appointments WHERE status > s.status) FROM s WHERE s.status IS NOT NULL), "
    "c AS MATERIALIZED (SELECT status, (SELECT COUNT(*) FROM appointments a WHERE a.status = "
    "s.status AND a.created_at >= ?1) AS cnt FROM s WHERE status IS NOT NULL) SELECT status, cnt "
    "FROM c WHERE cnt > 0 ORDER BY status";
// The same counts from the kept counts per day of creation and status (db/summaries.hpp) for
// the days from the one after ?1's (?2) on, and from the rows for the rest of ?1's day: a day
// text is where a time of that day or later begins, so the two parts hold exactly the rows
// from ?1 on. Statuses whose bookings all went keep rows of 0 and are left out.
inline constexpr const char* kSummedAppointmentsByStatus =
    "SELECT status, SUM(n) AS cnt FROM (SELECT status, bookings AS n FROM "
    "summary_booking_statuses WHERE day >= ?2 UNION ALL SELECT status, COUNT(*) FROM appointments "
    "WHERE created_at >= ?1 AND created_at < ?2 GROUP BY status) GROUP BY status HAVING SUM(n) > "
    "0 ORDER BY status";
inline constexpr const char* kActiveEmployees =
    "SELECT COUNT(*) FROM employees WHERE status='active'";
inline constexpr const char* kEmployeeRoles =
    "SELECT role, COUNT(*) FROM employees WHERE status='active' GROUP BY role";
inline constexpr const char* kActiveTechnicians =
    "SELECT COUNT(*) FROM employees WHERE status='active' AND role='technician'";
inline constexpr const char* kLate =
    "SELECT COUNT(*) FROM attendance WHERE status='late' AND date >= ?1";
inline constexpr const char* kAbsentOrLeave =
    "SELECT COUNT(*) FROM attendance WHERE status IN ('absent','leave') AND date >= ?1";
inline constexpr const char* kOvertime =
    "SELECT COUNT(*) FROM attendance WHERE status='overtime' AND date >= ?1";
inline constexpr const char* kActiveSku = "SELECT COUNT(*) FROM products WHERE is_active=1";
inline constexpr const char* kProductTypes =
    "SELECT type, COUNT(*), MIN(price), MAX(price), AVG(price) FROM products WHERE is_active=1 "
    "GROUP BY type";
inline constexpr const char* kBestsellers =
    "SELECT oi.item_name, oi.type, SUM(oi.quantity) as total_qty, SUM(" POS_UNITS(
        "oi.subtotal") ") / 1000000.0 as total_rev FROM order_items oi CROSS JOIN orders o ON o.id = "
                       "oi.order_id WHERE o.status = 'completed' AND oi.created_at >= ?1 GROUP BY "
                       "oi.item_name, oi.type ORDER BY total_qty DESC, oi.item_name, oi.type "
                       "LIMIT 10";
inline constexpr const char* kSummedBestsellers =
    "SELECT item_name, type, SUM(quantity) as total_qty, SUM(subtotal_u) / 1000000.0 as "
    "total_rev FROM ({parts}) GROUP BY item_name, type ORDER BY total_qty DESC, item_name, type "
    "LIMIT 10";
inline constexpr const char* kPackageCards = "SELECT COUNT(*) FROM package_cards";
inline constexpr const char* kActivePackageCards =
    "SELECT COUNT(*) FROM package_cards WHERE is_active=1";
inline constexpr const char* kSoldPackages = "SELECT COUNT(*) FROM customer_packages";
inline constexpr const char* kExpiringPackages =
    "SELECT COUNT(*) FROM customer_packages WHERE status='active' AND expire_date <= ?1";
inline constexpr const char* kActiveCoupons =
    "SELECT COUNT(*) FROM coupons WHERE is_active=1 AND end_date >= ?1";
inline constexpr const char* kCouponUsage =
    "SELECT AVG(CAST(used_count AS REAL)/NULLIF(total_count,0)) FROM coupons WHERE total_count>0";
inline constexpr const char* kLowStock =
    "SELECT name, stock_quantity, low_stock_threshold FROM products WHERE is_active=1 AND "
    "type='product' AND stock_quantity <= low_stock_threshold LIMIT 20";
inline constexpr const char* kMaterials =
    "SELECT COUNT(*) FROM marketing_scheduled WHERE created_at >= ?1 AND status != 'cancelled'";
inline constexpr const char* kPublishedPosts =
    "SELECT COUNT(*) FROM marketing_scheduled WHERE status='published'";
inline constexpr const char* kPlannedPosts =
    "SELECT COUNT(*) FROM marketing_scheduled WHERE status IN ('scheduled','published')";
inline constexpr const char* kFollowups =
    "SELECT COUNT(*) FROM customer_followups WHERE created_at >= ?1";
inline constexpr const char* kFollowupTypes =
    "SELECT type, COUNT(*) FROM customer_followups WHERE created_at >= ?1 GROUP BY type";
inline constexpr const char* kNewCustomers = "SELECT COUNT(*) FROM customers WHERE join_date >= ?1";
inline constexpr const char* kNewCustomersBetween =
    "SELECT COUNT(*) FROM customers WHERE join_date >= ?1 AND join_date < ?2";
}  // namespace sql

struct SnapshotStatement {
    std::string sql;
    db::Params params;
};

// The summed statements of the snapshot, put together inside the read of `reads` (which
// compass_fill filled before).
struct CompassSummed {
    SnapshotStatement order_window[3];  // 7, 30 and 90 days
    SnapshotStatement revenue30, previous30, bestsellers;
    SnapshotStatement bookings;  // by status, 30 days
};
inline void compass_fill(db::SummaryReads& reads, const DateTime& now) {
    reads.prepare(db::summary::kOrders, {now.plus_days(-90).text(), std::nullopt});
    reads.prepare(db::summary::kLines, {now.plus_days(-30).text(), std::nullopt});
}
inline Result<CompassSummed> compass_summed(db::SummaryReads& reads, const DateTime& now) {
    auto since = [&](int days) { return now.plus_days(-days).text(); };
    const db::SummaryWindow w60{since(60), since(30), true}, lines{since(30), std::nullopt};
    auto one = [&](std::string_view outer, const db::SummaryFill& f,
                   const db::SummaryWindow& w) -> Result<SnapshotStatement> {
        db::Binder b;
        auto text = POS_TRY(reads.statement(outer, f, w, b));
        return SnapshotStatement{std::move(text), std::move(b.params)};
    };
    CompassSummed s;
    const int days[] = {7, 30, 90};
    for (int i = 0; i < 3; ++i)
        s.order_window[i] = POS_TRY(
            one(sql::kSummedOrderWindow, db::summary::kOrderHours, {since(days[i]), std::nullopt}));
    s.revenue30 =
        POS_TRY(one(db::summary::kRevenueOf, db::summary::kOrderHours, {since(30), std::nullopt}));
    s.previous30 = POS_TRY(one(db::summary::kRevenueOf, db::summary::kOrderHours, w60));
    s.bestsellers = POS_TRY(one(sql::kSummedBestsellers, db::summary::kLineSales, lines));
    // A store whose summaries are another version's keeps no counts meanwhile.
    if (reads.usable())
        s.bookings = {sql::kSummedAppointmentsByStatus,
                      {since(30), now.plus_days(-29).date_text()}};
    else
        s.bookings = {sql::kAppointmentsByStatusSeek, {since(30)}};
    return s;
}

// Every statement of build_compass_snapshot for the clock `now`, in its order of running: the
// plain ones, or with `summed` those the snapshot runs (the long windows over the summaries,
// the two averages in one statement and the bookings counted per status).
inline std::vector<SnapshotStatement> compass_snapshot_statements(
    const DateTime& now, const CompassSummed* summed = nullptr) {
    auto since = [&](int days) { return now.plus_days(-days).text(); };
    auto since_date = [&](int days) { return now.plus_days(-days).date_text(); };
    using namespace sql;
    std::vector<SnapshotStatement> list = {
        {kCustomerCount, {}},
        {kMemberLevels, {}},
        {kAvgSpending, {}},
        {kAvgVisits, {}},
        {kTopCustomers, {}},
        {kOrderWindow, {since(7)}},
        {kOrderWindow, {since(30)}},
        {kOrderWindow, {since(90)}},
        {kRevenueSince, {since(30)}},
        {kRevenueBetween, {since(60), since(30)}},
        {kRecentOrders, {since(30)}},
        {kAppointmentsByStatus, {since(30)}},
        {kActiveEmployees, {}},
        {kEmployeeRoles, {}},
        {kRevenueSince, {since(30)}},
        {kActiveTechnicians, {}},
        {kLate, {since_date(30)}},
        {kAbsentOrLeave, {since_date(30)}},
        {kOvertime, {since_date(30)}},
        {kActiveSku, {}},
        {kProductTypes, {}},
        {kBestsellers, {since(30)}},
        {kPackageCards, {}},
        {kActivePackageCards, {}},
        {kSoldPackages, {}},
        {kExpiringPackages, {now.plus_days(14).date_text()}},
        {kActiveCoupons, {now.date_text()}},
        {kCouponUsage, {}},
        {kLowStock, {}},
        {kMaterials, {since(30)}},
        {kPublishedPosts, {}},
        {kPlannedPosts, {}},
        {kFollowups, {since(30)}},
        {kFollowupTypes, {since(30)}},
        {kNewCustomers, {since_date(30)}},
        {kNewCustomersBetween, {since_date(60), since_date(30)}},
    };
    if (summed) {
        for (int i = 0; i < 3; ++i) list[5 + i] = summed->order_window[i];
        list[8] = summed->revenue30;
        list[9] = summed->previous30;
        list[14] = summed->revenue30;
        list[21] = summed->bestsellers;
        list[11] = summed->bookings;
        list[2] = {kCustomerAverages, {}};
        list.erase(list.begin() + 3);
    }
    return list;
}

}  // namespace pos::commands::ai
