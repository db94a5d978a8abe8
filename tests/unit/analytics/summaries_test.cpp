// The daily summaries answer exactly what the plain statements answer: on a generated store
// with voids, refunds, edits and odd times among the orders, over many random windows (day,
// month and year edges, midnight, a time of day, open and exclusive ends), before and after
// writes that take days' marks away, and the stored buckets equal their rows at the end.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analytics_fixture.hpp"
#include "commands/ai/ai.hpp"
#include "commands/ai/customer_data.hpp"
#include "commands/ai/snapshot_sql.hpp"
#include "commands/analytics/analytics.hpp"
#include "commands/analytics/statements.hpp"
#include "core/money.hpp"
#include "db/store.hpp"
#include "db/summaries.hpp"

namespace pos::test {
namespace {

namespace sql = commands::analytics::sql;
namespace ai = commands::ai;
using db::SummaryWindow;

// Every value of every row, reals to the last bit.
std::string rows_of(db::Connection& c, const std::string& statement, const db::Params& params) {
    auto st = c.prepare(statement);
    if (!st) return "<prepare: " + st.error() + ">";
    if (auto b = st->bind(params); !b) return "<bind: " + b.error() + ">";
    std::string out;
    for (;;) {
        auto more = st->step();
        if (!more) return out + "<step: " + more.error() + ">";
        if (!*more) break;
        auto* raw = st->raw();
        for (int i = 0; i < sqlite3_column_count(raw); ++i) {
            switch (sqlite3_column_type(raw, i)) {
                case SQLITE_NULL:
                    out += "null";
                    break;
                case SQLITE_INTEGER:
                    out += fmt::format("i{}", sqlite3_column_int64(raw, i));
                    break;
                case SQLITE_FLOAT:
                    out += fmt::format("r{:.17g}", sqlite3_column_double(raw, i));
                    break;
                default:
                    out += fmt::format("'{}'",
                                       reinterpret_cast<const char*>(sqlite3_column_text(raw, i)));
            }
            out += "|";
        }
        out += "\n";
    }
    return out;
}

class Summaries : public AnalyticsStore {
  protected:
    std::mt19937 rng{20250315};
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // A time of the day `d` days before 2025-03-15, at the day's edges now and then.
    std::string time_at(int d) {
        const DateTime day =
            parse_datetime("2025-03-15 00:00:00", "%Y-%m-%d %H:%M:%S")->plus_days(-d);
        const int edge = pick(0, 9);
        if (edge == 0) return day.date_text() + " 00:00:00";
        if (edge == 1) return day.date_text() + " 23:59:59";
        return day.plus_seconds(pick(8 * 3600, 22 * 3600)).text();
    }

    // About 420 days of orders (a few after today), lines, appointments and staff.
    void generate() {
        const char* levels[] = {"normal", "silver", "gold"};
        for (int i = 0; i < 30; ++i) customer(fmt::format("c{}", i), levels[i % 3]);
        for (int i = 0; i < 4; ++i) employee(fmt::format("e{}", i), fmt::format("技师{}", i));
        product("s1", "service", 0, 0, true, "护理");
        product("s2", "service", 0, 0, true, "美体");
        for (int d = 0; d < 40; d += pick(1, 3)) attendance("e0", day_text(d));
        const char* names[] = {"面部护理", "肩颈按摩", "精油SPA", "洗护套装"};
        const char* statuses[] = {"completed", "completed", "completed", "completed",
                                  "voided",    "refunded",  "pending"};
        auto c = conn();
        exec(c, "BEGIN");
        for (int n = 0; n < 1500; ++n) {
            const std::string id = fmt::format("o{}", n);
            const std::string at = time_at(pick(-3, 420));
            const int who = pick(-3, 29);
            const std::optional<std::string> cust =
                who < 0 ? std::nullopt : std::optional(fmt::format("c{}", who));
            exec(c,
                 "INSERT INTO orders (id, order_no, customer_id, final_amount, status, "
                 "created_at) VALUES (?1, 'N' || ?1, ?2, ?3, ?4, ?5)",
                 {id, cust, pick(1, 99999) / 100.0, std::string(statuses[pick(0, 6)]), at});
            for (int k = pick(0, 3); k > 0; --k) {
                const int item = pick(0, 3);
                const bool late = pick(0, 7) == 0;  // a line added on a later day
                exec(
                    c,
                    "INSERT INTO order_items (id, order_id, type, item_id, item_name, price, "
                    "quantity, subtotal, technician_id, commission_amount, created_at) VALUES "
                    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?6, ?8, ?9, ?10)",
                    {fmt::format("{}-{}", id, k), id,
                     std::string(item == 3 ? "product" : "service"),
                     std::string(item == 1   ? "s2"
                                 : item == 3 ? "p9"
                                             : "s1"),
                     std::string(names[item]), pick(1, 30000) / 100.0, pick(0, 3),
                     pick(0, 4) == 0 ? std::nullopt : std::optional(fmt::format("e{}", pick(0, 3))),
                     pick(0, 5) == 0 ? std::optional<double>() : pick(0, 3000) / 100.0,
                     late ? time_at(pick(-3, 400)) : at});
            }
        }
        for (int n = 0; n < 700; ++n)
            exec(c,
                 "INSERT INTO appointments (id, customer_id, appointment_time, status, "
                 "created_at) VALUES (?1, ?2, ?3, 'completed', ?4)",
                 {fmt::format("a{}", n), fmt::format("c{}", pick(0, 29)), time_at(pick(-5, 420)),
                  time_at(pick(0, 90))});
        // A few orders up to three years back, so that a window spans more than two years.
        for (int n = 0; n < 120; ++n)
            exec(c,
                 "INSERT INTO orders (id, order_no, customer_id, final_amount, status, "
                 "created_at) VALUES (?1, 'N' || ?1, ?2, 10, ?3, ?4)",
                 {fmt::format("old{}", n), fmt::format("c{}", pick(0, 29)),
                  std::string(statuses[pick(0, 6)]), time_at(pick(420, 1100))});
        exec(c, "COMMIT");
    }

    std::string day_text(int d) {
        return parse_datetime("2025-03-15 00:00:00", "%Y-%m-%d %H:%M:%S")
            ->plus_days(-d)
            .date_text();
    }

