// Sales scripts for one customer: the profile, AI tags, memory, recent purchases and the chosen
// product go into a fixed coaching prompt.
#include "commands/ai/ai.hpp"
#include "commands/marketing/marketing.hpp"
#include "commands/marketing/statements.hpp"
#include "core/phone_mask.hpp"
#include "core/text.hpp"
#include "db/store.hpp"

namespace pos::commands::marketing {
namespace {

// The limit counts bytes: a common Chinese character takes three in UTF-8, so 1000 bytes hold
// about 333 of them.
constexpr std::size_t kMemoryBytes = 1000;

// The reply the pages read, as the model is shown it.
constexpr std::string_view kReplySkeleton = R"({
  "analysis": "简要分析为什么这样设计话术（2-3句话）",
  "customer_reading": {
    "preferences": ["偏好1", "偏好2"],
    "communication_tip": "沟通建议",
    "spending_level": "消费水平判断"
  },
  "script": {
    "opening": "开场切入话术",
    "approach": "切入正题话术",
    "objection_handling": "化解异议话术",
    "closing": "促单成交话术"
  },
  "follow_up": "后续跟进建议"
})";

// Prompt data is read with defaults: a NULL or unreadable column is the empty text or 0.
std::string text_or_empty(const db::Row& row, int col) {
    // Two layers are opened here: the outer one is a failed read, the inner one a NULL column.
    // Both must be tested before the double dereference.
    auto v = row.opt_text(col);
    return v && *v ? **v : std::string();
}
double real_or_zero(const db::Row& row, int col) {
    auto v = row.real(col);
    return v ? *v : 0.0;
}
std::int64_t int_or_zero(const db::Row& row, int col) {
    auto v = row.i64(col);
    return v ? *v : 0;
}

// The match is exact, so a missing tone, "Casual" with a capital or an unknown word all get the
// warm default.
std::string_view tone_label(const std::optional<std::string>& tone) {
    if (tone && *tone == "casual") return "轻松幽默";
    if (tone && *tone == "professional") return "专业严谨";
    return "亲切温暖";
}

// The tags and memory stay out of the profile JSON because each gets its own section of the
// prompt, and the memory is shortened first.
struct CustomerFacts {
    Json profile;
    std::string ai_tags;
    std::string memory;
};

struct Product {
    std::string name;
    double price = 0.0;
    std::string category;
    std::string description;
};

// The one required read of the customer's data: its failure ends the command, while purchases and
// product fall back to nothing.
Result<CustomerFacts> read_customer(db::Connection& conn, const std::string& id) {
    auto facts =
        conn.query_row(sql::kScriptCustomer, {id}, [](const db::Row& r) -> Result<CustomerFacts> {
            CustomerFacts f;
            // Columns are taken by position, 0 to 9, so their order must stay that of
            // kScriptCustomer. The phone goes in masked, or as empty text when no mask comes back,
            // so the full number is not put in the profile that is sent out.
            f.profile = Json{{"name", text_or_empty(r, 0)},
                             {"gender", text_or_empty(r, 1)},
                             {"member_level", text_or_empty(r, 2)},
                             {"total_spending", real_or_zero(r, 3)},
                             {"visit_count", int_or_zero(r, 4)},
                             {"last_visit", text_or_empty(r, 5)},
                             {"birthday", text_or_empty(r, 6)},
                             {"phone", mask_phone(text_or_empty(r, 7), false).value_or("")}};
            f.ai_tags = text_or_empty(r, 8);
            f.memory = text_or_empty(r, 9);
            return f;
        });
    if (!facts) return fail("客户不存在: " + facts.error());
    return facts;
}

// The newest ten completed purchase lines; what cannot be read ends the list quietly.
Json read_purchases(db::Connection& conn, const std::string& id) {
    // Starting from an array means a failed prepare or bind still gives the prompt an empty list,
    // not a null.
    Json list = Json::array();
    auto st = conn.prepare(sql::kScriptPurchases);
    if (!st || !st->bind({id})) return list;
    // The date is column 2 because the statement selects item, price, then time.
    auto rows = st->collect_skip([](const db::Row& r) -> Result<Json> {
        return Json{{"date", text_or_empty(r, 2)},
                    {"item", text_or_empty(r, 0)},
                    {"price", real_or_zero(r, 1)}};
    });
    for (auto& row : rows) list.push_back(std::move(row));
    return list;
}

