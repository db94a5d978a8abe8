// Per-day summaries of the completed orders, appointments and order lines that the long-range
// reads sum instead of every row. They are filled lazily by the reads (commands/analytics);
// writes only take away a day's mark, through the triggers created here, so a write stays one
// small indexed delete per summary kind. The triggers also keep the stock ledger's rows per
// product (summary_ledger), which the ledger's page totals read, and the bookings per day of
// their creation and status (summary_booking_statuses), which the compass snapshot reads.
//
// A mark (summary_days: kind, day, until) says the kind's rows of that day hold exactly what
// its rows of [day, until) give; `until` is the next day (or month) as text, so a stored time
// belongs to the mark whose day <= time < until.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

// Money in the summaries and in the statements they stand for is summed in whole millionths,
// as integers: exact and independent of the order of the rows, so a sum of daily sums equals
// one sum over every row. POS_UNITS("x") is the SQL of x in millionths; a sum of them divided
// by 1000000.0 is money again.
#define POS_UNITS(x) "CAST(ROUND((" x ") * 1000000) AS INTEGER)"

// What an order line brought in (of `order_items oi` in `orders o`): its part of the order's
// final amount by its subtotal, so that a coupon, a whole-order reduction or points paid with
// lower the lines they were given on and the lines of an order add up to what it took. A line
// of an order without a total (no line had a price) counts as written.
#define POS_LINE_TAKINGS                                                                \
    "(CASE WHEN o.total_amount > 0 THEN oi.subtotal * o.final_amount / o.total_amount " \
    "ELSE oi.subtotal END)"

// A daily bucket of more rows than this (of its kind's table) is made an hour at a time, an
// hour a part, so that no slice has to take a long day whole: its hours' rows are kept aside
// (under the day "#YYYY-MM-DD", which no mark names) and summed into the day's rows by the
// part that marks it. The progress is kept in summary_filling like a month's, whose days of
// more rows go an hour at a time too.
inline constexpr std::int64_t kFillWholeRows = 2000;

// A summary kind: the mark name, the table and time column whose rows it buckets (every fill
// of the kind takes a subset of those rows by that time), whether a bucket is a month (else a
// day), and the rows a day may hold to be made whole (kFillWholeRows, less for a kind whose
// rows cost more each).
struct SummaryKind {
    std::string_view name;
    std::string_view table;
    std::string_view time;
    bool monthly = false;
    std::int64_t whole_rows = kFillWholeRows;
};

// One summary table of a kind: `select` gives `columns` for the rows of `{range}`, a condition
// on `column`; the table holds it per bucket (day) and a read takes the same select over the
// parts of its window without a valid bucket.
//
// A fill with `year_masks` (monthly, one column customer_id) holds instead one row per customer
// and year with a bit per month (bit m-1 for month m) and the year before's months 12 bits
// higher: a window's whole months within two years are then one scan of a year's rows with a
// bit test, not a distinct count over every month's customers. A bit counts only while its
// month's mark is valid; filling a month sets its bits afresh. Its rows over a window hold
// each of the window's customers once.
//
// The first `keys` columns are the select's groups and the others sums (counts of distinct
// orders among them, as an order lies in one hour): a daily bucket made an hour at a time
// sums its hours' rows per group.
struct SummaryFill {
    const SummaryKind* kind;
    std::string_view table;
    std::string_view column;
    std::string_view columns;
    std::string_view select;
    int keys = 0;
    bool year_masks = false;
};