    // A report window: random days, or the edges of a month or a year, or years long.
    std::pair<std::string, std::string> random_dates() {
        switch (pick(0, 5)) {
            case 0:
                return {"2024-02-01", "2024-02-29"};
            case 1:
                return {"2024-01-01", "2024-12-31"};
            case 2:
                return {day_text(pick(0, 3)), "2025-03-15"};
            case 3:
                return {day_text(pick(400, 1100)), day_text(pick(-3, 200))};
            default: {
                int a = pick(-3, 430), b = pick(-3, 430);
                if (a < b) std::swap(a, b);
                return {day_text(a), day_text(b)};
            }
        }
    }

    // The summed statement of `outer` beside its plain form, in one read.
    void expect_same(db::Connection& c, const std::string& what, std::string_view outer,
                     const db::SummaryFill& fill, const SummaryWindow& w, const std::string& plain,
                     const db::Params& plain_params, db::Binder b = {}) {
        db::SummaryReads reads(c, "2025-03-15");
        reads.prepare(*fill.kind, w);
        ASSERT_TRUE(reads.begin());
        auto summed = reads.statement(outer, fill, w, b);
        ASSERT_TRUE(summed) << summed.error();
        const std::string want = rows_of(c, plain, plain_params);
        EXPECT_EQ(rows_of(c, *summed, b.params), want)
            << what << " " << w.lower << " .. " << w.upper.value_or("-") << "\n"
            << *summed;
        EXPECT_EQ(want.find('<'), std::string::npos) << want;
        ASSERT_TRUE(reads.end());
    }

    void compare_reports(db::Connection& c, const std::string& first, const std::string& last) {
        const SummaryWindow w{first + " 00:00:00", last + " 23:59:59"};
        const db::Params p{w.lower, *w.upper};
        const std::string between = "created_at BETWEEN ?1 AND ?2";
        expect_same(c, "trend", sql::kSummedRevenueTrend, db::summary::kOrderHours, w,
                    std::string(sql::kRevenueTrend), p);
        expect_same(c, "ranking", sql::kSummedServiceRanking, db::summary::kServices, w,
                    std::string(sql::kServiceRanking), p);
        expect_same(c, "levels", sql::kSummedCustomerAnalysis, db::summary::kLevelSpending, w,
                    std::string(sql::kCustomerAnalysis), p);
        expect_same(c, "slots", sql::kSummedTimeSlot, db::summary::kTimeSlots, w,
                    std::string(sql::kTimeSlot), p);
        db::Binder b;
        const std::string tech = fmt::format(fmt::runtime(sql::kSummedTechnicianPerformance),
                                             fmt::arg("first", b(first)), fmt::arg("last", b(last)),
                                             fmt::arg("parts", "{parts}"));
        expect_same(c, "technicians", tech, db::summary::kTechnicians, w,
                    std::string(sql::kTechnicianPerformance), {first, last, w.lower, *w.upper}, b);
        expect_same(c, "revenue", db::summary::kRevenueOf, db::summary::kOrderHours, w,
                    std::string(sql::kWindowRevenue) + between, p);
        expect_same(c, "orders", db::summary::kOrdersOf, db::summary::kOrderHours, w,
                    std::string(sql::kWindowOrders) + between, p);
        expect_same(c, "customers", db::summary::kCustomersOf, db::summary::kMonthCustomers, w,
                    std::string(sql::kWindowCustomers) + between, p);
        expect_same(c, "bookings", db::summary::kBookingsOf, db::summary::kBookings, w,
                    std::string(sql::kWindowAppointments) + "appointment_time BETWEEN ?1 AND ?2",
                    p);
        expect_same(c, "top services", sql::kSummedTopServices, db::summary::kServices, w,
                    std::string(sql::kTopServicesHead) + "o." + between +
                        std::string(sql::kTopServicesTail),
                    p);
        expect_same(c, "hours", sql::kSummedHourly, db::summary::kOrderHours, w,
                    std::string(sql::kHourlyHead) + "o." + between + std::string(sql::kHourlyTail),
                    p);
    }

    // The windows from a time of day: the compass, the dashboard's month, the forecast.
    void compare_since(db::Connection& c, const std::string& since, const std::string& until) {
        const SummaryWindow open{since, std::nullopt}, shut{since, until, true};
        expect_same(c, "month revenue", db::summary::kRevenueOf, db::summary::kOrderHours, open,
                    std::string(sql::kMonthRevenue), {since});
        expect_same(c, "order window", ai::sql::kSummedOrderWindow, db::summary::kOrderHours, open,
                    ai::sql::kOrderWindow, {since});
        expect_same(c, "revenue between", db::summary::kRevenueOf, db::summary::kOrderHours, shut,
                    ai::sql::kRevenueBetween, {since, until});
        expect_same(c, "customers since", db::summary::kCustomersOf, db::summary::kMonthCustomers,
                    open, std::string(sql::kWindowCustomers) + "created_at >= ?1", {since});
        expect_same(c, "customers between", db::summary::kCustomersOf, db::summary::kMonthCustomers,
                    shut,
                    std::string(sql::kWindowCustomers) + "created_at >= ?1 AND created_at < ?2",
                    {since, until});
        expect_same(c, "best sellers", ai::sql::kSummedBestsellers, db::summary::kLineSales, open,
                    ai::sql::kBestsellers, {since});
        // The forecast's twelve months before `since`, as its statement computes the start:
        // the whole months from their summaries, the first and `since`'s own month from the
        // daily ones, any later month from the rows.
        const std::string start = text_of(c, ai::sql::kMonthlyRevenueStart, {since});
        const auto at = parse_datetime(since, "%Y-%m-%d %H:%M:%S");
        ASSERT_TRUE(at) << since;
        const auto windows = ai::revenue_windows(start, *at);
        db::SummaryReads reads(c, "2025-03-15");
        ai::prepare_revenue_reads(reads, windows);
        ASSERT_TRUE(reads.begin());
        db::Binder b;
        auto months = ai::revenue_months_statement(reads, windows, b);
        ASSERT_TRUE(months) << months.error();
        EXPECT_EQ(rows_of(c, *months, b.params), rows_of(c, ai::sql::kMonthlyRevenue, {since}))
            << "months since " << since << "\n"
            << *months;
        ASSERT_TRUE(reads.end());
    }

