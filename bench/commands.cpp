// bench-commands: times commands through the real dispatcher against the same statements on
// a warm raw SQLite connection (prepared once, same pragmas), interleaved in one run, on a
// store made by gen_store. Prints per entry the median and p90 of both, their ratio and the
// rows returned; where a read's statements were reshaped for speed, a last column times them
// as first written (LIKE date prefixes, scans, sorts) on the same raw connection.
//
//   bench-commands --home DIR [--now "YYYY-MM-DD HH:MM:SS"] [--filter TEXT[,TEXT...]] [--runs N]
//                  [--ai-url http://127.0.0.1:PORT]
//
// Families add their entries to the list in entries(); nothing else changes.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <sqlite3.h>

#include "commands/ai/ai.hpp"
#include "commands/ai/customer_data.hpp"
#include "commands/ai/snapshot_sql.hpp"
#include "commands/analytics/analytics.hpp"
#include "commands/analytics/statements.hpp"
#include "commands/appointment/appointment.hpp"
#include "commands/appointment/list.hpp"
#include "commands/auth/accounts.hpp"
#include "commands/customer/customer.hpp"
#include "commands/customer/list.hpp"
#include "commands/inventory/inventory.hpp"
#include "commands/marketing/statements.hpp"
#include "commands/order/list.hpp"
#include "commands/settings/settings.hpp"
#include "core/clock.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "db/init.hpp"
#include "db/migrations.hpp"
#include "db/prefix_filter.hpp"
#include "db/sqlite.hpp"
#include "db/store.hpp"
#include "db/summaries.hpp"
#include "dispatch/dispatcher.hpp"
#include "headless_app.hpp"
#include "lan/records.hpp"
#include "lan/router.hpp"
#include "net/http_client.hpp"
#include "security/password.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using pos::db::Param;
using pos::db::Params;

struct Statement {
    std::string sql;
    Params params;
    // Run once per row of the statement before, bound to that row's first column (the lines
    // and payments of each order of a list).
    bool per_row = false;
};

struct Entry {
    std::string command;
    std::string range;  // a label for the table
    pos::Json args;
    std::vector<Statement> statements;
    double target_ms = 0;  // 0: printed without a target
    // Timed instead of the dispatched command: a read that a command runs before a request to
    // an outside service (false on failure).
    std::function<bool()> direct = {};
    double target_ratio = 1.3;
    std::vector<Statement> plain = {};  // the statements as first written; may be empty
    bool fails = false;                 // the answer is an error by design
    // The command makes one AI request: the loopback round trip is taken off before the ratio.
    bool ai_trip = false;
    // The AI address is a loopback port that refuses connections: the request fails at its
    // connect, without the fake service's timing in the figure.
    bool ai_refused = false;
    // The ratio is taken against the plain form (timed every round), not the raw one.
    bool against_plain = false;
};

struct Range {
    std::string label, start, end;
    double target_ms;
};

// ---- the analytics family ----

// A read over the daily summaries as the command puts it together (its window filled first,
// as the command's first call fills it); the time of the fills adds up in summary_fill_ms.
double summary_fill_ms = 0;
Statement summed(pos::db::Connection& raw, const pos::DateTime& now, std::string_view outer,
                 const pos::db::SummaryFill& fill, const pos::db::SummaryWindow& w,
                 pos::db::Binder b = {}) {
    pos::db::SummaryReads reads(raw, now.date_text());
    auto t = Clock::now();
    reads.prepare(*fill.kind, w);
    summary_fill_ms += std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    auto sql = reads.statement(outer, fill, w, b);
    if (!sql) return {"SELECT summary_read_failed()", {}};
    return {*sql, std::move(b.params)};
}

void add_phone_routes(std::vector<Entry>& out, const pos::DateTime& now, pos::db::Connection& raw,
                      std::vector<Statement> today);

void add_analytics(std::vector<Entry>& out, const pos::DateTime& now, pos::db::Connection& raw) {
    namespace sql = pos::commands::analytics::sql;
    namespace sum = pos::db::summary;
    const std::string today = now.date_text();
    const std::string month_start = now.format("%Y-%m-01");
    const int quarter_month = (std::stoi(now.format("%m")) - 1) / 3 * 3 + 1;
    const std::string quarter_start = fmt::format("{}-{:02d}-01", now.format("%Y"), quarter_month);
    const std::vector<Range> ranges = {
        {"today", today, today, 100},
        {"7 days", now.plus_days(-6).date_text(), today, 100},
        {"month", month_start, today, 100},
        {"quarter", quarter_start, today, 300},
        {"year", now.plus_days(-364).date_text(), today, 300},
    };
    auto cat = [](std::string_view a, const std::string& b, std::string_view c = {}) {
        return std::string(a) + b + std::string(c);
    };
    const pos::db::SummaryWindow month{month_start + " 00:00:00", std::nullopt};
    // The statements of the dashboard for one window, in the order the command runs them:
    // plain, or as the command runs them (several days and the month over the summaries).
    auto dashboard = [&](const Range& r, bool plain) {
        std::vector<Statement> s;
        auto on = [&](std::string_view column) {
            if (r.start == r.end) return pos::db::prefix_filter(column, r.start);
            return pos::db::PrefixFilter{fmt::format("{} BETWEEN ?1 AND ?2", column),
                                         {r.start + " 00:00:00", r.end + " 23:59:59"}};
        };
        const bool days = !plain && r.start != r.end;
        const pos::db::SummaryWindow w{r.start + " 00:00:00", r.end + " 23:59:59"};
        auto created = on("created_at"), booked = on("appointment_time"), o = on("o.created_at");
        if (days) {
            s.push_back(summed(raw, now, sum::kRevenueOf, sum::kOrderHours, w));
            s.push_back(summed(raw, now, sum::kOrdersOf, sum::kOrderHours, w));
        } else {
            s.push_back({cat(sql::kWindowRevenue, created.sql), created.params});
            s.push_back({cat(sql::kWindowOrders, created.sql), created.params});
        }
        if (days)
            s.push_back(summed(raw, now, sum::kCustomersOf, sum::kMonthCustomers, w));
        else
            s.push_back({cat(sql::kWindowCustomers, created.sql), created.params});
        if (days)
            s.push_back(summed(raw, now, sum::kBookingsOf, sum::kBookings, w));
        else
            s.push_back({cat(sql::kWindowAppointments, booked.sql), booked.params});
        if (plain) {
            s.push_back({std::string(sql::kMonthRevenue), {month_start + " 00:00:00"}});
            s.push_back({std::string(sql::kMonthOrders), {month_start + " 00:00:00"}});
        } else {
            s.push_back(summed(raw, now, sum::kRevenueOf, sum::kOrderHours, month));
            s.push_back(summed(raw, now, sum::kOrdersOf, sum::kOrderHours, month));
        }
        // The month's joins up to the next month's first day, as the command bounds them.
        const pos::DateTime next_month{now.month == 12 ? now.year + 1 : now.year,
                                       now.month % 12 + 1, 1};
        s.push_back({std::string(sql::kNewCustomersMonth), {month_start, next_month.date_text()}});
        s.push_back({std::string(sql::kPendingAppointments), {now.text()}});
        s.push_back({std::string(sql::kLowStockProducts), {}});
        if (days) {
            s.push_back(summed(raw, now, sql::kSummedTopServices, sum::kServices, w));
            s.push_back(summed(raw, now, sql::kSummedHourly, sum::kOrderHours, w));
        } else {
            s.push_back({cat(sql::kTopServicesHead, o.sql, sql::kTopServicesTail), o.params});
            s.push_back({cat(sql::kHourlyHead, o.sql, sql::kHourlyTail), o.params});
        }
        return s;
    };
    for (const auto& r : ranges) {
        pos::Json dates{{"startDate", r.start}, {"endDate", r.end}};
        Params window{r.start + " 00:00:00", r.end + " 23:59:59"};
        const pos::db::SummaryWindow w{r.start + " 00:00:00", r.end + " 23:59:59"};
        Entry dash{"get_dashboard_stats", r.label, r.label == "today" ? pos::Json::object() : dates,
                   dashboard(r, false), r.target_ms};
        dash.plain = dashboard(r, true);
        out.push_back(std::move(dash));
        if (r.label == "today") {
            // Today's figures, which both summaries read whole: the dashboard's without the
            // low stock and the two lists.
            auto figures = dashboard(r, false);
            figures.resize(figures.size() - 3);
            out.push_back(
                {"get_analytics_summary", r.label, pos::Json::object(), figures, r.target_ms});
            add_phone_routes(out, now, raw, figures);
            figures.push_back({std::string(sql::kTotalCustomers), {}});
            out.push_back({"get_today_summary", r.label, pos::Json::object(), std::move(figures),
                           r.target_ms});
        }
        auto report = [&](const char* command, std::string_view outer,
                          const pos::db::SummaryFill& fill, std::string_view plain,
                          Params plain_params, pos::db::Binder b = {}) {
            Entry e{command,
                    r.label,
                    dates,
                    {summed(raw, now, outer, fill, w, std::move(b))},
                    r.target_ms};
            e.plain = {{std::string(plain), std::move(plain_params)}};
            out.push_back(std::move(e));
        };
        report("get_revenue_trend", sql::kSummedRevenueTrend, sum::kOrderHours, sql::kRevenueTrend,
               window);
        report("get_service_ranking", sql::kSummedServiceRanking, sum::kServices,
               sql::kServiceRanking, window);
        report("get_customer_analysis", sql::kSummedCustomerAnalysis, sum::kLevelSpending,
               sql::kCustomerAnalysis, window);
        report("get_time_slot_analysis", sql::kSummedTimeSlot, sum::kTimeSlots, sql::kTimeSlot,
               window);
        pos::db::Binder b;
        const std::string tech = fmt::format(
            fmt::runtime(sql::kSummedTechnicianPerformance), fmt::arg("first", b(r.start)),
            fmt::arg("last", b(r.end)), fmt::arg("parts", "{parts}"));
        report("get_technician_performance", tech, sum::kTechnicians, sql::kTechnicianPerformance,
               {r.start, r.end, window[0], window[1]}, std::move(b));
    }
}

