// The checkout of a 5-line order (services with a technician, a commission rate and a
// consumable, goods, a coupon, two payments) for a member, on a store made by
// `gen_store --till`: through the dispatcher as the harness's lines mode runs it, and as the
// same statements in one immediate transaction on a warm SQLite connection with prepared
// statements. Prints the ratio. The orders it books stay in the store, dated the real present.
//
// Beside it, the void of such an order (through the dispatcher and as its statements), and a
// refund's write of an order's status: each on an order booked untimed just before. At the end
// every operation's median and p90 in ms, to set beside another build's or beside a run with
// --without-summary-triggers (the store's writes as they were before the daily summaries; the
// triggers are created again at the end, and the summaries dropped, to be filled anew).
//
//
// With --during-fill, the summaries are then dropped (as an upgrade does) and checkouts run
// through the dispatcher beside the fill after start until it is done: their median, p99 and
// longest beside those of the checkouts alone, and the fill's longest write transaction.
//
//   pos-checkout-bench --home DIR [--without-summary-triggers] [--during-fill]
//                      [--benchmark_min_time=2 ...]
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/json.hpp"
#include "db/init.hpp"
#include "db/store.hpp"
#include "db/summaries.hpp"
#include "dispatch/dispatcher.hpp"
#include "headless_app.hpp"
#include "security/password.hpp"
#include "till.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pos;

// What the till sells, as texts to bind.
struct Till {
    std::string technician = bench::till::kTechnician;
    std::string service_a = bench::till::kServiceA, service_b = bench::till::kServiceB;
    std::string good_a = bench::till::kGoodA, good_b = bench::till::kGoodB;
    std::string consumable = bench::till::kConsumable;
    std::string coupon = bench::till::kCoupon;
} const kTill;
std::int64_t g_member = 0, g_customers = 1;

// Every timed operation's time in ms, by name, for the median and p90 at the end.
std::map<std::string, std::vector<double>> g_samples;
struct Timed {
    const char* name;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Timed() {
        g_samples[name].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
};

// The members in a fixed stride over all of them, so that no one customer's rows stay hot.
std::string next_member() {
    g_member = (g_member + 7919) % g_customers;
    return fmt::format("gen-cus-{:07}", g_member);
}

std::string order_line(const std::string& member) {
    Json line = {
        {"cmd", "create_order"},
        {"args",
         {{"data",
           {{"customer_id", member},
            {"items",
             {{{"type", "service"},
               {"item_id", kTill.service_a},
               {"item_name", "面部护理"},
               {"price", 298},
               {"technician_id", kTill.technician}},
              {{"type", "service"},
               {"item_id", kTill.service_b},
               {"item_name", "肩颈按摩"},
               {"price", 198},
               {"technician_id", kTill.technician}},
              {{"type", "product"},
               {"item_id", kTill.good_a},
               {"item_name", "精华液"},
               {"price", 168},
               {"quantity", 2}},
              {{"type", "product"},
               {"item_id", kTill.good_b},
               {"item_name", "面霜"},
               {"price", 88}},
              {{"type", "service"},
               {"item_id", kTill.service_a},
               {"item_name", "面部护理"},
               {"price", 298},
               {"technician_id", kTill.technician},
               {"discount_rate", 0.9}}}},
            {"payments",
             {{{"method", "wechat"}, {"amount", 900}}, {{"method", "cash"}, {"amount", 268.2}}}},
            {"coupon_id", kTill.coupon}}}}}};
    return line.dump();
}

// One lines-mode line: parse it, dispatch it, write the answer line; false on a refusal.
bool run_line(harness::HeadlessApp& app, const std::string& text, std::string& error) {
    auto parsed = parse_json(text);
    dispatch::Call call;
    call.name = (*parsed)["cmd"].get<std::string>();
    call.app = &app;
    call.args = parse_json((*parsed)["args"].dump()).value();
    auto answer = dispatch::dispatch_blocking(std::move(call));
    if (!answer) {
        error = answer.error();
        return false;
    }
    std::string out = "{\"ok\":" + *answer + "}";
    benchmark::DoNotOptimize(out);
    return true;
}

bool dispatch_line(harness::HeadlessApp& app, const std::string& text, benchmark::State& state) {
    std::string error;
    if (run_line(app, text, error)) return true;
    state.SkipWithError(error.c_str());
    return false;
}

void BM_CreateOrderThroughDispatcher(benchmark::State& state) {
    harness::HeadlessApp app;
    for (auto _ : state) {
        Timed t{"checkout/dispatcher"};
        if (!dispatch_line(app, order_line(next_member()), state)) break;
    }
}

// The same statements on one warm connection, each prepared once.
// The raw checkouts' times: 2026-03-10 from 09:00:00 on, a second apart, round through the
// twelve business hours.
std::string next_booked_at() {
    static std::uint64_t booked = 0;
    const auto s = booked++ % (12 * 3600);
    char text[24];
    std::snprintf(text, sizeof text, "2026-03-10 %02u:%02u:%02u",
                  static_cast<unsigned>(9 + s / 3600), static_cast<unsigned>(s / 60 % 60),
                  static_cast<unsigned>(s % 60));
    return text;
}

class RawCheckout {
  public:
    explicit RawCheckout(db::Connection& c) : c_(c) {}