    // A write that takes marks away: a void, a refund, an edited line, a moved order or
    // appointment, a booking cancelled or taken up again, a deleted line, a new order on an old
    // day, a customer's new level, an order given to another customer (or none), a customer deleted
    // after their orders moved away. Customers c20 and up may be deleted; the others stay.
    void invalidating_write(db::Connection& c) {
        const std::string o = fmt::format("o{}", pick(0, 1499));
        switch (pick(0, 10)) {
            case 0:
                exec(c, "UPDATE orders SET status = 'voided' WHERE id = ?1", {o});
                break;
            case 1:
                exec(c, "UPDATE orders SET status = 'refunded' WHERE id = ?1", {o});
                break;
            case 2:
                exec(c, "UPDATE order_items SET subtotal = subtotal + 1.25 WHERE order_id = ?1",
                     {o});
                break;
            case 3:
                exec(c, "UPDATE orders SET created_at = ?2 WHERE id = ?1",
                     {o, time_at(pick(1, 400))});
                break;
            case 4:
                exec(c, "UPDATE appointments SET appointment_time = ?2 WHERE id = ?1",
                     {fmt::format("a{}", pick(0, 699)), time_at(pick(1, 400))});
                break;
            case 5:
                exec(c, "DELETE FROM order_items WHERE order_id = ?1", {o});
                break;
            case 6:
                exec(c,
                     "INSERT INTO orders (id, order_no, customer_id, final_amount, status, "
                     "created_at) VALUES (?1, 'N' || ?1, 'c1', 12.34, 'completed', ?2)",
                     {fmt::format("late{}", pick(0, 1 << 30)), time_at(pick(1, 400))});
                break;
            case 8: {
                const int to = pick(-1, 19);
                exec(c, "UPDATE orders SET customer_id = ?2 WHERE id = ?1",
                     {o, to < 0 ? std::optional<std::string>()
                                : std::optional(fmt::format("c{}", to))});
                break;
            }
            case 9: {
                const std::string gone = fmt::format("c{}", pick(20, 29));
                const std::string heir = fmt::format("c{}", pick(0, 19));
                exec(c, "UPDATE orders SET customer_id = ?2 WHERE customer_id = ?1", {gone, heir});
                exec(c, "UPDATE appointments SET customer_id = ?2 WHERE customer_id = ?1",
                     {gone, heir});
                exec(c, "DELETE FROM customers WHERE id = ?1", {gone});
                break;
            }
            case 10:
                exec(c, "UPDATE appointments SET status = ?2 WHERE id = ?1",
                     {fmt::format("a{}", pick(0, 699)),
                      std::string(pick(0, 1) ? "cancelled" : "confirmed")});
                break;
            default:
                exec(c, "UPDATE customers SET member_level = ?2 WHERE id = ?1",
                     {fmt::format("c{}", pick(0, 29)),
                      std::string(pick(0, 1) ? "diamond" : "normal")});
        }
    }
};

TEST_F(Summaries, AnswerWhatThePlainStatementsAnswerOverRandomWindowsAndWrites) {
    generate();
    auto c = conn();
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const auto [first, last] = random_dates();
        compare_reports(c, first, last);
        const std::string since = time_at(pick(0, 400));
        compare_since(c, since, time_at(pick(0, 30)) < since ? since : time_at(pick(0, 30)));
        if (HasFatalFailure()) return;
        for (int k = pick(0, 3); k > 0; --k) invalidating_write(c);
    }
    EXPECT_GT(count("SELECT COUNT(*) FROM summary_days"), 400);
    auto differing = db::check_summaries(c);
    ASSERT_TRUE(differing) << differing.error();
    EXPECT_TRUE(differing->empty()) << fmt::format("{}", fmt::join(*differing, ", "));
}

// The store's all-time totals from the months' and the month's summaries answer what the
// plain statements answer, at clocks on and off a month's edges, after each of a list of writes
// into old years, this month and ahead of it; and so does the command at the fixture's clock.
TEST_F(Summaries, TheAllTimeTotalsFollowWritesIntoAnyYear) {
    generate();
    auto c = conn();
    auto totals = [&](const DateTime& now) -> std::pair<std::string, std::string> {
        db::SummaryReads reads(c, now.date_text(), now.text());
        commands::analytics::prepare_all_time(reads, now);
        if (!reads.begin()) return {"<begin>", ""};
        db::Binder b;
        auto parts = commands::analytics::all_time_parts(reads, now, b);
        if (!parts) return {"<parts: " + parts.error() + ">", ""};
        auto at = [&](std::string_view outer) {
            return rows_of(c, fmt::format(fmt::runtime(outer), fmt::arg("parts", *parts)),
                           b.params);
        };
        std::pair<std::string, std::string> out{at(db::summary::kRevenueOf),
                                                at(db::summary::kOrdersOf)};
        if (!reads.end()) out.first += "<end>";
        return out;
    };
    const std::vector<std::string> clocks{"2025-03-15 12:00:00", "2025-03-01 00:00:00",
                                          "2025-02-28 23:59:59", "2024-12-31 10:30:00"};
    const std::string completed_before =
        "(SELECT id FROM orders WHERE status = 'completed' AND created_at < ?1 ORDER BY id LIMIT "
        "1)";
    struct Write {
        const char* what;
        std::string sql;
        db::Params params;
    };
    const std::vector<Write> writes{
        {"none", "SELECT 1", {}},
        {"void in an old year",
         "UPDATE orders SET status = 'voided' WHERE id = " + completed_before,
         {"2023-01-01"}},
        {"refund last year",
         "UPDATE orders SET status = 'refunded' WHERE id = " + completed_before,
         {"2024-06-01"}},
        {"amount of an old year's order",
         "UPDATE orders SET final_amount = final_amount + 0.07 WHERE id = " + completed_before,
         {"2023-06-01"}},
        {"an order moved into an old year",
         "UPDATE orders SET created_at = '2022-05-05 10:00:00' WHERE id = " + completed_before,
         {"2025-03-10"}},
        {"a new order three years back",
         "INSERT INTO orders (id, order_no, final_amount, status, created_at) VALUES "
         "('back', 'Nback', 99.99, 'completed', '2022-01-03 09:00:00')",
         {}},
        {"a voided order taken up again",
         "UPDATE orders SET status = 'completed' WHERE id = (SELECT id FROM orders WHERE "
         "status = 'voided' AND created_at < '2024-01-01' ORDER BY id LIMIT 1)",
         {}},
        {"an old year's order deleted",
         "DELETE FROM orders WHERE id = " + completed_before,
         {"2023-03-01"}},
        {"this month and the next, a date without a time",
         "INSERT INTO orders (id, order_no, final_amount, status, created_at) VALUES "
         "('m1', 'Nm1', 1.5, 'completed', '2025-03-01'), "
         "('m2', 'Nm2', 2.25, 'completed', '2025-04-02 08:00:00'), "
         "('m3', 'Nm3', 3.5, 'completed', '2025-02-28 23:59:59')",
         {}},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        auto written = c.execute(w.sql, w.params);
        ASSERT_TRUE(written) << written.error();
        const std::string revenue = rows_of(c, std::string(sql::kTotalRevenue), {});
        const std::string orders = rows_of(c, std::string(sql::kTotalOrders), {});
        for (const auto& clock : clocks) {
            SCOPED_TRACE(clock);
            const auto [summed_revenue, summed_orders] =
                totals(*parse_datetime(clock, "%Y-%m-%d %H:%M:%S"));
            EXPECT_EQ(summed_revenue, revenue);
            EXPECT_EQ(summed_orders, orders);
        }
    }
    // The months are read from their marks, not from the rows.
    EXPECT_GT(count("SELECT COUNT(*) FROM summary_days WHERE kind = 'months'"), 30);
    auto figures = commands::analytics::today_figures({.total_orders = true});
    ASSERT_TRUE(figures) << figures.error();
    EXPECT_EQ(figures->total_revenue, *c.query_value<double>(sql::kTotalRevenue));
    EXPECT_EQ(figures->total_orders, *c.query_value<std::int64_t>(sql::kTotalOrders));
    auto differing = db::check_summaries(c);
    ASSERT_TRUE(differing) << differing.error();
    EXPECT_TRUE(differing->empty()) << fmt::format("{}", fmt::join(*differing, ", "));
}