// ---- the customers and appointments families ----

// The first column of the first row, or "" when there is none.
std::string first_text(pos::db::Connection& c, const std::string& sql) {
    auto v = c.query_value<std::optional<std::string>>(sql);
    return v && *v ? **v : std::string();
}

void add_customers(std::vector<Entry>& out, const pos::DateTime& now, pos::db::Connection& c) {
    const std::string md = std::string(pos::db::kBirthdayMonthDay);
    // The customer with the most orders, and a name that several customers share.
    const std::string hot = first_text(c,
                                       "SELECT customer_id FROM orders WHERE customer_id IS NOT "
                                       "NULL GROUP BY customer_id ORDER BY COUNT(*) DESC LIMIT 1");
    const std::string name = first_text(c,
                                        "SELECT name FROM customers WHERE length(name) >= 3 "
                                        "GROUP BY name ORDER BY COUNT(*) DESC LIMIT 1");
    const std::string count = "SELECT COUNT(*) FROM customers c";
    const std::string page =
        "SELECT c.* FROM customers c ORDER BY c.created_at DESC, c.rowid LIMIT ?1 OFFSET ?2";
    const std::string page_plain =
        "SELECT c.* FROM customers c NOT INDEXED ORDER BY c.created_at DESC LIMIT ?1 OFFSET ?2";
    const std::string like = "(c.name LIKE ?1 ESCAPE '\\' OR c.phone LIKE ?1 ESCAPE '\\')";
    const std::string trigrams =
        "c.rowid IN (SELECT rowid FROM customers_search WHERE customers_search MATCH ?2)";
    // A search as the command runs it: the count through the trigrams, then the page by the
    // walk or by the sorted candidates, as the command chooses for this term.
    auto search = [&](const std::string& term) {
        Params p{pos::like_contains_pattern(term), "\"" + term + "\""};
        std::string where = "WHERE " + like + " AND " + trigrams;
        auto total = c.query_value<std::int64_t>(count + " " + where, {p[0], p[1]});
        auto bound = c.query_value<std::int64_t>(pos::commands::customer::kCustomerRowsBoundSql);
        const bool walk =
            total && bound && pos::commands::customer::search_walks(0, 20, *total, *bound);
        std::vector<Statement> now_form = {
            {count + " " + where, p},
            // The walk binds the pattern alone: a second value has no place to go.
            walk ? Statement{"SELECT c.* FROM customers c WHERE " + like +
                                 " ORDER BY c.created_at DESC, c.rowid LIMIT 20 OFFSET 0",
                             {p[0]}}
                 : Statement{"SELECT c.* FROM customers c " + where +
                                 " ORDER BY +c.created_at DESC, c.rowid LIMIT 20 OFFSET 0",
                             p}};
        // The table's rowid bound, read when some row matches, picks the page's form.
        if (total && *total > 0)
            now_form.insert(now_form.begin() + 1,
                            {pos::commands::customer::kCustomerRowsBoundSql, {}});
        std::vector<Statement> plain = {
            {"SELECT COUNT(*) FROM customers c NOT INDEXED WHERE (c.name LIKE ?1 OR c.phone "
             "LIKE ?1)",
             {p[0]}},
            {"SELECT c.* FROM customers c NOT INDEXED WHERE (c.name LIKE ?1 OR c.phone LIKE ?1) "
             "ORDER BY c.created_at DESC LIMIT 20 OFFSET 0",
             {p[0]}}};
        out.push_back({"get_customers",
                       "search " + term,
                       pos::Json{{"search", term}},
                       now_form,
                       20,
                       {},
                       1.3,
                       plain});
    };
    out.push_back({"get_customer",
                   "unknown",
                   pos::Json{{"id", "no-such-id"}},
                   {{"SELECT * FROM customers WHERE id = ?1", {"no-such-id"}}},
                   0.05,
                   {},
                   1.3,
                   {},
                   true});
    out.push_back({"get_customers",
                   "page 1",
                   pos::Json{{"page", 1}},
                   {{count, {}}, {page, {20, 0}}},
                   20,
                   {},
                   1.3,
                   {{count, {}}, {page_plain, {20, 0}}}});
    out.push_back({"get_customers",
                   "page 500",
                   pos::Json{{"page", 500}},
                   {{count, {}}, {page, {20, 9980}}},
                   20,
                   {},
                   1.3,
                   {{count, {}}, {page_plain, {20, 9980}}}});
    search("1380");  // a phone fragment
    if (!name.empty()) search(name);
    out.push_back({"get_customers",
                   "search 王",
                   pos::Json{{"search", "王"}},
                   {{count + " WHERE " + like, {"%王%"}},
                    {"SELECT c.* FROM customers c WHERE " + like +
                         " ORDER BY c.created_at DESC, c.rowid LIMIT 20 OFFSET 0",
                     {"%王%"}}},
                   20});
    out.push_back({"get_customer",
                   "most orders",
                   pos::Json{{"id", hot}},
                   {{"SELECT * FROM customers WHERE id = ?1", {hot}}},
                   20});
    out.push_back({"get_customer_orders",
                   "most orders",
                   pos::Json{{"customerId", hot}},
                   {{"SELECT o.id, o.*, c.name as customer_name FROM orders o LEFT JOIN customers "
                     "c ON o.customer_id = c.id WHERE o.customer_id = ?1 ORDER BY o.created_at "
                     "DESC",
                     {hot}},
                    {"SELECT * FROM order_items WHERE order_id = ?1 ORDER BY created_at", {}, true},
                    {"SELECT * FROM payments WHERE order_id = ?1 ORDER BY created_at", {}, true}},
                   20});
    out.push_back(
        {"get_customer_insights",
         "most orders",
         pos::Json{{"id", hot}},
         {{"SELECT * FROM customers WHERE id = ?1", {hot}},
          {"SELECT oi.item_name, COUNT(*) as cnt FROM order_items oi JOIN orders o ON "
           "oi.order_id = o.id WHERE o.customer_id = ?1 AND o.status = 'completed' AND oi.type = "
           "'service' GROUP BY oi.item_name ORDER BY cnt DESC LIMIT 5",
           {hot}},
          {"SELECT strftime('%Y-%m', o.created_at) as month, SUM(o.final_amount) as amount FROM "
           "orders o WHERE o.customer_id = ?1 AND o.status = 'completed' AND o.created_at >= "
           "datetime(?2, '-6 months') GROUP BY month ORDER BY month",
           {hot, now.text()}}},
         20});
    const std::string from = now.format("%m-%d"), to = now.plus_days(7).format("%m-%d");
    const bool wraps = to < from;
    out.push_back(
        {"get_birthday_reminders",
         "7 days",
         pos::Json{{"daysAhead", 7}},
         {{fmt::format("SELECT * FROM customers WHERE ({0}) >= ?1 {1} ({0}) <= ?2 ORDER BY ({0}), "
                       "rowid",
                       md, wraps ? "OR" : "AND"),
           {from, to}}},
         20,
         {},
         1.3,
         {{"SELECT * FROM customers WHERE birthday IS NOT NULL AND birthday != '' AND "
           "strftime('%m-%d', birthday) IS NOT NULL AND CASE WHEN ?1 > CAST(strftime('%j', "
           "date(?2, '+' || ?1 || ' days')) AS INTEGER) - CAST(strftime('%j', ?2) AS INTEGER) "
           "THEN (strftime('%m-%d', birthday) >= strftime('%m-%d', ?2) OR strftime('%m-%d', "
           "birthday) <= strftime('%m-%d', date(?2, '+' || ?1 || ' days'))) ELSE "
           "(strftime('%m-%d', birthday) >= strftime('%m-%d', ?2) AND strftime('%m-%d', "
           "birthday) <= strftime('%m-%d', date(?2, '+' || ?1 || ' days'))) END ORDER BY "
           "strftime('%m-%d', birthday)",
           {7, now.date_text()}}}});
    const std::string day = now.date_text();
    const std::string list = std::string(pos::commands::appointment::kDetailSelect);
    out.push_back({"get_appointments",
                   "today",
                   pos::Json{{"date", day}},
                   {{list + " WHERE a.appointment_time >= ?1 AND a.appointment_time < ?2 ORDER BY "
                            "a.appointment_time ASC",
                     {day, now.plus_days(1).date_text()}}},
                   20,
                   {},
                   1.3,
                   {{list + " WHERE a.appointment_time LIKE ?1 ORDER BY a.appointment_time ASC",
                     {day + "%"}}}});
}

