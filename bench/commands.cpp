// bench-commands: times commands through the real dispatcher against the same statements on
// a warm raw SQLite connection (prepared once, same pragmas), interleaved in one run, on a
// store made by gen_store. Prints per entry the median and p90 of both, their ratio and the
// rows returned.
//
//   bench-commands --home DIR [--now "YYYY-MM-DD HH:MM:SS"] [--filter TEXT] [--runs N]
//
// Families add their entries to the list in entries(); nothing else changes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/ai/customer_data.hpp"
#include "commands/analytics/statements.hpp"
#include "core/clock.hpp"
#include "core/json.hpp"
#include "db/init.hpp"
#include "db/prefix_filter.hpp"
#include "db/sqlite.hpp"
#include "db/store.hpp"
#include "dispatch/dispatcher.hpp"
#include "headless_app.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using pos::db::Param;
using pos::db::Params;

struct Statement {
    std::string sql;
    Params params;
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
};

struct Range {
    std::string label, start, end;
    double target_ms;
};

// ---- the analytics family ----

void add_analytics(std::vector<Entry>& out, const pos::DateTime& now) {
    namespace sql = pos::commands::analytics::sql;
    const std::string today = now.date_text();
    const std::string month_start = now.format("%Y-%m-01");
    const std::vector<Range> ranges = {
        {"today", today, today, 100},
        {"7 days", now.plus_days(-6).date_text(), today, 100},
        {"month", month_start, today, 0},
        {"year", now.plus_days(-364).date_text(), today, 0},
    };
    auto cat = [](std::string_view a, const std::string& b, std::string_view c = {}) {
        return std::string(a) + b + std::string(c);
    };
    // The statements of the dashboard for one window, in the order the command runs them.
    auto dashboard = [&](const Range& r) {
        std::vector<Statement> s;
        auto on = [&](std::string_view column) {
            if (r.start == r.end) return pos::db::prefix_filter(column, r.start);
            return pos::db::PrefixFilter{fmt::format("{} BETWEEN ?1 AND ?2", column),
                                         {r.start + " 00:00:00", r.end + " 23:59:59"}};
        };
        auto created = on("created_at"), booked = on("appointment_time"), o = on("o.created_at");
        s.push_back({cat(sql::kWindowRevenue, created.sql), created.params});
        s.push_back({cat(sql::kWindowOrders, created.sql), created.params});
        s.push_back({cat(sql::kWindowCustomers, created.sql), created.params});
        s.push_back({cat(sql::kWindowAppointments, booked.sql), booked.params});
        s.push_back({std::string(sql::kMonthRevenue), {month_start + " 00:00:00"}});
        s.push_back({std::string(sql::kMonthOrders), {month_start + " 00:00:00"}});
        s.push_back({std::string(sql::kNewCustomersMonth), {month_start}});
        s.push_back({std::string(sql::kPendingAppointments), {now.text()}});
        s.push_back({std::string(sql::kLowStockProducts), {}});
        s.push_back({cat(sql::kTopServicesHead, o.sql, sql::kTopServicesTail), o.params});
        s.push_back({cat(sql::kHourlyHead, o.sql, sql::kHourlyTail), o.params});
        return s;
    };
    for (const auto& r : ranges) {
        pos::Json dates{{"startDate", r.start}, {"endDate", r.end}};
        Params window{r.start + " 00:00:00", r.end + " 23:59:59"};
        out.push_back({"get_dashboard_stats", r.label,
                       r.label == "today" ? pos::Json::object() : dates, dashboard(r),
                       r.target_ms});
        if (r.label == "today") {
            auto f = pos::db::prefix_filter("created_at", today);
            auto a = pos::db::prefix_filter("appointment_time", today);
            out.push_back({"get_analytics_summary",
                           r.label,
                           pos::Json::object(),
                           {{cat(sql::kWindowRevenue, f.sql), f.params},
                            {cat(sql::kWindowOrders, f.sql), f.params},
                            {cat(sql::kWindowCustomers, f.sql), f.params},
                            {cat(sql::kWindowAppointments, a.sql), a.params}},
                           r.target_ms});
        }
        out.push_back({"get_revenue_trend",
                       r.label,
                       dates,
                       {{std::string(sql::kRevenueTrend), window}},
                       r.target_ms});
        out.push_back({"get_service_ranking",
                       r.label,
                       dates,
                       {{std::string(sql::kServiceRanking), window}},
                       r.target_ms});
        out.push_back({"get_customer_analysis",
                       r.label,
                       dates,
                       {{std::string(sql::kCustomerAnalysis), window}},
                       r.target_ms});
        out.push_back({"get_time_slot_analysis",
                       r.label,
                       dates,
                       {{std::string(sql::kTimeSlot), window}},
                       r.target_ms});
        Params tech{r.start, r.end, window[0], window[1]};
        out.push_back({"get_technician_performance",
                       r.label,
                       dates,
                       {{std::string(sql::kTechnicianPerformance), tech}},
                       r.target_ms});
    }
}