    db::Statement& st(const char* sql) {
        auto it = cache_.find(sql);
        if (it == cache_.end()) it = cache_.emplace(sql, c_.prepare(sql).value()).first;
        it->second.reset();
        return it->second;
    }
    void run(const char* sql, std::initializer_list<db::Param> p) {
        auto& s = st(sql);
        (void)s.bind(p);
        (void)s.run();
    }
    // The first row only; the statement is reset at once, so that no read stays open on the
    // connection between checkouts (an open read holds the log back from every checkpoint).
    void first(const char* sql, std::initializer_list<db::Param> p) {
        auto& s = st(sql);
        (void)s.bind(p);
        (void)s.step();
        s.reset();
    }
    void all(const char* sql, std::initializer_list<db::Param> p) { run(sql, p); }

    // Books the order and returns its id.
    std::string checkout(const std::string& member) {
        // One second each through the day's business hours, as a real till's sales fall: all
        // at one instant, the fill after start could not split their rows by any part of time.
        std::string now = next_booked_at(), id = new_uuid();
        (void)c_.exec("BEGIN IMMEDIATE");
        const char* rate =
            "SELECT commission_rate FROM service_commission_rates WHERE service_id = ?1 AND "
            "employee_id IS NULL AND is_active = 1 ORDER BY updated_at DESC LIMIT 1";
        first(rate, {kTill.service_a});
        first(rate, {kTill.service_b});
        first(rate, {kTill.service_a});
        first(
            "SELECT type, value, COALESCE(max_discount, 0), COALESCE(min_spend, 0), "
            "start_date, end_date, used_count, total_count, COALESCE(per_customer_limit, 1) "
            "FROM coupons WHERE id = ?1 AND is_active = 1",
            {kTill.coupon});
        first("SELECT COUNT(*) FROM coupon_usage WHERE coupon_id = ?1 AND customer_id = ?2",
              {kTill.coupon, member});
        run("UPDATE coupons SET used_count = used_count + 1 WHERE id = ?1 AND used_count < "
            "total_count",
            {kTill.coupon});
        first("SELECT CAST(value AS REAL) FROM settings WHERE key = 'points_rate'", {});
        run("INSERT INTO orders (id, order_no, customer_id, total_amount, discount_amount, "
            "final_amount, points_used, points_earned, status, payment_status, notes, "
            "created_at, created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'completed', ?9, "
            "?10, ?11, ?12)",
            {id, "ORD" + id.substr(0, 20), member, 1188.2, 20.0, 1168.2, 0, 1168, "paid", "", now,
             ""});
        run("INSERT INTO coupon_usage (id, coupon_id, customer_id, order_id, discount_amount, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            {new_uuid(), kTill.coupon, member, id, 20.0, now});
        const char* item =
            "INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, "
            "discount_rate, subtotal, technician_id, commission_rate, commission_amount, notes, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";
        const char* dec =
            "UPDATE products SET stock_quantity = stock_quantity - ?1, updated_at = ?2 WHERE id "
            "= ?3 AND stock_quantity >= ?1 RETURNING stock_quantity + ?1, stock_quantity";
        const char* ledger =
            "INSERT INTO inventory_records (id, product_id, type, quantity, before_quantity, "
            "after_quantity, reason, reference_id, operator_id, created_at) VALUES (?1, ?2, "
            "'out', ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
        const char* emp = "SELECT name FROM employees WHERE id = ?1";
        run(item, {new_uuid(), id, "service", kTill.service_a, "面部护理", 298.0, 1, 1.0, 298.0,
                   kTill.technician, 0.2, 59.6, "", now});
        run(item, {new_uuid(), id, "service", kTill.service_b, "肩颈按摩", 198.0, 1, 1.0, 198.0,
                   kTill.technician, 0.1, 19.8, "", now});
        run(item, {new_uuid(), id, "product", kTill.good_a, "精华液", 168.0, 2, 1.0, 336.0, nullptr,
                   0.0, 0.0, "", now});
        run(dec, {2, now, kTill.good_a});
        run(ledger, {new_uuid(), kTill.good_a, 2, 0, 0, "销售出库", id, "收银员", now});
        run(item, {new_uuid(), id, "product", kTill.good_b, "面霜", 88.0, 1, 1.0, 88.0, nullptr,
                   0.0, 0.0, "", now});
        run(dec, {1, now, kTill.good_b});
        run(ledger, {new_uuid(), kTill.good_b, 1, 0, 0, "销售出库", id, "收银员", now});
        run(item, {new_uuid(), id, "service", kTill.service_a, "面部护理", 298.0, 1, 0.9, 268.2,
                   kTill.technician, 0.2, 53.64, "", now});
        const char* cons =
            "SELECT sc.consumable_id, sc.quantity, p.name FROM service_consumables sc JOIN "
            "products p ON sc.consumable_id = p.id WHERE sc.service_id = ?1 AND p.is_active = 1";
        for (const auto* svc : {&kTill.service_a, &kTill.service_b, &kTill.service_a}) {
            all(cons, {*svc});
            if (svc == &kTill.service_b) continue;
            run(dec, {2, now, kTill.consumable});
            first(emp, {kTill.technician});
            run(ledger, {new_uuid(), kTill.consumable, 2, 0, 0, "服务耗材消耗", id, "李技师", now});
        }
        const char* payment =
            "INSERT INTO payments (id, order_id, method, amount, reference_no, notes, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
        run(payment, {new_uuid(), id, "wechat", 900.0, nullptr, "", now});
        run(payment, {new_uuid(), id, "cash", 268.2, nullptr, "", now});
        run("UPDATE customers SET points = points + ?1 - ?2, total_spending = total_spending + "
            "?3, visit_count = visit_count + 1, last_visit = ?4, updated_at = ?4, balance = "
            "balance - ?5 WHERE id = ?6",
            {1168, 0, 1168.2, now, 0.0, member});
        (void)c_.exec("COMMIT");
        // The read-back of the detail.
        first("SELECT * FROM orders WHERE id = ?1", {id});
        first("SELECT name FROM customers WHERE id = ?1", {member});
        all("SELECT * FROM order_items WHERE order_id = ?1 ORDER BY created_at", {id});
        for (int i = 0; i < 3; ++i) first(emp, {kTill.technician});
        all("SELECT * FROM payments WHERE order_id = ?1 ORDER BY created_at", {id});
        return id;
    }

    // The statements of void_order for the order `id` that checkout() booked.
    void void_order(const std::string& id) {
        const std::string now = "2026-03-10 11:00:00";
        (void)c_.exec("BEGIN IMMEDIATE");
        first(
            "SELECT customer_id, final_amount, points_used, points_earned, status FROM orders "
            "WHERE id = ?1",
            {id});
        run("UPDATE orders SET status = 'voided', payment_status = 'refunded' WHERE id = ?1", {id});
        all("SELECT method, amount FROM payments WHERE order_id = ?1 AND method IN ('balance', "
            "'points')",
            {id});
        run("UPDATE customers SET points = MAX(points - ?1 + ?2, 0), total_spending = "
            "MAX(total_spending - ?3, 0), visit_count = MAX(visit_count - 1, 0), balance = "
            "balance + ?5, updated_at = ?4 WHERE id = (SELECT customer_id FROM orders WHERE id = "
            "?6)",
            {1168, 0, 1168.2, now, 0.0, id});
        // The checkout's five stock rows go back: goods twice, the consumable twice over.
        const char* stock = "SELECT stock_quantity FROM products WHERE id = ?1";
        const char* put =
            "UPDATE products SET stock_quantity = stock_quantity + ?1, updated_at = ?2 WHERE id "
            "= ?3";
        const char* ledger =
            "INSERT INTO inventory_records (id, product_id, type, quantity, before_quantity, "
            "after_quantity, reason, reference_id, operator_id, created_at) VALUES (?1, ?2, "
            "'return', ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
        all("SELECT product_id, quantity, reason FROM inventory_records WHERE reference_id = ?1 "
            "AND type = 'out' AND reason IN ('销售出库', '服务耗材消耗') ORDER BY rowid",
            {id});
        const std::pair<const std::string*, int> outs[] = {
            {&kTill.good_a, 2}, {&kTill.good_b, 1}, {&kTill.consumable, 2}, {&kTill.consumable, 2}};
        for (const auto& [product, n] : outs) {
            first(stock, {*product});
            run(put, {n, now, *product});
            run(ledger, {new_uuid(), *product, n, 0, 0, "订单作废退货", id, "系统", now});
        }
        all("SELECT coupon_id FROM coupon_usage WHERE order_id = ?1", {id});
        run("DELETE FROM coupon_usage WHERE order_id = ?1", {id});
        run("UPDATE coupons SET used_count = MAX(used_count - 1, 0) WHERE id = ?1", {kTill.coupon});
        (void)c_.exec("COMMIT");
    }

    // A refund's write: the order's status, as the summaries' triggers see it.
    void refund(const std::string& id) {
        (void)c_.exec("BEGIN IMMEDIATE");
        run("UPDATE orders SET status = 'refunded', payment_status = 'refunded' WHERE id = ?1 AND "
            "status = 'completed'",
            {id});
        (void)c_.exec("COMMIT");
    }

  private:
    db::Connection& c_;
    std::map<std::string, db::Statement> cache_;
};

void BM_SameStatementsOnWarmConnection(benchmark::State& state) {
    auto conn = db::get_connection().value();
    RawCheckout raw(conn);
    for (auto _ : state) {
        Timed t{"checkout/raw_sqlite"};
        raw.checkout(next_member());
    }
}

// Each void and refund takes an order booked just before, outside the timed part.
void BM_VoidThroughDispatcher(benchmark::State& state) {
    harness::HeadlessApp app;
    auto conn = db::get_connection().value();
    RawCheckout raw(conn);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string line =
            Json{{"cmd", "void_order"}, {"args", {{"id", raw.checkout(next_member())}}}}.dump();
        state.ResumeTiming();
        Timed t{"void/dispatcher"};
        if (!dispatch_line(app, line, state)) break;
    }
}

// `op` of the warm connection on an order booked untimed just before.
void on_booked_order(benchmark::State& state, const char* name,
                     void (RawCheckout::*op)(const std::string&)) {
    auto conn = db::get_connection().value();
    RawCheckout raw(conn);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string id = raw.checkout(next_member());
        state.ResumeTiming();
        Timed t{name};
        (raw.*op)(id);
    }
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p / 100.0 * (v.size() - 1) + 0.5))];
}