// ---- the AI family: the store reads of the customer prompts, without the AI request ----

void add_customer_ai(std::vector<Entry>& out, const pos::DateTime& now, pos::db::Connection& raw) {
    namespace ai = pos::commands::ai;
    namespace sql = pos::commands::ai::sql;
    // The customer with the most completed orders: the heaviest care and upsell reads.
    auto conn = pos::db::get_connection();
    if (!conn) return;
    auto busiest = conn->query_value<std::string>(
        "SELECT customer_id FROM orders WHERE status = 'completed' AND customer_id IS NOT NULL "
        "GROUP BY customer_id ORDER BY COUNT(*) DESC LIMIT 1");
    if (!busiest) return;
    const std::string id = *busiest;
    const pos::Json none = pos::Json::object();
    out.push_back(
        {"ai_customer_forecast",
         "reads",
         none,
         {{sql::kForecastCustomers, {now.plus_days(-90).text(), now.plus_days(-30).text()}}},
         0,
         [now] { return ai::read_forecast_customers(now).has_value(); },
         1.2});
    {
        auto start = raw.query_value<std::string>(sql::kMonthlyRevenueStart, {now.text()});
        if (!start) return;
        // The statement the command puts together over the same summaries.
        const ai::RevenueWindows windows = ai::revenue_windows(*start, now);
        pos::db::SummaryReads reads(raw, now.date_text());
        auto t = Clock::now();
        ai::prepare_revenue_reads(reads, windows);
        summary_fill_ms += std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        pos::db::Binder b;
        auto months = ai::revenue_months_statement(reads, windows, b);
        Statement summed_months{months ? *months : "SELECT summary_read_failed()",
                                std::move(b.params)};
        Entry e{"forecast_revenue",
                "reads",
                none,
                {std::move(summed_months)},
                0,
                [now] { return ai::read_revenue_month_lines(now).has_value(); },
                1.2};
        e.plain = {{sql::kMonthlyRevenue, {now.text()}}};
        out.push_back(std::move(e));
    }
    out.push_back({"ai_customer_care",
                   "reads",
                   none,
                   {{sql::kCareProfile, {id}}, {sql::kCarePurchases, {id}}},
                   0,
                   [id] { return ai::read_care_data(id).has_value(); },
                   1.2});
    out.push_back(
        {"ai_upsell_recommend",
         "reads",
         none,
         {{sql::kUpsellCustomer, {id}}, {sql::kUpsellServices, {}}, {sql::kUpsellDone, {id}}},
         0,
         [id] { return ai::read_upsell_data(id).has_value(); },
         1.2});
}

// ---- the store compass and the marketing AI commands ----

