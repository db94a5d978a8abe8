// A month's marketing advice from five of the store's figures.
#include <fmt/format.h>

#include "commands/ai/ai.hpp"
#include "commands/marketing/marketing.hpp"
#include "commands/marketing/statements.hpp"
#include "core/clock.hpp"
#include "core/text.hpp"
#include "db/store.hpp"

namespace pos::commands::marketing {
namespace {

// Turns a failed query into the fallback without reporting it, so one unreadable figure does not
// stop the advice. The prompt then shows 0 or an empty name.
template <class T>
T value_or(db::Connection& conn, std::string_view sql, std::initializer_list<db::Param> params,
           T fallback) {
    auto v = conn.query_value<T>(sql, params);
    return v ? *v : fallback;
}

// "{level}: {n}人" per level, most customers first; unreadable rows are skipped and a failed
// step ends the list.
Result<std::string> member_distribution(db::Connection& conn) {
    // Unlike the single figures, a failure to prepare this query or take its first step is
    // returned as an error and ends the command.
    auto st = conn.prepare(sql::kMemberLevels);
    if (!st) return fail("Failed to prepare member query: " + st.error());
    std::vector<std::string> parts;
    bool first = true;
    for (;;) {
        auto more = st->step();
        // The flag separates a query that never started from one that broke off later: the first
        // is an error, the second keeps the levels gathered so far.
        if (!more) {
            if (first) return fail("Failed to query member distribution: " + more.error());
            break;
        }
        first = false;
        // No further row. An empty customer table ends here on the first pass and gives empty
        // text, not an error.
        if (!*more) break;
        auto level = st->row().text(0);
        auto count = st->row().i64(1);
        if (level && count) parts.push_back(*level + ": " + std::to_string(*count) + "人");
    }
    // Groups of 12 and 5 customers at levels A and B give "A: 12人, B: 5人".
    return join(parts, ", ");
}

}  // namespace

Result<std::string> get_marketing_suggestions() {
    double revenue = 0;
    std::int64_t new_customers = 0, at_risk = 0;
    std::string top_service, members;
    {
        auto conn = POS_TRY(db::get_connection());
        const DateTime now = now_local();
        // Gives "YYYY-MM-01 00:00:00", the inclusive start for the order queries, which compare it
        // with created_at.
        const std::string month_start = now.month_text() + "-01 00:00:00";
        revenue = value_or<double>(conn, sql::kMonthRevenue, {month_start}, 0.0);
        // The first seven characters are "YYYY-MM". The full text would sort after a plain
        // "YYYY-MM-01" and so miss customers stored with just the date of the first day.
        new_customers =
            value_or<std::int64_t>(conn, sql::kNewCustomers, {month_start.substr(0, 7)}, 0);
        // Sixty days before the program's clock, so the count follows the same "now" as the
        // month above.
        at_risk = value_or<std::int64_t>(conn, sql::kAtRiskCustomers, {now.text()}, 0);
        // Stays empty when no service was sold this month; the prompt line then has its label
        // alone.
        top_service = value_or<std::string>(conn, sql::kTopService, {month_start}, std::string());
        members = POS_TRY(member_distribution(conn));
    }
    const std::string store_name = ai::prompt_store_name();
    // Fetched after the block above has released its connection, so that one is not held during
    // this call or the request.
    ai::AiConfig config = POS_TRY(ai::get_ai_config());

    std::string system = "你是" + store_name +
                         "的营销顾问。请根据门店数据提供具体的营销建议。建议应包括：1.客户维系策略 "
                         "2.促销活动建议 3.会员升级方案 4.淡旺季应对。请用中文回答，条理清晰，"
                         "建议要可操作。";
    // One labelled figure per line; revenue has two decimals, so 1234.5 appears as 1234.50.
    std::string user = join(
        {
            "请根据以下门店数据提供营销建议：",
            fmt::format("本月营收: {:.2f}", revenue),
            "本月新客: " + std::to_string(new_customers),
            "流失风险客户: " + std::to_string(at_risk) + "人(60天未到店)",
            "热门服务: " + top_service,
            "会员分布: " + members,
        },
        "\n");
    return ai::call_ai_chat(config, {{"system", std::move(system)}, {"user", std::move(user)}}, 0.7,
                            2048, 120);
}

}  // namespace pos::commands::marketing
