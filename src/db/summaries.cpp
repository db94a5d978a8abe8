#include "db/summaries.hpp"

#include "db/store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace pos::db {

namespace {

constexpr std::string_view kTables = R"sql(
    CREATE TABLE IF NOT EXISTS summary_stamp (version INTEGER NOT NULL);
    CREATE TABLE IF NOT EXISTS summary_days (
        kind TEXT NOT NULL, day TEXT NOT NULL, until TEXT NOT NULL,
        PRIMARY KEY (kind, day));
    CREATE TABLE IF NOT EXISTS summary_orders (day TEXT NOT NULL, date TEXT, hour INTEGER,
        orders INTEGER NOT NULL, amount_u INTEGER);
    CREATE INDEX IF NOT EXISTS idx_summary_orders_day ON summary_orders(day);
    CREATE TABLE IF NOT EXISTS summary_services (day TEXT NOT NULL, item_name TEXT,
        item_id TEXT, lines INTEGER NOT NULL, subtotal_u INTEGER, unit_u INTEGER,
        unit_n INTEGER NOT NULL);
    CREATE INDEX IF NOT EXISTS idx_summary_services_day ON summary_services(day);
    CREATE TABLE IF NOT EXISTS summary_technicians (day TEXT NOT NULL, technician_id TEXT,
        orders INTEGER NOT NULL, subtotal_u INTEGER, commission_u INTEGER);
    CREATE INDEX IF NOT EXISTS idx_summary_technicians_day ON summary_technicians(day);
    CREATE TABLE IF NOT EXISTS summary_levels (day TEXT NOT NULL, member_level TEXT,
        visits INTEGER NOT NULL, amount_u INTEGER);
    CREATE INDEX IF NOT EXISTS idx_summary_levels_day ON summary_levels(day);
    CREATE TABLE IF NOT EXISTS summary_slots (day TEXT NOT NULL, time_slot TEXT, date TEXT,
        appointments INTEGER NOT NULL, revenue_u INTEGER);
    CREATE INDEX IF NOT EXISTS idx_summary_slots_day ON summary_slots(day);
    CREATE TABLE IF NOT EXISTS summary_lines (day TEXT NOT NULL, item_name TEXT, type TEXT,
        quantity INTEGER, subtotal_u INTEGER);
    CREATE INDEX IF NOT EXISTS idx_summary_lines_day ON summary_lines(day);
    CREATE TABLE IF NOT EXISTS summary_months (day TEXT NOT NULL, month TEXT,
        orders INTEGER NOT NULL, amount_u INTEGER, customers INTEGER NOT NULL);
    CREATE INDEX IF NOT EXISTS idx_summary_months_day ON summary_months(day);
    CREATE TABLE IF NOT EXISTS summary_customer_years (customer_id TEXT NOT NULL,
        year INTEGER NOT NULL, mask INTEGER NOT NULL, PRIMARY KEY (customer_id, year))
        WITHOUT ROWID;
    CREATE INDEX IF NOT EXISTS idx_summary_customer_years_year
        ON summary_customer_years(year, mask);
    -- A month bucket being filled day by day: `next` is where the fill goes on ("#" and the
    -- last customer whose bits were cleared, while the month's old bits go). A write into the
    -- month takes the row away, as it takes a mark, and the fill starts the month again.
    CREATE TABLE IF NOT EXISTS summary_filling (kind TEXT NOT NULL, day TEXT NOT NULL,
        until TEXT NOT NULL, next TEXT NOT NULL, PRIMARY KEY (kind, day)) WITHOUT ROWID;

    -- The stock ledger's rows per product, kept by triggers, so that a page's total is one
    -- lookup rather than a walk of the product's rows.
    CREATE TABLE IF NOT EXISTS summary_ledger (product_id TEXT PRIMARY KEY,
        records INTEGER NOT NULL) WITHOUT ROWID;

    -- The reads the summaries do not hold: a line's own day (best sellers and the filling of
    -- their summary) and the bookings of a recent window by status.
    CREATE INDEX IF NOT EXISTS idx_order_items_created_at ON order_items(created_at);
    CREATE INDEX IF NOT EXISTS idx_appointments_created_status
        ON appointments(created_at, status);
)sql";

constexpr const char* kSummaryTables[] = {
    "summary_days",           "summary_orders",  "summary_services", "summary_technicians",
    "summary_levels",         "summary_slots",   "summary_lines",    "summary_months",
    "summary_customer_years", "summary_filling",
};

// Takes away the mark of `kind` whose bucket holds the time `x` (an SQL expression), and
// the bucket being filled in parts that holds it (which then starts again).
std::string forget(std::string_view kind, std::string_view x) {
    return fmt::format(
        "DELETE FROM summary_days WHERE kind = '{0}' AND day = (SELECT MAX(s.day) FROM "
        "summary_days s WHERE s.kind = '{0}' AND s.day <= ({1})) AND ({1}) < until;\n"
        "DELETE FROM summary_filling WHERE kind = '{0}' AND day <= ({1}) AND ({1}) < until;\n",
        kind, x);
}

// The marks (and buckets in parts) of `kind` at the times of `rows` (a SELECT of one time
// column named t).
std::string forget_each(std::string_view kind, std::string_view rows) {
    return fmt::format(
        "DELETE FROM summary_days WHERE kind = '{0}' AND day IN (SELECT (SELECT MAX(s.day) FROM "
        "summary_days s WHERE s.kind = '{0}' AND s.day <= r.t) FROM ({1}) r);\n"
        "DELETE FROM summary_filling WHERE kind = '{0}' AND day IN (SELECT (SELECT MAX(s.day) "
        "FROM summary_filling s WHERE s.kind = '{0}' AND s.day <= r.t) FROM ({1}) r);\n",
        kind, rows);
}

// Everything an order's own row feeds: its day's figures, member levels, time slots, month.
std::string forget_order(std::string_view row) {
    const std::string x = fmt::format("{}.created_at", row);
    return forget("orders", x) + forget("levels", x) + forget("slots", x) + forget("months", x);
}

std::string line_kinds(std::string_view row) {
    return forget("orders",
                  fmt::format("SELECT created_at FROM orders WHERE id = {}.order_id", row)) +
           forget("lines", fmt::format("{}.created_at", row));
}