// The compass snapshot alone (the diagnosis sends it on); with an AI address, the marketing
// commands whole, their AI request answered at once by the fake AI service.
void add_compass_marketing(std::vector<Entry>& out, const pos::DateTime& now,
                           pos::db::Connection& raw, bool with_ai) {
    namespace ai = pos::commands::ai;
    namespace msql = pos::commands::marketing::sql;
    const pos::Json none = pos::Json::object();
    // The snapshot's own statements (its long windows over the summaries, filled first as its
    // first call fills them), with the plain ones as "plain med".
    pos::db::SummaryReads reads(raw, now.date_text(), now.text());
    auto t = Clock::now();
    ai::compass_fill(reads, now);
    summary_fill_ms += std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    auto summed_reads = ai::compass_summed(reads, now);
    if (!summed_reads) return;
    auto list = [](const std::vector<ai::SnapshotStatement>& from) {
        std::vector<Statement> to;
        for (const auto& st : from) to.push_back({st.sql, st.params});
        return to;
    };
    Entry compass{"build_compass_snapshot",
                  "reads",
                  none,
                  list(ai::compass_snapshot_statements(now, &*summed_reads)),
                  300,
                  [] { return ai::build_compass_snapshot().has_value(); },
                  1.2};
    compass.plain = list(ai::compass_snapshot_statements(now));
    out.push_back(std::move(compass));
    if (!with_ai) return;

    auto conn = pos::db::get_connection();
    if (!conn) return;
    const char* setting = pos::commands::settings::kSettingValueSql;
    // Every AI command reads the switch and the model first.
    const std::vector<Statement> ai_config = {{setting, {"enable_ai"}}, {setting, {"ai_model"}}};
    // The vocabulary: the store's industry, then each key's own row, else the default row.
    auto vocabulary = [&](std::initializer_list<std::string_view> keys) {
        std::vector<Statement> s = {{setting, {"industry_type"}}};
        auto stored = conn->query_value<std::string>(setting, {"industry_type"});
        const std::string industry = ai::normalize_industry_type(
            stored ? std::optional<std::string_view>(*stored) : std::nullopt);
        for (std::string_view key : keys) {
            s.push_back({ai::kIndustryValueSql, {industry, key}});
            if (!conn->query_value<std::string>(ai::kIndustryValueSql, {industry, key}))
                s.push_back({ai::kDefaultValueSql, {key}});
        }
        return s;
    };
    auto joined = [](std::vector<std::vector<Statement>> parts) {
        std::vector<Statement> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };

    const std::string month_start = now.month_text() + "-01 00:00:00";
    out.push_back({"get_marketing_suggestions",
                   "fake AI",
                   none,
                   joined({{{msql::kMonthRevenue, {month_start}},
                            {msql::kNewCustomers, {month_start.substr(0, 7)}},
                            {msql::kAtRiskCustomers, {now.text()}},
                            {msql::kTopService, {month_start}},
                            {msql::kMemberLevels, {}},
                            {setting, {"store_name"}}},
                           ai_config}),
                   0,
                   {},
                   1.3,
                   {},
                   false,
                   true});
    auto busiest = conn->query_value<std::string>(
        "SELECT customer_id FROM orders WHERE status = 'completed' AND customer_id IS NOT NULL "
        "GROUP BY customer_id ORDER BY COUNT(*) DESC LIMIT 1");
    auto service = conn->query_value<std::string>(
        "SELECT id FROM products WHERE type = 'service' AND is_active = 1 LIMIT 1");
    if (!busiest || !service) return;
    out.push_back(
        {"ai_sales_scripts",
         "fake AI",
         pos::Json{
             {"customerId", *busiest}, {"dilemma", "觉得价格太贵"}, {"targetProductId", *service}},
         joined({ai_config,
                 {{msql::kScriptCustomer, {*busiest}},
                  {msql::kScriptPurchases, {*busiest}},
                  {msql::kScriptProduct, {*service}}},
                 vocabulary(
                     {"system_role", "domain_keywords", "customer_terms", "technician_terms"})}),
         0,
         {},
         1.3,
         {},
         false,
         true});
    // The same with the request refused at once (the answer is the connection's failure).
    Entry refused = out.back();
    refused.range = "AI refused";
    refused.fails = true;
    refused.ai_refused = true;
    out.push_back(std::move(refused));
}

// A loopback port bound and not listening, so that a connection to it is refused; closed with
// the object.
class RefusingPort {
  public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        url_ = fmt::format("http://127.0.0.1:{}", ntohs(a.sin_port));
    }
    ~RefusingPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    const std::string& url() const { return url_; }

  private:
    int fd_ = -1;
    std::string url_;
};

// ---- the stock ledger and the inventory figures ----

void add_inventory(std::vector<Entry>& out, const pos::DateTime& now, pos::db::Connection& c) {
    // The product of the newest ledger row: one product's page.
    const std::string product =
        first_text(c, "SELECT product_id FROM inventory_records ORDER BY created_at DESC LIMIT 1");
    const std::string select =
        "SELECT ir.id, ir.product_id, COALESCE(p.name, ''), ir.type, ir.quantity, "
        "ir.before_quantity, ir.after_quantity, ir.reason, ir.reference_id, ir.operator_id, "
        "ir.created_at FROM inventory_records ir LEFT JOIN products p ON ir.product_id = p.id ";
    // The count (`count`, else COUNT(*) of the rows), then the first page of 20, newest first.
    auto ledger = [&](const std::string& where, Params params, std::string count = {}) {
        std::string w = where.empty() ? "" : "WHERE " + where + " ";
        Params page = params;
        page.emplace_back(std::int64_t{20});
        page.emplace_back(std::int64_t{0});
        if (count.empty()) count = "SELECT COUNT(*) FROM inventory_records ir " + w;
        return std::vector<Statement>{
            {count, params},
            {select + w +
                 fmt::format("ORDER BY ir.created_at DESC LIMIT ?{} OFFSET ?{}", params.size() + 1,
                             params.size() + 2),
             page}};
    };
    const std::string week_from = now.plus_days(-6).date_text(), week_to = now.date_text();
    // The whole ledger and one product's page count through the kept counts; "plain" counts
    // their rows.
    out.push_back({"get_stock_records",
                   "first page",
                   pos::Json::object(),
                   ledger("", {}, pos::commands::inventory::kLedgerTotal),
                   0,
                   {},
                   1.5,
                   ledger("", {})});
    if (!product.empty())
        out.push_back(
            {"get_stock_records",
             "one product",
             pos::Json{{"productId", product}},
             ledger("ir.product_id = ?1", {product}, pos::commands::inventory::kProductLedgerTotal),
             0,
             {},
             1.5,
             ledger("ir.product_id = ?1", {product})});
    out.push_back({"get_stock_records",
                   "one week",
                   pos::Json{{"dateFrom", week_from}, {"dateTo", week_to}},
                   ledger("ir.created_at >= ?1 AND ir.created_at <= ?2",
                          {week_from + " 00:00:00", week_to + " 23:59:59"}),
                   0,
                   {},
                   1.5});
    out.push_back({"get_stock_records",
                   "kind return",
                   pos::Json{{"recordType", "return"}},
                   ledger("ir.type = ?1", {"return"}),
                   0,
                   {},
                   1.5});
    // The figures: today's movements as a range of the created_at index; as first written, a
    // date prefix match.
    const std::string today = now.date_text(), tomorrow = now.plus_days(1).date_text();
    const std::string products =
        "SELECT COUNT(*) FROM products WHERE is_active = 1 AND type != 'service'";
    const std::string low = products + " AND stock_quantity <= low_stock_threshold";
    out.push_back(
        {"get_inventory_stats",
         "today",
         pos::Json::object(),
         {{"SELECT COUNT(*) FROM inventory_records WHERE +type = 'in' AND created_at >= ?1 AND "
           "created_at < ?2",
           {today, tomorrow}},
          {"SELECT COUNT(*) FROM inventory_records WHERE +type = 'out' AND created_at >= ?1 AND "
           "created_at < ?2",
           {today, tomorrow}},
          {products, {}},
          {low, {}}},
         0,
         {},
         1.5,
         {{"SELECT COUNT(*) FROM inventory_records WHERE type = 'in' AND created_at LIKE ?1",
           {today + "%"}},
          {"SELECT COUNT(*) FROM inventory_records WHERE type = 'out' AND created_at LIKE ?1",
           {today + "%"}},
          {products, {}},
          {low, {}}}});
}

// ---- writing customers ----

// The customers the write entries make and change; removed again before and after a run, so
// that the store's other rows (and the other entries' figures) stay as generated.
constexpr const char* kBenchCustomer = "bench-cus-update";
constexpr const char* kBenchName = "基准新客";

pos::Status remove_bench_customers(pos::db::Connection& c) {
    const std::string mine = fmt::format("SELECT id FROM customers WHERE id = '{}' OR name = '{}'",
                                         kBenchCustomer, kBenchName);
    return c.exec("DELETE FROM operation_logs WHERE target_id IN (" + mine +
                  "); DELETE FROM customers WHERE id IN (" + mine + ");");
}

