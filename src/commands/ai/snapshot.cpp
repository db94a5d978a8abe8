// The store compass snapshot: the store's figures as one sorted JSON object. A failing
// statement costs only its own figure. Windows are computed from the program's local clock and
// bound as parameters, since the stored times are local.
#include <cmath>
#include <cstdio>

#include "commands/ai/ai.hpp"
#include "commands/ai/rows.hpp"
#include "commands/ai/snapshot_sql.hpp"
#include "core/clock.hpp"
#include "core/money.hpp"
#include "db/store.hpp"

namespace pos::commands::ai {
namespace {

using db::Connection;
using db::Params;
using db::Row;

// The share of a in b as a percentage with one decimal: 1 of 3 gives 33.333, scaled to 333.33,
// rounded to 333 and returned as 33.3. It divides without a check, so each caller first makes sure
// that b is above zero.
double pct1(double a, double b) {
    return std::round(a / b * 100.0 * 10.0) / 10.0;
}

// A failed query reads as 0, so in the snapshot it looks the same as a true zero; nothing is
// logged.
std::int64_t scalar_i64(Connection& c, std::string_view sql, const Params& params = {}) {
    auto v = c.query_value<std::int64_t>(sql, std::span<const db::Param>(params));
    return v ? *v : 0;
}
double scalar_real(Connection& c, std::string_view sql, const Params& params = {}) {
    auto v = c.query_value<double>(sql, std::span<const db::Param>(params));
    return v ? *v : 0.0;
}

// A list read: the statement, or on a prepare failure one line and the fallback (no rows).
template <class F>
Json list_read(Connection& c, std::string_view sql, std::string_view fallback, const Params& params,
               F&& map) {
    // Every way out returns an array, so the snapshot keeps the key even when the list could not
    // be read.
    Json out = Json::array();
    auto st = c.prepare(sql);
    if (!st) {
        std::fprintf(stderr, "compass: %s\n", st.error().c_str());
        // The fallback is stepped without binding, so it must take no parameters. Its WHERE 1=0
        // yields no rows and the result is an empty list.
        st = c.prepare(fallback);
        if (!st) return out;
    } else if (!st->bind(std::span<const db::Param>(params))) {
        // A bind failure gives the empty list without a log line and without trying the fallback.
        return out;
    }
    for (;;) {
        auto more = st->step();
        // A failing step ends the list like its natural end does, and the rows read before it are
        // kept.
        if (!more || !*more) break;
        out.push_back(map(st->row()));
    }
    return out;
}

Json count_rows(Connection& c, std::string_view sql, std::string_view fallback,
                std::string_view name_key, const Params& params = {}) {
    // Expects the group name in column 0 and its count in column 1; name_key only chooses the
    // member name, such as "level", "status", "role" or "type".
    return list_read(c, sql, fallback, params, [&](const Row& r) {
        return Json{{std::string(name_key), col_text(r, 0)}, {"count", col_i64(r, 1)}};
    });
}

}  // namespace

// Runs in a fixed order: the summary windows are registered, the reads begun, the summed
// statements built, and then every figure is queried on the same connection until the reads end. A
// failure to connect, to begin or to build the summed statements returns an error instead of a
// snapshot, since no figure has been read yet.
Result<Json> build_compass_snapshot() {
    auto conn = POS_TRY(db::get_connection());
    Connection& c = conn;
    const DateTime now = now_local();
    // Gives a date with its time, for windows over moments; since_date below gives the date alone,
    // for attendance and new customers. On 2025-03-31, 30 days back is 2025-03-01.
    auto since = [&](int days) { return now.plus_days(-days).text(); };
    auto since_date = [&](int days) { return now.plus_days(-days).date_text(); };
    const std::string today = now.date_text();
    Json s = Json::object();
    // Every figure from one read of the store, the long windows from the daily summaries;
    // today's orders and lines from its buckets up to this minute and the rows since.
    db::SummaryReads reads(c, today, now.text());
    // Must come before begin(), as the windows have to be known by then.
    compass_fill(reads, now);
    POS_TRY(reads.begin());
    // Holds the SQL and the parameters of the order windows, both 30-day revenues, the bookings
    // and the best sellers. Each statement must be run with its own params.
    const CompassSummed summed = POS_TRY(compass_summed(reads, now));

    // 1. Customers.
    {
        const std::int64_t total = scalar_i64(c, sql::kCustomerCount);
        Json levels = count_rows(c, sql::kMemberLevels,
                                 "SELECT '' as member_level, 0 as cnt WHERE 1=0", "level");
        // The column helpers cannot fail, so an error here means that the query itself failed;
        // both averages then fall back to 0.0 below.
        auto averages = c.query_row(sql::kCustomerAverages, {}, [](const Row& r) {
            return Result<std::pair<double, double>>(std::pair{col_real(r, 0), col_real(r, 1)});
        });
        const auto [spending, visits] = averages.value_or(std::pair{0.0, 0.0});
        s["customer_overview"] = Json{
            {"total", total},
            {"member_distribution", std::move(levels)},
            {"avg_spending", round_money(spending)},
            {"avg_visits", round_money(visits)},
        };
    }

    // 2. Top customers: the one read whose failure ends the snapshot.
    {
        // Written out instead of using list_read, which would turn a failed statement into an
        // empty list.
        auto st = c.prepare(sql::kTopCustomers);
        if (!st) return fail("查询Top客户失败: " + st.error());
        Json top = Json::array();
        // The flag tells a query that fails on its first step, which ends the snapshot, from one
        // that breaks off later, which keeps the customers read so far. A store without customers
        // stops at the first step with an empty list and no error.
        for (bool first = true;; first = false) {
            auto more = st->step();
            if (!more) {
                if (first) return fail("查询失败: " + more.error());
                break;
            }
            if (!*more) break;
            Row r = st->row();
            top.push_back(Json{{"name", col_text(r, 0)},
                               {"level", col_text(r, 1)},
                               {"spending", col_real(r, 2)},
                               {"visits", col_i64(r, 3)},
                               {"last_visit", col_text(r, 4)},
                               {"points", col_i64(r, 5)},
                               {"balance", col_real(r, 6)}});
        }
        s["top_customers"] = std::move(top);
    }

    // 3. Order windows.
    for (int i = 0; i < 3; ++i) {
        // The index stands for 7, 30 and 90 days, so summed.order_window must hold its statements
        // in that order. The results go under orders_7d, orders_30d and orders_90d.
        const int days = i == 0 ? 7 : i == 1 ? 30 : 90;
        const auto& statement = summed.order_window[i];
        // These zeros stay when the row cannot be read. The columns are read strictly, so one bad
        // value leaves all three at zero instead of mixing real and missing figures.
        Json w = {{"count", 0}, {"revenue", 0.0}, {"avg_order", 0.0}};
        auto row = c.query_row(statement.sql, statement.params, [](const Row& r) -> Result<Json> {
            auto n = POS_TRY(r.i64(0));
            auto sum = POS_TRY(r.real(1));
            auto avg = POS_TRY(r.real(2));
            return Json{
                {"count", n}, {"revenue", round_money(sum)}, {"avg_order", round_money(avg)}};
        });
        if (row) w = std::move(*row);
        s["orders_" + std::to_string(days) + "d"] = std::move(w);
    }

    // 4. Month-on-month revenue growth.
    const double revenue30 = scalar_real(c, summed.revenue30.sql, summed.revenue30.params);
    const double previous30 = scalar_real(c, summed.previous30.sql, summed.previous30.params);
    // Revenue of 12000 after 10000 gives 20.0, and a fall gives a negative figure. Without earlier
    // revenue the growth is 0.0, as there is nothing to divide by.
    s["revenue_mom_growth_pct"] = previous30 > 0 ? pct1(revenue30 - previous30, previous30) : 0.0;

    // 5. Recent orders.
    s["recent_orders"] = list_read(
        c, sql::kRecentOrders,
        "SELECT '' as order_no, 0.0 as final_amount, '' as created_at, '' as items_summary WHERE "
        "1=0",
        {since(30)}, [](const Row& r) {
            return Json{{"order_no", col_text(r, 0)},
                        {"amount", col_real(r, 1)},
                        {"date", col_text(r, 2)},
                        {"items", col_text(r, 3)}};
        });

    // 6. Appointments by the creation time of the booking.
    s["appointments_30d"] =
        count_rows(c, summed.bookings.sql, "SELECT '' as status, 0 as cnt WHERE 1=0", "status",
                   summed.bookings.params);

    // 7. Staff.
    {
        std::int64_t active = scalar_i64(c, sql::kActiveEmployees);
        Json roles =
            count_rows(c, sql::kEmployeeRoles, "SELECT '' as role, 0 as cnt WHERE 1=0", "role");
        // The same statement as in step 4, so the revenue per head rests on the same 30 days as
        // the growth.
        double revenue = scalar_real(c, summed.revenue30.sql, summed.revenue30.params);
        // The revenue is shared among the active technicians, not the whole active staff: 50000
        // over 4 technicians gives 12500. With no technician the figure is 0.0.
        std::int64_t technicians = scalar_i64(c, sql::kActiveTechnicians);
        s["employees"] = Json{
            {"active_count", active},
            {"role_distribution", std::move(roles)},
            {"active_technicians", technicians},
            {"per_capita_revenue_30d",
             technicians > 0 ? round_money(revenue / static_cast<double>(technicians)) : 0.0},
        };
    }

    // 8. Attendance.
    s["attendance_30d"] = Json{
        {"late", scalar_i64(c, sql::kLate, {since_date(30)})},
        {"absent_or_leave", scalar_i64(c, sql::kAbsentOrLeave, {since_date(30)})},
        {"overtime", scalar_i64(c, sql::kOvertime, {since_date(30)})},
    };

    // 9. Products.
    s["products"] = Json{
        {"active_sku", scalar_i64(c, sql::kActiveSku)},
        {"type_distribution",
         list_read(c, sql::kProductTypes, "SELECT '' as type, 0, 0.0, 0.0, 0.0 WHERE 1=0", {},
                   [](const Row& r) {
                       // The columns come by position: type, count, lowest, highest and average
                       // price. Only the average is rounded, since it is the computed one.
                       return Json{{"type", col_text(r, 0)},
                                   {"count", col_i64(r, 1)},
                                   {"min_price", col_real(r, 2)},
                                   {"max_price", col_real(r, 3)},
                                   {"avg_price", round_money(col_real(r, 4))}};
                   })},
    };

    // 10. Best sellers: lines of completed orders only (voided and refunded sales sold nothing).
    s["bestsellers_30d"] =
        list_read(c, summed.bestsellers.sql,
                  "SELECT '' as item_name, '' as type, 0 as total_qty, 0.0 as total_rev WHERE 1=0",
                  summed.bestsellers.params, [](const Row& r) {
                      // The fallback statement lists the same four columns in this order; keep the
                      // two and this reader in step.
                      return Json{{"name", col_text(r, 0)},
                                  {"type", col_text(r, 1)},
                                  {"qty", col_i64(r, 2)},
                                  {"revenue", round_money(col_real(r, 3))}};
                  });

    // 11. Package cards.
    s["packages"] = Json{
        {"total", scalar_i64(c, sql::kPackageCards)},
        {"active", scalar_i64(c, sql::kActivePackageCards)},
        {"sold", scalar_i64(c, sql::kSoldPackages)},
        {"expiring_in_14d", scalar_i64(c, sql::kExpiringPackages, {now.plus_days(14).date_text()})},
    };

    // 12. Coupons.
    s["coupons"] = Json{
        {"active", scalar_i64(c, sql::kActiveCoupons, {today})},
        {"avg_usage_rate", round_money(scalar_real(c, sql::kCouponUsage))},
    };

    // 13. Low stock: goods only, services carry no stock.
    s["low_stock_alerts"] =
        list_read(c, sql::kLowStock, "SELECT '' as name, 0, 0 WHERE 1=0", {}, [](const Row& r) {
            return Json{
                {"name", col_text(r, 0)}, {"stock", col_i64(r, 1)}, {"threshold", col_i64(r, 2)}};
        });

    // 14. Marketing: the materials the store produced are its scheduled posts of the last 30
    // days that were not cancelled (the generated texts themselves stay in the page).
    {
        std::int64_t materials = scalar_i64(c, sql::kMaterials, {since(30)});
        // Neither this count nor the planned one is given a date here, unlike the materials above;
        // any time limit has to be in the statements themselves.
        std::int64_t published = scalar_i64(c, sql::kPublishedPosts);
        std::int64_t planned = scalar_i64(c, sql::kPlannedPosts);
        s["marketing_30d"] = Json{
            {"materials_count", materials},
            {"schedule_execution_rate",
             planned >= 1 ? pct1(static_cast<double>(published), static_cast<double>(planned))
                          : 0.0},
        };
    }

    // 15. Follow-ups.
    s["followups_30d"] = Json{
        {"total", scalar_i64(c, sql::kFollowups, {since(30)})},
        {"by_type",
         count_rows(c, sql::kFollowupTypes, "SELECT '' as type, 0 WHERE 1=0", "type", {since(30)})},
    };

    // 16. New customers.
    {
        // Compares the last 30 days with the 30 before them. The later bound of the earlier window
        // is the same date that opens the recent one: 15 new customers after 12 give 25.0, and 9
        // after 12 give -25.0.
        std::int64_t last = scalar_i64(c, sql::kNewCustomers, {since_date(30)});
        std::int64_t prev =
            scalar_i64(c, sql::kNewCustomersBetween, {since_date(60), since_date(30)});
        s["new_customer_trend"] = Json{
            {"last_30d", last},
            {"prev_30d", prev},
            {"growth_pct",
             prev >= 1 ? pct1(static_cast<double>(last - prev), static_cast<double>(prev)) : 0.0},
        };
    }
    (void)reads.end();
    // The outcome of ending the reads is dropped on purpose: every figure is already in the
    // object, so a failure there costs nothing.
    return s;
}

}  // namespace pos::commands::ai
