#include "db/summary_detail.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace pos::db::summary_detail {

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

// The distinct customers of a window from a year_masks fill. The valid months are read in
// groups of one year's row, holding that year's months and the year before's; each customer
// of a group once, unless an earlier group holds them, then each customer of the other rows
// (`rest`) whom no group holds. Every row is one customer, so the window's count is a plain
// count of them, without a distinct over every month's customers.
std::string year_mask_rows(const SummaryFill& f, const std::vector<Bucket>& valid,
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

}  // namespace pos::db::summary_detail