// The plain form of the customers: a copy in a file of its own beside the store, with the
// table and indexes the store first had, before the search triggers and the created_at and
// birthday indexes. The write entries are measured against it.
pos::Status attach_plain_customers(pos::db::Connection& c, const std::string& file) {
    std::error_code ec;
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(file + end, ec);
    auto table = POS_TRY(
        c.query_value<std::string>("SELECT sql FROM sqlite_master WHERE type = 'table' AND name "
                                   "= 'customers'"));
    auto at = table.find("customers");
    if (at == std::string::npos) return pos::fail(std::string("no customers table"));
    table.insert(at, "plain.");
    // The copy commits as the store does: the same journal and the same waits on the disk.
    auto sync = POS_TRY(c.query_value<std::int64_t>("PRAGMA main.synchronous"));
    POS_TRY(
        c.exec(fmt::format("ATTACH DATABASE '{}' AS plain; PRAGMA plain.journal_mode = WAL; PRAGMA "
                           "plain.synchronous = {};",
                           file, sync)));
    POS_TRY(c.exec(table));
    POS_TRY(
        c.exec("CREATE INDEX plain.idx_customers_phone ON customers(phone);"
               "CREATE INDEX plain.idx_customers_member_level ON customers(member_level);"
               "CREATE INDEX plain.idx_customers_birthday ON customers(birthday);"
               "CREATE INDEX plain.idx_customers_join_date ON customers(join_date);"
               "INSERT INTO plain.customers SELECT * FROM main.customers;"));
    return pos::ok();
}

void add_customer_writes(std::vector<Entry>& out, const pos::DateTime& now) {
    const std::string stamp = now.text(), today = now.date_text();
    // As the commands run them: the row, its read-back, the operation-log row.
    auto create = [&](const std::string& table) {
        return std::vector<Statement>{
            {"INSERT INTO " + table +
                 " (id, name, phone, gender, birthday, avatar, member_level, points, balance, "
                 "join_date, tags, personality_tags, allergy_history, preferred_technician, "
                 "preferences, notes, total_spending, visit_count, created_at, updated_at) VALUES "
                 "(lower(hex(randomblob(16))), ?1, ?2, NULL, NULL, NULL, 'normal', 0, 0.0, ?3, "
                 "'[]', '[]', '', NULL, '{}', '', 0.0, 0, ?4, ?4)",
             {kBenchName, "13800001111", today, stamp}},
            {"INSERT INTO main.operation_logs (id, action_type, module, description, "
             "operator_id, operator_name, target_id, target_type, extra_data, ip_address, "
             "created_at) VALUES (lower(hex(randomblob(16))), 'create', 'customer', '新增客户', "
             "NULL, NULL, (SELECT id FROM " +
                 table + " WHERE rowid = last_insert_rowid()), 'customer', '{}', NULL, ?1)",
             {stamp}},
            {"SELECT * FROM " + table +
                 " WHERE id = (SELECT target_id FROM main.operation_logs WHERE rowid = "
                 "last_insert_rowid())",
             {}}};
    };
    auto update = [&](const std::string& table) {
        return std::vector<Statement>{
            {"UPDATE " + table +
                 " SET updated_at = ?1, name = ?2, phone = ?3, notes = ?4 WHERE id = ?5",
             {stamp, "基准老客", "13800002222", "改过的备注", kBenchCustomer}},
            {"INSERT INTO main.operation_logs (id, action_type, module, description, "
             "operator_id, operator_name, target_id, target_type, extra_data, ip_address, "
             "created_at) VALUES (lower(hex(randomblob(16))), 'update', 'customer', "
             "'更新客户信息', NULL, NULL, ?1, 'customer', '{}', NULL, ?2)",
             {kBenchCustomer, stamp}},
            {"SELECT * FROM " + table + " WHERE id = ?1", {kBenchCustomer}}};
    };
    Entry c{"create_customer",
            "one",
            pos::Json{{"data", {{"name", kBenchName}, {"phone", "13800001111"}}}},
            create("main.customers"),
            0,
            {},
            1.5,
            create("plain.customers")};
    c.against_plain = true;
    out.push_back(std::move(c));
    Entry u{"update_customer",
            "name, phone",
            pos::Json{{"id", kBenchCustomer},
                      {"data",
                       {{"name", "基准老客"}, {"phone", "13800002222"}, {"notes", "改过的备注"}}}},
            update("main.customers"),
            0,
            {},
            1.5,
            update("plain.customers")};
    u.against_plain = true;
    out.push_back(std::move(u));
}

// The writes come last: they add rows to the store (removed again at the end).
// ---- the phone routes ----

// The phone's GET routes through the real router (the session check, the handler, the JSON),
// as an administrator's device session: each against the statements its handler runs.
struct PhoneRoutes {
    pos::lan::LanState state;
    std::vector<pos::lan::Route> routes = pos::lan::api_routes();
    std::string token;

    const pos::lan::Route* route(std::string_view method, std::string_view path) const {
        for (const auto& r : routes)
            if (r.method == method && r.path == path) return &r;
        return nullptr;
    }
    // The reply's status, 0 when the route is missing or hands its work over.
    unsigned run(std::string_view method, std::string_view path, std::string body = {}) {
        const auto* r = route(method, path);
        if (!r) return 0;
        pos::lan::Request req;
        req.method = method;
        req.path = path;
        req.peer = "192.168.1.20";
        req.body = std::move(body);
        req.headers.emplace_back("content-type", "application/json");
        if (!token.empty()) req.headers.emplace_back("authorization", "Bearer " + token);
        auto answer = pos::lan::run_route(*r, state, req);
        auto* reply = std::get_if<pos::lan::HttpReply>(&answer);
        if (!reply) return 0;
        if (token.empty() && reply->status == 200)
            token = pos::Json::parse(reply->body, nullptr, false).value("token", "");
        return reply->status;
    }
};

// The text of a list's statement as its builder bound it.
Statement bound_text(pos::Result<pos::db::Statement> st) {
    if (!st) return {"SELECT statement_failed()", {}};
    char* text = sqlite3_expanded_sql(st->raw());
    Statement out{text ? text : "SELECT statement_failed()", {}};
    sqlite3_free(text);
    return out;
}