TEST_F(Summaries, TheCheckFindsABucketThatNoLongerEqualsItsRowsAndTheSetUpDropsOldStamps) {
    generate();
    auto c = conn();
    compare_reports(c, "2024-01-01", "2024-12-31");
    compare_since(c, "2024-03-10 10:00:00", "2024-09-01 00:00:00");
    auto clean = db::check_summaries(c);
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean->empty());

    // A write made while the triggers were gone leaves its day's buckets stale.
    exec(c, "DROP TRIGGER summary_orders_au");
    exec(c,
         "UPDATE orders SET final_amount = final_amount + 1 WHERE id = (SELECT id FROM orders "
         "WHERE status = 'completed' AND created_at >= '2024-05-02' AND created_at < "
         "'2024-05-03' LIMIT 1)");
    // The same for a month's customers: its completed orders given to nobody.
    exec(c,
         "UPDATE orders SET customer_id = NULL WHERE status = 'completed' AND created_at >= "
         "'2024-07-01' AND created_at < '2024-08-01'");
    auto stale = db::check_summaries(c);
    ASSERT_TRUE(stale);
    for (const char* bucket : {"summary_orders 2024-05-02", "summary_customer_years 2024-07"})
        EXPECT_NE(std::find(stale->begin(), stale->end(), bucket), stale->end())
            << bucket << ": " << fmt::format("{}", fmt::join(*stale, ", "));

    // The set-up finds a trigger missing (as after a rebuild) and drops every summary; so does
    // an older stamp.
    ASSERT_TRUE(db::create_summaries(c));
    EXPECT_EQ(count("SELECT COUNT(*) FROM summary_days"), 0);
    compare_reports(c, "2024-01-01", "2024-12-31");
    EXPECT_GT(count("SELECT COUNT(*) FROM summary_days"), 300);
    // An older version's trigger body gives way to this version's.
    exec(c, "DROP TRIGGER summary_orders_au");
    exec(c,
         "CREATE TRIGGER summary_orders_au AFTER UPDATE OF status ON orders BEGIN SELECT 1; "
         "END");
    exec(c, "UPDATE summary_stamp SET version = version - 1");
    ASSERT_TRUE(db::create_summaries(c));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'summary_orders_au' AND "
                    "sql LIKE '%summary_days%'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM summary_days"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM summary_orders"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM summary_customer_years"), 0);
    EXPECT_EQ(count("SELECT version FROM summary_stamp"), db::kSummaryVersion);
}

// A window from midnight holds its first day whole, and a window from the 1st at midnight its
// first month: those buckets are filled and read (a bucket changed by hand shows in the answer);
// from a time of day, or with a row at the day's start but before the window's (a time without
// seconds, a date alone), the first day comes from the rows. Every answer is the plain one.
TEST_F(Summaries, AWindowFromMidnightReadsAndFillsItsFirstDaysBuckets) {
    generate();
    auto c = conn();
    // Rows that a bucket of the day holds but a window from its midnight does not.
    exec(c,
         "INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) VALUES "
         "('odd1', 'Nodd1', 'c1', 5, 'completed', '2024-08-12'), ('odd2', 'Nodd2', 'c2', 7, "
         "'completed', '2024-09-01')");
    struct Case {
        const char* lower;
        const char* first;  // the bucket that must be read (its day, or its month)
        bool whole;         // whether the window takes it
    };
    const Case cases[] = {
        {"2024-06-09 00:00:00", "2024-06-09", true},  {"2024-06-09", "2024-06-09", true},
        {"2024-06-09 13:30:00", "2024-06-09", false}, {"2024-08-12 00:00:00", "2024-08-12", false},
        {"2024-07-01 00:00:00", "2024-07", true},     {"2024-09-01 00:00:00", "2024-09", false},
        {"2024-07-01 08:00:00", "2024-07", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.lower);
        const bool monthly = std::string_view(k.first).size() == 7;
        const db::SummaryFill& fill =
            monthly ? db::summary::kMonthOrders : db::summary::kOrderHours;
        const std::string_view outer =
            monthly ? ai::sql::kSummedMonthlyRevenue : sql::kSummedRevenueTrend;
        exec(c, "DELETE FROM summary_days");
        exec(c,
             "INSERT OR IGNORE INTO orders (id, order_no, customer_id, final_amount, status, "
             "created_at) VALUES ('on' || ?1, 'Non' || ?1, 'c3', 9.5, 'completed', ?1)",
             {std::string(k.first) + (monthly ? "-01" : "") + " 10:00:00"});
        const SummaryWindow w{k.lower, "2025-01-10 23:59:59"};
        auto answer = [&] {
            db::SummaryReads reads(c, "2025-03-15");
            reads.prepare(*fill.kind, w);
            EXPECT_TRUE(reads.begin());
            db::Binder b;
            auto summed = reads.statement(outer, fill, w, b);
            EXPECT_TRUE(summed) << (summed ? "" : summed.error());
            std::string rows = summed ? rows_of(c, *summed, b.params) : "";
            EXPECT_TRUE(reads.end());
            return rows;
        };
        std::string months = ai::sql::kMonthlyRevenue;
        const std::string since = "o.created_at >= datetime(?1, '-12 months')";
        months.replace(months.find(since), since.size(),
                       "o.created_at >= ?1 AND o.created_at <= ?2");
        const std::string plain =
            rows_of(c, monthly ? months : std::string(sql::kRevenueTrend), {w.lower, *w.upper});
        const std::string first = answer();
        EXPECT_EQ(first, plain);
        EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM summary_days WHERE kind = '{}' AND "
                                    "day = '{}'",
                                    fill.kind->name, k.first)),
                  k.whole ? 1 : 0);
        // A changed bucket of the first day (or month) shows exactly when it is read.
        exec(c,
             fmt::format("UPDATE {} SET amount_u = amount_u + 1000000 WHERE day = ?1", fill.table),
             {std::string(k.first)});
        exec(c, "INSERT OR REPLACE INTO summary_days (kind, day, until) VALUES (?1, ?2, ?3)",
             {std::string(fill.kind->name), std::string(k.first),
              monthly ? text_of(c, "SELECT date(?1 || '-01', '+1 month')", {std::string(k.first)})
                      : text_of(c, "SELECT date(?1, '+1 day')", {std::string(k.first)})});
        EXPECT_EQ(answer() != first, k.whole);
    }
}

