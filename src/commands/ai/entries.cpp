// Command entries of the AI family. The AI calls run as tasks (see the command table); on the
// LAN bridge the rows that wait on the AI service carry .lan_slow().
#include "commands/ai/ai.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::ai {

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    // The industry type is used as given; a device that sends none reads "beauty".
    r.add("get_industry_ai_config", &get_industry_ai_config,
          text("industryType").or_default("beauty"), text("configKey"))
        .lan(LanReply::data_only("data", LanReply::Fail::fail))
        .key("settings.system")
        .reads();
    r.add("list_industry_ai_configs", &list_industry_ai_configs,
          text("industryType").or_default("beauty"))
        .lan(LanReply::data_only("data", LanReply::Fail::fail))
        .key("settings.system")
        .reads();
    r.add("update_industry_ai_config", &update_industry_ai_config,
          text("industryType").or_default("beauty"), text("configKey"), text("configValue"))
        .lan(LanReply::ok)
        .key("settings.system")
        .writes();
    // The AI rows answer once the service has: on the LAN they wait on the slow pool.
    const auto data = LanReply::data_only("data", LanReply::Fail::err);
    const auto content = LanReply::data_only("content", LanReply::Fail::err);
    const auto success_data = LanReply::with_data("data", LanReply::Fail::fail);
    // A context that is not a text (a JSON array included) reads as none on the LAN.
    r.add("chat_with_ai", &chat_with_ai, text("message"), opt_text("context"))
        .lan(success_data)
        .lan_slow()
        .task()
        .key("ai.sales_marketing")
        .reads();

    // The rows that name a customer keep to the caller's customer scope: one outside it reads
    // as unknown, so nothing of it reaches the AI service and nothing is stored. The
    // extraction would still ask the service for an unknown customer: it is refused first.
    r.add("ai_service_extract", &ai_service_extract, text("customerId"), text("serviceText"))
        .lan(data)
        .lan_slow()
        .rule("customer_of_write")
        .task()
        .key("ai.customer_insight")
        .writes();
    r.add("ai_memory_analyze", &ai_memory_analyze, text("customerId"))
        .lan(data)
        .lan_slow()
        .rule("customer")
        .task()
        .key("ai.customer_insight")
        .writes();
    // The device sends "customer_id" only; without it the customer is not found.
    r.add("analyze_customer", &analyze_customer, text("customerId").lan_keys("customer_id"))
        .lan(success_data)
        .lan_slow()
        .rule("customer")
        .task()
        .key("ai.customer_insight")
        .reads();
    r.add("ai_customer_forecast", &ai_customer_forecast)
        .lan(data)
        .lan_slow()
        .task()
        .key("ai.sales_marketing")
        .reads();
    r.add("ai_customer_care", &ai_customer_care, text("customerId"),
          text("careType").or_default("post_service"), opt_text("tone"))
        .lan(data)
        .lan_slow()
        .rule("customer")
        .task()
        .key("ai.customer_insight")
        .reads();
    // Each id outside the scope is left out of the list.
    r.add("ai_dormant_wakeup", &ai_dormant_wakeup, texts("customerIds"))
        .lan(data)
        .lan_slow()
        .rule("customer")
        .task()
        .key("ai.sales_marketing")
        .reads();
    r.add("ai_upsell_recommend", &ai_upsell_recommend, text("customerId"))
        .lan(data)
        .lan_slow()
        .rule("customer")
        .task()
        .key("ai.sales_marketing")
        .reads();
    r.add("forecast_revenue", &forecast_revenue, i32("months").or_default(3))
        .lan(content)
        .lan_slow()
        .task()
        .key("ai.business_compass")
        .reads();

    r.add("send_ai_message", &send_ai_message,
          text("conversationId").lan_keys("conversationId", "conversation_id"),
          text("message").lan_keys("content", "message"))
        .lan(LanReply::value)
        .key("ai.access")
        .writes();
    r.add("ask_about_customer", &ask_about_customer,
          text("customerId").lan_keys("customerId", "customer_id"), text("question"))
        .lan(content)
        .rule("customer")
        .key("ai.customer_insight")
        .reads();
    r.add("generate_daily_briefing", &generate_daily_briefing)
        .lan(content)
        .key("ai.business_compass")
        .reads();
    r.add("get_ai_insights", &get_ai_insights)
        .lan(LanReply::value)
        .key("ai.business_compass")
        .reads();
    r.add("get_ai_conversations", &get_ai_conversations)
        .lan(LanReply::value)
        .key("ai.access")
        .reads();
    r.add("get_schedule_suggestions", &get_schedule_suggestions)
        .lan(LanReply::value)
        .key("ai.business_compass")
        .reads();
    r.add("delete_ai_conversation", &delete_ai_conversation, text("id"))
        .lan(LanReply::ok)
        .key("ai.access")
        .writes();

    r.add("ai_compass_analysis", &ai_compass_analysis)
        .lan(LanReply::value)
        .lan_slow()
        .task()
        .key("ai.business_compass")
        .writes();
    // Without a text the device's save would store "" over the saved diagnosis: refused.
    r.add("save_compass_result", &save_compass_result, text("result").required())
        .lan(LanReply::ok)
        .key("ai.business_compass")
        .writes();
    r.add("load_compass_result", &load_compass_result)
        .lan(LanReply::value)
        .key("ai.business_compass")
        .reads();
    r.add("ai_compass_scenario", &ai_compass_scenario, text("scenario"),
          any("currentMetrics").or_default(Json::object()))
        .lan(LanReply::value)
        .lan_slow()
        .task()
        .key("ai.business_compass")
        .writes();
}

}  // namespace pos::commands::ai
