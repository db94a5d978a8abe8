// The revenue forecast from the completed orders of the last twelve months, per month.
#include <algorithm>

#include "commands/ai/ai.hpp"
#include "commands/ai/customer_data.hpp"
#include "commands/ai/rows.hpp"
#include "core/text.hpp"
#include "db/store.hpp"

namespace pos::commands::ai {

Result<std::vector<std::string>> read_revenue_month_lines(const DateTime& now) {
    auto conn = POS_TRY(db::get_connection());
    // The whole months from their summaries, the first and the current one from the orders.
    auto start =
        conn.query_value<std::optional<std::string>>(sql::kMonthlyRevenueStart, {now.text()});
    if (!start) return fail("Failed to query historical data: " + start.error());
    if (!*start) return std::vector<std::string>{};
    const db::SummaryWindow window{**start, std::nullopt};
    db::SummaryReads reads(conn, now.date_text());
    reads.prepare(db::summary::kMonths, window);
    if (auto begun = reads.begin(); !begun)
        return fail("Failed to query historical data: " + begun.error());
    db::Binder b;
    auto statement =
        reads.statement(sql::kSummedMonthlyRevenue, db::summary::kMonthOrders, window, b);
    if (!statement) return fail("Failed to query historical data: " + statement.error());
    auto st = conn.prepare(*statement);
    if (!st) return fail("Failed to prepare revenue query: " + st.error());
    if (auto bound = st->bind(b.params); !bound)
        return fail("Failed to query historical data: " + bound.error());
    // A group whose time the date function cannot read has no month and is left out.
    return st->collect_skip([](const db::Row& r) -> Result<std::string> {
        std::string month = POS_TRY(r.text(0));
        double revenue = POS_TRY(r.real(1));
        std::int64_t orders = POS_TRY(r.i64(2));
        std::int64_t customers = POS_TRY(r.i64(3));
        return month + ": 营收 " + two_decimals(revenue) + ", 订单 " + std::to_string(orders) +
               ", 客户 " + std::to_string(customers);
    });
}

Result<std::string> forecast_revenue(std::int32_t months) {
    const std::string horizon = std::to_string(std::clamp(months, 1, 12));
    std::vector<std::string> month_lines = POS_TRY(read_revenue_month_lines(now_local()));
    if (month_lines.empty()) return fail("没有足够的历史数据来进行预测");

    AiConfig config = POS_TRY(get_ai_config());
    const std::string system_role = get_industry_ai_value("system_role");
    std::string system_prompt = "你是" + system_role +
                                "的数据分析师。请根据历史营收数据分析趋势，预测未来" + horizon +
                                "个月的营收。请提供：1.趋势分析 2.每月预测金额 "
                                "3.建议措施。请用JSON格式输出预测数据，同时附上文字分析。";
    std::string user_prompt = "以下是过去12个月的营收数据：\n" + join(month_lines, "\n") +
                              "\n\n请预测未来" + horizon + "个月的营收趋势。";
    return call_ai_chat(config,
                        {{"system", std::move(system_prompt)}, {"user", std::move(user_prompt)}},
                        0.5, 2048, 120);
}

}  // namespace pos::commands::ai
