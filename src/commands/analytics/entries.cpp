// Command entries of the analytics family, with each row's face on the LAN bridge: the keys it
// reads there, the reply form of its failure and the rule that shapes its figures.
#include "commands/analytics/analytics.hpp"
#include "core/clock.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::analytics {

namespace {

// The trend and the ranking on the LAN: a date that is missing, empty or not a text is today.
Result<std::string> date_or_today(const Json* found) {
    if (found && found->is_string() && !found->get_ref<const std::string&>().empty())
        return found->get<std::string>();
    return today_text();
}

// The desktop answers its object whatever the outcome; a device's save names a bare file,
// waits for one dialog at a time and fails in the row's failure form.
Result<OJson> save_report(const dispatch::Caller& c, AppHandle& app, std::string filename,
                          std::string content) {
    if (!c.on_lan()) return save_report_csv(app, std::move(filename), std::move(content));
    auto path = POS_TRY(save_device_report(app, filename, content));
    OJson j = OJson::object();
    j["success"] = true;
    j["path"] = std::move(path);
    return j;
}

}  // namespace

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    // LAN: "start_date" then "startDate" (the same for the end); a missing one is absent.
    r.add("get_dashboard_stats", &get_dashboard_stats, opt_text("startDate"), opt_text("endDate"))
        .lan(LanReply::value)
        .rule("revenue_fields")
        .key("dashboard.view")
        .reads();
    r.add("get_analytics_summary", &get_analytics_summary)
        .lan(LanReply::value)
        .rule("revenue_fields")
        .key("analytics.view")
        .reads();
    // The phone reports page's cards: today's orders with all customers and the month's takings.
    r.add("get_today_summary", &get_today_summary)
        .lan(LanReply::value)
        .rule("revenue_fields")
        .key("analytics.view")
        .reads();
    r.add("get_revenue_trend", &get_revenue_trend,
          text("startDate").lan_keys("startDate", "start_date").lan_convert(&date_or_today),
          text("endDate").lan_keys("endDate", "end_date").lan_convert(&date_or_today))
        .lan(LanReply::value)
        .rule("revenue_fields")
        .key("analytics.view")
        .reads();
    r.add("get_service_ranking", &get_service_ranking,
          text("startDate").lan_keys("startDate", "start_date").lan_convert(&date_or_today),
          text("endDate").lan_keys("endDate", "end_date").lan_convert(&date_or_today))
        .lan(LanReply::value)
        .rule("revenue_fields")
        .key("analytics.view")
        .reads();
    // The LAN passes a missing date on as the empty text, which matches no day.
    r.add("get_customer_analysis", &get_customer_analysis, text("startDate").lan_keys("start_date"),
          text("endDate").lan_keys("end_date"))
        .lan(LanReply::value_fail)
        .rule("revenue_fields")
        .key("analytics.view")
        .reads();
    r.add("get_time_slot_analysis", &get_time_slot_analysis, text("startDate"), text("endDate"))
        .lan(LanReply::value_fail)
        .rule("revenue_fields")
        .key("analytics.view")
        .reads();
    r.add("get_technician_performance", &get_technician_performance, text("startDate"),
          text("endDate"))
        .lan(LanReply::value_fail)
        .rule("performance_fields")
        .key("analytics.staff_performance")
        .reads();
    // A device's save waits on the store PC's dialog: never on a LAN or database thread.
    r.add("save_report_csv", &save_report, caller(), app(),
          text("filename").or_default("report.csv"), text("content"))
        .lan(LanReply::value_fail)
        .lan_slow()
        .key("settings.backup")
        .writes();
}

}  // namespace pos::commands::analytics