// A month's bucket made in parts, one write transaction each, with writes into the month in
// between: a write takes the half-made month away and the fill starts it again, so the marked
// month equals its rows and the reads over it answer the plain statements. The month is
// made once fresh and once over its own old bits (a refill after a void), with more than a
// thousand customers, so that the old bits go in two parts.
TEST_F(Summaries, AMonthMadeInPartsFollowsTheWritesBetweenThem) {
    generate();
    auto c = conn();
    exec(c, "BEGIN");
    for (int i = 0; i < 1200; ++i) {
        const std::string id = fmt::format("m{:04}", i);
        exec(c,
             "INSERT INTO customers (id, name, member_level, join_date, created_at, updated_at) "
             "VALUES (?1, ?1, 'normal', '2024-01-01', '2024-01-01 09:00:00', '2024-01-01 "
             "09:00:00')",
             {id});
        exec(c,
             "INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) "
             "VALUES ('o' || ?1, 'N' || ?1, ?1, 8, 'completed', ?2)",
             {id, fmt::format("2024-07-{:02} 11:00:00", 1 + i % 31)});
    }
    exec(c, "COMMIT");
    const std::string month = "2024-07", until = "2024-08-01";
    const SummaryWindow w{"2024-06-15 10:00:00", "2024-09-20 18:00:00"};
    auto compare = [&] {
        compare_since(c, w.lower, *w.upper);
        expect_same(c, "customers", db::summary::kCustomersOf, db::summary::kMonthCustomers, w,
                    std::string(sql::kWindowCustomers) + "created_at BETWEEN ?1 AND ?2",
                    {w.lower, *w.upper});
    };
    auto part = [&] {
        exec(c, "BEGIN IMMEDIATE");
        auto marked = db::fill_month(c, month, until, 1);
        exec(c, "COMMIT");
        EXPECT_TRUE(marked) << marked.error();
        return marked && *marked;
    };
    auto marked = [&] {
        return count("SELECT COUNT(*) FROM summary_days WHERE kind = 'months' AND day = ?1",
                     {month});
    };
    // The writes between parts: a void, a new order of a new customer, an order moved away.
    const char* writes[] = {
        "UPDATE orders SET status = 'voided' WHERE id = (SELECT id FROM orders WHERE status = "
        "'completed' AND created_at >= '2024-07-03' AND created_at < '2024-07-12' LIMIT 1)",
        "INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) SELECT "
        "'new' || COUNT(*), 'Nnew' || COUNT(*), 'c29', 3.5, 'completed', '2024-07-01 09:00:00' "
        "FROM orders",
        "UPDATE orders SET created_at = '2024-09-02 10:00:00' WHERE id = (SELECT id FROM orders "
        "WHERE status = 'completed' AND created_at >= '2024-07-20' AND created_at < '2024-08-01' "
        "LIMIT 1)",
    };
    for (const bool refill : {false, true}) {
        SCOPED_TRACE(refill ? "over its old bits" : "fresh");
        if (refill) {
            ASSERT_EQ(marked(), 1);
            // Customers past the first thousand lose their month.
            exec(c, "UPDATE orders SET status = 'voided' WHERE customer_id >= 'm1100'");
            ASSERT_EQ(marked(), 0);
        }
        int parts = 0;
        for (const char* write : writes) {
            for (int i = 0; i < 4; ++i) {
                ASSERT_FALSE(part());
                ++parts;
            }
            EXPECT_EQ(count("SELECT COUNT(*) FROM summary_filling WHERE day = ?1", {month}), 1);
            exec(c, write);
            EXPECT_EQ(count("SELECT COUNT(*) FROM summary_filling WHERE day = ?1", {month}), 0);
        }
        while (!part()) ASSERT_LT(++parts, 100);
        EXPECT_EQ(marked(), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM summary_filling"), 0);
        compare();
        auto differing = db::check_summaries(c);
        ASSERT_TRUE(differing) << differing.error();
        EXPECT_TRUE(differing->empty()) << fmt::format("{}", fmt::join(*differing, ", "));
    }
}

// A cancelled booking counts in no time slot, and a status change to or from cancelled moves
// the slot's count at once: the summed report equals the plain one after each change, and the
// day's bucket is filled again rather than kept.
TEST_F(Summaries, TheTimeSlotsLeaveOutCancelledBookingsAcrossStatusChanges) {
    generate();
    auto c = conn();
    exec(c,
         "INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) VALUES "
         "('slot1', 'c1', '2024-11-05 14:20:00', 'confirmed', '2024-11-01 09:00:00')");
    const SummaryWindow w{"2024-11-01 00:00:00", "2024-11-30 23:59:59"};
    const std::string slot =
        "SELECT appointments FROM summary_slots WHERE day = '2024-11-05' AND time_slot = "
        "'14:00'";
    auto plain_count = [&] {
        return count(
            "SELECT COUNT(*) FROM appointments WHERE appointment_time >= '2024-11-05 14:00:00' "
            "AND appointment_time < '2024-11-05 15:00:00' AND status != 'cancelled'");
    };
    struct Change {
        const char* id;
        const char* status;
    };
    // To cancelled, back to a live status, cancelled twice, and between two live statuses.
    const Change changes[] = {{"slot1", "cancelled"}, {"slot1", "pending"},
                              {"slot1", "cancelled"}, {"slot1", "cancelled"},
                              {"slot1", "completed"}, {"slot1", "no_show"}};
    expect_same(c, "slots", sql::kSummedTimeSlot, db::summary::kTimeSlots, w,
                std::string(sql::kTimeSlot), {w.lower, *w.upper});
    EXPECT_EQ(count(slot), plain_count());
    for (const auto& k : changes) {
        SCOPED_TRACE(k.status);
        exec(c, "UPDATE appointments SET status = ?2 WHERE id = ?1",
             {std::string(k.id), std::string(k.status)});
        expect_same(c, "slots", sql::kSummedTimeSlot, db::summary::kTimeSlots, w,
                    std::string(sql::kTimeSlot), {w.lower, *w.upper});
        const std::int64_t want = plain_count();
        EXPECT_EQ(count("SELECT COUNT(*) FROM summary_days WHERE kind = 'slots' AND day = "
                        "'2024-11-05'"),
                  1);
        EXPECT_EQ(want == 0 ? 0 : count(slot), want);
    }
    // Every cancelled booking of the window at once, then none.
    for (const char* status : {"cancelled", "confirmed"}) {
        exec(c,
             "UPDATE appointments SET status = ?1 WHERE appointment_time >= '2024-11-01' AND "
             "appointment_time < '2024-12-01'",
             {std::string(status)});
        expect_same(c, "slots", sql::kSummedTimeSlot, db::summary::kTimeSlots, w,
                    std::string(sql::kTimeSlot), {w.lower, *w.upper});
    }
    auto differing = db::check_summaries(c);
    ASSERT_TRUE(differing) << differing.error();
    EXPECT_TRUE(differing->empty()) << fmt::format("{}", fmt::join(*differing, ", "));
}

// The fill after start makes every bucket before today while reports run beside it (each
// waiting for or reading around what is not made yet): every report answers what its plain
// statement does, and once the fill is done every day and month up to today has its mark.
TEST_F(Summaries, TheFillAfterStartMakesEveryBucketWhileReportsRun) {
    generate();
    std::thread fill([] { db::fill_summaries("2025-03-15"); });
    {
        auto c = conn();
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(round);
            const auto [first, last] = random_dates();
            compare_reports(c, first, last);
            compare_since(c, time_at(pick(0, 400)), time_at(pick(0, 30)));
        }
    }
    fill.join();
    struct Kind {
        const db::SummaryKind* kind;
        std::string buckets;  // how many there are before today
    };
    const std::string days =
        "SELECT CAST(julianday('2025-03-15') - julianday(date(MIN({}))) AS "
        "INTEGER) FROM {}";
    const Kind kinds[] = {
        {&db::summary::kOrders, fmt::format(fmt::runtime(days), "created_at", "orders")},
        {&db::summary::kLevels, fmt::format(fmt::runtime(days), "created_at", "orders")},
        {&db::summary::kLines, fmt::format(fmt::runtime(days), "created_at", "order_items")},
        {&db::summary::kSlots, fmt::format(fmt::runtime(days), "appointment_time", "appointments")},
        {&db::summary::kMonths,
         "SELECT 2025 * 12 + 2 - (CAST(substr(MIN(created_at), 1, 4) AS INTEGER) * 12 + "
         "CAST(substr(MIN(created_at), 6, 2) AS INTEGER)) + 1 FROM orders"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind->name);
        EXPECT_GT(count(k.buckets), 20);
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM summary_days WHERE kind = ?1", {std::string(k.kind->name)}),
            count(k.buckets));
    }
    auto c = conn();
    auto differing = db::check_summaries(c);
    ASSERT_TRUE(differing) << differing.error();
    EXPECT_TRUE(differing->empty()) << fmt::format("{}", fmt::join(*differing, ", "));
    // A second run finds nothing to do, and a year's report nothing to fill.
    const std::string marks = snapshot({"summary_days"});
    db::fill_summaries("2025-03-15");
    compare_reports(c, "2024-03-15", "2025-03-14");
    EXPECT_EQ(snapshot({"summary_days"}), marks);
}