void add_phone_routes(std::vector<Entry>& out, const pos::DateTime& now, pos::db::Connection& raw,
                      std::vector<Statement> today) {
    namespace sql = pos::commands::analytics::sql;
    static PhoneRoutes phone;
    (void)pos::commands::auth::admin_create_user_account(
        pos::dispatch::Caller{}, "bench-phone", "bench-pass", "admin", std::nullopt, std::nullopt);
    if (phone.run("POST", "/api/auth/login",
                  R"({"username":"bench-phone","password":"bench-pass","device_name":"bench"})") !=
        200) {
        std::fprintf(stderr, "phone routes: the bench device could not log in\n");
        return;
    }
    auto get = [](std::string path) {
        return std::function<bool()>([path] { return phone.run("GET", path) == 200; });
    };
    auto row = [&](std::string path, std::vector<Statement> statements) {
        Entry e{"GET " + path, "route", pos::Json::object(), std::move(statements), 10};
        e.direct = get(path);
        out.push_back(std::move(e));
    };
    auto dashboard = today;
    dashboard.push_back({std::string(sql::kDayCustomers), {now.date_text()}});
    row("/api/phone/dashboard", std::move(dashboard));
    // The all-time totals over the months' and the month's summaries.
    auto summary = today;
    summary.push_back({std::string(sql::kTotalCustomers), {}});
    {
        pos::db::SummaryReads reads(raw, now.date_text(), now.text());
        pos::commands::analytics::prepare_all_time(reads, now);
        pos::db::Binder b;
        auto parts = pos::commands::analytics::all_time_parts(reads, now, b);
        for (auto outer : {pos::db::summary::kRevenueOf, pos::db::summary::kOrdersOf})
            summary.push_back({parts ? fmt::format(fmt::runtime(outer), fmt::arg("parts", *parts))
                                     : std::string("SELECT summary_read_failed()"),
                               b.params});
    }
    Entry totals{"GET /api/phone/analytics/summary", "route", pos::Json::object(),
                 std::move(summary), 10};
    totals.direct = get("/api/phone/analytics/summary");
    totals.plain = today;
    totals.plain.push_back({std::string(sql::kTotalCustomers), {}});
    totals.plain.push_back({std::string(sql::kTotalRevenue), {}});
    totals.plain.push_back({std::string(sql::kTotalOrders), {}});
    out.push_back(std::move(totals));

    static const auto appointment_shape = pos::db::RowShape::of<pos::lan::PhoneAppointment>();
    row("/api/phone/appointments",
        {bound_text(pos::commands::appointment::select_appointments(
            raw,
            "SELECT " + appointment_shape.select_list() +
                " FROM appointments a LEFT JOIN customers c ON a.customer_id = c.id "
                "LEFT JOIN employees e ON a.technician_id = e.id",
            {.newest_first = true, .limit = {.first = 100}}))});
    static constexpr std::array<std::string_view, 10> kKeys{
        "id",           "name", "phone",          "gender",      "birthday",
        "member_level", "tags", "total_spending", "visit_count", "last_visit"};
    static const auto customer_shape =
        pos::lan::customer_shape(kKeys, pos::commands::customer::Customer::camel_names);
    row("/api/phone/customers",
        {bound_text(pos::commands::customer::CustomerQuery(
                        {.order = pos::commands::customer::CustomerOrder::last_visit,
                         .limit = {.first = 200}})
                        .rows(raw, customer_shape.select_list()))});
    row("/api/phone/products",
        {{"SELECT id, name, type, price, duration, stock_quantity FROM products ORDER BY name "
          "LIMIT 200",
          {}}});
    static const auto employee_shape = pos::db::RowShape::of<pos::lan::PhoneEmployee>();
    row("/api/phone/employees", {{"SELECT " + employee_shape.select_list() +
                                      " FROM employees WHERE status = 'active' ORDER BY name",
                                  {}}});
    row("/api/phone/orders",
        {bound_text(pos::commands::order::select_orders(
            raw,
            "o.id, o.order_no AS orderNo, o.final_amount AS totalAmount, o.status, o.created_at "
            "AS createdAt, c.name AS customerName",
            {.limit = {.first = 100}}))});
}

std::vector<Entry> entries(const pos::DateTime& now, pos::db::Connection& c, bool with_ai) {
    std::vector<Entry> out;
    add_customers(out, now, c);
    add_analytics(out, now, c);
    add_customer_ai(out, now, c);
    add_compass_marketing(out, now, c, with_ai);
    add_inventory(out, now, c);
    add_customer_writes(out, now);
    return out;
}

// ---- measuring ----

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// The statements of one list, prepared once on the raw connection.
struct Prepared {
    std::vector<pos::db::Statement> statements;

    static pos::Result<Prepared> of(pos::db::Connection& c, const std::vector<Statement>& list) {
        Prepared p;
        for (const auto& s : list) p.statements.push_back(POS_TRY(c.prepare(s.sql)));
        return p;
    }

    // Steps every row of every statement and reads its columns; returns the rows of the first
    // statement that returns more than one, or of the last one.
    std::int64_t run(const std::vector<Statement>& list) {
        std::int64_t rows = 0;
        std::vector<std::string> keys;  // the first column of the last list's rows
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto& st = statements[i];
            std::vector<Params> bindings;
            if (list[i].per_row)
                for (const auto& k : keys) bindings.push_back({k});
            else
                bindings.push_back(list[i].params);
            std::vector<std::string> next;
            std::int64_t n = 0;
            for (const auto& b : bindings) {
                st.reset();
                if (auto bound = st.bind(b); !bound) {
                    std::fprintf(stderr, "raw bind failed: %s\n", bound.error().c_str());
                    std::abort();
                }
                for (;;) {
                    auto more = st.step();
                    if (!more) {
                        std::fprintf(stderr, "raw step failed: %s\n", more.error().c_str());
                        std::abort();
                    }
                    if (!*more) break;
                    ++n;
                    // Every column is read, as the command's row reader reads them.
                    const auto& row = st.row();
                    for (int col = 1; col < row.column_count(); ++col) (void)row.opt_text(col);
                    auto k = row.opt_text(0);
                    if (!list[i].per_row) next.push_back(k && *k ? **k : std::string());
                }
            }
            if (!list[i].per_row) {
                keys = std::move(next);
                if (rows <= 1) rows = n;
            }
        }
        return rows;
    }
};

// Every statement of an entry alone (with its plain form when the lists pair up): the median
// of `runs` rounds after a warming one, the rows and the statement's start. A statement run per
// row of the one before is timed with its list only.
void print_each(pos::db::Connection& raw, const Entry& e, int runs) {
    const bool paired = e.plain.size() == e.statements.size();
    auto time_one = [&](const Statement& s) -> std::pair<double, std::int64_t> {
        auto p = Prepared::of(raw, {s});
        if (!p) return {-1, 0};
        std::vector<double> t;
        std::int64_t rows = 0;
        for (int k = 0; k <= runs; ++k) {
            auto t0 = Clock::now();
            rows = p->run({s});
            if (k > 0) t.push_back(ms_since(t0));
        }
        return {quantile(t, 0.5), rows};
    };
    for (std::size_t j = 0; j < e.statements.size(); ++j) {
        const auto& s = e.statements[j];
        if (s.per_row) continue;
        auto [ms, rows] = time_one(s);
        std::string plain = "-";
        if (paired && !e.plain[j].per_row && e.plain[j].sql != s.sql)
            plain = fmt::format("{:.3f}", time_one(e.plain[j]).first);
        std::string head = s.sql.substr(0, 70);
        std::replace(head.begin(), head.end(), '\n', ' ');
        fmt::print("  #{:<3} {:>9.3f} ms {:>9} plain {:>5} rows  {}\n", j, ms, plain, rows, head);
    }
}

// The rows of an answer: a list's length, a page's data, else one.
std::size_t answer_rows(const std::string& answer) {
    auto j = pos::Json::parse(answer);
    if (j.is_array()) return j.size();
    if (j.is_object() && j.contains("data") && j["data"].is_array()) return j["data"].size();
    return 1;
}

}  // namespace

// The chat request a command sent last, as the fake AI service recorded it, to be sent again
// on its own: the round trip of that very request (its size, its reply) is what the command's
// time holds of the network.
struct AiReplay {
    std::vector<pos::commands::ai::ChatMessage> messages;
    double temperature = 0;
    std::int64_t max_tokens = 0;
};

