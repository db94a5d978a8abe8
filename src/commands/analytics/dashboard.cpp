// The dashboard's figures and today's, with the summaries built on today's: one statement per
// figure, each on its own, a figure that cannot be computed reading 0. The window's orders and
// bookings and the month's orders are read from the daily summaries of their whole days (today's up
// to the current hour) and the rows of the rest; the window's distinct customers from the
// customers' month bits of its whole months and the rows of the rest, a single day's from the day's
// entries of its index, in customer order.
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

// The month of `now`, which ends where the next begins: an order dated ahead (a clock moved
// back) is not this month's.
struct Month {
    std::string first_day, next_first_day;
    db::SummaryWindow orders;
};

Month month_of(const DateTime& now) {
    const DateTime next{now.month == 12 ? now.year + 1 : now.year, now.month % 12 + 1, 1};
    return {now.format("%Y-%m-01"),
            next.date_text(),
            {now.format("%Y-%m-01 00:00:00"), next.text(), true}};
}

// Every time before the month: the month buckets from the first order's month on.
db::SummaryWindow before_month(const Month& m) {
    return {"", m.orders.lower, true};
}

// One read of the store for every figure of `w` and the month. The window's and the month's
// orders come from the summaries, today's from its bucket up to this minute and the rows of
// the minutes since, so that no read grows with the day.
Status begin_reads(db::SummaryReads& reads, const Window& w, const Month& m,
                   bool all_time = false) {
    reads.prepare(db::summary::kOrders, m.orders);
    if (all_time) reads.prepare(db::summary::kMonths, before_month(m));
    if (w.summable()) {
        reads.prepare(db::summary::kOrders, w.summed());
        reads.prepare(db::summary::kSlots, w.summed());
    }
    // A single day's customers are never a whole month's.
    if (!w.single_day) reads.prepare(db::summary::kMonths, w.summed());
    return reads.begin();
}

// The window's figures in the today_ members and the month's, inside begin_reads' read; the
// members TodayAsk names are left 0.
TodayFigures figures_of(db::Connection& c, db::SummaryReads& month_reads, db::SummaryReads* reads,
                        const Window& w, const DateTime& now, const Month& m) {
    const auto created = w.on("created_at");
    const auto booked = w.on("appointment_time");
    TodayFigures f;
    if (reads) {
        f.today_revenue = summed_figure<double>(c, *reads, db::summary::kRevenueOf,
                                                db::summary::kOrderHours, w.summed());
        f.today_orders = summed_figure<std::int64_t>(c, *reads, db::summary::kOrdersOf,
                                                     db::summary::kOrderHours, w.summed());
        if (w.single_day) {
            // The day as the summaries hold it: its prefix and the times up to the next day.
            const auto day = w.summed();
            f.today_customers = figure<std::int64_t>(
                c, sql::kDayCompletedCustomers,
                {w.start, db::prefix_successor(w.start).value_or(*day.upper), *day.upper});
        } else {
            f.today_customers = summed_figure<std::int64_t>(
                c, *reads, db::summary::kCustomersOf, db::summary::kMonthCustomers, w.summed());
        }
    } else {
        f.today_revenue =
            figure<double>(c, std::string(sql::kWindowRevenue) + created.sql, created.params);
        f.today_orders =
            figure<std::int64_t>(c, std::string(sql::kWindowOrders) + created.sql, created.params);
        f.today_customers = figure<std::int64_t>(
            c, std::string(sql::kWindowCustomers) + created.sql, created.params);
    }
    // A year's bookings are half a million index entries on a large store: their days'
    // counts instead.
    if (reads)
        f.today_appointments = summed_figure<std::int64_t>(c, *reads, db::summary::kBookingsOf,
                                                           db::summary::kBookings, w.summed());
    else
        f.today_appointments = figure<std::int64_t>(
            c, std::string(sql::kWindowAppointments) + booked.sql, booked.params);
    // The dashboard's "新增客户": customers who joined within the window (today by default).
    const auto joined = w.on_days("join_date");
    f.today_new_customers =
        figure<std::int64_t>(c, std::string(sql::kWindowNewCustomers) + joined.sql, joined.params);

    f.month_revenue = summed_figure<double>(c, month_reads, db::summary::kRevenueOf,
                                            db::summary::kOrderHours, m.orders);
    f.month_orders = summed_figure<std::int64_t>(c, month_reads, db::summary::kOrdersOf,
                                                 db::summary::kOrderHours, m.orders);
    f.new_customers_month =
        figure<std::int64_t>(c, sql::kNewCustomersMonth, {m.first_day, m.next_first_day});
    f.pending_appointments = figure<std::int64_t>(c, sql::kPendingAppointments, {now.text()});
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
    const Month m = month_of(now);

    db::SummaryReads reads(c, today, now.text());
    if (auto begun = begin_reads(reads, w, m); !begun) return fail(begun.error());
    db::SummaryReads* window_reads = w.summable() ? &reads : nullptr;

    const TodayFigures f = figures_of(c, reads, window_reads, w, now, m);
    DashboardStats s;
    s.today_revenue = f.today_revenue;
    s.today_orders = f.today_orders;
    s.today_customers = f.today_customers;
    s.today_appointments = f.today_appointments;
    s.month_revenue = f.month_revenue;
    s.month_orders = f.month_orders;
    s.new_customers_month = f.new_customers_month;
    s.pending_appointments = f.pending_appointments;
    s.low_stock_products = figure<std::int64_t>(c, sql::kLowStockProducts, {});
    s.today_new_customers = f.today_new_customers;

    s.top_services = POS_TRY(top_services(c, window_reads, w));
    s.hourly_distribution = POS_TRY(hourly_distribution(c, window_reads, w));
    if (auto ended = reads.end(); !ended) return fail(ended.error());
    return s;
}