std::string triggers() {
    std::string t;
    auto add = [&](std::string_view name, std::string_view when, const std::string& body) {
        t += fmt::format("CREATE TRIGGER IF NOT EXISTS {} {} BEGIN\n{}END;\n", name, when, body);
    };
    add("summary_orders_ai", "AFTER INSERT ON orders", forget_order("new"));
    add("summary_orders_ad", "AFTER DELETE ON orders", forget_order("old"));
    // Most updates (a void, a refund, an edit) keep the order's time: its old buckets are its
    // new ones, forgotten once; a moved order forgets its old ones too.
    const std::string watched =
        "AFTER UPDATE OF status, created_at, final_amount, customer_id, id ON orders";
    add("summary_orders_au", watched,
        forget_order("new") + forget_each("lines",
                                          "SELECT created_at AS t FROM order_items WHERE "
                                          "order_id = new.id OR order_id = old.id"));
    add("summary_orders_au_moved", watched + " WHEN old.created_at IS NOT new.created_at",
        forget_order("old"));
    add("summary_items_ai", "AFTER INSERT ON order_items", line_kinds("new"));
    add("summary_items_ad", "AFTER DELETE ON order_items", line_kinds("old"));
    add("summary_items_au", "AFTER UPDATE ON order_items", line_kinds("old") + line_kinds("new"));
    add("summary_appointments_ai", "AFTER INSERT ON appointments",
        forget("slots", "new.appointment_time"));
    add("summary_appointments_ad", "AFTER DELETE ON appointments",
        forget("slots", "old.appointment_time"));
    add("summary_appointments_au",
        "AFTER UPDATE OF appointment_time, customer_id, status ON appointments",
        forget("slots", "old.appointment_time") + forget("slots", "new.appointment_time"));
    const std::string counted =
        "INSERT INTO summary_ledger (product_id, records) VALUES (new.product_id, 1) "
        "ON CONFLICT (product_id) DO UPDATE SET records = records + 1;\n";
    const std::string uncounted =
        "UPDATE summary_ledger SET records = records - 1 WHERE product_id = old.product_id;\n";
    add("summary_ledger_ai", "AFTER INSERT ON inventory_records", counted);
    add("summary_ledger_ad", "AFTER DELETE ON inventory_records", uncounted);
    add("summary_ledger_au",
        "AFTER UPDATE OF product_id ON inventory_records WHEN old.product_id IS NOT "
        "new.product_id",
        uncounted + counted);
    const std::string level_rows = "SELECT created_at AS t FROM orders WHERE customer_id = old.id";
    add("summary_customers_au", "AFTER UPDATE OF member_level, id ON customers",
        forget_each("levels", level_rows));
    add("summary_customers_ad", "AFTER DELETE ON customers", forget_each("levels", level_rows));
    return t;
}

constexpr int kTriggerCount = 15;

}  // namespace

Result<bool> try_begin_immediate(Connection& c) {
    // The connection's own lock wait comes back afterwards (a pooled handle keeps it).
    c.wait_for_locks(false);
    auto r = c.exec("BEGIN IMMEDIATE");
    c.wait_for_locks(true);
    if (r) return true;
    const int code = sqlite3_errcode(c.raw()) & 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return false;
    return fail(r.error());
}

Status drop_summary_triggers(Connection& c) {
    auto names = POS_TRY(c.query_list(
        "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'summary\\_%' "
        "ESCAPE '\\'",
        {}, [](const Row& r) { return r.text(0); }));
    for (const auto& name : names) POS_TRY(c.exec(fmt::format("DROP TRIGGER \"{}\"", name)));
    return ok();
}

Status drop_summaries(Connection& c) {
    for (const char* table : kSummaryTables) {
        auto has = POS_TRY(c.has_table(table));
        if (has) POS_TRY(c.exec(fmt::format("DELETE FROM {}", table)));
    }
    return ok();
}

Status create_summaries(Connection& c) {
    auto run = [&]() -> Status {
        auto tx = POS_TRY(Transaction::immediate(c));
        // A table rebuilt by a migration loses its triggers: what was summed while they were
        // gone cannot be trusted.
        const auto kept = POS_TRY(c.query_value<std::int64_t>(
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
            "'summary\\_%' ESCAPE '\\'"));
        POS_TRY(c.exec(kTables));
        const auto stamp = POS_TRY(c.query_value<std::int64_t>(
            "SELECT COALESCE((SELECT MAX(version) FROM summary_stamp), 0)"));
        // Another version may have written other trigger bodies: they go with its summaries.
        if (stamp != kSummaryVersion) POS_TRY(drop_summary_triggers(c));
        POS_TRY(c.exec(triggers()));
        if (stamp != kSummaryVersion || kept < kTriggerCount) {
            POS_TRY(drop_summaries(c));
            // Unlike the buckets, the ledger counts are not filled by the reads: they are
            // counted again here, whenever their triggers may have missed a row.
            POS_TRY(
                c.exec("DELETE FROM summary_ledger; INSERT INTO summary_ledger (product_id, "
                       "records) SELECT product_id, COUNT(*) FROM inventory_records GROUP BY "
                       "product_id"));
            POS_TRY(c.exec("DELETE FROM summary_stamp"));
            POS_TRY(c.execute("INSERT INTO summary_stamp (version) VALUES (?1)",
                              {std::int64_t{kSummaryVersion}}));
        }
        return tx.commit();
    };
    auto r = run();
    if (!r) return fail("Failed to create summaries: " + r.error());
    return ok();
}

namespace {

// A bucket's first text from a time, and its end, as SQL expressions of `x`.
std::string start_of(const SummaryKind& k, std::string_view x) {
    return k.monthly ? fmt::format("strftime('%Y-%m', {})", x) : fmt::format("date({})", x);
}
std::string until_of(const SummaryKind& k, std::string_view x) {
    return k.monthly ? fmt::format("date({} || '-01', '+1 month')", x)
                     : fmt::format("date({}, '+1 day')", x);
}

std::string with_range(const SummaryFill& f, const std::string& range) {
    return fmt::format(fmt::runtime(f.select), fmt::arg("range", range));
}

// The earliest and the latest time of a kind's rows: the ends of its time index.
std::string first_row(const SummaryKind& k) {
    return fmt::format("SELECT MIN({}) FROM {}", k.time, k.table);
}
std::string last_row(const SummaryKind& k) {
    return fmt::format("SELECT MAX({}) FROM {}", k.time, k.table);
}

bool is_date(std::string_view t) {
    if (t.size() < 10) return false;
    for (std::size_t i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? t[i] != '-' : (t[i] < '0' || t[i] > '9')) return false;
    }
    return true;
}