std::optional<AiReplay> last_ai_request(const std::string& ai_url) {
    auto client = pos::net::create_http_client();
    if (!client) return std::nullopt;
    auto r = client->send(pos::net::get(ai_url + "/_fake/requests"));
    if (!r || !r->success()) return std::nullopt;
    auto list = r->json();
    if (!list || !list->is_array() || list->empty()) return std::nullopt;
    auto body = pos::parse_json(list->back().value("body", std::string()));
    if (!body || !body->is_object() || !(*body)["messages"].is_array()) return std::nullopt;
    AiReplay out;
    for (const auto& m : (*body)["messages"])
        out.messages.push_back({m.value("role", std::string()), m.value("content", std::string())});
    out.temperature = body->value("temperature", 0.0);
    out.max_tokens = body->value("max_tokens", std::int64_t{0});
    return out;
}

void forget_ai_requests(const std::string& ai_url) {
    if (auto client = pos::net::create_http_client()) {
        pos::net::Request reset = pos::net::get(ai_url + "/_fake/reset");
        reset.method = "POST";
        reset.body = "";
        (void)client->send(reset);
    }
}

// The first long read after an upgrade, which drops the summaries: the year's revenue trend
// and dashboard as their first calls fill their own days (the trend the three daily fills of
// the orders, the dashboard then the months), and a second time; then, the summaries dropped
// again, with the fill after start begun just before the first call (which waits for its
// days), and once that fill is done. The store's summaries are whole again at the end.
void upgrade_figures(const pos::DateTime& now) {
    namespace an = pos::commands::analytics;
    const std::string first = now.plus_days(-364).date_text(), last = now.date_text();
    auto drop = [] {
        auto c = pos::db::get_connection();
        if (!c || !pos::db::drop_summaries(*c)) std::fprintf(stderr, "dropping the summaries\n");
    };
    auto timed = [](auto&& f) {
        const auto t = Clock::now();
        f();
        return ms_since(t);
    };
    auto trend = [&] { (void)an::get_revenue_trend(first, last); };
    auto dashboard = [&] { (void)an::get_dashboard_stats(first, last); };
    drop();
    const double trend_own = timed(trend), trend_again = timed(trend);
    const double dashboard_own = timed(dashboard), dashboard_again = timed(dashboard);
    drop();
    pos::db::FillFigures fill;
    std::thread filler([&] { fill = pos::db::fill_summaries(last); });
    const double trend_waiting = timed(trend), dashboard_waiting = timed(dashboard);
    filler.join();
    const double trend_after = timed(trend), dashboard_after = timed(dashboard);
    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    fmt::print(
        "after an upgrade (summaries dropped), year {} .. {}, ms:\n"
        "  reads filling their own days:   revenue trend {:.1f}, then {:.1f}; dashboard {:.1f}, "
        "then {:.1f}\n"
        "  beside the fill after start:    revenue trend {:.1f}, dashboard {:.1f} (waiting for "
        "their days); once it is done {:.1f} and {:.1f}\n"
        "  the fill after start: {:.0f} ms in {} write transactions, the longest {:.1f} ms of "
        "the daily kinds, {:.1f} ms of all (target <= 40 ms)\n",
        first, last, trend_own, trend_again, dashboard_own, dashboard_again, trend_waiting,
        dashboard_waiting, trend_after, dashboard_after, ms(fill.total), fill.slices,
        ms(fill.longest_daily), ms(fill.longest));
}