// Collects each benchmark's real time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
            cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times, cpu;
};

}  // namespace

int main(int argc, char** argv) {
    // --home is ours; every other argument goes to the benchmark library.
    std::string home;
    bool without_triggers = false, during_fill = false;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--home" && i + 1 < argc)
            home = argv[++i];
        else if (std::string_view(argv[i]) == "--without-summary-triggers")
            without_triggers = true;
        else if (std::string_view(argv[i]) == "--during-fill")
            during_fill = true;
        else
            rest.push_back(argv[i]);
    }
    if (home.empty() || !fs::exists(fs::path(home) / ".harlun-pos" / "harlunai.db")) {
        std::fprintf(stderr,
                     "usage: pos-checkout-bench --home DIR (a store of gen_store --till)\n");
        return 2;
    }
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("USERPROFILE");
    if (auto r = pos::db::init_db(pos::security::hash_password); !r) {
        std::fprintf(stderr, "init failed: %s\n", r.error().c_str());
        return 1;
    }
    {
        auto conn = pos::db::get_connection().value();
        if (auto s = pos::db::refresh_statistics(conn); !s) {
            std::fprintf(stderr, "statistics failed: %s\n", s.error().c_str());
            return 1;
        }
        auto till = conn.query_value<std::int64_t>("SELECT COUNT(*) FROM coupons WHERE id = ?1",
                                                   {kTill.coupon});
        g_customers = conn.query_value<std::int64_t>(
                              "SELECT COUNT(*) FROM customers WHERE id LIKE 'gen-cus-%'")
                          .value_or(0);
        if (!till || *till == 0 || g_customers == 0) {
            std::fprintf(stderr, "%s: no till catalogue or customers (gen_store --till)\n",
                         home.c_str());
            return 1;
        }
        if (without_triggers) {
            if (auto d = pos::db::drop_summary_triggers(conn); !d) {
                std::fprintf(stderr, "dropping the summary triggers failed: %s\n",
                             d.error().c_str());
                return 1;
            }
            std::printf("without the daily summaries' triggers\n");
        }
    }
    benchmark::RegisterBenchmark("create_order/dispatcher", BM_CreateOrderThroughDispatcher);
    benchmark::RegisterBenchmark("create_order/raw_sqlite", BM_SameStatementsOnWarmConnection);
    // A void reads its order's stock and coupon rows without an index of their own (about
    // 0.3 s on the large store), so it runs a fixed count rather than the library's minimum time.
    benchmark::RegisterBenchmark("void_order/dispatcher", BM_VoidThroughDispatcher)->Iterations(30);
    benchmark::RegisterBenchmark("void_order/raw_sqlite", [](benchmark::State& s) {
        on_booked_order(s, "void/raw_sqlite", &RawCheckout::void_order);
    })->Iterations(30);
    benchmark::RegisterBenchmark("refund/raw_sqlite", [](benchmark::State& s) {
        on_booked_order(s, "refund/raw_sqlite", &RawCheckout::refund);
    });
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Real time includes the commit's wait on the disk; CPU time is steadier on a busy machine.
    const char* d = "create_order/dispatcher";
    const char* r = "create_order/raw_sqlite";
    if (reporter.times[r] > 0 && reporter.cpu[r] > 0)
        std::printf("create_order ratio dispatcher/raw: %.2f real, %.2f cpu (target <= 2)\n",
                    reporter.times[d] / reporter.times[r], reporter.cpu[d] / reporter.cpu[r]);
    std::printf("%-22s %9s %9s %7s\n", "operation", "med ms", "p90 ms", "n");
    for (const auto& [name, ms] : g_samples)
        std::printf("%-22s %9.3f %9.3f %7zu\n", name.c_str(), percentile(ms, 50),
                    percentile(ms, 90), ms.size());
    if (during_fill) {
        {
            auto conn = pos::db::get_connection().value();
            if (auto d = pos::db::drop_summaries(conn); !d) {
                std::fprintf(stderr, "dropping the summaries failed: %s\n", d.error().c_str());
                return 1;
            }
        }
        std::atomic<bool> filling = true;
        pos::db::FillFigures fill;
        std::thread filler([&] {
            fill = pos::db::fill_summaries(pos::today_text());
            filling = false;
        });
        harness::HeadlessApp app;
        std::vector<double> beside;
        std::string error;
        while (filling) {
            const auto t = std::chrono::steady_clock::now();
            if (!run_line(app, order_line(next_member()), error)) {
                std::fprintf(stderr, "a checkout beside the fill failed: %s\n", error.c_str());
                break;
            }
            beside.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t)
                    .count());
        }
        filler.join();
        const auto& alone = g_samples["checkout/dispatcher"];
        auto longest = [](const std::vector<double>& v) {
            return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
        };
        std::printf(
            "checkout beside the fill after start: %zu, med %.3f, p99 %.3f, longest %.3f ms; "
            "alone: med %.3f, p99 %.3f, longest %.3f ms\n",
            beside.size(), percentile(beside, 50), percentile(beside, 99), longest(beside),
            percentile(alone, 50), percentile(alone, 99), longest(alone));
        if (percentile(alone, 99) > 0)
            std::printf("checkout p99 beside the fill / alone: %.2fx (target <= 2)\n",
                        percentile(beside, 99) / percentile(alone, 99));
        auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
        std::printf(
            "the fill: %.0f ms in %zu write transactions, the longest %.1f ms of the daily "
            "kinds, %.1f ms of all (target <= 40 ms); the longest commit %.1f ms; the most "
            "processor time of one %.1f ms, of one commit %.1f ms, of one bucket or part %.1f ms "
            "(%s)\n",
            ms(fill.total), fill.slices, ms(fill.longest_daily), ms(fill.longest),
            ms(fill.longest_commit), ms(fill.longest_cpu), ms(fill.longest_commit_cpu),
            ms(fill.costliest_cpu), fill.costliest.c_str());
    }
    if (without_triggers) {
        auto conn = pos::db::get_connection().value();
        if (auto c = pos::db::create_summaries(conn); !c) {
            std::fprintf(stderr, "creating the summaries again failed: %s\n", c.error().c_str());
            return 1;
        }
    }
    return 0;
}