// The bound the marks of a window from `lower` are compared with (`day >= from`). A bucket
// starts at its date ("YYYY-MM-DD", a month "YYYY-MM"), which as text sorts before every time
// of that day, so `lower` itself would leave out the bucket of a window from midnight (or from
// the 1st at midnight). That bucket is the window's whole when no row of the kind lies
// between the bucket's start and `lower`: then its start is the bound, else `lower`, which
// takes the buckets from the next one on.
std::string first_whole(Connection& c, const SummaryKind& k, const std::string& lower) {
    if (!is_date(lower)) return lower;
    const std::string start = lower.substr(0, k.monthly ? 7 : 10);
    const std::string midnight = k.monthly ? start + "-01 00:00:00" : start + " 00:00:00";
    if (lower > midnight) return lower;
    auto before = c.query_value<std::int64_t>(
        fmt::format("SELECT EXISTS (SELECT 1 FROM {0} WHERE {1} >= ?1 AND {1} < ?2)", k.table,
                    k.time),
        {start, lower});
    return before && *before == 0 ? start : lower;
}

// A month bucket's year and bit in a year_masks fill, from its first text (?1, "YYYY-MM"). The
// next year's row holds the same month at kLastYear bits higher.
constexpr std::string_view kBucketYear = "CAST(substr(?1, 1, 4) AS INTEGER)";
constexpr std::string_view kBucketBit = "(1 << (CAST(substr(?1, 6, 2) AS INTEGER) - 1))";
constexpr int kLastYear = 12;

// The stored rows of one bucket (?1), in the fill's columns; a year_masks fill has two, its
// year's bits and the next year's.
std::vector<std::string> stored_bucket(const SummaryFill& f) {
    if (f.year_masks) {
        auto in = [&](std::string_view year, std::string_view bit) {
            return fmt::format("SELECT customer_id FROM {} WHERE year = {} AND mask & {} != 0",
                               f.table, year, bit);
        };
        return {in(kBucketYear, kBucketBit), in(fmt::format("{} + 1", kBucketYear),
                                                fmt::format("({} << {})", kBucketBit, kLastYear))};
    }
    return {fmt::format("SELECT {} FROM {} WHERE day = ?1", f.columns, f.table)};
}

// Sets a month's bits to its customers ([?1, ?2)) in their year's row and the next year's:
// every bit of the month cleared, then set for each customer.
Status fill_year_masks(Connection& c, const SummaryFill& f, const std::string& day,
                       const std::string& until) {
    const std::string range = fmt::format("{0} >= ?1 AND {0} < ?2", f.column);
    const std::string next_year = fmt::format("{} + 1", kBucketYear);
    const std::string next_bit = fmt::format("({} << {})", kBucketBit, kLastYear);
    for (const auto& [year, bit] : {std::pair{std::string(kBucketYear), std::string(kBucketBit)},
                                    std::pair{next_year, next_bit}})
        POS_TRY(c.execute(fmt::format("UPDATE {0} SET mask = mask & ~{2} WHERE year = {1} AND "
                                      "mask & {2} != 0",
                                      f.table, year, bit),
                          {day}));
    constexpr std::string_view kAdd =
        "INSERT INTO {0} (customer_id, year, mask) SELECT customer_id, {1}, {2} FROM ({3}) WHERE "
        "true ON CONFLICT (customer_id, year) DO UPDATE SET mask = mask | excluded.mask";
    POS_TRY(c.execute(fmt::format(kAdd, f.table, kBucketYear, kBucketBit, with_range(f, range)),
                      {day, until}));
    POS_TRY(c.execute(fmt::format(kAdd, f.table, next_year, next_bit, stored_bucket(f).front()),
                      {day}));
    POS_TRY(c.execute(fmt::format("DELETE FROM {} WHERE year IN ({}, {}) AND mask = 0", f.table,
                                  kBucketYear, next_year),
                      {day}));
    return ok();
}

// The names of a fill's columns.
std::vector<std::string_view> column_names(const SummaryFill& f) {
    std::vector<std::string_view> out;
    std::string_view rest = f.columns;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string_view name = rest.substr(0, comma);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        out.push_back(name);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    return out;
}

// The columns of a fill as read from its table `s`.
std::string stored_columns(const SummaryFill& f) {
    std::vector<std::string> out;
    for (auto name : column_names(f)) out.push_back(fmt::format("s.{}", name));
    return fmt::format("{}", fmt::join(out, ", "));
}

// Where the hours of a daily bucket being made in parts are kept until it is marked.
std::string staged_day(const std::string& day) {
    return "#" + day;
}

// Stores one bucket of every fill of `k` and marks it, inside the caller's write transaction.
// The buckets of some minutes inside it (today's, folded in as the day went) go with it.
Status fill_bucket(Connection& c, const SummaryKind& k, const std::string& day,
                   const std::string& until) {
    POS_TRY(c.execute("DELETE FROM summary_days WHERE kind = ?1 AND day > ?2 AND day < ?3",
                      {std::string(k.name), day, until}));
    // The bucket may have been begun in parts (under another row limit): they go.
    POS_TRY(c.execute("DELETE FROM summary_filling WHERE kind = ?1 AND day = ?2",
                      {std::string(k.name), day}));
    for (const SummaryFill* f : summary::kFills) {
        if (f->kind != &k) continue;
        if (f->year_masks) {
            POS_TRY(fill_year_masks(c, *f, day, until));
            continue;
        }
        POS_TRY(c.execute(
            fmt::format("DELETE FROM {} WHERE (day >= ?1 AND day < ?2) OR day = ?3", f->table),
            {day, until, staged_day(day)}));
        const std::string range = fmt::format("{0} >= ?1 AND {0} < ?2", f->column);
        POS_TRY(c.execute(fmt::format("INSERT INTO {} (day, {}) SELECT ?1, * FROM ({})", f->table,
                                      f->columns, with_range(*f, range)),
                          {day, until}));
    }
    POS_TRY(c.execute("INSERT OR REPLACE INTO summary_days (kind, day, until) VALUES (?1, ?2, ?3)",
                      {std::string(k.name), day, until}));
    return ok();
}

