// The phone's home figures: today's and this month's takings, orders and customers, the
// appointments still to come, and the all-time summary. Each figure is its own statement on
// the router's connection; one that fails reads as 0.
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

std::int64_t count_figure(db::Connection& conn, const char* sql,
                          std::initializer_list<db::Param> p) {
    auto v = conn.query_value<std::int64_t>(sql, p);
    return v ? *v : 0;
}

}  // namespace

Reply handle_phone_dashboard(RouteCtx& ctx) {
    db::Connection& conn = ctx.db();
    DateTime now = now_local();
    std::string today = now.date_text();
    std::string month_start = now.format("%Y-%m-01");
    Json d;
    d["todayRevenue"] = money_figure(
        conn,
        "SELECT COALESCE(SUM(final_amount),0) FROM orders WHERE date(created_at) = ?1 AND "
        "status = 'completed'",
        {today});
    d["todayOrders"] = count_figure(
        conn, "SELECT COUNT(*) FROM orders WHERE date(created_at) = ?1 AND status = 'completed'",
        {today});
    // Every order of today adds its customer, whatever its status.
    d["todayCustomers"] = count_figure(
        conn, "SELECT COUNT(DISTINCT customer_id) FROM orders WHERE date(created_at) = ?1",
        {today});
    d["monthRevenue"] = money_figure(conn,
                                     "SELECT COALESCE(SUM(final_amount),0) FROM orders WHERE "
                                     "created_at >= ?1 AND status = 'completed'",
                                     {month_start});
    d["monthOrders"] = count_figure(
        conn, "SELECT COUNT(*) FROM orders WHERE created_at >= ?1 AND status = 'completed'",
        {month_start});
    // The program's clock, so that a fixed test time counts the same as the other figures.
    d["pendingAppointments"] = count_figure(
        conn,
        "SELECT COUNT(*) FROM appointments WHERE status IN ('pending','confirmed') AND "
        "appointment_time >= ?1",
        {now.text()});
    d["birthdayReminders"] = 0;
    d["revenueTrend"] = Json::array();
    access::shape_revenue(d, access::FieldView::of(ctx.caller));
    return json_reply(data_reply(std::move(d)));
}

Reply handle_phone_analytics_summary(RouteCtx& ctx) {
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
