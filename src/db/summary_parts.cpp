#include "db/summary_detail.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace pos::db::summary_detail {

// One daily bucket of `k` made an hour at a time (see kFillWholeRows) inside the caller's
// write transaction: each part stores its hour's rows aside, and the last sums them per group
// into the day's rows and marks it. Parts are made until `full()` says the slice is spent (at
// least one), each told to `made`. True once the bucket is marked.
Result<bool> fill_day_parts(Connection& c, const SummaryKind& k, const std::string& day,
                            const std::string& until, const PartsFull& full,
                            const PartMade& made) {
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
Result<bool> fill_month_parts(Connection& c, const SummaryKind& k, const std::string& day,
                              const std::string& until, const PartsFull& full,
                            const PartMade& made) {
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
        // Built in place: GCC 12 warns falsely (-Wrestrict) on assigning the literal here.
        next.emplace(1, '#');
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

}  // namespace pos::db::summary_detail

namespace pos::db {

using namespace summary_detail;

Result<bool> fill_month(Connection& c, const std::string& day, const std::string& until,
                        int parts) {
    return fill_month_parts(
        c, summary::kMonths, day, until, [&] { return --parts <= 0; },
        [](const std::string&, const std::string&) {});
}

}  // namespace pos::db