using Clock = std::chrono::steady_clock;

FillTestHooks& fill_hooks() {
    static FillTestHooks h;
    return h;
}

// The start of the hour after the one of `at` inside the daily bucket [day, until): the
// hours' bounds part every text of the bucket, the odd ones before its first hour.
std::string next_hour(const std::string& day, const std::string& at, const std::string& until) {
    const int hour = at.size() < 13 ? 0 : std::atoi(at.substr(11, 2).c_str());
    return hour >= 23 ? until : fmt::format("{} {:02}:00:00", day, hour + 1);
}

// Whether the times [day, until) hold more rows of `k`'s table than the row limit.
Result<bool> over_limit(Connection& c, const SummaryKind& k, const std::string& day,
                        const std::string& until) {
    const std::int64_t limit = fill_hooks().whole_rows.value_or(kFillWholeRows);
    const auto rows = POS_TRY(c.query_value<std::int64_t>(
        fmt::format("SELECT COUNT(*) FROM (SELECT 1 FROM {0} WHERE {1} >= ?1 AND {1} < ?2 "
                    "LIMIT ?3)",
                    k.table, k.time),
        {day, until, limit + 1}));
    return rows > limit;
}

// One daily bucket of `k` made an hour at a time (see kFillWholeRows) inside the caller's
// write transaction: each part stores its hour's rows aside, and the last sums them per group
// into the day's rows and marks it. Parts are made until `full()` says the slice is spent (at
// least one), each told to `made`. True once the bucket is marked.
template <class Full, class Made>
Result<bool> fill_day_parts(Connection& c, const SummaryKind& k, const std::string& day,
                            const std::string& until, Full&& full, Made&& made) {
    const Params at{std::string(k.name), day};
    const std::string staged = staged_day(day);
    auto next = POS_TRY(c.query_optional<std::string>(
        "SELECT next FROM summary_filling WHERE kind = ?1 AND day = ?2", at));
    auto each_fill = [&](auto&& run) -> Status {
        for (const SummaryFill* f : summary::kFills)
            if (f->kind == &k) POS_TRY(run(*f));
        return ok();
    };
    if (!next) {
        POS_TRY(each_fill([&](const SummaryFill& f) {
            return status_of(
                c.execute(fmt::format("DELETE FROM {} WHERE day = ?1", f.table), {staged}));
        }));
        POS_TRY(c.execute(
            "INSERT OR REPLACE INTO summary_filling (kind, day, until, next) VALUES (?1, ?2, ?3, "
            "?2)",
            {std::string(k.name), day, until}));
        next = day;
    }
    for (bool first = true; first || !full(); first = false) {
        if (*next == until) {
            POS_TRY(c.execute("DELETE FROM summary_days WHERE kind = ?1 AND day > ?2 AND day < ?3",
                              {std::string(k.name), day, until}));
            POS_TRY(each_fill([&](const SummaryFill& f) -> Status {
                const auto names = column_names(f);
                std::vector<std::string> keys, sums;
                for (std::size_t i = 0; i < names.size(); ++i) {
                    if (i < static_cast<std::size_t>(f.keys))
                        keys.emplace_back(names[i]);
                    else
                        sums.push_back(fmt::format("SUM({})", names[i]));
                }
                POS_TRY(
                    c.execute(fmt::format("DELETE FROM {} WHERE day >= ?1 AND day < ?2", f.table),
                              {day, until}));
                POS_TRY(c.execute(
                    fmt::format("INSERT INTO {0} (day, {1}) SELECT ?1, {2}, {3} FROM {0} WHERE "
                                "day = ?2 GROUP BY {2}",
                                f.table, f.columns, fmt::join(keys, ", "), fmt::join(sums, ", ")),
                    {day, staged}));
                return status_of(
                    c.execute(fmt::format("DELETE FROM {} WHERE day = ?1", f.table), {staged}));
            }));
            POS_TRY(c.execute("DELETE FROM summary_filling WHERE kind = ?1 AND day = ?2", at));
            POS_TRY(c.execute(
                "INSERT OR REPLACE INTO summary_days (kind, day, until) VALUES (?1, ?2, ?3)",
                {std::string(k.name), day, until}));
            return true;
        }
        const std::string to = next_hour(day, *next, until);
        POS_TRY(each_fill([&](const SummaryFill& f) {
            const std::string range = fmt::format("{0} >= ?1 AND {0} < ?2", f.column);
            return status_of(
                c.execute(fmt::format("INSERT INTO {} (day, {}) SELECT ?3, * FROM ({})", f.table,
                                      f.columns, with_range(f, range)),
                          {*next, to, staged}));
        }));
        made(*next, to);
        next = to;
        POS_TRY(c.execute("UPDATE summary_filling SET next = ?3 WHERE kind = ?1 AND day = ?2",
                          {std::string(k.name), day, *next}));
    }
    return false;
}

