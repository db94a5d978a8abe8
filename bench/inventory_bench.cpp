// The stock ledger and inventory figures on a large store: 20k products and 2M ledger rows
// spread over a year. Each query runs through the real dispatcher and, in the same run, as the
// same SQL on a warm raw SQLite connection; the ratios are printed.
//
//   pos-inventory-bench [store-dir]   (the store is generated once into store-dir, default
//                                      ./inventory-bench-store, and reused afterwards)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/init.hpp"
#include "db/store.hpp"
#include "dispatch/dispatcher.hpp"

namespace fs = std::filesystem;
using namespace pos;

namespace {

// Both sizes matter only while generate() fills a new store. With an existing store they change
// nothing, so new values need an empty store directory.
constexpr int kProducts = 20000;
constexpr int kRecords = 2000000;

// std::exit does not unwind the stack, so locals of the callers are not destroyed on this path.
void die(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// Fills an empty store; the ledger rows get a random time within the year before the fixed
// clock, so a week holds about 38k rows and a product about 100.
void generate() {
    // All 2,020,000 inserts share one transaction, which avoids a commit per row.
    auto conn = db::get_connection();
    if (!conn) die(conn.error());
    auto tx = db::Transaction::immediate(*conn);
    if (!tx) die(tx.error());
    // The fixed seed repeats the same prices, stock, times and types for each new store, while the
    // ids come from new_uuid(). An extra draw anywhere shifts every value drawn after it.
    std::mt19937_64 rng(42);
    std::vector<std::string> ids;
    ids.reserve(kProducts);
    {
        auto st = conn->prepare(
            "INSERT INTO products (id, name, category, type, price, stock_quantity, "
            "low_stock_threshold, sort_order, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, "
            "?5, ?6, 10, ?7, ?8, ?8)");
        if (!st) die(st.error());
        // Picked by i % 4, so of 20000 products 10000 are "product", 5000 "consumable" and 5000
        // "service"; the stats query leaves the last group out.
        const char* kinds[] = {"product", "product", "consumable", "service"};
        for (int i = 0; i < kProducts; ++i) {
            ids.push_back(new_uuid());
            DateTime at = now_local().plus_seconds(-static_cast<std::int64_t>(rng() % 31536000));
            // Stock runs from 0 to 59 against a threshold of 10, so 11 values in 60 count as low:
            // about 2750 of the 15000 products that are not services.
            if (!st->bind({ids.back(), fmt::format("商品{}", i), "skincare", kinds[i % 4],
                           static_cast<double>(rng() % 500), static_cast<std::int64_t>(rng() % 60),
                           static_cast<std::int64_t>(i % 5), at.text()}) ||
                !st->run())
                die("product insert failed");
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            st->reset();
        }
    }
    auto st = conn->prepare(
        "INSERT INTO inventory_records (id, product_id, type, quantity, before_quantity, "
        "after_quantity, reason, reference_id, operator_id, created_at) VALUES (?1, ?2, ?3, ?4, "
        "?5, ?6, ?7, NULL, '系统', ?8)");
    if (!st) die(st.error());
    // One draw in five per entry gives about 60% "out" and 20% each "in" and "return", so the kind
    // filter case counts about 400k rows.
    const char* types[] = {"in", "out", "out", "out", "return"};
    for (int i = 0; i < kRecords; ++i) {
        std::int64_t q = 1 + static_cast<std::int64_t>(rng() % 5);
        // 31536000 is 365 days in seconds. The offset is at most one second less, so the rows lie
        // between 2025-06-30 12:00:01 and the fixed clock, never after it.
        DateTime at = now_local().plus_seconds(-static_cast<std::int64_t>(rng() % 31536000));
        const char* type = types[rng() % 5];
        // Before is 50 and after is 50 - q (45 to 49) whatever the type, so these columns form no
        // running balance.
        if (!st->bind({new_uuid(), ids[rng() % ids.size()], type, q, 50, 50 - q, "销售出库",
                       at.text()}) ||
            !st->run())
            die("ledger insert failed");
        st->reset();
    }
    // The commit has to come before the checkpoint, which cannot run inside the open write
    // transaction. Truncating the log moves the bulk load into the main file, so the timed queries
    // do not read through a huge log.
    if (!tx->commit()) die("commit failed");
    (void)conn->exec("PRAGMA wal_checkpoint(TRUNCATE);");
}

// Calls run once untimed and then rounds times. rounds must be at least 1, and an odd number gives
// a true median: 9 rounds take index 4 of the sorted times, an even number the upper of the two
// middle ones.
template <class F>
double median_ms(F&& run, int rounds) {
    run();  // warm caches
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs a statement with text parameters on the raw handle and reads every column of every row.
void raw_query(sqlite3* db, const std::string& sql, const std::vector<std::string>& params,
               std::vector<std::int64_t> ints = {}) {
    sqlite3_stmt* s = nullptr;
    // Prepared anew on each call, so the raw times include parsing and planning the SQL.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
    int i = 1;
    // Text parameters take ?1 onwards and the integers follow, so SQL passed here must number its
    // placeholders in that order.
    for (const auto& p : params) sqlite3_bind_text(s, i++, p.c_str(), -1, SQLITE_TRANSIENT);
    for (auto v : ints) sqlite3_bind_int64(s, i++, v);
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            if (sqlite3_column_type(s, c) == SQLITE_TEXT)
                (void)sqlite3_column_text(s, c);
            else
                (void)sqlite3_column_int64(s, c);
        }
    }
    sqlite3_finalize(s);
}

// The command with its args and the raw function must ask for the same work, or their ratio means
// nothing.
struct Case {
    std::string name;
    std::string command;
    Json args;
    std::function<void(sqlite3*)> raw;
};

}  // namespace

