// The dashboard figures and today's summary: one statement per figure, each on its own, a
// figure that cannot be computed reading 0. The window and the month are read from the daily
// summaries of their whole days (today's up to the current hour) and the rows of the rest;
// the window's distinct customers from the customers' month bits of its whole months and the
// rows of the rest, a single day's from the day's entries of its index, in customer order.
#include <fmt/format.h>

#include "commands/analytics/analytics.hpp"
#include "commands/analytics/statements.hpp"
#include "core/clock.hpp"
#include "db/prefix_filter.hpp"
#include "db/store.hpp"
#include "db/summaries.hpp"

namespace pos::commands::analytics {

namespace {

// The window test on one column: a day prefix as a half-open range, or an inclusive range
// of timestamps.
struct Window {
    bool single_day = false;
    std::string start;                // the prefix of a single day; otherwise the lower bound
    std::string end;                  // the upper bound of a range
    std::string first_day, last_day;  // the dates as given

    db::PrefixFilter on(std::string_view column) const {
        if (single_day) return db::prefix_filter(column, start);
        return {fmt::format("{} BETWEEN ?1 AND ?2", column), {start, end}};
    }
    // The same window on a column of dates, which carry no time of day.
    db::PrefixFilter on_days(std::string_view column) const {
        if (single_day) return db::prefix_filter(column, start);
        return {fmt::format("{} BETWEEN ?1 AND ?2", column), {first_day, last_day}};
    }
    // Whether the summaries hold the window: a range, or one whole day (not a month's or an
    // empty prefix).
    bool summable() const {
        return !single_day || (start.size() == 10 && parse_date(start).has_value());
    }
    // A day as its prefix holds it: from its date to the next day's (a time of the day that
    // is no time, "2025-03-15 xx", is the day's too).
    db::SummaryWindow summed() const {
        if (single_day) return {start, parse_date(start)->plus_days(1).date_text(), true};
        return {start, end};
    }
};

Window window_of(const std::string& start, const std::string& end) {
    if (start == end) return {true, start, {}, start, end};
    return {false, start + " 00:00:00", end + " 23:59:59", start, end};
}

template <class T>
T figure(db::Connection& c, std::string_view statement, const db::Params& params) {
    auto v = c.query_value<T>(statement, std::span<const db::Param>(params));
    return v ? *v : T{};
}

// A figure of `outer` over the fill's rows of the window (read inside `reads`).
template <class T>
T summed_figure(db::Connection& c, db::SummaryReads& reads, std::string_view outer,
                const db::SummaryFill& fill, const db::SummaryWindow& w) {
    db::Binder b;
    auto statement = reads.statement(outer, fill, w, b);
    return statement ? figure<T>(c, *statement, b.params) : T{};
}

struct WindowFigures {
    double revenue = 0.0;
    std::int64_t orders = 0, customers = 0, appointments = 0;
};

WindowFigures window_figures(db::Connection& c, db::SummaryReads* reads, const Window& w) {
    const auto created = w.on("created_at");
    const auto booked = w.on("appointment_time");
    WindowFigures f;
    if (reads) {
        f.revenue = summed_figure<double>(c, *reads, db::summary::kRevenueOf,
                                          db::summary::kOrderHours, w.summed());
        f.orders = summed_figure<std::int64_t>(c, *reads, db::summary::kOrdersOf,
                                               db::summary::kOrderHours, w.summed());
        if (w.single_day) {
            // The day as the summaries hold it: its prefix and the times up to the next day.
            const auto day = w.summed();
            f.customers = figure<std::int64_t>(
                c, sql::kDayCompletedCustomers,
                {w.start, db::prefix_successor(w.start).value_or(*day.upper), *day.upper});
        } else {
            f.customers = summed_figure<std::int64_t>(c, *reads, db::summary::kCustomersOf,
                                                      db::summary::kMonthCustomers, w.summed());
        }
    } else {
        f.revenue =
            figure<double>(c, std::string(sql::kWindowRevenue) + created.sql, created.params);
        f.orders =
            figure<std::int64_t>(c, std::string(sql::kWindowOrders) + created.sql, created.params);
        f.customers = figure<std::int64_t>(c, std::string(sql::kWindowCustomers) + created.sql,
                                           created.params);
    }
    f.appointments =
        figure<std::int64_t>(c, std::string(sql::kWindowAppointments) + booked.sql, booked.params);
    return f;
}

// The list statement of a window: the plain one for a single day, else `summed` over `fill`.
Result<std::pair<std::string, db::Params>> list_statement(db::SummaryReads* reads, const Window& w,
                                                          std::string_view head,
                                                          std::string_view tail,
                                                          std::string_view summed,
                                                          const db::SummaryFill& fill) {
    if (!reads) {
        auto created = w.on("o.created_at");
        return std::pair{std::string(head) + created.sql + std::string(tail),
                         std::move(created.params)};
    }
    db::Binder b;
    auto statement = POS_TRY(reads->statement(summed, fill, w.summed(), b));
    return std::pair{std::move(statement), std::move(b.params)};
}

Result<std::vector<TopService>> top_services(db::Connection& c, db::SummaryReads* reads,
                                             const Window& w) {
    auto [statement, params] =
        POS_TRY_CTX(list_statement(reads, w, sql::kTopServicesHead, sql::kTopServicesTail,
                                   sql::kSummedTopServices, db::summary::kServices),
                    "Failed to query top services: ");
    auto st = POS_TRY_CTX(c.prepare(statement), "Failed to prepare top services query: ");
    POS_TRY_CTX(st.bind(params), "Failed to query top services: ");
    return st.collect_skip([](const db::Row& r) -> Result<TopService> {
        TopService t;
        t.service_name = POS_TRY(r.text(0));
        t.count = POS_TRY(r.i64(1));
        t.revenue = POS_TRY(r.real(2));
        return t;
    });
}

Result<std::vector<HourlyCount>> hourly_distribution(db::Connection& c, db::SummaryReads* reads,
                                                     const Window& w) {
    auto [statement, params] =
        POS_TRY_CTX(list_statement(reads, w, sql::kHourlyHead, sql::kHourlyTail, sql::kSummedHourly,
                                   db::summary::kOrderHours),
                    "Failed to query hourly distribution: ");
    auto st = POS_TRY_CTX(c.prepare(statement), "Failed to prepare hourly query: ");
    POS_TRY_CTX(st.bind(params), "Failed to query hourly distribution: ");
    return st.collect_skip([](const db::Row& r) -> Result<HourlyCount> {
        HourlyCount h;
        h.hour = POS_TRY(r.i64(0));
        h.count = POS_TRY(r.i64(1));
        return h;
    });
}

}  // namespace

Result<DashboardStats> get_dashboard_stats(std::optional<std::string> start_date,
                                           std::optional<std::string> end_date) {
    auto c = POS_TRY(db::get_connection());
    // One reading of the clock: today, the month and "now" agree within a call.
    const DateTime now = now_local();
    const std::string today = now.date_text();
    const Window w = window_of(start_date.value_or(today), end_date.value_or(today));

    // One read of the store for every figure. The window's and the month's orders come from
    // the summaries, today's from its bucket up to this hour and the rows of the hours since,
    // so that no read grows with the day.
    db::SummaryReads reads(c, today, now.text());
    // The month ends where the next begins: an order dated ahead (a clock moved back) is
    // not this month's.
    const DateTime next_month{now.month == 12 ? now.year + 1 : now.year, now.month % 12 + 1, 1};
    const std::string month_start = now.format("%Y-%m-01 00:00:00");
    const db::SummaryWindow month{month_start, next_month.text(), true};
    reads.prepare(db::summary::kOrders, month);
    if (w.summable()) reads.prepare(db::summary::kOrders, w.summed());
    // A single day's customers are never a whole month's.
    if (!w.single_day) reads.prepare(db::summary::kMonths, w.summed());
    if (auto begun = reads.begin(); !begun) return fail(begun.error());
    db::SummaryReads* window_reads = w.summable() ? &reads : nullptr;

    DashboardStats s;
    const auto f = window_figures(c, window_reads, w);
    s.today_revenue = f.revenue;
    s.today_orders = f.orders;
    s.today_customers = f.customers;
    s.today_appointments = f.appointments;

    s.month_revenue =
        summed_figure<double>(c, reads, db::summary::kRevenueOf, db::summary::kOrderHours, month);
    s.month_orders = summed_figure<std::int64_t>(c, reads, db::summary::kOrdersOf,
                                                 db::summary::kOrderHours, month);
    s.new_customers_month = figure<std::int64_t>(c, sql::kNewCustomersMonth,
                                                 {now.format("%Y-%m-01"), next_month.date_text()});
    s.pending_appointments = figure<std::int64_t>(c, sql::kPendingAppointments, {now.text()});
    s.low_stock_products = figure<std::int64_t>(c, sql::kLowStockProducts, {});
    // The dashboard's "新增客户": customers who joined within the window (today by default).
    const auto joined = w.on_days("join_date");
    s.today_new_customers =
        figure<std::int64_t>(c, std::string(sql::kWindowNewCustomers) + joined.sql, joined.params);

    s.top_services = POS_TRY(top_services(c, window_reads, w));
    s.hourly_distribution = POS_TRY(hourly_distribution(c, window_reads, w));
    if (auto ended = reads.end(); !ended) return fail(ended.error());
    return s;
}

Result<AnalyticsSummary> get_analytics_summary() {
    auto c = POS_TRY(db::get_connection());
    const std::string today = today_text();
    const auto f = window_figures(c, nullptr, window_of(today, today));
    return AnalyticsSummary{f.revenue, f.orders, f.customers, f.appointments};
}

}  // namespace pos::commands::analytics