// One month bucket of `k` made in parts, so that no write transaction holds the store for the
// whole month: the month's old bits cleared a thousand customers at a time, then day by day
// the day's orders added to the month's row and the day's customers to its bits (counting
// those whose bit was not set yet: the month's distinct customers), and the mark once the
// last day is in. The progress is kept in summary_filling, inside the caller's transaction,
// so a later slice (or another connection) goes on where this one stopped. Parts are made
// until `full()` says the slice is spent (at least one). True once the bucket is marked.
template <class Full, class Made>
Result<bool> fill_month_parts(Connection& c, const SummaryKind& k, const std::string& day,
                              const std::string& until, Full&& full, Made&& made) {
    const SummaryFill& orders = summary::kMonthOrders;
    const SummaryFill& customers = summary::kMonthCustomers;
    const Params at{std::string(k.name), day};
    auto next = POS_TRY(c.query_optional<std::string>(
        "SELECT next FROM summary_filling WHERE kind = ?1 AND day = ?2", at));
    if (!next) {
        POS_TRY(c.execute(fmt::format("DELETE FROM {} WHERE day = ?1", orders.table), {day}));
        POS_TRY(
            c.execute("INSERT OR REPLACE INTO summary_filling (kind, day, until, next) "
                      "VALUES (?1, ?2, ?3, '#')",
                      {std::string(k.name), day, until}));
        next = "#";
    }
    const std::string year = std::string(kBucketYear), bit = std::string(kBucketBit);
    const std::string next_year = fmt::format("{} + 1", year);
    const std::string next_bit = fmt::format("({} << {})", bit, kLastYear);
    for (bool first = true; first || !full(); first = false) {
        if (*next == until) {
            POS_TRY(c.execute(fmt::format("DELETE FROM {} WHERE year IN ({}, {}) AND mask = 0",
                                          customers.table, year, next_year),
                              {day}));
            POS_TRY(c.execute("DELETE FROM summary_filling WHERE kind = ?1 AND day = ?2", at));
            POS_TRY(c.execute(
                "INSERT OR REPLACE INTO summary_days (kind, day, until) VALUES (?1, ?2, ?3)",
                {std::string(k.name), day, until}));
            return true;
        }
        if ((*next)[0] == '#') {
            // The thousandth customer after the last one cleared bounds this part.
            const std::string after = next->substr(1);
            auto last = POS_TRY(c.query_optional<std::string>(
                fmt::format("SELECT customer_id FROM {} WHERE customer_id > ?1 ORDER BY "
                            "customer_id LIMIT 1 OFFSET 999",
                            customers.table),
                {after}));
            // By the key's range of customers, not the year index: a part visits its own
            // customers' rows, not the whole year's.
            const std::string clear = fmt::format(
                "UPDATE {0} SET mask = mask & ~(CASE year WHEN {1} THEN {3} ELSE {4} END) WHERE "
                "+year IN ({1}, {2}) AND customer_id > ?2",
                customers.table, year, next_year, bit, next_bit);
            if (last)
                POS_TRY(c.execute(clear + " AND customer_id <= ?3", {day, after, *last}));
            else
                POS_TRY(c.execute(clear, {day, after}));
            next = last ? "#" + *last : day;
        } else {
            // One day: the first runs from the bucket's own start (the month's text). A day
            // of more rows than the limit goes an hour at a time.
            std::string to =
                next->size() == 7
                    ? *next + "-02"
                    : POS_TRY(c.query_value<std::string>("SELECT date(?1, '+1 day')", {*next}));
            const std::string date = next->size() == 7 ? *next + "-01" : next->substr(0, 10);
            if (POS_TRY(over_limit(c, k, *next, to))) to = next_hour(date, *next, to);
            const std::string end = std::min(to, until);
            const std::string range = fmt::format("{0} >= ?2 AND {0} < ?3", orders.column);
            struct Part {
                std::optional<std::string> month;
                std::int64_t orders;
                std::optional<std::int64_t> amount_u;
            };
            auto parts = POS_TRY(c.query_list(
                fmt::format(
                    "SELECT month, orders, amount_u FROM ({})",
                    with_range(orders, fmt::format("{0} >= ?1 AND {0} < ?2", orders.column))),
                {*next, end}, [](const Row& r) -> Result<Part> {
                    return Part{POS_TRY(r.opt_text(0)), POS_TRY(r.i64(1)), POS_TRY(r.opt_i64(2))};
                }));
            // A time that is no date falls in a month row of its own, whose distinct customers
            // the bits cannot tell apart: such a month is filled whole.
            for (const auto& p : parts)
                if (!p.month) {
                    POS_TRY(
                        c.execute("DELETE FROM summary_filling WHERE kind = ?1 AND day = ?2", at));
                    POS_TRY(fill_bucket(c, k, day, until));
                    return true;
                }
            const std::string day_customers = with_range(customers, range);
            const auto fresh = POS_TRY(c.query_value<std::int64_t>(
                fmt::format("SELECT COUNT(*) FROM ({0}) d WHERE NOT EXISTS (SELECT 1 FROM {1} y "
                            "WHERE y.customer_id = d.customer_id AND y.year = {2} AND y.mask & "
                            "{3} != 0)",
                            day_customers, customers.table, year, bit),
                {day, *next, end}));
            constexpr std::string_view kAdd =
                "INSERT INTO {0} (customer_id, year, mask) SELECT customer_id, {1}, {2} FROM "
                "({3}) WHERE true ON CONFLICT (customer_id, year) DO UPDATE SET mask = mask | "
                "excluded.mask";
            POS_TRY(c.execute(fmt::format(kAdd, customers.table, year, bit, day_customers),
                              {day, *next, end}));
            POS_TRY(
                c.execute(fmt::format(kAdd, customers.table, next_year, next_bit, day_customers),
                          {day, *next, end}));
            for (std::size_t i = 0; i < parts.size(); ++i) {
                const auto& p = parts[i];
                const std::int64_t added = i == 0 ? fresh : 0;
                POS_TRY(c.execute(
                    fmt::format("UPDATE {} SET orders = orders + ?3, amount_u = CASE WHEN "
                                "amount_u IS NULL THEN ?4 WHEN ?4 IS NULL THEN amount_u ELSE "
                                "amount_u + ?4 END, customers = customers + ?5 WHERE day = ?1 "
                                "AND month = ?2",
                                orders.table),
                    {day, p.month, p.orders, p.amount_u, added}));
                if (c.changes() == 0)
                    POS_TRY(c.execute(
                        fmt::format("INSERT INTO {} (day, month, orders, amount_u, customers) "
                                    "VALUES (?1, ?2, ?3, ?4, ?5)",
                                    orders.table),
                        {day, p.month, p.orders, p.amount_u, added}));
            }
            made(*next, end);
            next = end;
        }
        POS_TRY(c.execute("UPDATE summary_filling SET next = ?3 WHERE kind = ?1 AND day = ?2",
                          {std::string(k.name), day, *next}));
    }
    return false;
}

}  // namespace

void set_fill_test_hooks(FillTestHooks hooks) {
    fill_hooks() = std::move(hooks);
}

Result<bool> fill_month(Connection& c, const std::string& day, const std::string& until,
                        int parts) {
    return fill_month_parts(
        c, summary::kMonths, day, until, [&] { return --parts <= 0; },
        [](const std::string&, const std::string&) {});
}

