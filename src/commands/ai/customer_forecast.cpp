// The value and churn outlook of the highest-spending customers. The 30- and 90-day windows
// come from the program's local clock and are bound, since the stored times are local.
#include "commands/ai/ai.hpp"
#include "commands/ai/customer_data.hpp"
#include "commands/ai/rows.hpp"
#include "db/store.hpp"

namespace pos::commands::ai {

Result<Json> read_forecast_customers(const DateTime& now) {
    auto conn = POS_TRY(db::get_connection());
    auto st = conn.prepare(sql::kForecastCustomers);
    if (!st) return fail("查询失败: " + st.error());
    // The bind order follows the query: ?1 starts the 90 days, ?2 the 30. The windows overlap, so
    // an order from 10 days ago counts in both and one from 60 days ago only in orders_90d.
    if (auto bound = st->bind({now.plus_days(-90).text(), now.plus_days(-30).text()}); !bound)
        return fail("查询失败: " + bound.error());
    // The column numbers follow the SELECT list of kForecastCustomers; a column added in its
    // middle shifts those after it.
    return json_rows(*st, [](const db::Row& r) {
        return Json{{"id", col_text(r, 0)},           {"name", col_text(r, 1)},
                    {"member_level", col_text(r, 2)}, {"total_spending", col_real(r, 3)},
                    {"visit_count", col_i64(r, 4)},   {"last_visit", col_text(r, 5)},
                    {"balance", col_real(r, 6)},      {"points", col_i64(r, 7)},
                    {"orders_90d", col_i64(r, 8)},    {"orders_30d", col_i64(r, 9)}};
    });
}

Result<std::string> ai_customer_forecast() {
    // Read before the customers, so a switched-off AI costs no customer query.
    AiConfig config = POS_TRY(get_ai_config());
    // One moment is passed in, so both windows are counted back from the same time.
    Json customers = POS_TRY(read_forecast_customers(now_local()));
    const auto [system_role, domain_keywords, customer_terms] =
        get_industry_ai_values("system_role", "domain_keywords", "customer_terms");

    // The reply is returned as the model wrote it. The fields named here are a request, not a
    // guarantee, and the caller does the parsing.
    std::string system_prompt =
        "你是" + system_role + "的经营分析师。你擅长" + domain_keywords + "等领域。根据" +
        customer_terms + "数据分析：1)" + customer_terms +
        "分层（金牌/银牌/普通/流失风险）；2)每位" + customer_terms +
        "的流失概率和升级概率（0-100%）；3)资源分配建议。以JSON输出，包含：summary（总览文字）、"
        "customers数组（每项含id,name,segment,churn_probability,upgrade_probability,action_"
        "suggestion）、resource_advice数组（每项含segment,advice,priority(high/medium/low)）。";
    // The ids go along with the records so that the model can repeat them and its verdicts can be
    // matched to customers.
    std::string user_prompt = "客户数据：" + prompt_json(customers);
    return call_ai_chat(config,
                        {{"system", std::move(system_prompt)}, {"user", std::move(user_prompt)}},
                        0.5, 2048, 120);
}

}  // namespace pos::commands::ai