namespace summary {
inline constexpr SummaryKind kOrders{"orders", "orders", "created_at"};
inline constexpr SummaryKind kLevels{"levels", "orders", "created_at"};
// A booking's time slot looks its customer's orders of the day up: on a large store each
// costs tens of microseconds from a cold page cache (a day of 1,700 bookings took 88 ms of
// processor time whole), so a day of more than a few hundred goes an hour at a time.
inline constexpr SummaryKind kSlots{"slots", "appointments", "appointment_time", false, 150};
inline constexpr SummaryKind kLines{"lines", "order_items", "created_at"};
inline constexpr SummaryKind kMonths{"months", "orders", "created_at", true};

// Completed orders per date and hour.
inline constexpr SummaryFill kOrderHours{
    &kOrders, "summary_orders", "o.created_at", "date, hour, orders, amount_u",
    "SELECT strftime('%Y-%m-%d', o.created_at) AS date, CAST(strftime('%H', o.created_at) AS "
    "INTEGER) AS hour, COUNT(*) AS orders, SUM(" POS_UNITS("o.final_amount") ") AS amount_u "
    "FROM orders o WHERE o.status = 'completed' AND {range} GROUP BY 1, 2", 2};
// Service lines of completed orders per name and item: their takings (POS_LINE_TAKINGS) and
// the takings per unit.
inline constexpr SummaryFill kServices{
    &kOrders,
    "summary_services",
    "o.created_at",
    "item_name, item_id, lines, subtotal_u, unit_u, unit_n",
    "SELECT oi.item_name AS item_name, oi.item_id AS item_id, COUNT(*) AS lines, "
    "SUM(" POS_UNITS(POS_LINE_TAKINGS) ") AS subtotal_u, SUM(" POS_UNITS(
        POS_LINE_TAKINGS " / oi.quantity") ") AS unit_u, COUNT(" POS_LINE_TAKINGS
                                           " / oi.quantity) AS unit_n "
                                           "FROM order_items oi JOIN orders o ON oi.order_id = "
                                           "o.id WHERE oi.type = 'service' AND o.status = "
                                           "'completed' AND {range} GROUP BY oi.item_name, "
                                           "oi.item_id",
    2};
// Lines with a technician of completed orders per technician: their takings.
inline constexpr SummaryFill kTechnicians{
    &kOrders, "summary_technicians", "o.created_at",
    "technician_id, orders, subtotal_u, commission_u",
    "SELECT oi.technician_id AS technician_id, COUNT(DISTINCT oi.order_id) AS orders, "
    "SUM(" POS_UNITS(POS_LINE_TAKINGS) ") AS subtotal_u, SUM(" POS_UNITS(
        "oi.commission_amount") ") AS commission_u FROM order_items oi JOIN orders o ON "
                                "oi.order_id = o.id WHERE o.status = 'completed' AND {range} "
                                "AND oi.technician_id IS NOT NULL GROUP BY oi.technician_id", 1};
// Completed orders of customers per member level (the customer's level now).
inline constexpr SummaryFill kLevelSpending{
    &kLevels, "summary_levels", "o.created_at", "member_level, visits, amount_u",
    "SELECT c.member_level AS member_level, COUNT(*) AS visits, SUM(" POS_UNITS(
        "o.final_amount") ") AS amount_u FROM orders o JOIN customers c ON c.id = o.customer_id "
                          "WHERE o.status = 'completed' AND {range} GROUP BY c.member_level", 1};
// Appointments that were not cancelled per hour and date, with the completed orders of their
// customer on that date.
inline constexpr SummaryFill kTimeSlots{
    &kSlots, "summary_slots", "a.appointment_time", "time_slot, date, appointments, revenue_u",
    "SELECT strftime('%H:00', a.appointment_time) AS time_slot, date(a.appointment_time) AS "
    "date, COUNT(*) AS appointments, SUM(" POS_UNITS(
        "o.final_amount") ") AS revenue_u FROM appointments a LEFT JOIN orders o ON "
                          "o.customer_id = a.customer_id AND o.status = 'completed' AND "
                          "o.created_at >= date(a.appointment_time) AND o.created_at < "
                          "date(a.appointment_time, '+1 day') WHERE {range} AND "
                          "a.status != 'cancelled' AND date(a.appointment_time) IS NOT NULL "
                          "GROUP BY time_slot, date", 2};
// Every booking (of any status) per date of its time: the dashboard's count of a window's
// bookings.
inline constexpr SummaryFill kBookings{
    &kSlots,
    "summary_bookings",
    "a.appointment_time",
    "date, appointments",
    "SELECT date(a.appointment_time) AS date, COUNT(*) AS appointments FROM appointments a "
    "WHERE {range} GROUP BY 1",
    1};
// Lines of completed orders by the line's own time, per name and type (the lines first: their
// time is the window's, the order is looked up by its key).
inline constexpr SummaryFill kLineSales{
    &kLines, "summary_lines", "oi.created_at", "item_name, type, quantity, subtotal_u",
    "SELECT oi.item_name AS item_name, oi.type AS type, SUM(oi.quantity) AS quantity, "
    "SUM(" POS_UNITS("oi.subtotal") ") AS subtotal_u FROM order_items oi CROSS JOIN orders o ON o.id = "
                                    "oi.order_id WHERE o.status = 'completed' AND {range} "
                                    "GROUP BY oi.item_name, oi.type", 2};
// Completed orders per month, with their distinct customers.
inline constexpr SummaryFill kMonthOrders{
    &kMonths, "summary_months", "o.created_at", "month, orders, amount_u, customers",
    "SELECT strftime('%Y-%m', o.created_at) AS month, COUNT(*) AS orders, SUM(" POS_UNITS(
        "o.final_amount") ") AS amount_u, COUNT(DISTINCT o.customer_id) AS customers FROM "
                          "orders o WHERE o.status = 'completed' AND {range} GROUP BY 1"};
// The distinct customers of completed orders per month, as month bits per customer and year.
inline constexpr SummaryFill kMonthCustomers{
    &kMonths,
    "summary_customer_years",
    "o.created_at",
    "customer_id",
    "SELECT DISTINCT o.customer_id AS customer_id FROM orders o WHERE o.status = 'completed' AND "
    "o.customer_id IS NOT NULL AND {range}",
    0,
    true};

// Figures over the rows of kOrderHours (or any fill with orders and amount_u).
inline constexpr std::string_view kRevenueOf =
    "SELECT COALESCE(SUM(amount_u) / 1000000.0, 0) FROM ({parts})";
inline constexpr std::string_view kOrdersOf = "SELECT COALESCE(SUM(orders), 0) FROM ({parts})";
// Over the rows of kBookings.
inline constexpr std::string_view kBookingsOf =
    "SELECT COALESCE(SUM(appointments), 0) FROM ({parts})";
// Over the rows of kMonthCustomers, which hold each customer of the window once.
inline constexpr std::string_view kCustomersOf = "SELECT COUNT(*) FROM ({parts})";

inline constexpr const SummaryFill* kFills[] = {&kOrderHours,    &kServices,       &kTechnicians,
                                                &kLevelSpending, &kTimeSlots,      &kLineSales,
                                                &kMonthOrders,   &kMonthCustomers, &kBookings};
}  // namespace summary

