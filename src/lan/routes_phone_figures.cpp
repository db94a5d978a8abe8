// The phone's home figures: today's and this month's takings, orders and customers, the
// appointments still to come (the analytics family's dashboard figures), and the all-time
// summary. A figure that fails reads as 0.
#include "commands/analytics/analytics.hpp"
#include "commands/analytics/statements.hpp"
#include "core/clock.hpp"
#include "lan/access/fields.hpp"
#include "lan/routes.hpp"

namespace pos::lan {

namespace {

// A figure whose statement cannot run or whose value does not read as its type is 0.
double money_figure(db::Connection& conn, const char* sql, std::initializer_list<db::Param> p) {
    auto v = conn.query_value<double>(sql, p);
    return v ? *v : 0.0;
}

std::int64_t count_figure(db::Connection& conn, std::string_view sql, const db::Params& p) {
    auto v = conn.query_value<std::int64_t>(sql, std::span<const db::Param>(p));
    return v ? *v : 0;
}

}  // namespace

HttpReply handle_phone_dashboard(RouteCtx& ctx) {
    // The dashboard's own figures: today's and the month's orders from the summaries (today's
    // bucket up to this hour and the rows since), the appointments still to come from now.
    // Figures that cannot be computed read 0, as on the dashboard.
    auto stats = commands::analytics::get_dashboard_stats(std::nullopt, std::nullopt);
    const commands::analytics::DashboardStats s =
        stats.value_or(commands::analytics::DashboardStats{});
    Json d;
    d["todayRevenue"] = s.today_revenue;
    d["todayOrders"] = s.today_orders;
    // Unlike the dashboard's (completed orders only), every order of today adds its customer,
    // whatever its status: counted in today's entries of the day's index.
    d["todayCustomers"] =
        count_figure(ctx.db(), commands::analytics::sql::kDayCustomers, {now_local().date_text()});
    d["monthRevenue"] = s.month_revenue;
    d["monthOrders"] = s.month_orders;
    d["pendingAppointments"] = s.pending_appointments;
    // The phone's home screen reads its birthdays and its trend through the bridge
    // (get_birthday_reminders, get_revenue_trend, with the dates it chooses); these two
    // members stay as the route's clients have always read them.
    d["birthdayReminders"] = 0;
    d["revenueTrend"] = Json::array();
    access::shape_revenue(d, access::FieldView::of(ctx.caller));
    return json_reply(data_reply(std::move(d)));
}

HttpReply handle_phone_analytics_summary(RouteCtx& ctx) {
    db::Connection& conn = ctx.db();
    Json d;
    // Completed orders only: voided and refunded ones are no takings.
    d["totalRevenue"] = money_figure(
        conn, "SELECT COALESCE(SUM(final_amount),0) FROM orders WHERE status = 'completed'", {});
    d["totalOrders"] =
        count_figure(conn, "SELECT COUNT(*) FROM orders WHERE status = 'completed'", {});
    d["totalCustomers"] = count_figure(conn, "SELECT COUNT(*) FROM customers", {});
    access::shape_revenue(d, access::FieldView::of(ctx.caller));
    return json_reply(data_reply(std::move(d)));
}

}  // namespace pos::lan
