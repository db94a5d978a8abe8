// The one-shot AI analysis of one customer from the profile and the latest completed orders.
#include "commands/ai/ai.hpp"
#include "commands/ai/rows.hpp"
#include "core/text.hpp"
#include "db/store.hpp"

namespace pos::commands::ai {

Result<std::string> analyze_customer(std::string customer_id) {
    std::string profile_line;
    std::vector<std::string> order_lines;
    {
        // The connection and the statement live only in this block. Plain strings leave it, so
        // nothing is held open while the model answers, which may take up to 120 seconds.
        auto conn = POS_TRY(db::get_connection());
        // The profile comes first, so an unknown customer stops here and no orders are read.
        auto line = read_customer_profile_line(conn, customer_id);
        if (!line) return fail("客户不存在");
        profile_line = std::move(*line);
        // The limit counts item lines, newest order first.
        auto st = conn.prepare(
            "SELECT o.created_at, o.final_amount, oi.item_name, oi.type FROM orders o JOIN "
            "order_items oi ON o.id = oi.order_id WHERE o.customer_id = ?1 AND o.status = "
            "'completed' ORDER BY o.created_at DESC LIMIT 10");
        if (!st) return fail("Failed to prepare order query: " + st.error());
        if (auto bound = st->bind({customer_id}); !bound)
            return fail("Failed to query orders: " + bound.error());
        order_lines = st->collect_skip(read_recent_order_line);
    }
    // Read after the customer, so an unknown id is reported even when AI is switched off.
    AiConfig config = POS_TRY(get_ai_config());
    const auto [system_role, domain_keywords, service_terms] =
        get_industry_ai_values("system_role", "domain_keywords", "service_terms");

    // The model is asked for JSON, but its reply is returned as plain text without passing through
    // extract_json. The caller has to cope with fences or prose around it.
    std::string system_prompt = join(
        {
            "你是一位专业的" + system_role + "。你擅长" + domain_keywords +
                "等领域。请根据客户数据提供深入分析。以JSON格式输出，包含以下字段：",
            "- tags: { positive: [正面标签数组], risk: [风险标签数组], opportunity: "
            "[机会标签数组] }",
            "- recommendations: [{ name: " + service_terms +
                "名, reason: 推荐理由, estimated_price: 预估价格, script: 推荐话术 }]",
            "- summary: 综合分析总结文字",
            "- visit_summary: 最近消费摘要数组",
            "请用中文，标签简短(2-6字)，分析实用具体。",
        },
        "\n");
    // With no completed orders the heading for recent purchases still stands, and the analysis
    // rests on the profile alone.
    std::string user_prompt = join(
        {
            "请分析以下客户数据：",
            "",
            "客户信息：" + profile_line,
            "",
            "近期消费记录：",
            join(order_lines, "\n"),
        },
        "\n");
    return call_ai_chat(config,
                        {{"system", std::move(system_prompt)}, {"user", std::move(user_prompt)}},
                        0.7, 2048, 120);
}

}  // namespace pos::commands::ai
