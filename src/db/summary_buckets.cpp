#include "db/summary_detail.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace pos::db::summary_detail {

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

// The start of the hour after the one of `at` inside the daily bucket [day, until): the
// hours' bounds part every text of the bucket, the odd ones before its first hour.
std::string next_hour(const std::string& day, const std::string& at, const std::string& until) {
    const int hour = at.size() < 13 ? 0 : std::atoi(at.substr(11, 2).c_str());
    return hour >= 23 ? until : fmt::format("{} {:02}:00:00", day, hour + 1);
}

// Whether the times [day, until) hold more rows of `k`'s table than its row limit.
Result<bool> over_limit(Connection& c, const SummaryKind& k, const std::string& day,
                        const std::string& until) {
    const std::int64_t limit = fill_hooks().whole_rows.value_or(k.whole_rows);
    const auto rows = POS_TRY(c.query_value<std::int64_t>(
        fmt::format("SELECT COUNT(*) FROM (SELECT 1 FROM {0} WHERE {1} >= ?1 AND {1} < ?2 "
                    "LIMIT ?3)",
                    k.table, k.time),
        {day, until, limit + 1}));
    return rows > limit;
}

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

}  // namespace pos::db::summary_detail