namespace {

// The distinct customers of a window from a year_masks fill. The valid months are read in
// groups of one year's row, holding that year's months and the year before's; each customer
// of a group once, unless an earlier group holds them, then each customer of the other rows
// (`rest`) whom no group holds. Every row is one customer, so the window's count is a plain
// count of them, without a distinct over every month's customers.
template <class Buckets>
std::string year_mask_rows(const SummaryFill& f, const Buckets& valid,
                           const std::vector<std::string>& rest, Binder& b) {
    std::vector<std::pair<std::int64_t, std::int64_t>> years;  // year, its valid months' bits
    for (const auto& v : valid) {
        const std::int64_t year = std::stoll(v.day.substr(0, 4));
        if (years.empty() || years.back().first != year) years.emplace_back(year, 0);
        years.back().second |= std::int64_t{1} << (std::stoi(v.day.substr(5, 2)) - 1);
    }
    struct Group {
        std::string year, bits;
    };
    std::vector<Group> groups;
    for (std::size_t i = years.size(); i > 0; --i) {
        auto [year, bits] = years[i - 1];
        if (i > 1 && years[i - 2].first == year - 1) bits |= years[--i - 1].second << kLastYear;
        groups.push_back({b(year), b(bits)});
    }
    // Whether customer `who` is held by one of the first `n` groups.
    auto held = [&](std::string_view who, std::size_t n) {
        std::vector<std::string> any;
        for (std::size_t i = 0; i < n; ++i)
            any.push_back(
                fmt::format("(p.year = {} AND p.mask & {} != 0)", groups[i].year, groups[i].bits));
        return fmt::format("EXISTS (SELECT 1 FROM {} p WHERE p.customer_id = {} AND ({}))", f.table,
                           who, fmt::join(any, " OR "));
    };
    std::string out;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) out += " UNION ALL ";
        out += fmt::format("SELECT s.customer_id FROM {} s WHERE s.year = {} AND s.mask & {} != 0",
                           f.table, groups[i].year, groups[i].bits);
        if (i > 0) out += " AND NOT " + held("s.customer_id", i);
    }
    return fmt::format("{} UNION ALL SELECT r.customer_id FROM ({}) r WHERE NOT {}", out,
                       fmt::join(rest, " UNION "), held("r.customer_id", groups.size()));
}

}  // namespace

SummaryReads::SummaryReads(Connection& c, std::string today, std::optional<std::string> now)
    : c_(c), today_(std::move(today)), limit_(today_) {
    // "YYYY-MM-DD HH:MM:00" of now, when now is of today and past its first minute.
    if (now && now->size() >= 16 && now->starts_with(today_) && now->compare(11, 5, "00:00") != 0)
        limit_ = now->substr(0, 16) + ":00";
    // A store restored from an older program has no summaries, or ones of another meaning,
    // until the next set-up: its reads take every row.
    auto stamp = c_.query_value<std::int64_t>("SELECT MAX(version) FROM summary_stamp");
    usable_ = stamp && *stamp == kSummaryVersion;
}

namespace {

struct Bucket {
    std::string day, until;
};

// The buckets of `k` from the window's first whole one (from `lower`; "" for the kind's
// first row) to `end` that have no mark of their whole (a day folded in up to some hour, as
// today's bucket is, still lacks one), oldest first.
Result<std::vector<Bucket>> missing_buckets(Connection& c, const SummaryKind& k,
                                            const std::string& lower, const std::string& end) {
    return c.query_list(
        fmt::format(
            "WITH RECURSIVE b(day, until) AS (SELECT s, {1} FROM (SELECT {0} AS s) WHERE "
            "s IS NOT NULL UNION ALL SELECT {2}, {3} FROM b WHERE until < ?2) "
            "SELECT day, until FROM b WHERE day >= ?4 AND until <= ?2 AND NOT EXISTS "
            "(SELECT 1 FROM summary_days d WHERE d.kind = ?3 AND d.day = b.day AND "
            "d.until = b.until)",
            start_of(k, fmt::format("max(substr(?1, 1, 10), substr(({}), 1, 10))", first_row(k))),
            until_of(k, "s"), start_of(k, "until"), until_of(k, start_of(k, "until"))),
        {lower, end, std::string(k.name), first_whole(c, k, lower)},
        [](const Row& r) -> Result<Bucket> {
            return Bucket{POS_TRY(r.text(0)), POS_TRY(r.text(1))};
        });
}

// Fills buckets of `todo` from `next` on in one write transaction that ends before
// kFillSlice (by the cost of the bucket or part before; the first is always made, a long day
// and a month going in parts). False, with nothing filled, when another writer holds the
// store: that writer is not waited for. The commit is a background one: it leaves the log's
// checkpoint to the next ordinary commit.
Result<bool> fill_slice(Connection& c, const SummaryKind& k, const std::vector<Bucket>& todo,
                        std::size_t& next, Clock::duration* commit_took = nullptr) {
    // Nor does it wait for the disk while it holds the writer: what it wrote is made again
    // from the rows if a power loss takes it, and the next ordinary commit's sync of the log
    // takes its pages along.
    const auto sync = c.query_value<std::int64_t>("PRAGMA synchronous");
    if (sync && *sync > 1) POS_TRY(c.exec("PRAGMA synchronous = NORMAL"));
    struct SyncBack {
        Connection& c;
        std::int64_t level;
        ~SyncBack() {
            if (level > 1) (void)c.exec(fmt::format("PRAGMA synchronous = {}", level));
        }
    } sync_back{c, sync.value_or(0)};
    if (!POS_TRY(try_begin_immediate(c))) return false;
    const auto& hooks = fill_hooks();
    const auto budget = hooks.slice.value_or(kFillSlice);
    const auto started = Clock::now();
    const std::size_t first = next;
    Clock::duration last = {};
    std::vector<FillChunk> chunks;
    auto made = [&](const std::string& from, const std::string& to) {
        if (hooks.committed) chunks.push_back({k.name, from, to});
    };
    Status filled = ok();
    while (next < todo.size()) {
        const auto at = Clock::now();
        if (next > first && at - started + last > budget) break;
        const Bucket& b = todo[next];
        auto parts = k.monthly                              ? Result<bool>(true)
                     : is_date(b.day) && b.day.size() == 10 ? over_limit(c, k, b.day, b.until)
                                                            : Result<bool>(false);
        if (!parts) {
            filled = fail(parts.error());
            break;
        }
        if (*parts) {
            // The slice ends when the next part, as long as the one before, would take it past
            // the budget.
            auto part_at = Clock::now();
            Clock::duration part = {};
            auto full = [&] {
                const auto now = Clock::now();
                part = now - part_at;
                part_at = now;
                return now - started + part > budget;
            };
            auto marked = k.monthly ? fill_month_parts(c, k, b.day, b.until, full, made)
                                    : fill_day_parts(c, k, b.day, b.until, full, made);
            if (!marked) {
                filled = fail(marked.error());
                break;
            }
            if (!*marked) break;
        } else {
            filled = fill_bucket(c, k, b.day, b.until);
            if (!filled) break;
            made(b.day, b.until);
        }
        ++next;
        last = Clock::now() - at;
    }
    if (filled) {
        BackgroundCommits background;
        const auto at = Clock::now();
        filled = c.exec("COMMIT");
        if (commit_took) *commit_took = Clock::now() - at;
    }
    if (!filled) {
        (void)c.exec("ROLLBACK");
        return fail(filled.error());
    }
    if (hooks.committed && !chunks.empty()) hooks.committed(chunks);
    return true;
}

// The fill after start, shared with the reads that arrive while it runs: the kinds it has
// not finished, and the kinds reads wait for (which it turns to first).
struct FillState {
    std::mutex m;
    std::condition_variable progress;
    std::vector<const SummaryKind*> pending;
    std::vector<const SummaryKind*> wanted;