// The window of a read: times from `lower` (inclusive) to `upper` (inclusive, or exclusive
// with upper_exclusive), or without an end.
struct SummaryWindow {
    std::string lower;
    std::optional<std::string> upper;
    bool upper_exclusive = false;
};

// Parameters bound by number as a statement is put together.
struct Binder {
    Params params;
    std::string operator()(Param p) {
        params.push_back(std::move(p));
        return "?" + std::to_string(params.size());
    }
};

// The summary side of one read: fills the window's missing buckets before the read (short
// transactions; none when another writer holds the store), then, inside one read transaction,
// gives each summary's rows over the window: the valid buckets' stored rows and the rest from
// the rows themselves (the partial first and last day, today, and whatever is not filled).
// Buckets end before `today`, so the day that takes the writes is read from its rows; unless
// `now` is given (a time text of today): then a daily kind's window that reaches today also
// takes today's buckets up to the start of the current minute (prepare folds in the minutes
// since the last read, as a bucket of their own), and only the minutes not yet folded in come
// from the rows. A write into folded minutes takes their mark away like any other (the next
// read makes the day's buckets again); a write after them does not.
class SummaryReads {
  public:
    SummaryReads(Connection& c, std::string today, std::optional<std::string> now = std::nullopt);
    void prepare(const SummaryKind& k, const SummaryWindow& w);
    Status begin();
    // A subquery (without parentheses) of the fill's columns over the window.
    Result<std::string> rows(const SummaryFill& f, const SummaryWindow& w, Binder& b);
    // `outer` with its "{parts}" replaced by rows(f, w, b).
    Result<std::string> statement(std::string_view outer, const SummaryFill& f,
                                  const SummaryWindow& w, Binder& b);
    Status end();
    // Whether the store's summaries are this version's (else every read takes the rows).
    bool usable() const { return usable_; }

