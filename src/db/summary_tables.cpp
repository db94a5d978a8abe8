/*
 * Sets up the summary tables and the triggers that keep them in step with orders, order lines,
 * appointments, customers and stock records. For the bucketed summaries a trigger corrects no
 * figures: it deletes the bucket's mark in summary_days and its entry in summary_filling, so the
 * stored rows stop counting as valid until the bucket is filled again. The ledger and
 * booking-status counts work the other way, adjusted by one at each write. create_summaries ties
 * this together in one write transaction, using the version stamp and the number of triggers found
 * to decide whether existing contents can stay. Trigger names must begin with "summary_", because
 * both counting and dropping them go by that prefix.
 */
#include "db/summaries.hpp"

#include <sqlite3.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace pos::db {

namespace {

// Runs on every create_summaries call, so each statement must be harmless when its object already
// exists. IF NOT EXISTS compares names only: a changed column list has no effect on a table or
// index already there, which is why the widened day indexes carry new names and the old ones are
// dropped. `until` is exclusive. Tables such as summary_orders have no unique key, so inserting a
// bucket's rows twice would double its figures.
constexpr std::string_view kTables = R"sql(
    CREATE TABLE IF NOT EXISTS summary_stamp (version INTEGER NOT NULL);
    CREATE TABLE IF NOT EXISTS summary_days (
        kind TEXT NOT NULL, day TEXT NOT NULL, until TEXT NOT NULL,
        PRIMARY KEY (kind, day));
    CREATE TABLE IF NOT EXISTS summary_orders (day TEXT NOT NULL, date TEXT, hour INTEGER,
        orders INTEGER NOT NULL, amount_u INTEGER);
    -- The orders' and the services' rows are read a year of days at a time: their day
    -- indexes hold every column, so a long window never visits the tables.
    DROP INDEX IF EXISTS idx_summary_orders_day;
    CREATE INDEX IF NOT EXISTS idx_summary_orders_day_rows
        ON summary_orders(day, date, hour, orders, amount_u);
    CREATE TABLE IF NOT EXISTS summary_services (day TEXT NOT NULL, item_name TEXT,
        item_id TEXT, lines INTEGER NOT NULL, subtotal_u INTEGER, unit_u INTEGER,
        unit_n INTEGER NOT NULL);
    DROP INDEX IF EXISTS idx_summary_services_day;
    CREATE INDEX IF NOT EXISTS idx_summary_services_day_rows
        ON summary_services(day, item_name, item_id, lines, subtotal_u, unit_u, unit_n);
    CREATE TABLE IF NOT EXISTS summary_technicians (day TEXT NOT NULL, technician_id TEXT,
        orders INTEGER NOT NULL, subtotal_u INTEGER, commission_u INTEGER);
    CREATE INDEX IF NOT EXISTS idx_summary_technicians_day ON summary_technicians(day);
    CREATE TABLE IF NOT EXISTS summary_levels (day TEXT NOT NULL, member_level TEXT,
        visits INTEGER NOT NULL, amount_u INTEGER);
    CREATE INDEX IF NOT EXISTS idx_summary_levels_day ON summary_levels(day);
    CREATE TABLE IF NOT EXISTS summary_slots (day TEXT NOT NULL, time_slot TEXT, date TEXT,
        appointments INTEGER NOT NULL, revenue_u INTEGER);
    CREATE INDEX IF NOT EXISTS idx_summary_slots_day ON summary_slots(day);
    CREATE TABLE IF NOT EXISTS summary_bookings (day TEXT NOT NULL, date TEXT,
        appointments INTEGER NOT NULL);
    CREATE INDEX IF NOT EXISTS idx_summary_bookings_day ON summary_bookings(day);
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
    -- The bookings per day of their creation (the first ten characters of created_at, ''
    -- for none) and status, kept by triggers: a recent window's bookings by status are a
    -- few rows per day however many were booked today.
    CREATE TABLE IF NOT EXISTS summary_booking_statuses (day TEXT NOT NULL, status TEXT NOT NULL,
        bookings INTEGER NOT NULL, PRIMARY KEY (day, status)) WITHOUT ROWID;

    -- The reads the summaries do not hold: a line's own day (best sellers and the filling of
    -- their summary) and the bookings of a recent window by status.
    CREATE INDEX IF NOT EXISTS idx_order_items_created_at ON order_items(created_at);
    CREATE INDEX IF NOT EXISTS idx_appointments_created_status
        ON appointments(created_at, status);
)sql";

