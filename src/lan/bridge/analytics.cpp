// The bridge's own analytics summary: today's completed orders, all customers and the month's
// revenue, each one statement on the request's connection. A figure whose statement fails
// reads 0 and the others still run, so the phone's cards always get an answer.
#include <string>

#include "commands/analytics/statements.hpp"
#include "core/clock.hpp"
#include "db/prefix_filter.hpp"
#include "lan/access/fields.hpp"
#include "lan/bridge/bridge.hpp"

namespace pos::lan::bridge::analytics {

namespace {

namespace sql = commands::analytics::sql;

ApiResult<Json> get_analytics_summary(BridgeCtx& ctx) {
    // One reading of the clock: today and the month agree within a call.
    const DateTime now = now_local();
    const auto today = db::prefix_filter("created_at", now.date_text());
    const auto with_today = [&](std::string_view head) { return std::string(head) + today.sql; };
    db::Connection& c = ctx.conn;
    const double revenue =
        c.query_value<double>(with_today(sql::kWindowRevenue), today.params).value_or(0.0);
    const std::int64_t orders =
        c.query_value<std::int64_t>(with_today(sql::kWindowOrders), today.params).value_or(0);
    const std::int64_t customers =
        c.query_value<std::int64_t>(with_today(sql::kWindowCustomers), today.params).value_or(0);
    const std::int64_t all_customers =
        c.query_value<std::int64_t>("SELECT COUNT(*) FROM customers").value_or(0);
    const double month =
        c.query_value<double>(sql::kMonthRevenue, {now.format("%Y-%m-01 00:00:00")}).value_or(0.0);
    Json summary{{"today_revenue", revenue},
                 {"today_orders", orders},
                 {"today_customers", customers},
                 {"total_customers", all_customers},
                 {"month_revenue", month}};
    shape_revenue(summary, FieldView::of(ctx.caller()));
    return summary;
}

}  // namespace

void register_queries(Queries& q) {
    q.query("get_analytics_summary", &get_analytics_summary);
}

}  // namespace pos::lan::bridge::analytics
