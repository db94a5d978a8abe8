// Desktop command entries of the analytics family.
#include "commands/analytics/analytics.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::analytics {

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    r.add("get_dashboard_stats", &get_dashboard_stats, opt_text("startDate"), opt_text("endDate"));
    r.add("get_analytics_summary", &get_analytics_summary);
    r.add("get_revenue_trend", &get_revenue_trend, text("startDate"), text("endDate"));
    r.add("get_service_ranking", &get_service_ranking, text("startDate"), text("endDate"));
    r.add("get_customer_analysis", &get_customer_analysis, text("startDate"), text("endDate"));
    r.add("get_time_slot_analysis", &get_time_slot_analysis, text("startDate"), text("endDate"));
    r.add("get_technician_performance", &get_technician_performance, text("startDate"),
          text("endDate"));
    r.add("save_report_csv", &save_report_csv, app(), text("filename"), text("content"));
}

}  // namespace pos::commands::analytics