    bool holds(const SummaryKind& k) const {
        return std::find(pending.begin(), pending.end(), &k) != pending.end();
    }
};
FillState& fill_state() {
    static FillState s;
    return s;
}

constexpr const SummaryKind* kKinds[] = {&summary::kOrders, &summary::kLines, &summary::kMonths,
                                         &summary::kLevels, &summary::kSlots};

// Waits while the fill after start has kind `k` to do and the window (lower .. end) still
// lacks buckets; each finished slice of the fill wakes the wait for another look. A store
// being taken for a restore or a copy ends the wait (the fill's next slice waits for it).
void wait_for_fill(Connection& c, const SummaryKind& k, const std::string& lower,
                   const std::string& end) {
    auto& st = fill_state();
    std::unique_lock lock(st.m);
    if (!st.holds(k)) return;
    st.wanted.push_back(&k);
    while (st.holds(k)) {
        st.progress.wait_for(lock, std::chrono::milliseconds(200));
        lock.unlock();
        auto left = missing_buckets(c, k, lower, end);
        const bool done = !left || left->empty() || pool_counts().gated;
        lock.lock();
        if (done) break;
    }
    st.wanted.erase(std::find(st.wanted.begin(), st.wanted.end(), &k));
}

}  // namespace

void SummaryReads::fold_today(const SummaryKind& k) {
    // Today's marks are a chain from its start: the first bucket, then one for the minutes
    // of each later fold. The next fold adds the minutes since the chain's end; a chain that
    // is broken (a write into its minutes took a mark away) or lies ahead of now (a clock
    // moved back) is made again whole.
    const Params at{std::string(k.name), today_};
    auto next = [&]() -> std::optional<std::string> {
        auto marks = c_.query_list(
            "SELECT day, until FROM summary_days WHERE kind = ?1 AND substr(day, 1, 10) = ?2 "
            "ORDER BY day",
            at, [](const Row& r) -> Result<std::pair<std::string, std::string>> {
                return std::pair{POS_TRY(r.text(0)), POS_TRY(r.text(1))};
            });
        if (!marks) return std::nullopt;
        std::string end = today_;
        for (const auto& [day, until] : *marks) {
            if (day != end) return today_;
            end = until;
        }
        if (end == limit_) return std::nullopt;
        return end < limit_ ? end : today_;
    };
    if (!next()) return;
    // A busy store is not waited for: the minutes are read from the rows meanwhile.
    auto begun = try_begin_immediate(c_);
    if (!begun || !*begun) return;
    // Another read may have folded them meanwhile.
    Status filled = ok();
    if (auto from = next()) {
        if (*from == today_)
            filled = status_of(c_.execute(
                "DELETE FROM summary_days WHERE kind = ?1 AND substr(day, 1, 10) = ?2", at));
        if (filled) filled = fill_bucket(c_, k, *from, limit_);
    }
    if (filled) filled = c_.exec("COMMIT");
    if (!filled) {
        (void)c_.exec("ROLLBACK");
        std::fprintf(stderr, "summaries: %s\n", filled.error().c_str());
    }
}

void SummaryReads::prepare(const SummaryKind& k, const SummaryWindow& w) {
    if (!usable_) return;
    const std::string end = w.upper && *w.upper < limit_ ? *w.upper : limit_;
    if (!k.monthly && end == limit_ && limit_ != today_ && w.lower < limit_) fold_today(k);
    auto missing = missing_buckets(c_, k, w.lower, end);
    if (!missing || missing->empty()) return;
    wait_for_fill(c_, k, w.lower, end);
    missing = missing_buckets(c_, k, w.lower, end);
    if (!missing || missing->empty()) return;
    // Short transactions, so that a long first fill never keeps a checkout waiting; a busy
    // store is not waited for (what is left is read from the rows).
    std::size_t next = 0;
    while (next < missing->size()) {
        auto filled = fill_slice(c_, k, *missing, next);
        if (!filled) std::fprintf(stderr, "summaries: %s\n", filled.error().c_str());
        if (!filled || !*filled) return;
    }
}