// Each kind's own row limit: 200 bookings in a day (whose time slots look up the customer's
// orders, one probe a booking) are made an hour at a time, while the same day's 200 orders go
// whole; and the bookings' hours answer what their rows do.
TEST_F(Summaries, ADayOfBookingsGoesInPartsLongBeforeADayOfOrders) {
    const std::string day = "2025-02-20";
    customer("c1");
    {
        auto c = conn();
        exec(c,
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199) "
             "INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) "
             "SELECT 'o' || i, 'N' || i, 'c1', 10, 'completed', ?1 || printf(' %02d:%02d:00', "
             "9 + i / 20, i % 60) FROM n",
             {day});
        exec(c,
             "INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) "
             "SELECT 'b' || id, customer_id, created_at, 'confirmed', created_at FROM orders");
    }
    std::map<std::string, std::vector<std::string>> chunks;  // kind -> "from .. to"
    db::FillTestHooks hooks;
    hooks.slice = std::chrono::milliseconds(0);  // one bucket or part a transaction
    hooks.committed = [&](const std::vector<db::FillChunk>& made) {
        for (const auto& k : made)
            if (k.from.starts_with(day))
                chunks[std::string(k.kind)].push_back(k.from + " .. " + k.to);
    };
    db::set_fill_test_hooks(hooks);
    db::fill_summaries("2025-03-15");
    db::set_fill_test_hooks({});
    EXPECT_EQ(chunks["orders"], (std::vector<std::string>{day + " .. 2025-02-21"}));
    // The day's 24 hours, each a part of its own (the ten busy ones 20 bookings each).
    ASSERT_EQ(chunks["slots"].size(), 24u) << fmt::format("{}", fmt::join(chunks["slots"], ", "));
    EXPECT_EQ(chunks["slots"].front(), day + " .. " + day + " 01:00:00");
    EXPECT_EQ(chunks["slots"].back(), day + " 23:00:00 .. 2025-02-21");
    auto c = conn();
    compare_reports(c, day, day);
    auto differing = db::check_summaries(c);
    ASSERT_TRUE(differing) << differing.error();
    EXPECT_TRUE(differing->empty()) << fmt::format("{}", fmt::join(*differing, ", "));
}

