// Desktop command entries of the AI family. The AI calls run as tasks (see the command table).
#include "commands/ai/ai.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::ai {

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    r.add("get_industry_ai_config", &get_industry_ai_config, text("industryType"),
          text("configKey"));
    r.add("list_industry_ai_configs", &list_industry_ai_configs, text("industryType"));
    r.add("update_industry_ai_config", &update_industry_ai_config, text("industryType"),
          text("configKey"), text("configValue"));
    r.add("chat_with_ai", &chat_with_ai, text("message"), opt_text("context"));

    r.add("ai_service_extract", &ai_service_extract, text("customerId"), text("serviceText"));
    r.add("ai_memory_analyze", &ai_memory_analyze, text("customerId"));
    r.add("analyze_customer", &analyze_customer, text("customerId"));
    r.add("ai_customer_forecast", &ai_customer_forecast);
    r.add("ai_customer_care", &ai_customer_care, text("customerId"), text("careType"),
          opt_text("tone"));
    r.add("ai_dormant_wakeup", &ai_dormant_wakeup, texts("customerIds"));
    r.add("ai_upsell_recommend", &ai_upsell_recommend, text("customerId"));
    r.add("forecast_revenue", &forecast_revenue, i32("months"));

    r.add("send_ai_message", &send_ai_message, text("conversationId"), text("message"));
    r.add("ask_about_customer", &ask_about_customer, text("customerId"), text("question"));
    r.add("generate_daily_briefing", &generate_daily_briefing);
    r.add("get_ai_insights", &get_ai_insights);
    r.add("get_ai_conversations", &get_ai_conversations);
    r.add("get_schedule_suggestions", &get_schedule_suggestions);
    r.add("delete_ai_conversation", &delete_ai_conversation, text("id"));

    r.add("ai_compass_analysis", &ai_compass_analysis);
    r.add("save_compass_result", &save_compass_result, text("result"));
    r.add("load_compass_result", &load_compass_result);
    r.add("ai_compass_scenario", &ai_compass_scenario, text("scenario"), any("currentMetrics"));
}

}  // namespace pos::commands::ai