int main(int argc, char** argv) {
    fs::path dir = fs::absolute(argc > 1 ? argv[1] : "inventory-bench-store");
    fs::create_directories(dir);
    ::setenv("HOME", dir.c_str(), 1);
    ::unsetenv("USERPROFILE");
    // Set before generate(), which dates its rows back from now_local(). The literal dates in the
    // cases below depend on this day too, so moving the clock means moving them and building a new
    // store.
    set_fixed_now(*parse_datetime("2026-06-30 12:00:00", "%Y-%m-%d %H:%M:%S"));
    // Must be read before init_db() sets up the store, or a new store would pass for a filled one
    // and stay empty.
    bool fresh = !fs::exists(dir / ".harlun-pos" / "harlunai.db");
    if (auto r = db::init_db(); !r) die(r.error());
    if (fresh) {
        std::printf("generating %d products and %d ledger rows...\n", kProducts, kRecords);
        generate();
    }

    auto path = db::store_path();
    if (!path) die(path.error());
    // A handle of its own, kept open across all cases so that its page cache stays warm. Without
    // the create flag a missing file is an error.
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(path->c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        die("cannot open the store");

    // Takes the id from the newest ledger row, since ids differ between stores and a product with
    // rows is needed.
    std::string product = [&] {
        auto c = db::get_connection();
        return c
            ->query_value<std::string>(
                "SELECT product_id FROM inventory_records ORDER BY created_at DESC LIMIT 1")
            .value_or("");
    }();

    const std::string select =
        "SELECT ir.id, ir.product_id, COALESCE(p.name, ''), ir.type, ir.quantity, "
        "ir.before_quantity, ir.after_quantity, ir.reason, ir.reference_id, ir.operator_id, "
        "ir.created_at FROM inventory_records ir LEFT JOIN products p ON ir.product_id = p.id ";
    // Builds the baseline for one ledger page: a count of all matches, then the newest 20 rows.
    // LIMIT and OFFSET are numbered after the filter's parameters, so the week filter with two
    // gets ?3 and ?4. The closure copies what it captures because it runs long after this call
    // returns.
    auto ledger = [&](std::string where, std::vector<std::string> params) {
        return [=](sqlite3* db) {
            std::string w = where.empty() ? "" : "WHERE " + where;
            raw_query(db, "SELECT COUNT(*) FROM inventory_records ir " + w, params);
            raw_query(db,
                      select + w +
                          fmt::format(" ORDER BY ir.created_at DESC LIMIT ?{} OFFSET ?{}",
                                      params.size() + 1, params.size() + 2),
                      params, {20, 0});
        };
    };
    // Each filter is written twice, as JSON and as SQL, and both must change together. The week's
    // text bounds work because this date format sorts in time order; the end bound reaches
    // 23:59:59 to take in the whole last day.
    std::vector<Case> cases{
        {"first page", "get_stock_records", Json::object(), ledger("", {})},
        {"one product", "get_stock_records", Json{{"productId", product}},
         ledger("ir.product_id = ?1", {product})},
        {"one week", "get_stock_records",
         Json{{"dateFrom", "2026-06-01"}, {"dateTo", "2026-06-07"}},
         ledger("ir.created_at >= ?1 AND ir.created_at <= ?2",
                {"2026-06-01 00:00:00", "2026-06-07 23:59:59"})},
        {"kind filter", "get_stock_records", Json{{"recordType", "return"}},
         ledger("ir.type = ?1", {"return"})},
        {"stats", "get_inventory_stats", Json::object(),
         [](sqlite3* db) {
             // The statements of the figures as written for a day prefix match.
             raw_query(db,
                       "SELECT COUNT(*) FROM inventory_records WHERE type = 'in' AND created_at "
                       "LIKE ?1",
                       {"2026-06-30%"});
             raw_query(db,
                       "SELECT COUNT(*) FROM inventory_records WHERE type = 'out' AND created_at "
                       "LIKE ?1",
                       {"2026-06-30%"});
             raw_query(
                 db, "SELECT COUNT(*) FROM products WHERE is_active = 1 AND type != 'service'", {});
             raw_query(db,
                       "SELECT COUNT(*) FROM products WHERE is_active = 1 AND type != 'service' "
                       "AND stock_quantity <= low_stock_threshold",
                       {});
         }},
    };

    int rounds = 9;
    // The fixed cost of every command: a pooled connection and the dispatcher's road.
    std::printf("connection from the pool: %.3f ms, empty command: %.3f ms\n",
                median_ms([] { (void)db::get_connection(); }, 51),
                median_ms(
                    [] {
                        // Built inside the timed function because dispatch_blocking() gets it by
                        // move, so each run needs a new one.
                        dispatch::Call call;
                        call.name = "get_inventory_suggestions";
                        (void)dispatch::dispatch_blocking(std::move(call));
                    },
                    51));
    std::printf("%-12s %12s %12s %8s\n", "query", "command ms", "raw SQL ms", "ratio");
    bool all_within = true;
    for (auto& c : cases) {
        double cmd = median_ms(
            [&] {
                dispatch::Call call;
                call.name = c.command;
                call.args = c.args;
                auto a = dispatch::dispatch_blocking(std::move(call));
                // Checked on every run, so a failing command stops the benchmark instead of being
                // timed as a fast one.
                if (!a) die(c.command + ": " + a.error());
            },
            rounds);
        double base = median_ms([&] { c.raw(raw); }, rounds);
        double ratio = cmd / base;
        // Once false it stays false. A ratio of exactly 1.5 passes: 3.0 ms against 2.0 ms is
        // within, 3.2 ms is not.
        all_within = all_within && ratio <= 1.5;
        std::printf("%-12s %12.3f %12.3f %8.2f\n", c.name.c_str(), cmd, base, ratio);
    }
    sqlite3_close(raw);
    // The verdict is only printed; the exit status is 0 either way, so a script has to read the
    // output.
    std::printf(all_within ? "every ratio within 1.5\n" : "some ratio above 1.5\n");
    return 0;
}