// A failed lookup, an unknown id included, becomes none, and the script is then written without a
// recommended product.
std::optional<Product> read_product(db::Connection& conn, const std::string& id) {
    auto p = conn.query_row(sql::kScriptProduct, {id}, [](const db::Row& r) -> Result<Product> {
        return Product{text_or_empty(r, 0), real_or_zero(r, 1), text_or_empty(r, 2),
                       text_or_empty(r, 3)};
    });
    if (!p) return std::nullopt;
    return *p;
}

// Builds the whole section with its own blank lines, because the caller glues it straight onto the
// tone heading. With no product it is empty and that heading starts its line directly; with one,
// the closing two newlines keep the heading apart from the description.
std::string product_block(const std::optional<Product>& p) {
    if (!p) return {};
    return "\n\n## 推荐项目\n名称: " + ai::prompt_json(Json(p->name)) + " | 价格: ¥" +
           ai::prompt_json(Json(p->price)) + " | 类别: " + ai::prompt_json(Json(p->category)) +
           "\n" + p->description + "\n\n";
}

}  // namespace

Result<std::string> ai_sales_scripts(std::string customer_id, std::string dilemma,
                                     std::optional<std::string> target_product_id,
                                     std::optional<std::string> tone,
                                     std::optional<std::string> /*scenario: read, not used*/) {
    // These are declared outside the block so that they outlive the connection and can be used to
    // build the prompt after it is released.
    ai::AiConfig config;
    CustomerFacts facts;
    Json purchases;
    std::optional<Product> product;
    std::array<std::string, 4> vocabulary;
    {
        // Everything the request needs is read here, in one read transaction of one connection,
        // which goes back before the request.
        auto conn = POS_TRY(db::get_connection());
        // Declared after conn, so it is destroyed first, while its connection still exists. Under
        // SQLite a deferred transaction fixes its view at the first read, so the reads below
        // describe one state of the store.
        auto snapshot = POS_TRY(db::Transaction::deferred(conn));
        config = POS_TRY(ai::get_ai_config(conn));
        facts = POS_TRY(read_customer(conn, customer_id));
        purchases = read_purchases(conn, customer_id);
        if (target_product_id) product = read_product(conn, *target_product_id);
        // The four keys are unpacked by position further down; changing their order here means
        // changing it there too.
        vocabulary = ai::get_industry_ai_values(conn, "system_role", "domain_keywords",
                                                "customer_terms", "technician_terms");
    }

    // The end of the memory is kept and the beginning dropped when it is over the limit.
    const std::string memory = utf8_tail(facts.memory, kMemoryBytes);
    const std::string_view tone_text = tone_label(tone);
    const std::string block = product_block(product);
    // Names the array's elements in the order the keys were requested: system_role first,
    // technician_terms last.
    const auto& [system_role, domain_keywords, customer_terms, technician_terms] = vocabulary;
    const std::string profile_json = ai::prompt_json(facts.profile);
    const std::string purchases_json = ai::prompt_json(purchases);

    // Each element becomes a line, and an empty string becomes a blank line between sections. The
    // headings use the industry's own word for a customer, so the same text serves different
    // trades.
    std::string system = join(
        {
            "你是" + system_role + "的销售话术教练。你擅长" + domain_keywords + "等领域。根据" +
                customer_terms + "画像和员工销售困境，生成最有针对性的实战话术。",
            "",
            "## " + customer_terms + "画像",
            profile_json,
            "",
            "## " + customer_terms + "AI标签",
            facts.ai_tags,
            "",
            "## " + customer_terms + "记忆（AI提取的服务洞察）",
            memory,
            "",
            "## 近期消费记录",
            purchases_json,
            "",
            block + "## 语气要求",
            std::string(tone_text),
            "",
            "请综合分析" + customer_terms + "画像和销售困境，生成最优实战话术。话术必须简短实用，" +
                technician_terms + "可直接使用。",
            "以JSON格式输出：",
            std::string(kReplySkeleton),
        },
        "\n");
    // The employee's words go in the user message, apart from the instructions and customer data
    // of the system message.
    std::string user = "我当前的销售困境：\n" + dilemma;
    // The skeleton only asks the model for that shape. The reply is not parsed here, so a caller
    // has to cope with text that is not valid JSON.
    return ai::call_ai_chat(config, {{"system", std::move(system)}, {"user", std::move(user)}}, 0.7,
                            2048, 120);
}

}  // namespace pos::commands::marketing
