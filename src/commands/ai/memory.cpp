// The customer memory bank and AI tags: a service record's extraction appended to the bank,
// and the analysis of the whole bank stored as the customer's AI tags. No connection is held
// while the AI request runs; the result is written on a new connection afterwards.
#include <cstdio>

#include "commands/ai/ai.hpp"
#include "commands/ai/rows.hpp"
#include "core/clock.hpp"
#include "core/text.hpp"
#include "db/store.hpp"

namespace pos::commands::ai {
namespace {

constexpr std::string_view kEmptyReply = "AI响应为空";

// One statement, so that two extractions finishing together both keep their entries and a
// stored bank is never replaced by a rebuilt copy.
constexpr const char* kAppendMemory =
    "UPDATE customers SET memory_bank = CASE WHEN COALESCE(memory_bank,'') = '' THEN ?1 ELSE "
    "memory_bank || char(10) || ?1 END, updated_at = ?2 WHERE id = ?3";

}  // namespace

Result<std::string> ai_service_extract(std::string customer_id, std::string service_text) {
    std::string customer_name;
    {
        auto conn = POS_TRY(db::get_connection());
        auto name = conn.query_value<std::string>("SELECT name FROM customers WHERE id = ?1",
                                                  {customer_id});
        if (name) customer_name = std::move(*name);
    }
    AiConfig config = POS_TRY(get_ai_config());
    const auto [system_role, domain_keywords, service_terms] =
        get_industry_ai_values("system_role", "domain_keywords", "service_terms");

    std::string system_prompt = join(
        {
            "你是" + system_role + "的服务记录分析专家。你擅长" + domain_keywords + "等领域。从" +
                service_terms + "记录中提取关键信息。以JSON格式输出：",
            "- tags: [提取的标签数组，2-6字]",
            "- preferences: [客户偏好数组]",
            "- health_notes: [健康状况备注数组]",
            "- follow_up: [后续建议数组]",
            "- summary: 一句话总结本次" + service_terms + "要点",
            "标签要简短精准，只输出JSON。",
        },
        "\n");
    std::string user_prompt = "客户：" + customer_name + "\n服务记录：" + service_text;
    std::string reply = POS_TRY(call_ai_chat(
        config, {{"system", std::move(system_prompt)}, {"user", std::move(user_prompt)}}, 0.3, 1024,
        120));
    // An empty extraction is no record of the service.
    if (reply.empty()) return fail(std::string(kEmptyReply));

    auto conn = POS_TRY(db::get_connection());
    const std::string entry = "[服务记录]\n" + service_text + "\n[AI提取]\n" + reply + "\n---";
    auto changed = conn.execute(kAppendMemory, {entry, now_text(), customer_id});
    if (!changed) return fail("更新记忆库失败: " + changed.error());
    // The page would otherwise report a record that was stored nowhere.
    if (*changed == 0) return fail("客户不存在");
    return reply;
}

Result<std::string> ai_memory_analyze(std::string customer_id) {
    std::fprintf(stderr, "[AI] ai_memory_analyze called, customer_id=%s\n", customer_id.c_str());
    std::string profile_line;
    std::string bank;
    {
        auto conn = POS_TRY(db::get_connection());
        auto read = conn.query_row(std::string("SELECT ") + kProfileColumns +
                                       ", COALESCE(memory_bank, '') FROM customers WHERE id = ?1",
                                   {customer_id}, [&](const db::Row& r) -> Status {
                                       profile_line = POS_TRY(read_memory_profile_line(r));
                                       bank = POS_TRY(r.text(12));
                                       return ok();
                                   });
        if (!read) return fail("客户不存在");
    }
    const std::string memory_text = bank.empty() ? "（暂无记忆库数据）" : bank;

    AiConfig config = POS_TRY(get_ai_config());
    const auto [system_role, domain_keywords, service_terms, customer_terms] =
        get_industry_ai_values("system_role", "domain_keywords", "service_terms", "customer_terms");

    std::string system_prompt = join(
        {
            "你是资深" + system_role + "。你擅长" + domain_keywords + "等领域。根据" +
                customer_terms + "基础数据和记忆库（历史" + service_terms +
                "记录中AI提取的有效信息）进行全面分析。以JSON格式输出：",
            "- tags: { positive: [正面标签], risk: [风险标签], opportunity: [机会标签] }",
            "- recommendations: [{ name: " + service_terms +
                "名, reason: 推荐理由, estimated_price: 预估价格, script: 推荐话术 }]",
            "- summary: 综合分析总结（200字以内）",
            "- visit_summary: [消费/" + service_terms + "摘要数组]",
            "- care_suggestions: [关怀建议数组]",
            "- condensed_tags: [最核心的5-10个标签，合并去重]",
            "标签简短(2-6字)，分析要基于记忆库中的真实数据，实用具体。",
        },
        "\n");
    std::string user_prompt = "客户数据：" + profile_line + "\n\n记忆库：\n" + memory_text;
    std::string reply = POS_TRY(call_ai_chat(
        config, {{"system", std::move(system_prompt)}, {"user", std::move(user_prompt)}}, 0.5, 2048,
        120));
    // An empty reply must not wipe the tags of an earlier analysis.
    if (reply.empty()) return fail(std::string(kEmptyReply));

    auto conn = POS_TRY(db::get_connection());
    auto changed = conn.execute("UPDATE customers SET ai_tags = ?1, updated_at = ?2 WHERE id = ?3",
                                {reply, now_text(), customer_id});
    if (!changed) return fail("更新标签失败: " + changed.error());
    return reply;
}

}  // namespace pos::commands::ai