  private:
    // Today's buckets of a daily kind up to limit_, when limit_ lies past today's start.
    void fold_today(const SummaryKind& k);

    Connection& c_;
    std::string today_;
    // Where the buckets a read may take end: today, or the current minute's start.
    std::string limit_;
    bool usable_ = false;
    std::optional<Transaction> tx_;
};

// The longest write transaction of a fill, and the pause between two of them (in which a
// writer that waited gets the store).
inline constexpr std::chrono::milliseconds kFillSlice{40};
inline constexpr std::chrono::milliseconds kFillPause{3};
// What one write transaction of a fill summed: the kind and the times [from, to) of each
// bucket or part it made (a month's clearing parts sum nothing and are left out).
struct FillChunk {
    std::string_view kind;
    std::string from, to;
};
// For tests, set while no fill runs: another row limit and slice budget (a zero slice makes
// one bucket or part a transaction), and a watcher told each committed transaction's chunks.
struct FillTestHooks {
    std::optional<std::int64_t> whole_rows;
    std::optional<std::chrono::milliseconds> slice;
    std::function<void(const std::vector<FillChunk>&)> committed;
};
void set_fill_test_hooks(FillTestHooks hooks);

// The fill after start: every kind's missing buckets before `today`, newest first, in write
// transactions of at most kFillSlice through get_connection, which never wait for another
// writer (a busy store is tried again after a pause). A read that finds buckets of its window
// missing meanwhile waits until the fill has made them (the fill turns to the read's kind
// first) rather than filling them itself. Returns when every kind is filled, at once when the
// summaries are not this version's, or after an error (one line on standard error); with the
// slices it wrote, the longest of them (from its BEGIN to its COMMIT; of the daily kinds, and of
// any: a month's bucket goes in parts of a day, fill_month), the longest COMMIT alone, the
// most processor time one of them used, the most one COMMIT used, the most one bucket or part
// used (and which: its kind and times) and the whole time.
struct FillFigures {
    std::size_t slices = 0;
    std::chrono::steady_clock::duration longest_daily{}, longest{}, longest_commit{}, total{};
    std::chrono::steady_clock::duration longest_cpu{}, longest_commit_cpu{}, costliest_cpu{};
    std::string costliest;
};
FillFigures fill_summaries(const std::string& today);

// The next `parts` parts (at least one) of the month bucket [day, until) of kMonths inside the
// caller's write transaction, as the fill makes a month across several: the month's old bits
// cleared a thousand customers at a time, then one day at a time, then its mark. True once
// the bucket is marked. A write into the month meanwhile starts it again.
Result<bool> fill_month(Connection& c, const std::string& day, const std::string& until, int parts);

// Rebuilds every valid bucket from the rows and compares: one line per differing bucket
// ("<table> <day>"), none when the summaries equal their rows.
Result<std::vector<std::string>> check_summaries(Connection& c);

// Raised whenever a summary's meaning, its filling or its triggers change: a store whose stamp
// differs has its summaries and triggers dropped at set-up, the triggers made anew and the
// summaries refilled by the reads.
inline constexpr int kSummaryVersion = 8;

// Whether the store's stamp is kSummaryVersion, as of this connection's latest read
// transaction: read from summary_stamp once per data version of the file (a page's read calls
// it after its first step, so the answer is that of the page's own snapshot). A stamp that
// does not read counts as another version.
bool summaries_current(Connection& c);

// The summary tables, their marks, the covering indexes of the reads outside them and the
// invalidating triggers; created when missing. A stamp other than kSummaryVersion (or none)
// drops every stored summary and mark, and makes the triggers anew. Error: "Failed to create
// summaries: {}".
Status create_summaries(Connection& c);

// Drops the invalidating triggers: a table rebuild runs without them (a trigger naming the
// table it replaces would stop the rename), and the next create_summaries, finding them gone,
// drops what was summed meanwhile and creates them again.
Status drop_summary_triggers(Connection& c);

// Takes away every mark and summary row (a restored or rebuilt store refills on read).
Status drop_summaries(Connection& c);

// BEGIN IMMEDIATE without waiting for another writer: false when the store is busy.
Result<bool> try_begin_immediate(Connection& c);

}  // namespace pos::db