int main(int argc, char** argv) {
    std::string home, now_text = "2025-06-15 15:00:00", filter, ai_url;
    int runs = 15;
    bool each = false;     // --each: every statement of a row timed alone below it
    bool upgrade = false;  // --upgrade: the first long read after the summaries are dropped
    for (int i = 1; i < argc; i += 2) {
        std::string k = argv[i];
        if (k == "--each" || k == "--upgrade") {
            (k == "--each" ? each : upgrade) = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) break;
        std::string v = argv[i + 1];
        if (k == "--home")
            home = v;
        else if (k == "--now")
            now_text = v;
        else if (k == "--filter")
            filter = v;
        else if (k == "--ai-url")
            ai_url = v;
        else if (k == "--runs")
            runs = std::max(3, std::stoi(v));
    }
    if (home.empty()) {
        std::fprintf(stderr,
                     "usage: bench-commands --home DIR [--now TIME] [--filter TEXT] [--each] "
                     "[--upgrade]\n");
        return 2;
    }
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("USERPROFILE");
    ::setenv("HARLUN_NOW", now_text.c_str(), 1);
    auto now = pos::parse_datetime(now_text, "%Y-%m-%d %H:%M:%S");
    if (!now) return 2;
    pos::set_fixed_now(*now);

    // The set-up a store sees at every start (as the program and the harness run it).
    auto t0 = Clock::now();
    if (auto r = pos::db::init_db(pos::security::hash_password); !r) {
        std::fprintf(stderr, "set-up failed: %s\n", r.error().c_str());
        return 1;
    }
    double init_ms = ms_since(t0);
    {
        auto c = pos::db::get_connection();
        if (!c) return 1;
        bool had = c->query_value<std::int64_t>(
                        "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'")
                       .value_or(0) > 0;
        t0 = Clock::now();
        if (auto s = pos::db::refresh_statistics(*c); !s) {
            std::fprintf(stderr, "statistics failed: %s\n", s.error().c_str());
            return 1;
        }
        double first = ms_since(t0);
        t0 = Clock::now();
        (void)pos::db::refresh_statistics(*c);
        fmt::print(
            "start-up: set-up {:.1f} ms, statistics {:.1f} ms ({}), then {:.1f} ms with "
            "statistics present\n",
            init_ms, first, had ? "present" : "missing: ANALYZE", ms_since(t0));
    }

    if (upgrade) upgrade_figures(*now);

    auto file = pos::db::store_path();
    auto conn = pos::db::Connection::open(*file);
    if (!conn || !pos::db::configure_connection(*conn)) return 1;
    pos::db::Connection raw = std::move(*conn);

    std::vector<Entry> list;
    pos::harness::HeadlessApp app;
    double trip_ms = 0;  // the median loopback round trip of one AI request
    if (!ai_url.empty()) {
        // The marketing rows reach the fake AI service there, with AI switched on in this store.
        ::setenv("HARLUN_MAKER_SERVICE_URL", ai_url.c_str(), 1);
        pos::dispatch::Call on;
        on.name = "update_setting";
        on.args = pos::Json{{"key", "enable_ai"}, {"value", "true"}};
        on.app = &app;
        if (auto r = pos::dispatch::dispatch_blocking(std::move(on)); !r) {
            std::fprintf(stderr, "enable_ai: %s\n", r.error().c_str());
            return 1;
        }
        auto config = pos::commands::ai::get_ai_config();
        if (!config) return 1;
        std::vector<double> trips;
        for (int k = 0; k <= runs; ++k) {
            auto t = Clock::now();
            if (!pos::commands::ai::call_ai_chat(*config, {{"user", "ping"}}, 0.7, 16, 10))
                return 1;
            if (k > 0) trips.push_back(ms_since(t));
        }
        trip_ms = quantile(trips, 0.5);
        fmt::print(
            "loopback AI round trip of a ping: median {:.3f} ms, p90 {:.3f} ms (each \"fake AI\" "
            "row's own request is timed again below)\n",
            trip_ms, quantile(trips, 0.9));
    }
    // --filter a,b keeps the entries whose command holds a or b.
    auto wanted = [&](const std::string& command) {
        if (filter.empty()) return true;
        for (std::size_t at = 0; at <= filter.size();) {
            std::size_t end = std::min(filter.find(',', at), filter.size());
            if (end > at && command.find(filter.substr(at, end - at)) != std::string::npos)
                return true;
            at = end + 1;
        }
        return false;
    };
    for (auto& e : entries(*now, raw, !ai_url.empty()))
        if (wanted(e.command)) list.push_back(e);
    fmt::print(
        "the daily summaries of every window below were filled first: {:.1f} ms (none when "
        "they were there already)\n",
        summary_fill_ms);
    // The write entries change a customer of their own and are set against the plain copy;
    // both are made just before the first of them runs, so that no other entry sees them.
    const std::string plain_file = home + "/bench-plain-customers.db";
    bool writes = false;
    auto prepare_writes = [&]() -> pos::Status {
        writes = true;
        POS_TRY(remove_bench_customers(raw));
        POS_TRY(raw.execute(
            "INSERT INTO customers (id, name, phone, join_date, created_at, updated_at) VALUES "
            "(?1, '基准老客', '13800002222', ?2, ?3, ?3)",
            {kBenchCustomer, now->date_text(), now->text()}));
        return attach_plain_customers(raw, plain_file);
    };
    std::vector<Prepared> now_forms, plain_forms;
    std::vector<std::string> trip_notes;
    std::map<std::string, AiReplay> replays;  // each AI row's request as the fake recorded it
    for (const auto& e : list) {
        if (e.against_plain) {  // prepared once the plain copy is there
            now_forms.emplace_back();
            plain_forms.emplace_back();
            continue;
        }
        auto a = Prepared::of(raw, e.statements);
        auto b = Prepared::of(raw, e.plain);
        if (!a || !b) {
            std::fprintf(stderr, "%s: %s\n", e.command.c_str(),
                         (a ? b.error() : a.error()).c_str());
            return 1;
        }
        now_forms.push_back(std::move(*a));
        plain_forms.push_back(std::move(*b));
    }

    fmt::print("{:<28} {:<13} {:>9} {:>9} {:>9} {:>9} {:>6} {:>9} {:>9}  {}\n", "command", "range",
               "cmd med", "cmd p90", "raw med", "raw p90", "ratio", "rows", "plain med", "target");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& e = list[i];
        if (e.against_plain) {
            auto made = writes ? pos::ok() : prepare_writes();
            using Ready = pos::Result<Prepared>;
            Ready a = made ? Prepared::of(raw, e.statements) : Ready(pos::fail(made.error()));
            Ready b = made ? Prepared::of(raw, e.plain) : Ready(pos::fail(made.error()));
            if (!a || !b) {
                std::fprintf(stderr, "%s: %s\n", e.command.c_str(),
                             (a ? b.error() : a.error()).c_str());
                return 1;
            }
            now_forms[i] = std::move(*a);
            plain_forms[i] = std::move(*b);
        }
        std::vector<double> cmd, base, plain, trips, net;
        std::size_t rows = 0;
        std::int64_t raw_rows = 0;
        std::optional<AiReplay> replay;
        std::optional<pos::commands::ai::AiConfig> ai_config;
        std::optional<RefusingPort> refusing;
        if (e.ai_refused) {
            // The request the fake recorded for the row before, sent to the refusing port.
            refusing.emplace();
            ::setenv("HARLUN_MAKER_SERVICE_URL", refusing->url().c_str(), 1);
            if (auto r = replays.find(e.command); r != replays.end()) replay = r->second;
        }
        if (e.ai_trip) {
            forget_ai_requests(ai_url);
            if (auto c = pos::commands::ai::get_ai_config()) ai_config = std::move(*c);
        }
        // A command less its trip is a difference of two loopback requests' times, each a few
        // tenths of a millisecond with jitter of the same order: more rounds settle its median.
        const int rounds = e.ai_trip ? std::max(runs, 41) : runs;
        for (int k = 0; k <= rounds; ++k) {  // the first round warms both and is not counted
            auto t = Clock::now();
            pos::Result<std::string> answer = std::string("null");
            if (e.direct) {
                if (!e.direct()) answer = pos::fail(std::string("the read failed"));
            } else {
                pos::dispatch::Call call;
                call.name = e.command;
                call.args = std::optional<pos::Json>(std::in_place, e.args);
                call.app = &app;
                answer = pos::dispatch::dispatch_blocking(std::move(call));
            }
            double c_ms = ms_since(t);
            if (!answer && !e.fails) {
                std::fprintf(stderr, "%s failed: %s\n", e.command.c_str(), answer.error().c_str());
                return 1;
            }
            t = Clock::now();
            raw_rows = now_forms[i].run(e.statements);
            double r_ms = ms_since(t);
            // The plain forms are slow by nature: a few rounds suffice.
            if (!e.plain.empty() && (e.against_plain || k <= std::min(runs, 5))) {
                t = Clock::now();
                plain_forms[i].run(e.plain);
                if (k > 0) plain.push_back(ms_since(t));
            }
            if (k == 0 && e.ai_trip && !e.ai_refused && ai_config) {
                replay = last_ai_request(ai_url);
                if (replay) replays[e.command] = *replay;
            }
            if (k > 0 && replay) {
                t = Clock::now();
                (void)pos::commands::ai::call_ai_chat(*ai_config, replay->messages,
                                                      replay->temperature, replay->max_tokens, 10);
                trips.push_back(ms_since(t));
                // Each round's command less the trip sent right after it, so that the network's
                // drift over the run falls out of the difference.
                net.push_back(c_ms - trips.back());
            }
            if (k == 0) {
                rows = answer ? answer_rows(*answer) : 0;
                continue;
            }
            cmd.push_back(c_ms);
            base.push_back(r_ms);
        }
        if (e.ai_refused) ::setenv("HARLUN_MAKER_SERVICE_URL", ai_url.c_str(), 1);
        double cm = quantile(cmd, 0.5), rm = quantile(base, 0.5);
        // The trip of the command's own request when it could be sent again, else the ping's.
        double trip = trips.empty() ? trip_ms : quantile(trips, 0.5);
        double timed = !e.ai_trip    ? cm
                       : net.empty() ? std::max(0.0, cm - trip)
                                     : std::max(0.0, quantile(net, 0.5));
        if (e.ai_trip)
            trip_notes.push_back(fmt::format(
                "{} ({}): its own request sent again, median {:.3f} ms{}", e.command, e.range, trip,
                net.empty() ? " (not recorded: the ping's)"
                            : fmt::format("; each round's command less its trip, median {:.3f} ms",
                                          quantile(net, 0.5))));
        if (e.against_plain) rm = quantile(plain, 0.5);
        std::string target =
            fmt::format("<= {:.1f}x{}", e.target_ratio, e.against_plain ? " plain" : "");
        if (e.target_ms > 0) target += fmt::format(", <= {:g} ms", e.target_ms);
        fmt::print(
            "{:<28} {:<13} {:>9.3f} {:>9.3f} {:>9.3f} {:>9.3f} {:>6.2f} {:>9} {:>9}  {}\n",
            e.command, e.range, cm, quantile(cmd, 0.9), quantile(base, 0.5), quantile(base, 0.9),
            rm > 0 ? timed / rm : 0.0, fmt::format("{}/{}", rows, raw_rows),
            plain.empty() ? std::string("-") : fmt::format("{:.3f}", quantile(plain, 0.5)), target);
        if (each) print_each(raw, e, runs);
        std::fflush(stdout);
    }
    for (const auto& note : trip_notes) fmt::print("{} (taken off its ratio)\n", note);
    if (writes) {
        auto gone = remove_bench_customers(raw);
        (void)raw.exec("DETACH DATABASE plain");
        std::error_code ec;
        for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(plain_file + end, ec);
        if (!gone) {
            std::fprintf(stderr, "removing the bench customers: %s\n", gone.error().c_str());
            return 1;
        }
    }
    return 0;
}