FillFigures fill_summaries(const std::string& today) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    FillFigures figures;
    auto& st = fill_state();
    struct Todo {
        std::vector<Bucket> buckets;  // newest first
        std::size_t next = 0;
    };
    std::vector<Todo> todo(std::size(kKinds));
    {
        auto c = get_connection();
        if (!c) return figures;
        auto stamp = c->query_value<std::int64_t>("SELECT MAX(version) FROM summary_stamp");
        if (!stamp || *stamp != kSummaryVersion) return figures;
        for (std::size_t i = 0; i < todo.size(); ++i) {
            auto missing = missing_buckets(*c, *kKinds[i], "", today);
            if (!missing) {
                std::fprintf(stderr, "summaries: %s\n", missing.error().c_str());
                return figures;
            }
            todo[i].buckets.assign(missing->rbegin(), missing->rend());
        }
    }
    {
        std::lock_guard lock(st.m);
        for (std::size_t i = 0; i < todo.size(); ++i)
            if (!todo[i].buckets.empty()) st.pending.push_back(kKinds[i]);
    }
    auto finish = [&](const SummaryKind* k) {
        std::lock_guard lock(st.m);
        st.pending.erase(std::remove(st.pending.begin(), st.pending.end(), k), st.pending.end());
        st.progress.notify_all();
    };
    for (;;) {
        std::size_t i = 0;
        {
            std::lock_guard lock(st.m);
            if (st.pending.empty()) {
                figures.total = Clock::now() - started;
                return figures;
            }
            const SummaryKind* k = st.wanted.empty() ? st.pending.front() : st.wanted.front();
            if (!st.holds(*k)) k = st.pending.front();
            i = static_cast<std::size_t>(std::find(std::begin(kKinds), std::end(kKinds), k) -
                                         std::begin(kKinds));
        }
        Result<bool> filled = false;
        {
            auto c = get_connection();
            const auto at = Clock::now();
            Clock::duration commit{};
            filled = c ? fill_slice(*c, *kKinds[i], todo[i].buckets, todo[i].next, &commit)
                       : Result<bool>(fail(c.error()));
            if (filled && *filled) {
                ++figures.slices;
                const auto took = Clock::now() - at;
                figures.longest_commit = std::max(figures.longest_commit, commit);
                figures.longest = std::max(figures.longest, took);
                if (!kKinds[i]->monthly)
                    figures.longest_daily = std::max(figures.longest_daily, took);
            }
        }
        if (!filled) {
            std::fprintf(stderr, "summaries: %s\n", filled.error().c_str());
            for (const SummaryKind* k : kKinds) finish(k);
            figures.total = Clock::now() - started;
            return figures;
        }
        if (todo[i].next == todo[i].buckets.size())
            finish(kKinds[i]);
        else
            st.progress.notify_all();
        // The store is handed over between slices: a writer that waited for this one gets
        // the lock before the next slice begins.
        std::this_thread::sleep_for(*filled ? kFillPause : kFillPause * 4);
    }
}

Status SummaryReads::begin() {
    tx_.emplace(POS_TRY(Transaction::deferred(c_)));
    return ok();
}

Status SummaryReads::end() {
    if (!tx_) return ok();
    auto r = tx_->commit();
    tx_.reset();
    return r;
}

Result<std::string> SummaryReads::rows(const SummaryFill& f, const SummaryWindow& w, Binder& b) {
    const std::string col(f.column);
    const std::string lower = b(w.lower);
    // The rest after the last valid bucket. An open end is closed at the kind's latest row,
    // which holds the same rows: with one bound the planner reckons a quarter of the index
    // and walks the whole table instead of the few days left.
    auto last = [&](const std::string& from) {
        std::string cond = fmt::format("{} >= {}", col, from);
        if (w.upper)
            cond += fmt::format(" AND {} {} {}", col, w.upper_exclusive ? "<" : "<=", b(*w.upper));
        else
            cond += fmt::format(" AND {} <= ({})", col, last_row(*f.kind));
        return with_range(f, cond);
    };
    if (!usable_) return last(lower);

    const std::string end = w.upper && *w.upper < limit_ ? *w.upper : limit_;
    const std::string kind(f.kind->name);
    const std::string from = first_whole(c_, *f.kind, w.lower);
    struct Bucket {
        std::string day, until;
    };
    auto valid = POS_TRY(c_.query_list(
        "SELECT day, until FROM summary_days WHERE kind = ?1 AND day >= ?2 AND until <= ?3 "
        "ORDER BY day",
        {kind, from, end}, [](const Row& r) -> Result<Bucket> {
            return Bucket{POS_TRY(r.text(0)), POS_TRY(r.text(1))};
        }));
    if (valid.empty()) return last(lower);

    // The rows of the gaps between valid buckets, from the window's start to its end.
    std::vector<std::string> rest;
    std::string lo = w.lower;
    std::string lo_p = lower;
    for (const auto& v : valid) {
        if (lo < v.day)
            rest.push_back(
                with_range(f, fmt::format("{0} >= {1} AND {0} < {2}", col, lo_p, b(v.day))));
        lo = v.until;
        lo_p = b(v.until);
    }
    rest.push_back(last(lo_p));
    if (f.year_masks) return year_mask_rows(f, valid, rest, b);
    return fmt::format(
        "SELECT {} FROM summary_days d JOIN {} s ON s.day = d.day WHERE d.kind = '{}' AND "
        "d.day >= {} AND d.until <= {} UNION ALL {}",
        stored_columns(f), f.table, kind, b(from), b(end), fmt::join(rest, " UNION ALL "));
}

Result<std::string> SummaryReads::statement(std::string_view outer, const SummaryFill& f,
                                            const SummaryWindow& w, Binder& b) {
    auto parts = POS_TRY(rows(f, w, b));
    return fmt::format(fmt::runtime(outer), fmt::arg("parts", parts));
}

Result<std::vector<std::string>> check_summaries(Connection& c) {
    struct Mark {
        std::string kind, day, until;
    };
    auto marks = POS_TRY(
        c.query_list("SELECT kind, day, until FROM summary_days ORDER BY kind, day", {},
                     [](const Row& r) -> Result<Mark> {
                         return Mark{POS_TRY(r.text(0)), POS_TRY(r.text(1)), POS_TRY(r.text(2))};
                     }));
    std::vector<std::string> differing;
    for (const auto& m : marks) {
        for (const SummaryFill* f : summary::kFills) {
            if (f->kind->name != m.kind) continue;
            const std::string fresh =
                with_range(*f, fmt::format("{0} >= ?2 AND {0} < ?3", f->column));
            std::int64_t diff = 0;
            for (const auto& stored : stored_bucket(*f))
                diff += POS_TRY(c.query_value<std::int64_t>(
                    fmt::format("SELECT (SELECT COUNT(*) FROM ({0} EXCEPT SELECT * FROM ({1}))) + "
                                "(SELECT COUNT(*) FROM (SELECT * FROM ({1}) EXCEPT {0})) + "
                                "abs((SELECT COUNT(*) FROM ({0})) - (SELECT COUNT(*) FROM ({1})))",
                                stored, fresh),
                    {m.day, m.day, m.until}));
            if (diff != 0) differing.push_back(fmt::format("{} {}", f->table, m.day));
        }
    }
    return differing;
}

}  // namespace pos::db
