// The phone's home figures: today's and this month's takings, orders and customers, the
// appointments still to come, and the all-time summary, all from the analytics family's
// today's figures. A figure that fails reads as 0.
#include "commands/analytics/analytics.hpp"
#include "lan/access/fields.hpp"
#include "lan/routes.hpp"

namespace pos::lan {

namespace {

// A store that cannot be read answers every figure 0, as a figure that fails does.
commands::analytics::TodayFigures figures(commands::analytics::TodayAsk ask) {
    return commands::analytics::today_figures(ask).value_or(commands::analytics::TodayFigures{});
}

}  // namespace

HttpReply handle_phone_dashboard(RouteCtx& ctx) {
    const auto f = figures({.visitors = true});
    Json d;
    d["todayRevenue"] = f.today_revenue;
    d["todayOrders"] = f.today_orders;
    // Unlike the dashboard's (completed orders only), every order of today adds its customer,
    // whatever its status.
    d["todayCustomers"] = f.today_visitors;
    d["monthRevenue"] = f.month_revenue;
    d["monthOrders"] = f.month_orders;
    d["pendingAppointments"] = f.pending_appointments;
    // The phone's home screen reads its birthdays and its trend through the bridge
    // (get_birthday_reminders, get_revenue_trend, with the dates it chooses); these two
    // members stay as the route's clients have always read them.
    d["birthdayReminders"] = 0;
    d["revenueTrend"] = Json::array();
    access::shape_revenue(d, access::FieldView::of(ctx.caller));
    return json_reply(data_reply(std::move(d)));
}

HttpReply handle_phone_analytics_summary(RouteCtx& ctx) {
    // Completed orders only: voided and refunded ones are no takings.
    const auto f = figures({.total_customers = true, .total_orders = true});
    Json d;
    d["totalRevenue"] = f.total_revenue;
    d["totalOrders"] = f.total_orders;
    d["totalCustomers"] = f.total_customers;
    access::shape_revenue(d, access::FieldView::of(ctx.caller));
    return json_reply(data_reply(std::move(d)));
}

}  // namespace pos::lan
