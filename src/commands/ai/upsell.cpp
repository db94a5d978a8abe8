// Add-on suggestions for one customer from the profile, the items already had and the
// store's active services.
#include "commands/ai/ai.hpp"
#include "commands/ai/customer_data.hpp"
#include "commands/ai/rows.hpp"
#include "core/text.hpp"
#include "db/store.hpp"

namespace pos::commands::ai {

// Gathers what the model needs to know and asks it for the add-ons. The customer, the services and
// the past items are read over one connection into an UpsellData, which ai_upsell_recommend sets
// into a system and a user prompt together with the industry's words. A customer or statement that
// cannot be read ends the request with its error before the chat call.
Result<UpsellData> read_upsell_data(const std::string& customer_id) {
    auto conn = POS_TRY(db::get_connection());
    UpsellData data;
    auto customer =
        conn.query_row(sql::kUpsellCustomer, {customer_id}, [](const db::Row& r) -> Result<Json> {
            return json_object("name", col_text(r, 0), "gender", col_text(r, 1), "member_level",
                               col_text(r, 2), "total_spending", col_real(r, 3), "visit_count",
                               col_i64(r, 4), "last_visit", col_text(r, 5), "preferences",
                               col_text(r, 6));
        });
    // Every failure of this read gets the same prefix, with the cause after it.
    if (!customer) return fail("客户不存在: " + customer.error());
    data.customer = std::move(*customer);

    auto services = conn.prepare(sql::kUpsellServices);
    if (!services) return fail("查询服务失败: " + services.error());
    data.options = json_rows(*services, [](const db::Row& r) {
        return json_object("name", col_text(r, 0), "price", col_real(r, 1));
    });

    auto had = conn.prepare(sql::kUpsellDone);
    if (!had) return fail(had.error());
    if (auto bound = had->bind({customer_id}); !bound) return fail(bound.error());
    data.done = had->collect_skip([](const db::Row& r) { return r.text(0); });
    return data;
}

Result<std::string> ai_upsell_recommend(std::string customer_id) {
    // Read first, so that a missing configuration ends the request before the customer is looked
    // up.
    AiConfig config = POS_TRY(get_ai_config());
    UpsellData data = POS_TRY(read_upsell_data(customer_id));
    // The names bind by position, and all four are strings: changing the order of either list
    // alone would swap the words in the prompt without a compile error.
    const auto [system_role, domain_keywords, service_terms, customer_terms] =
        get_industry_ai_values("system_role", "domain_keywords", "service_terms", "customer_terms");

    std::string system_prompt = "你是" + system_role + "的智能推荐助手。你擅长" + domain_keywords +
                                "等领域。根据" + customer_terms +
                                "画像和消费记录，推荐3-5个适合的加购" + service_terms +
                                "。以JSON数组输出，每项包含：name(" + service_terms +
                                "名)、reason(推荐理由)、price(预估价格)、script(推荐话术)、"
                                "confidence(匹配度0-100整数)、category(类别)。";
    std::string user_prompt = "客户：" + prompt_json(data.customer) + "\n已做过的项目：" +
                              join(data.done, ", ") + "\n可选项目：" + prompt_json(data.options);
    // The reply is returned as call_ai_chat gives it; the array the prompt asks for is not parsed
    // here.
    return call_ai_chat(config,
                        {{"system", std::move(system_prompt)}, {"user", std::move(user_prompt)}},
                        0.7, 1024, 120);
}

}  // namespace pos::commands::ai