// ---- the AI family: the store reads of the customer prompts, without the AI request ----

void add_customer_ai(std::vector<Entry>& out, const pos::DateTime& now) {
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
    out.push_back({"forecast_revenue",
                   "reads",
                   none,
                   {{sql::kMonthlyRevenue, {now.text()}}},
                   0,
                   [now] { return ai::read_revenue_month_lines(now).has_value(); },
                   1.2});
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

std::vector<Entry> entries(const pos::DateTime& now) {
    std::vector<Entry> out;
    add_analytics(out, now);
    add_customer_ai(out, now);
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

struct Raw {
    pos::db::Connection conn;
    std::vector<std::vector<pos::db::Statement>> prepared;  // per entry, prepared once

    std::int64_t run(std::size_t entry, const Entry& e) {
        std::int64_t rows = 0;
        for (std::size_t i = 0; i < e.statements.size(); ++i) {
            auto& st = prepared[entry][i];
            st.reset();
            if (!st.bind(e.statements[i].params)) std::abort();
            for (;;) {
                auto more = st.step();
                if (!more) {
                    std::fprintf(stderr, "raw step failed: %s\n", more.error().c_str());
                    std::abort();
                }
                if (!*more) break;
                ++rows;
            }
        }
        return rows;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string home, now_text = "2025-06-15 15:00:00", filter;
    int runs = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--home")
            home = v;
        else if (k == "--now")
            now_text = v;
        else if (k == "--filter")
            filter = v;
        else if (k == "--runs")
            runs = std::max(3, std::stoi(v));
    }
    if (home.empty()) {
        std::fprintf(stderr, "usage: bench-commands --home DIR [--now TIME] [--filter TEXT]\n");
        return 2;
    }
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("USERPROFILE");
    ::setenv("HARLUN_NOW", now_text.c_str(), 1);
    auto now = pos::parse_datetime(now_text, "%Y-%m-%d %H:%M:%S");
    if (!now) return 2;
    pos::set_fixed_now(*now);
    if (auto r = pos::db::init_db(); !r) {
        std::fprintf(stderr, "set-up failed: %s\n", r.error().c_str());
        return 1;
    }

    std::vector<Entry> list;
    for (auto& e : entries(*now))
        if (filter.empty() || e.command.find(filter) != std::string::npos) list.push_back(e);

    Raw raw;
    auto file = pos::db::store_path();
    auto conn = pos::db::Connection::open(*file);
    if (!conn || !conn->exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;")) return 1;
    raw.conn = std::move(*conn);
    for (const auto& e : list) {
        raw.prepared.emplace_back();
        for (const auto& s : e.statements) {
            auto st = raw.conn.prepare(s.sql);
            if (!st) {
                std::fprintf(stderr, "%s: %s\n", e.command.c_str(), st.error().c_str());
                return 1;
            }
            raw.prepared.back().push_back(std::move(*st));
        }
    }

    pos::harness::HeadlessApp app;
    fmt::print("{:<28} {:<7} {:>10} {:>10} {:>10} {:>10} {:>6} {:>8}  {}\n", "command", "range",
               "cmd med", "cmd p90", "raw med", "raw p90", "ratio", "rows", "target");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& e = list[i];
        std::vector<double> cmd, base;
        std::size_t rows = 0;
        std::int64_t raw_rows = 0;
        for (int k = 0; k <= runs; ++k) {  // the first round warms both and is not counted
            auto t0 = Clock::now();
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
            double c_ms = ms_since(t0);
            if (!answer) {
                std::fprintf(stderr, "%s failed: %s\n", e.command.c_str(), answer.error().c_str());
                return 1;
            }
            t0 = Clock::now();
            raw_rows = raw.run(i, e);
            double r_ms = ms_since(t0);
            if (k == 0) {
                auto j = pos::Json::parse(*answer);
                rows = j.is_array() ? j.size() : 1;
                continue;
            }
            cmd.push_back(c_ms);
            base.push_back(r_ms);
        }
        double cm = quantile(cmd, 0.5), rm = quantile(base, 0.5);
        std::string target = fmt::format("<= {:.1f}x", e.target_ratio);
        if (e.target_ms > 0) target += fmt::format(", <= {:.0f} ms", e.target_ms);
        fmt::print("{:<28} {:<7} {:>10.3f} {:>10.3f} {:>10.3f} {:>10.3f} {:>6.2f} {:>8}  {}\n",
                   e.command, e.range, cm, quantile(cmd, 0.9), rm, quantile(base, 0.9),
                   rm > 0 ? cm / rm : 0.0, fmt::format("{}/{}", rows, raw_rows), target);
        std::fflush(stdout);
    }
    return 0;
}