// A day of more rows than the fill's row limit is made an hour at a time, in transactions of
// their own, also while a write into that day starts it again between two of them; the summed
// reports still answer what their plain statements do. The fill's commits run no checkpoint of
// the log, even of one past its limit: that is left to the next ordinary commit, which restarts
// the log behind the gate.
TEST_F(Summaries, ALongDayIsMadeAnHourATimeAndTheFillLeavesTheCheckpointToOthers) {
    constexpr std::int64_t kLimit = 50;
    const std::string day = "2025-02-20";
    {
        // 30 orders with a line each and 30 bookings in each of 14 hours of the day, and a
        // few short days around it.
        for (int i = 0; i < 30; ++i) customer(fmt::format("c{}", i), i % 2 ? "gold" : "normal");
        for (int i = 0; i < 4; ++i) employee(fmt::format("e{}", i), fmt::format("技师{}", i));
        for (int d = 1; d <= 40; d += 3) {
            order(fmt::format("short{}", d), "c1", 12.5, day_text(d) + " 10:00:00");
            appointment(fmt::format("sb{}", d), "c2", day_text(d) + " 11:00:00", "confirmed");
        }
        auto c = conn();
        exec(c,
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 419) "
             "INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) "
             "SELECT 'long' || i, 'Nlong' || i, 'c' || (i % 30), 1 + i % 97, 'completed', "
             "?1 || printf(' %02d:%02d:00', 8 + i / 30, i % 60) FROM n",
             {day});
        exec(c,
             "INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, "
             "subtotal, technician_id, commission_amount, created_at) SELECT id || '-1', id, "
             "'service', 's1', '面部护理', 20, 1 + rowid % 3, 20, 'e' || (rowid % 4), 2, "
             "created_at FROM orders WHERE id LIKE 'long%'");
        exec(c,
             "INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) "
             "SELECT 'b' || id, customer_id, created_at, 'confirmed', '2025-03-01 08:00:00' "
             "FROM orders WHERE id LIKE 'long%'");
    }
    // Another connection, without the store's commit hook or SQLite's own checkpoint, leaves
    // the log past the 16 MiB at which a commit restarts it.
    auto raw = db::Connection::open(db_file());
    ASSERT_TRUE(raw) << raw.error();
    exec(*raw,
         "PRAGMA wal_autocheckpoint = 0; CREATE TABLE pad (b BLOB); "
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4400) "
         "INSERT INTO pad SELECT randomblob(4000) FROM n");

    struct Kind {
        const char* table;
        const char* time;
    };
    const std::map<std::string_view, Kind> tables = {
        {"orders", {"orders", "created_at"}},
        {"levels", {"orders", "created_at"}},
        {"months", {"orders", "created_at"}},
        {"lines", {"order_items", "created_at"}},
        {"slots", {"appointments", "appointment_time"}}};
    std::vector<std::vector<db::FillChunk>> commits;
    bool written = false;
    db::FillTestHooks hooks;
    hooks.whole_rows = kLimit;
    hooks.slice = std::chrono::milliseconds(0);  // one bucket or part a transaction
    hooks.committed = [&](const std::vector<db::FillChunk>& chunks) {
        commits.push_back(chunks);
        // Between two hours of the long day: one of its orders voided.
        const auto& k = chunks.front();
        if (!written && k.kind == "orders" && k.from.starts_with(day) && k.from > day + " 10") {
            written = true;
            exec(*raw, "UPDATE orders SET status = 'voided' WHERE id = 'long3'");
        }
    };
    db::set_fill_test_hooks(hooks);
    const auto before = db::pool_counts();
    db::fill_summaries("2025-03-15");
    const auto after = db::pool_counts();
    db::set_fill_test_hooks({});
    EXPECT_TRUE(written);

    std::map<std::string, int> long_day_parts;  // per kind
    for (const auto& chunks : commits) {
        ASSERT_EQ(chunks.size(), 1u);
        const auto& k = chunks.front();
        SCOPED_TRACE(fmt::format("{} {} .. {}", k.kind, k.from, k.to));
        const Kind& t = tables.at(k.kind);
        EXPECT_LE(count(fmt::format("SELECT COUNT(*) FROM {0} WHERE {1} >= ?1 AND {1} < ?2",
                                    t.table, t.time),
                        {k.from, k.to}),
                  kLimit);
        if (k.from.starts_with(day)) ++long_day_parts[std::string(k.kind)];
    }
    // At least each busy hour a part, and the orders' day begun again after the void.
    for (const char* kind : {"orders", "levels", "months", "lines", "slots"}) {
        SCOPED_TRACE(kind);
        EXPECT_GE(long_day_parts[kind], 14);
        const bool month = std::string_view(kind) == "months";
        EXPECT_EQ(count("SELECT COUNT(*) FROM summary_days WHERE kind = ?1 AND day = ?2",
                        {std::string(kind), month ? day.substr(0, 7) : day}),
                  1);
    }
    EXPECT_GT(long_day_parts["orders"], 24 + 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM summary_filling"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM summary_orders WHERE day LIKE '#%'"), 0);
    {
        auto c = conn();
        compare_reports(c, "2025-02-01", "2025-03-14");
        compare_reports(c, day, day);
        compare_since(c, day + " 09:30:00", day + " 17:00:00");
        auto differing = db::check_summaries(c);
        ASSERT_TRUE(differing) << differing.error();
        EXPECT_TRUE(differing->empty()) << fmt::format("{}", fmt::join(*differing, ", "));
    }

    // Its handle, back in the pool, syncs its commits again.
    EXPECT_EQ(count("PRAGMA synchronous"), 2);
    EXPECT_EQ(after.log_restarts, before.log_restarts);
    EXPECT_GE(after.background_commits - before.background_commits, commits.size());
    EXPECT_GT(after.checkpoints_deferred, before.checkpoints_deferred);
    // The next ordinary commit restarts the long log.
    auto c = conn();
    exec(c, "DELETE FROM pad");
    EXPECT_EQ(db::pool_counts().log_restarts, before.log_restarts + 1);
}

