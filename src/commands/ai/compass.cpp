// The store compass: the six-dimension diagnosis, its saved result and the scenario simulation.

#include "commands/ai/ai.hpp"
#include "core/clock.hpp"
#include "db/store.hpp"

namespace pos::commands::ai {
namespace {

std::string join_lines(std::initializer_list<std::string> lines) {
    std::string out;
    // A flag rather than a test for empty output, so that an empty first line still gets its line
    // break.
    bool first = true;
    for (const auto& l : lines) {
        if (!first) out += '\n';
        first = false;
        out += l;
    }
    return out;
}

// The JSON document of a reply, {"raw_text": reply} without one, or the parse error.
Result<Json> reply_document(const std::string& cleaned, std::string_view tag,
                            std::string_view none_line, bool head_in_error) {
    auto found = extract_json(cleaned);
    // Finding no document is not a failure: the caller gets a success holding the reply under
    // raw_text, and has to look for that key before reading the requested fields.
    if (!found) {
        // none_line brings its own leading space, as nothing is put between it and the tag.
        log_line(std::string(tag) + std::string(none_line));
        return Json{{"raw_text", cleaned}};
    }
    log_line(std::string(tag) + " JSON提取成功，长度: " + std::to_string(found->size()));
    try {
        return Json::parse(*found);
    } catch (const std::exception& e) {
        std::string text = std::string(tag) + " JSON解析失败: " + e.what();
        if (head_in_error) text += "。内容前200字: " + first_chars(cleaned, 200);
        return fail(text);
    }
}

// On insert ?3 fills both times. On conflict created_at is left alone, so it keeps the moment the
// key was first stored.
constexpr const char* kUpsertSetting =
    "INSERT INTO settings (key, value, created_at, updated_at) VALUES (?1, ?2, ?3, ?3) ON "
    "CONFLICT(key) DO UPDATE SET value = ?2, updated_at = ?3";

}  // namespace

// Runs the stages in order of cost: the AI switch, the data snapshot, then the request. Each
// failure carries its own prefix, which tells the user which stage stopped. Nothing is stored
// here; save_compass_result is a separate call.
Result<Json> ai_compass_analysis() {
    auto config = get_ai_config();
    if (!config) return fail("[罗盘] AI配置读取失败: " + config.error());
    auto snapshot = build_compass_snapshot();
    if (!snapshot) return fail("[罗盘] 数据聚合失败: " + snapshot.error());
    const std::string store_name = prompt_store_name();
    // Five names for five bindings, matched by position. Swapped entries of the same type would
    // still compile and put the wrong terms into the prompt.
    const auto [system_role, domain_keywords, customer_terms, service_terms, technician_terms] =
        get_industry_ai_values("system_role", "domain_keywords", "customer_terms", "service_terms", "technician_terms");

    // The keys below are the form the model is asked for, but reply_document does not compare the
    // reply with it. Any JSON document passes, so readers must allow for missing keys and for
    // scores out of range.
    std::string system_prompt = join_lines({
        "你是" + store_name + "的" + system_role + "，擅长" + domain_keywords + "领域的经营分析。",
        "",
        "请根据以下门店全量数据，进行六维度经营健康分析：",
        "1. 客群力（" + customer_terms + "规模、分层、留存、活跃度）",
        "2. 营销力（内容产出、活动执行、渠道覆盖）",
        "3. 服务力（" + service_terms + "完成率、热门集中度、项目丰富度）",
        "4. 管理力（" + technician_terms + "利用率、排班、考勤、人均产出）",
        "5. 产品力（SKU丰富度、套餐转化、库存健康度）",
        "6. 增长力（营收趋势、新客趋势、复购趋势）",
        "",
        "输出严格JSON格式：",
        "{",
        R"("overall_score": 0-100整数,)",
        R"("dimensions": [)",
        R"({"key":"customer_power","label":"客群力","score":0-100,"level":"优秀|良好|一般|较差","metrics":[{"label":"指标名","value":"值","trend":"up|down|stable"}],"diagnosis":"诊断说明"},)",
        "...6个维度",
        "],",
        R"("alerts": [{"level":"high|medium|low","dimension":"维度key","message":"预警内容"}],)",
        R"("business_advice": [{"title":"建议标题","detail":"具体内容","priority":"high|medium|low"}],)",
        R"("marketing_advice": [{"title":"建议标题","detail":"具体内容","priority":"high|medium|low"}],)",
        R"("management_advice": [{"title":"建议标题","detail":"具体内容","priority":"high|medium|low"}],)",
        R"("action_items": [{"action":"行动项","expected_impact":"预期效果","difficulty":"easy|medium|hard"}])",
        "}",
    });
    std::string user_content = "门店经营数据：\n" + prompt_json(*snapshot);

    log_line("[罗盘] system_prompt长度: " + std::to_string(system_prompt.size()) +
         ", user_content长度: " + std::to_string(user_content.size()));
    // The figures in this text are written by hand and must follow the arguments of the call
    // below.
    log_line("[罗盘] 开始调用AI API (timeout=300s, max_tokens=8192)...");
    auto reply = call_ai_chat(
        *config, {{"system", std::move(system_prompt)}, {"user", std::move(user_content)}}, 0.4,
        8192, 300);
    if (!reply) return fail("[罗盘] AI调用失败: " + reply.error());
    std::string cleaned = strip_think_tags(*reply);
    log_line("[罗盘] AI返回内容长度: " + std::to_string(cleaned.size()) + " 字符");
    // Cut by characters, so the log line does not end in half a Chinese character.
    log_line("[罗盘] AI返回前200字符: " + first_chars(cleaned, 200));
    return reply_document(cleaned, "[罗盘]", " 无法从返回内容中提取JSON，返回raw_text", true);
}

Status save_compass_result(std::string result) {
    auto conn = POS_TRY(db::get_connection());
    // Taken once, so the saved time and the row stamps of both settings are the same text.
    const std::string now = now_text();
    // Both rows in one transaction: a result is never paired with another save's time, and a
    // failure leaves the earlier pair.
    auto tx = db::Transaction::immediate(conn);
    if (!tx) return fail("保存罗盘结果失败: " + tx.error());
    if (auto r = conn.execute(kUpsertSetting, {"compass_analysis", result, now}); !r)
        return fail("保存罗盘结果失败: " + r.error());
    if (auto r = conn.execute(kUpsertSetting, {"compass_analysis_time", now, now}); !r)
        return fail("保存罗盘时间失败: " + r.error());
    if (auto r = tx->commit(); !r) return fail("保存罗盘时间失败: " + r.error());
    return ok();
}

// The result comes back as the text that was saved, not parsed. Without a result the load fails,
// while a missing time only gives an empty string.
Result<Json> load_compass_result() {
    auto conn = POS_TRY(db::get_connection());
    auto result =
        conn.query_value<std::string>("SELECT value FROM settings WHERE key = 'compass_analysis'");
    if (!result) return fail("暂无诊断记录");
    auto time = conn.query_value<std::string>(
        "SELECT value FROM settings WHERE key = 'compass_analysis_time'");
    return Json{{"result", *result}, {"time", time ? *time : std::string()}};
}

// The date is part of the key, so each day counts in a row of its own and starts from zero without
// any reset.
std::string scenario_counter_key(std::string_view date) {
    return "compass_scenario_count_" + std::string(date);
}

Result<Json> ai_compass_scenario(std::string scenario, Json current_metrics) {
    {
        // This block ends before the model is called, so neither the connection nor the write
        // transaction is held during a request that may take 180 seconds.
        auto conn = db::get_connection();
        if (!conn) return fail("数据库连接失败: " + conn.error());
        const DateTime now = now_local();
        const std::string key = scenario_counter_key(now.date_text());
        // The check and the increment in one write transaction, so two runs at the same moment
        // never pass on the same count.
        auto tx = db::Transaction::immediate(*conn);
        if (!tx) return fail("更新计数失败: " + tx.error());
        // The count is stored as text, hence the cast; SQLite casts text that does not start with
        // a number to 0. On the first run of a day there is no row, the read yields nothing and
        // count stays 0.
        auto read = conn->query_value<std::int64_t>(
            "SELECT CAST(COALESCE(value, '0') AS INTEGER) FROM settings WHERE key = ?1", {key});
        std::int64_t count = 0;
        if (read && *read >= INT32_MIN && *read <= INT32_MAX) count = *read;
        // The stored number is that of the runs already started. Values 0 to 5 pass, so the sixth
        // run reads 5 and writes 6, and the seventh reads 6 and is refused.
        if (count > 5) return fail("算力不足，今日情景模拟次数已用完，请明日再试");
        if (auto w = conn->execute(kUpsertSetting, {key, std::to_string(count + 1), now.text()});
            !w)
            return fail("更新计数失败: " + w.error());
        // The commit comes before the configuration is read and the model is called, so a run that
        // fails later still counts.
        if (auto cm = tx->commit(); !cm) return fail("更新计数失败: " + cm.error());
    }

    auto config = get_ai_config();
    if (!config) return fail("[罗盘-情景] AI配置读取失败: " + config.error());
    const std::string store_name = prompt_store_name();
    const auto [system_role, domain_keywords, customer_terms] =
        get_industry_ai_values("system_role", "domain_keywords", "customer_terms");
    std::string metrics;
    try {
        // Indented by two spaces, unlike the compact prompt_json, but with the same rule for text
        // that cannot be written: the prompt goes out with the scores left blank.
        metrics = current_metrics.dump(2);
    } catch (const std::exception&) {
        metrics.clear();
    }

    // The form asks for score_change as +N, and JSON numbers allow no leading plus. The model may
    // well answer +5, which extract_json turns into 5.
    std::string system_prompt = join_lines({
        "你是" + store_name + "的" + system_role + "，擅长" + domain_keywords + "领域的经营分析。",
        "当前" + customer_terms + "的六维度评分：" + metrics,
        "",
        "请针对情景「" + scenario + "」进行模拟分析，输出严格JSON：",
        "{",
        R"("scenario": "情景描述",)",
        R"("expected_improvement": {"dimension": "维度key", "score_change": +N, "description": "改善说明"},)",
        R"("steps": [{"step": 1, "action": "具体行动", "detail": "详细说明"}],)",
        R"("risks": ["风险1", "风险2"],)",
        R"("timeline": "预计见效时间")",
        "}",
    });
    // The scenario is in both messages: the system text sets it as the task and the user text asks
    // for it.
    auto reply = call_ai_chat(
        *config, {{"system", std::move(system_prompt)}, {"user", "请分析情景：" + scenario}}, 0.5,
        2048, 180);
    if (!reply) return fail("[罗盘-情景] AI调用失败: " + reply.error());
    std::string cleaned = strip_think_tags(*reply);
    log_line("[罗盘-情景] AI返回长度: " + std::to_string(cleaned.size()));
    return reply_document(cleaned, "[罗盘-情景]", " 无法提取JSON，返回raw_text", false);
}

}  // namespace pos::commands::ai
