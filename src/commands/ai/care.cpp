// Personal messages for one customer (care) and for customers who stopped coming (wake-up).
#include "commands/ai/ai.hpp"
#include "commands/ai/customer_data.hpp"
#include "commands/ai/rows.hpp"
#include "db/store.hpp"

namespace pos::commands::ai {
namespace {

// Care kinds and tones are compared byte for byte; anything else is everyday care, warm.
std::string care_label(std::string_view care_type) {
    // For example, "birthday" gives 生日祝福, while "Birthday" differs in case and falls through to
    // 日常关怀.
    if (care_type == "season") return "换季提醒";
    if (care_type == "holiday") return "节日问候";
    if (care_type == "birthday") return "生日祝福";
    if (care_type == "anniversary") return "到店纪念";
    if (care_type == "post_service") return "术后/服务后关怀";
    return "日常关怀";
}

// The result is more than prompt text: ai_customer_care searches it for 正式, so rewording the
// professional tone also affects that test.
std::string tone_description(std::string_view tone) {
    if (tone == "专业") return "专业正式";
    if (tone == "活泼") return "活泼有趣";
    return "温暖亲切";
}

// Correlated subquery: the outer statement must name its customers table c. The inner joins drop
// items without a known technician, so the name comes from the newest completed order that has
// one, and is NULL if there is none.
constexpr const char* kLastTechnician =
    "(SELECT e.name FROM order_items oi JOIN orders o ON oi.order_id = o.id JOIN employees e ON "
    "oi.technician_id = e.id WHERE o.customer_id = c.id AND o.status = 'completed' ORDER BY "
    "o.created_at DESC LIMIT 1)";

}  // namespace

// Reads the profile first and the purchases second on one connection. A failed profile read ends
// the call before the purchases are queried, so a returned CareData has its profile filled in.
Result<CareData> read_care_data(const std::string& customer_id) {
    auto conn = POS_TRY(db::get_connection());
    CareData data;
    auto profile =
        conn.query_row(sql::kCareProfile, {customer_id},
                       [](const db::Row& r) -> Result<Json> { return read_care_customer(r); });
    if (!profile) return fail("客户不存在: " + profile.error());
    data.profile = std::move(*profile);
    auto st = conn.prepare(sql::kCarePurchases);
    if (!st) return fail("查询失败: " + st.error());
    if (auto bound = st->bind({customer_id}); !bound) return fail("查询失败: " + bound.error());
    data.purchases = json_rows(*st, [](const db::Row& r) {
        return json_object("service", col_text(r, 0), "date", col_text(r, 1));
    });
    return data;
}

Result<std::string> ai_customer_care(std::string customer_id, std::string care_type,
                                     std::optional<std::string> tone) {
    // Comes first so that switched-off AI ends the command before customer data is read.
    AiConfig config = POS_TRY(get_ai_config());
    CareData data = POS_TRY(read_care_data(customer_id));
    const std::string label = care_label(care_type);
    // 温暖 has no branch of its own in tone_description; it reaches the final return like an unknown
    // tone.
    const std::string tone_text = tone_description(tone.value_or("温暖"));
    // Completes the phrase before 不生硬: a warm tone reads 温暖亲切自然不生硬, a professional one 专业正式不生硬.
    const std::string extra_word = tone_text.find("正式") != std::string::npos ? "" : "自然";
    // The names bind by position, so they must stay in the same order as the keys; a swap would
    // compile and put the wrong words into the prompt.
    const auto [system_role, domain_keywords, service_terms, customer_terms] =
        get_industry_ai_values("system_role", "domain_keywords", "service_terms", "customer_terms");

    // The system prompt carries the role and the writing rules, the user prompt the customer's
    // data. The label and tone appear in both.
    std::string system_prompt = "你是" + system_role + "的" + customer_terms + "关怀助手。你擅长" +
                                domain_keywords + "等领域。根据客户信息生成个性化的" + label +
                                "消息。要求：语气" + tone_text + extra_word +
                                "不生硬，包含客户姓名、最近做的" + service_terms +
                                "、具体注意事项。80-200字。只输出消息内容，不要输出标题或解释。";
    std::string user_prompt = "客户信息：" + prompt_json(data.profile) + "\n最近消费：" +
                              prompt_json(data.purchases) + "\n关怀类型：" + label +
                              "\n语气风格：" + tone_text;
    return call_ai_chat(config,
                        {{"system", std::move(system_prompt)}, {"user", std::move(user_prompt)}},
                        0.8, 512, 120);
}

Result<std::string> ai_dormant_wakeup(std::vector<std::string> customer_ids) {
    AiConfig config = POS_TRY(get_ai_config());
    Json customers = Json::array();
    {
        // The inner block ends the statement and then the connection before the vocabulary lookup,
        // which is given no connection, and before the request.
        auto conn = POS_TRY(db::get_connection());
        auto st = conn.prepare(std::string("SELECT c.name, c.last_visit, c.total_spending, "
                                           "c.preferences, ") +
                               kLastTechnician + " as last_tech FROM customers c WHERE c.id = ?1");
        // Ids whose row cannot be read are left out, so a failing statement leaves them all out.
        if (st) {
            for (const auto& id : customer_ids) {
                // One prepared statement serves all ids. SQLite refuses new bindings on a
                // statement that has been stepped and not reset.
                st->reset();
                if (!st->bind({id})) continue;
                auto found = st->step();
                // The first test rejects a failed step, the second an id without a row. Three ids
                // with one unknown give two entries. The id is passed along because the SELECT
                // does not return it and the reply must name it.
                if (found && *found) customers.push_back(read_dormant_customer(st->row(), id));
            }
        }
    }
    const auto [system_role, domain_keywords, service_terms, customer_terms, technician_terms] =
        get_industry_ai_values("system_role", "domain_keywords", "service_terms", "customer_terms",
                               "technician_terms");

    std::string system_prompt =
        "你是" + system_role + "的" + customer_terms + "唤醒助手。你擅长" + domain_keywords +
        "等领域。为每个沉睡" + customer_terms + "生成一段个性化唤醒消息。要求：提及客户历史消费" +
        service_terms + "、点名上次服务的" + technician_terms +
        "名字、语气温暖不过度推销。每人80-150字。以JSON数组输出，每项包含customer_id、customer_"
        "name、content字段。";
    std::string user_prompt = "沉睡客户列表：" + prompt_json(customers);
    // One reply holds the messages for all the customers, so the limit of 2048 tokens is shared
    // among them, against 512 for a single care message. The JSON array asked for is returned as
    // text, not parsed here.
    return call_ai_chat(config,
                        {{"system", std::move(system_prompt)}, {"user", std::move(user_prompt)}},
                        0.7, 2048, 120);
}

}  // namespace pos::commands::ai