// The tables drop_summaries empties. summary_stamp, summary_ledger and summary_booking_statuses
// are left out because create_summaries rewrites those itself. A new bucket table has to be added
// here, or its rows would survive a version change.
constexpr const char* kSummaryTables[] = {
    "summary_days",   "summary_orders",         "summary_services", "summary_technicians",
    "summary_levels", "summary_slots",          "summary_bookings", "summary_lines",
    "summary_months", "summary_customer_years", "summary_filling",
};

// The day under which summary_booking_statuses counts a booking row.
constexpr std::string_view kBookedDay = "COALESCE(substr({}.created_at, 1, 10), '')";

// Takes away the mark of `kind` whose bucket holds the time `x` (an SQL expression), and
// the bucket being filled in parts that holds it (which then starts again).
std::string forget(std::string_view kind, std::string_view x) {
    // The latest bucket starting at or before the time is the only candidate, and the `until` test
    // rejects it when the time lies past its end. With a mark from 2024-03-01 until 2024-04-01,
    // the time "2024-03-15 10:00" deletes it, while "2024-04-02" does not. Times compare as text.
    // A NULL time makes the comparisons NULL and deletes nothing. The parentheses around {1} let
    // callers pass a whole SELECT as the time.
    return fmt::format(
        "DELETE FROM summary_days WHERE kind = '{0}' AND day = (SELECT MAX(s.day) FROM "
        "summary_days s WHERE s.kind = '{0}' AND s.day <= ({1})) AND ({1}) < until;\n"
        "DELETE FROM summary_filling WHERE kind = '{0}' AND day <= ({1}) AND ({1}) < until;\n",
        kind, x);
}

// The marks (and buckets in parts) of `kind` at the times of `rows` (a SELECT of one time
// column named t).
std::string forget_each(std::string_view kind, std::string_view rows) {
    // Unlike forget, this does not test `until`, so a time in a gap between buckets also takes the
    // mark before the gap. That costs one extra refill and loses no data. Several rows in the same
    // bucket resolve to the same `day`, which IN deletes once.
    return fmt::format(
        "DELETE FROM summary_days WHERE kind = '{0}' AND day IN (SELECT (SELECT MAX(s.day) FROM "
        "summary_days s WHERE s.kind = '{0}' AND s.day <= r.t) FROM ({1}) r);\n"
        "DELETE FROM summary_filling WHERE kind = '{0}' AND day IN (SELECT (SELECT MAX(s.day) "
        "FROM summary_filling s WHERE s.kind = '{0}' AND s.day <= r.t) FROM ({1}) r);\n",
        kind, rows);
}

// Everything an order's own row feeds: its day's figures, member levels, time slots, month.
std::string forget_order(std::string_view row) {
    // `row` is the trigger's "new" or "old", and all four kinds are found by the order's
    // created_at.
    const std::string x = fmt::format("{}.created_at", row);
    return forget("orders", x) + forget("levels", x) + forget("slots", x) + forget("months", x);
}

// A line counts under two times: its order's for the "orders" kind and its own for "lines". If the
// order was made on 03-31 and the line on 04-01, the buckets holding each of those days are
// forgotten. When the order is already gone the subquery gives NULL, and only the line's own
// bucket is affected.
std::string line_kinds(std::string_view row) {
    return forget("orders",
                  fmt::format("SELECT created_at FROM orders WHERE id = {}.order_id", row)) +
           forget("lines", fmt::format("{}.created_at", row));
}