// The compass snapshot's statements against its plain ones, whole list against whole list, at
// random clocks and between writes (bookings made, moved, restated and deleted); and the
// command's reshaped figures against the plain statements. The plain customer statements read
// the table itself (NOT INDEXED): in its order ties keep the table's order. Equal spending
// abounds (even among the top ten) and some statuses have no bookings in a window; the kept
// counts of bookings are counted again by the set-up after a trigger was missing.
TEST_F(Summaries, TheCompassSnapshotAnswersWhatItsPlainStatementsAnswer) {
    generate();
    auto c = conn();
    const char* statuses[] = {"pending",   "confirmed", "in_progress",
                              "completed", "cancelled", "no_show"};
    for (int i = 0; i < 30; ++i)
        exec(c, "UPDATE customers SET total_spending = ?2, visit_count = ?3 WHERE id = ?1",
             {fmt::format("c{}", i), (i % 4) * 250.5 + (i == 5 ? 0.01 : 0.0), i % 7});
    // No-shows were booked long ago only: a status without bookings in every window.
    for (int n = 0; n < 320; ++n)
        exec(c,
             "INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5)",
             {fmt::format("b{}", n), fmt::format("c{}", pick(0, 29)), time_at(pick(-5, 90)),
              std::string(n < 300 ? statuses[pick(0, n < 150 ? 3 : 4)] : "no_show"),
              time_at(n < 300 ? pick(-2, 120) : pick(150, 300))});
    auto table_order = [](std::string sql) {
        const std::string from = " FROM customers";
        if (auto at = sql.find(from); at != std::string::npos)
            sql.insert(at + from.size(), " NOT INDEXED");
        return sql;
    };

    // The command at the fixture's clock: averages, top spenders, bookings.
    {
        auto snapshot = ai::build_compass_snapshot();
        ASSERT_TRUE(snapshot) << snapshot.error();
        const Json& overview = (*snapshot)["customer_overview"];
        EXPECT_EQ(overview["avg_spending"].get<double>(),
                  round_money(*c.query_value<double>(table_order(ai::sql::kAvgSpending))));
        EXPECT_EQ(overview["avg_visits"].get<double>(),
                  round_money(*c.query_value<double>(ai::sql::kAvgVisits)));
        std::string top;
        for (const auto& t : (*snapshot)["top_customers"])
            top += t["name"].get<std::string>() + ",";
        std::string want;
        auto names = c.query_list(table_order(ai::sql::kTopCustomers), {},
                                  [](const db::Row& r) { return r.text(0); });
        ASSERT_TRUE(names) << names.error();
        for (const auto& n : *names) want += n + ",";
        EXPECT_EQ(top, want);
        // Equal sums: the more visits first.
        EXPECT_EQ(top, "c27,c19,c11,c3,c23,c15,c7,c6,c26,c18,");
        // The customer forecast's 50 top spenders take the same index: ties as the sort gave.
        std::string forecast = ai::sql::kForecastCustomers;
        forecast.replace(forecast.find("customers c "), 12, "customers c NOT INDEXED ");
        EXPECT_EQ(rows_of(c, ai::sql::kForecastCustomers, {"2024-12-15", "2025-02-13"}),
                  rows_of(c, forecast, {"2024-12-15", "2025-02-13"}));
        std::string booked;
        for (const auto& b : (*snapshot)["appointments_30d"])
            booked += fmt::format("{}:{},", b["status"].get<std::string>(), b["count"].get<int>());
        std::string plain;
        const std::string since = now_local().plus_days(-30).text();
        auto counts = c.query_list(
            ai::sql::kAppointmentsByStatus, {since}, [](const db::Row& r) -> Result<std::string> {
                return fmt::format("{}:{},", POS_TRY(r.text(0)), POS_TRY(r.i64(1)));
            });
        ASSERT_TRUE(counts) << counts.error();
        for (const auto& k : *counts) plain += k;
        EXPECT_EQ(booked, plain);
        EXPECT_NE(booked.find("completed:"), std::string::npos) << booked;
    }

    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        const DateTime now = *parse_datetime(time_at(pick(0, 60)), "%Y-%m-%d %H:%M:%S");
        db::SummaryReads reads(c, now.date_text(), now.text());
        ai::compass_fill(reads, now);
        ASSERT_TRUE(reads.begin());
        auto summed = ai::compass_summed(reads, now);
        ASSERT_TRUE(summed) << summed.error();
        const auto fast = ai::compass_snapshot_statements(now, &*summed);
        auto plain = ai::compass_snapshot_statements(now);
        ASSERT_EQ(fast.size() + 1, plain.size());
        for (int i : {2, 3, 4}) plain[i].sql = table_order(plain[i].sql);
        // The two averages in one row, then every other statement one for one.
        std::string averages = rows_of(c, plain[2].sql, {});
        averages.pop_back();
        averages += rows_of(c, plain[3].sql, {});
        EXPECT_EQ(rows_of(c, fast[2].sql, fast[2].params), averages);
        plain.erase(plain.begin() + 3);
        for (std::size_t i = 0; i < fast.size(); ++i) {
            const std::string want = rows_of(c, plain[i].sql, plain[i].params);
            EXPECT_EQ(want.find('<'), std::string::npos) << want;
            if (i == 2) continue;
            EXPECT_EQ(rows_of(c, fast[i].sql, fast[i].params), want)
                << i << " " << now.text() << "\n"
                << fast[i].sql;
        }
        ASSERT_TRUE(reads.end());
        if (HasFailure()) return;
        for (int k = pick(0, 3); k > 0; --k) invalidating_write(c);
        exec(c, "UPDATE appointments SET status = ?2 WHERE id = ?1",
             {fmt::format("b{}", pick(0, 299)), std::string(statuses[pick(0, 4)])});
        exec(c, "UPDATE appointments SET created_at = ?2 WHERE id = ?1",
             {fmt::format("b{}", pick(0, 299)), time_at(pick(-2, 120))});
        exec(c, "DELETE FROM appointments WHERE id = ?1", {fmt::format("b{}", pick(0, 319))});
        exec(c,
             "INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) "
             "VALUES (?1, 'c1', ?2, ?3, ?4)",
             {fmt::format("late{}", round), time_at(pick(-5, 90)),
              std::string(statuses[pick(0, 5)]), time_at(pick(-2, 60))});
        exec(c, "UPDATE customers SET total_spending = total_spending + ?2 WHERE id = ?1",
             {fmt::format("c{}", pick(0, 29)), pick(0, 2) * 250.5});
    }

    // A booking made while its trigger was gone is counted by the next set-up.
    const std::string since = now_local().plus_days(-30).text();
    const std::string day_after = now_local().plus_days(-29).date_text();
    auto booked = [&](const char* sql, const db::Params& params) {
        return rows_of(c, sql, params);
    };
    ASSERT_TRUE(c.exec("DROP TRIGGER summary_booked_ai"));
    exec(c,
         "INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) "
         "VALUES ('unseen', 'c1', ?1, 'no_show', ?1)",
         {time_at(0)});
    EXPECT_NE(booked(ai::sql::kSummedAppointmentsByStatus, {since, day_after}),
              booked(ai::sql::kAppointmentsByStatus, {since}));
    ASSERT_TRUE(db::create_summaries(c));
    EXPECT_EQ(booked(ai::sql::kSummedAppointmentsByStatus, {since, day_after}),
              booked(ai::sql::kAppointmentsByStatus, {since}));
}

}  // namespace
}  // namespace pos::test
