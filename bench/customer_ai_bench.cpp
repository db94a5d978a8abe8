// bench-customer-ai: the store reads of the customer AI prompts (the forecast's top spenders
// with their window counts, the monthly revenue of the revenue forecast, and the care and
// upsell reads of one customer) as the commands run them, against the same statements on a
// warm raw SQLite connection (prepared once), interleaved in one run, on a store made by
// gen_store. Prints per entry the median and p90 of both in milliseconds and their ratio.
//
//   bench-customer-ai --home DIR [--now "YYYY-MM-DD HH:MM:SS"] [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/ai/customer_data.hpp"
#include "core/clock.hpp"
#include "db/init.hpp"
#include "db/sqlite.hpp"
#include "db/store.hpp"

namespace {

namespace ai = pos::commands::ai;
using Clock = std::chrono::steady_clock;
using pos::db::Params;

struct Statement {
    std::string sql;
    Params params;
};

struct Entry {
    std::string name;
    std::function<bool()> command;  // the program's read; false on failure
    std::vector<Statement> statements;
};

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    std::string home, now_text = "2025-06-15 15:00:00";
    int runs = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--home")
            home = v;
        else if (k == "--now")
            now_text = v;
        else if (k == "--runs")
            runs = std::max(3, std::stoi(v));
    }
    if (home.empty()) {
        std::fprintf(stderr, "usage: bench-customer-ai --home DIR [--now TIME] [--runs N]\n");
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

    auto file = pos::db::store_path();
    auto opened = pos::db::Connection::open(*file);
    if (!opened || !opened->exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;")) return 1;
    pos::db::Connection raw = std::move(*opened);
    // The customer with the most completed orders: the heaviest care and upsell reads.
    auto busiest = raw.query_value<std::string>(
        "SELECT customer_id FROM orders WHERE status = 'completed' AND customer_id IS NOT NULL "
        "GROUP BY customer_id ORDER BY COUNT(*) DESC LIMIT 1");
    if (!busiest) {
        std::fprintf(stderr, "no customer: %s\n", busiest.error().c_str());
        return 1;
    }
    const std::string id = *busiest;

    const std::vector<Entry> list = {
        {"forecast top customers",
         [&] { return ai::read_forecast_customers(*now).has_value(); },
         {{ai::sql::kForecastCustomers, {now->plus_days(-90).text(), now->plus_days(-30).text()}}}},
        {"revenue by month",
         [&] { return ai::read_revenue_month_lines(*now).has_value(); },
         {{ai::sql::kMonthlyRevenue, {now->text()}}}},
        {"care reads",
         [&] { return ai::read_care_data(id).has_value(); },
         {{ai::sql::kCareProfile, {id}}, {ai::sql::kCarePurchases, {id}}}},
        {"upsell reads",
         [&] { return ai::read_upsell_data(id).has_value(); },
         {{ai::sql::kUpsellCustomer, {id}},
          {ai::sql::kUpsellServices, {}},
          {ai::sql::kUpsellDone, {id}}}},
    };
    std::vector<std::vector<pos::db::Statement>> prepared;
    for (const auto& e : list) {
        prepared.emplace_back();
        for (const auto& s : e.statements) {
            auto st = raw.prepare(s.sql);
            if (!st) {
                std::fprintf(stderr, "%s: %s\n", e.name.c_str(), st.error().c_str());
                return 1;
            }
            prepared.back().push_back(std::move(*st));
        }
    }
    auto run_raw = [&](std::size_t i) {
        std::int64_t rows = 0;
        for (std::size_t k = 0; k < list[i].statements.size(); ++k) {
            auto& st = prepared[i][k];
            st.reset();
            if (!st.bind(list[i].statements[k].params)) std::abort();
            for (;;) {
                auto more = st.step();
                if (!more) std::abort();
                if (!*more) break;
                ++rows;
            }
        }
        return rows;
    };

    fmt::print("customer {}\n", id);
    fmt::print("{:<24} {:>10} {:>10} {:>10} {:>10} {:>6} {:>6}  {}\n", "read", "cmd med", "cmd p90",
               "raw med", "raw p90", "ratio", "rows", "target");
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::vector<double> cmd, base;
        std::int64_t rows = 0;
        for (int k = 0; k <= runs; ++k) {  // the first round warms both and is not counted
            auto t0 = Clock::now();
            if (!list[i].command()) {
                std::fprintf(stderr, "%s failed\n", list[i].name.c_str());
                return 1;
            }
            double c_ms = ms_since(t0);
            t0 = Clock::now();
            rows = run_raw(i);
            double r_ms = ms_since(t0);
            if (k == 0) continue;
            cmd.push_back(c_ms);
            base.push_back(r_ms);
        }
        double cm = quantile(cmd, 0.5), rm = quantile(base, 0.5);
        fmt::print("{:<24} {:>10.3f} {:>10.3f} {:>10.3f} {:>10.3f} {:>6.2f} {:>6}  <= 1.2x\n",
                   list[i].name, cm, quantile(cmd, 0.9), rm, quantile(base, 0.9),
                   rm > 0 ? cm / rm : 0.0, rows);
        std::fflush(stdout);
    }
    return 0;
}