std::string triggers() {
    std::string t;
    // Each body must end its last statement with a semicolon, since END follows directly. An
    // existing trigger keeps its old body here, so a changed body takes effect only once
    // kSummaryVersion changes too and the old triggers are dropped.
    auto add = [&](std::string_view name, std::string_view when, const std::string& body) {
        t += fmt::format("CREATE TRIGGER IF NOT EXISTS {} {} BEGIN\n{}END;\n", name, when, body);
    };
    add("summary_orders_ai", "AFTER INSERT ON orders", forget_order("new"));
    add("summary_orders_ad", "AFTER DELETE ON orders", forget_order("old"));
    // Most updates (a void, a refund, an edit) keep the order's time: its old buckets are its
    // new ones, forgotten once; a moved order forgets its old ones too.
    const std::string watched =
        "AFTER UPDATE OF status, created_at, total_amount, final_amount, customer_id, id ON orders";
    // The lines' buckets go by the lines' own times, so they are looked up through order_id. Both
    // ids are tried because, after a change of id, the lines may carry either one.
    add("summary_orders_au", watched,
        forget_order("new") + forget_each("lines",
                                          "SELECT created_at AS t FROM order_items WHERE "
                                          "order_id = new.id OR order_id = old.id"));
    // IS NOT also treats a change to or from NULL as a move, where <> would give NULL and the
    // trigger would stay silent.
    add("summary_orders_au_moved", watched + " WHEN old.created_at IS NOT new.created_at",
        forget_order("old"));
    add("summary_items_ai", "AFTER INSERT ON order_items", line_kinds("new"));
    add("summary_items_ad", "AFTER DELETE ON order_items", line_kinds("old"));
    // Both versions of the row are needed: an edit can move a line to another order or another
    // time, and the bucket it leaves is as stale as the one it enters.
    add("summary_items_au", "AFTER UPDATE ON order_items", line_kinds("old") + line_kinds("new"));
    add("summary_appointments_ai", "AFTER INSERT ON appointments",
        forget("slots", "new.appointment_time"));
    add("summary_appointments_ad", "AFTER DELETE ON appointments",
        forget("slots", "old.appointment_time"));
    // A rescheduled appointment leaves one slot bucket and enters another, so both times are
    // forgotten.
    add("summary_appointments_au",
        "AFTER UPDATE OF appointment_time, customer_id, status ON appointments",
        forget("slots", "old.appointment_time") + forget("slots", "new.appointment_time"));
    // Rows of `table` counted per key in `counts` (its count column `n`): a key column and its
    // value in a row ("{}" for the row's name); an update counts a row again when one of the
    // rows' `watched` columns changed.
    struct Key {
        std::string_view column, of;
    };
    // The key columns must be exactly the primary key of `counts`, because the upsert's ON
    // CONFLICT names them. Both the new and the old key come from the same `of` pattern, so a row
    // is taken off under the key it was added to.
    auto keep_count = [&](std::string_view name, std::string_view table, std::string_view counts,
                          std::string_view n, std::initializer_list<Key> keys,
                          std::initializer_list<std::string_view> watched) {
        std::vector<std::string> columns, added, matched, changed;
        for (const auto& k : keys) {
            columns.emplace_back(k.column);
            added.push_back(fmt::format(fmt::runtime(k.of), "new"));
            matched.push_back(
                fmt::format("{} = {}", k.column, fmt::format(fmt::runtime(k.of), "old")));
        }
        for (auto w : watched) changed.push_back(fmt::format("old.{0} IS NOT new.{0}", w));
        const std::string counted = fmt::format(
            "INSERT INTO {0} ({1}, {3}) VALUES ({2}, 1) ON CONFLICT ({1}) DO UPDATE SET {3} = {3} "
            "+ 1;\n",
            counts, fmt::join(columns, ", "), fmt::join(added, ", "), n);
        // A count that reaches 0 keeps its row, so readers can meet keys with a count of zero.
        const std::string uncounted = fmt::format("UPDATE {0} SET {1} = {1} - 1 WHERE {2};\n",
                                                  counts, n, fmt::join(matched, " AND "));
        add(fmt::format("{}_ai", name), fmt::format("AFTER INSERT ON {}", table), counted);
        add(fmt::format("{}_ad", name), fmt::format("AFTER DELETE ON {}", table), uncounted);
        // UPDATE OF fires when a column is merely named in SET, even with the same value; the WHEN
        // clause skips those writes. Otherwise the old key loses one and the new key gains one. A
        // booking created on 2024-03-05 going from status A to B takes (2024-03-05, A) from 4 to 3
        // and adds 1 to (2024-03-05, B), inserting that row if needed.
        add(fmt::format("{}_au", name),
            fmt::format("AFTER UPDATE OF {} ON {} WHEN {}", fmt::join(watched, ", "), table,
                        fmt::join(changed, " OR ")),
            uncounted + counted);
    };
    keep_count("summary_ledger", "inventory_records", "summary_ledger", "records",
               {{"product_id", "{}.product_id"}}, {"product_id"});
    // created_at is watched because the day is cut from it: "2024-03-05 14:20:00" counts under
    // "2024-03-05".
    keep_count("summary_booked", "appointments", "summary_booking_statuses", "bookings",
               {{"day", kBookedDay}, {"status", "{}.status"}}, {"status", "created_at"});
    const std::string level_rows = "SELECT created_at AS t FROM orders WHERE customer_id = old.id";
    // A customer's level affects each bucket holding one of their orders, so the times come from
    // all those orders rather than from a single row.
    add("summary_customers_au", "AFTER UPDATE OF member_level, id ON customers",
        forget_each("levels", level_rows));
    add("summary_customers_ad", "AFTER DELETE ON customers", forget_each("levels", level_rows));
    return t;
}