Result<TodayFigures> today_figures(TodayAsk ask) {
    auto c = POS_TRY(db::get_connection());
    const DateTime now = now_local();
    const std::string today = now.date_text();
    const Window w = window_of(today, today);
    const Month m = month_of(now);

    db::SummaryReads reads(c, today, now.text());
    if (auto begun = begin_reads(reads, w, m, ask.total_orders); !begun) return fail(begun.error());
    TodayFigures f = figures_of(c, reads, &reads, w, now, m);
    // Every order of the day adds its customer, whatever its status: counted in the day's
    // entries of its index.
    if (ask.visitors) f.today_visitors = figure<std::int64_t>(c, sql::kDayCustomers, {today});
    if (ask.total_customers) f.total_customers = figure<std::int64_t>(c, sql::kTotalCustomers, {});
    if (ask.total_orders) {
        // A total kept per month, not a walk of every order.
        db::Binder b;
        if (auto parts = all_time_parts(reads, now, b)) {
            const auto at = [&](std::string_view outer) {
                return fmt::format(fmt::runtime(outer), fmt::arg("parts", *parts));
            };
            f.total_revenue = figure<double>(c, at(db::summary::kRevenueOf), b.params);
            f.total_orders = figure<std::int64_t>(c, at(db::summary::kOrdersOf), b.params);
        }
    }
    if (auto ended = reads.end(); !ended) return fail(ended.error());
    return f;
}

void prepare_all_time(db::SummaryReads& reads, const DateTime& now) {
    const Month m = month_of(now);
    reads.prepare(db::summary::kOrders, m.orders);
    reads.prepare(db::summary::kMonths, before_month(m));
}

Result<std::string> all_time_parts(db::SummaryReads& reads, const DateTime& now, db::Binder& b) {
    const Month m = month_of(now);
    auto months = POS_TRY(reads.rows(db::summary::kMonthOrders, before_month(m), b));
    auto month = POS_TRY(reads.rows(db::summary::kOrderHours, m.orders, b));
    return fmt::format(fmt::runtime(sql::kAllTimeParts), fmt::arg("months", months),
                       fmt::arg("month", month), fmt::arg("later", b(*m.orders.upper)));
}

Result<AnalyticsSummary> get_analytics_summary() {
    const auto f = POS_TRY(today_figures());
    return AnalyticsSummary{f.today_revenue, f.today_orders, f.today_customers,
                            f.today_appointments};
}

Result<TodaySummary> get_today_summary() {
    const auto f = POS_TRY(today_figures({.total_customers = true}));
    return TodaySummary{f.today_revenue, f.today_orders, f.today_customers, f.total_customers,
                        f.month_revenue};
}

}  // namespace pos::commands::analytics
