// The revenue forecast from the completed orders of the last twelve months, per month: the
// whole months from their summaries, the first and the current one from the daily summaries.
#include <fmt/format.h>

#include <algorithm>

#include "commands/ai/ai.hpp"
#include "commands/ai/customer_data.hpp"
#include "commands/ai/rows.hpp"
#include "core/text.hpp"
#include "db/store.hpp"

namespace pos::commands::ai {

// Cuts the span from the oldest order to the end of this month at month borders, with each upper
// bound exclusive. With a start of 2024-03-15 10:20:00 and a now in March 2025, the first window
// runs from that moment to 2024-04-01, the whole months from there to 2025-03-01, the current
// month to 2025-04-01, and later begins at 2025-04-01.
RevenueWindows revenue_windows(const std::string& start, const DateTime& now) {
    RevenueWindows w;
    const int year = std::stoi(start.substr(0, 4));
    const int month = std::stoi(start.substr(5, 2));
    // A start at midnight on the 1st already opens a whole month. Any other start moves on to the
    // next month, and December rolls over: 12 % 12 + 1 gives 1 with the year raised by one.
    const DateTime first_whole = start.substr(7) == "-01 00:00:00"
                                     ? DateTime{year, month, 1}
                                     : DateTime{month == 12 ? year + 1 : year, month % 12 + 1, 1};
    const DateTime current{now.year, now.month, 1};
    const DateTime next{now.month == 12 ? now.year + 1 : now.year, now.month % 12 + 1, 1};
    // With a start on a month border the first window stays unset, and both functions below test
    // for that before using it.
    if (start != first_whole.text()) {
        w.first = db::SummaryWindow{start, first_whole.text(), true};
        w.first_month = start.substr(0, 7);
    }
    w.whole = {first_whole.text(), current.text(), true};
    w.current = {current.text(), next.text(), true};
    w.current_month = current.month_text();
    w.later = next.text();
    return w;
}

// Announces the windows that revenue_months_statement will read, so it has to run before
// reads.begin(), and both must be given the same windows.
void prepare_revenue_reads(db::SummaryReads& reads, const RevenueWindows& w) {
    if (w.first) reads.prepare(db::summary::kOrders, *w.first);
    reads.prepare(db::summary::kMonths, w.whole);
    reads.prepare(db::summary::kOrders, w.current);
}

// Builds one UNION ALL statement from up to four parts: the cut first month, the whole months, the
// current month and anything dated later. The values go into the binder, so its params must be
// bound to the prepared statement afterwards.
Result<std::string> revenue_months_statement(db::SummaryReads& reads, const RevenueWindows& w,
                                             db::Binder& b) {
    auto part = [&](const db::SummaryWindow& window,
                    const std::string& month) -> Result<std::string> {
        const std::string label = b(month);
        const std::string range = fmt::format("o.created_at >= {} AND o.created_at < {}",
                                              b(window.lower), b(*window.upper));
        auto hours = POS_TRY(reads.rows(db::summary::kOrderHours, window, b));
        return fmt::format(fmt::runtime(sql::kPartMonthRevenue), fmt::arg("month", label),
                           fmt::arg("range", range), fmt::arg("hours", hours));
    };
    std::vector<std::string> parts;
    if (w.first) parts.push_back(POS_TRY(part(*w.first, w.first_month)));
    parts.push_back(POS_TRY(reads.rows(db::summary::kMonthOrders, w.whole, b)));
    parts.push_back(POS_TRY(part(w.current, w.current_month)));
    parts.push_back(
        fmt::format(fmt::runtime(sql::kLaterMonthsRevenue), fmt::arg("from", b(w.later))));
    return fmt::format(fmt::runtime(sql::kSummedMonthlyRevenue),
                       fmt::arg("parts", fmt::format("{}", fmt::join(parts, " UNION ALL "))));
}

// Opens its own connection and gives it up on return, so forecast_revenue holds none while the AI
// request runs.
Result<std::vector<std::string>> read_revenue_month_lines(const DateTime& now) {
    auto conn = POS_TRY(db::get_connection());
    auto start =
        conn.query_value<std::optional<std::string>>(sql::kMonthlyRevenueStart, {now.text()});
    if (!start) return fail("Failed to query historical data: " + start.error());
    // A start of NULL is no failure: the empty list lets the caller answer that there is too
    // little history.
    if (!*start) return std::vector<std::string>{};
    const RevenueWindows windows = revenue_windows(**start, now);
    db::SummaryReads reads(conn, now.date_text());
    prepare_revenue_reads(reads, windows);
    if (auto begun = reads.begin(); !begun)
        return fail("Failed to query historical data: " + begun.error());
    db::Binder b;
    auto statement = revenue_months_statement(reads, windows, b);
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
        // One prompt line per month, such as "2025-03: 营收 1234.50, 订单 12, 客户 9".
        return month + ": 营收 " + two_decimals(revenue) + ", 订单 " + std::to_string(orders) +
               ", 客户 " + std::to_string(customers);
    });
}

Result<std::string> forecast_revenue(std::int32_t months) {
    // A horizon outside 1 to 12 is pulled to the nearer end: 0 becomes 1 and 24 becomes 12.
    const std::string horizon = std::to_string(std::clamp(months, 1, 12));
    std::vector<std::string> month_lines = POS_TRY(read_revenue_month_lines(now_local()));
    // Refused before the configuration is read, so no request goes out without figures.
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