// Four triggers on orders, three on order_items, three on appointments, three for each of the two
// keep_count calls and two on customers. It must follow any trigger added or removed above: too
// high and create_summaries rebuilds on every call, too low and a lost trigger can go unnoticed.
constexpr int kTriggerCount = 18;

}  // namespace

// True means the write transaction is open and the caller has to end it; false means another
// connection holds the lock and nothing was begun. Other failures come back as errors.
Result<bool> try_begin_immediate(Connection& c) {
    // The connection's own lock wait comes back afterwards (a pooled handle keeps it).
    c.wait_for_locks(false);
    auto r = c.exec("BEGIN IMMEDIATE");
    // Restored before the result is examined, so every return path leaves the connection waiting
    // for locks again.
    c.wait_for_locks(true);
    if (r) return true;
    // The low byte is the primary result code; extended codes such as SQLITE_BUSY_SNAPSHOT (517,
    // or 5 + 2 * 256) reduce to SQLITE_BUSY (5).
    const int code = sqlite3_errcode(c.raw()) & 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return false;
    return fail(r.error());
}

Status drop_summary_triggers(Connection& c) {
    // The underscore is a LIKE wildcard, hence the escape. The names are collected in full before
    // the first DROP changes sqlite_master.
    auto names = POS_TRY(c.query_list(
        "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'summary\\_%' "
        "ESCAPE '\\'",
        {}, [](const Row& r) { return r.text(0); }));
    for (const auto& name : names) POS_TRY(c.exec(fmt::format("DROP TRIGGER \"{}\"", name)));
    return ok();
}

Status drop_summaries(Connection& c) {
    for (const char* table : kSummaryTables) {
        // A database may not have all of these tables yet, and a DELETE on a missing one would
        // fail.
        auto has = POS_TRY(c.has_table(table));
        if (has) POS_TRY(c.exec(fmt::format("DELETE FROM {}", table)));
    }
    return ok();
}

Status create_summaries(Connection& c) {
    auto run = [&]() -> Status {
        // The write lock is taken before anything is read, so two connections starting together
        // cannot both decide to rebuild: the second sees the stamp and triggers the first
        // committed.
        auto tx = POS_TRY(Transaction::immediate(c));
        // A table rebuilt by a migration loses its triggers: what was summed while they were
        // gone cannot be trusted.
        const auto kept = POS_TRY(c.query_value<std::int64_t>(
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
            "'summary\\_%' ESCAPE '\\'"));
        POS_TRY(c.exec(kTables));
        // Read only after kTables has run, since that creates summary_stamp on a new database. An
        // empty stamp table reads as 0.
        const auto stamp = POS_TRY(c.query_value<std::int64_t>(
            "SELECT COALESCE((SELECT MAX(version) FROM summary_stamp), 0)"));
        // Another version may have written other trigger bodies: they go with its summaries.
        if (stamp != kSummaryVersion) POS_TRY(drop_summary_triggers(c));
        POS_TRY(c.exec(triggers()));
        // `kept` was counted before triggers() ran; counted now, it would hide the triggers that
        // had been missing. Either condition alone forces the rebuild.
        if (stamp != kSummaryVersion || kept < kTriggerCount) {
            POS_TRY(drop_summaries(c));
            // Unlike the buckets, the ledger's and the bookings' counts are not filled by the
            // reads: they are counted again here, whenever their triggers may have missed a row.
            POS_TRY(
                c.exec("DELETE FROM summary_ledger; INSERT INTO summary_ledger (product_id, "
                       "records) SELECT product_id, COUNT(*) FROM inventory_records GROUP BY "
                       "product_id"));
            // The day expression is the one the triggers use, so a later update or delete finds
            // the row counted here.
            POS_TRY(c.exec(fmt::format(
                "DELETE FROM summary_booking_statuses; INSERT INTO summary_booking_statuses (day, "
                "status, bookings) SELECT {}, a.status, COUNT(*) FROM appointments a GROUP BY 1, 2",
                fmt::format(fmt::runtime(kBookedDay), "a"))));
            // Old stamps go first because readers take MAX(version): a higher one left by another
            // version would otherwise keep winning. The stamp commits together with the rebuilt
            // contents.
            POS_TRY(c.exec("DELETE FROM summary_stamp"));
            POS_TRY(c.execute("INSERT INTO summary_stamp (version) VALUES (?1)",
                              {std::int64_t{kSummaryVersion}}));
        }
        return tx.commit();
    };
    // The lambda gathers every early return from POS_TRY, so each failure gets the same prefix.
    auto r = run();
    if (!r) return fail("Failed to create summaries: " + r.error());
    return ok();
}

}  // namespace pos::db
