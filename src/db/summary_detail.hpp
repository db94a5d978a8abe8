// What the summaries' own files share and nothing else includes: the buckets' SQL, the fill of
// one bucket whole or in parts, and the year masks of the distinct customers. The functions are
// described where they are defined.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/summaries.hpp"

namespace pos::db::summary_detail {

using Clock = std::chrono::steady_clock;

// One bucket of a kind: the times [day, until).
struct Bucket {
    std::string day, until;
};

// A month bucket's year and bit in a year_masks fill, from its first text (?1, "YYYY-MM"). The
// next year's row holds the same month at kLastYear bits higher.
inline constexpr std::string_view kBucketYear = "CAST(substr(?1, 1, 4) AS INTEGER)";
inline constexpr std::string_view kBucketBit = "(1 << (CAST(substr(?1, 6, 2) AS INTEGER) - 1))";
inline constexpr int kLastYear = 12;

// summary_buckets.cpp: the buckets' bounds and columns as SQL, one bucket filled whole.
std::string start_of(const SummaryKind& k, std::string_view x);
std::string until_of(const SummaryKind& k, std::string_view x);
std::string with_range(const SummaryFill& f, const std::string& range);
std::string first_row(const SummaryKind& k);
std::string last_row(const SummaryKind& k);
bool is_date(std::string_view t);
std::string first_whole(Connection& c, const SummaryKind& k, const std::string& lower);
std::vector<std::string_view> column_names(const SummaryFill& f);
std::string stored_columns(const SummaryFill& f);
std::string staged_day(const std::string& day);
Status fill_bucket(Connection& c, const SummaryKind& k, const std::string& day,
                   const std::string& until);
std::string next_hour(const std::string& day, const std::string& at, const std::string& until);
Result<bool> over_limit(Connection& c, const SummaryKind& k, const std::string& day,
                        const std::string& until);
Result<std::vector<Bucket>> missing_buckets(Connection& c, const SummaryKind& k,
                                            const std::string& lower, const std::string& end);

// summary_year_masks.cpp: the distinct customers as month bits per customer and year.
std::vector<std::string> stored_bucket(const SummaryFill& f);
Status fill_year_masks(Connection& c, const SummaryFill& f, const std::string& day,
                       const std::string& until);
std::string year_mask_rows(const SummaryFill& f, const std::vector<Bucket>& valid,
                           const std::vector<std::string>& rest, Binder& b);

// summary_parts.cpp: a long day or a month made across several write transactions. `full`
// says whether the slice is spent (asked after each part); `made` is told each part's times.
using PartsFull = std::function<bool()>;
using PartMade = std::function<void(const std::string& from, const std::string& to)>;
Result<bool> fill_day_parts(Connection& c, const SummaryKind& k, const std::string& day,
                            const std::string& until, const PartsFull& full, const PartMade& made);
Result<bool> fill_month_parts(Connection& c, const SummaryKind& k, const std::string& day,
                              const std::string& until, const PartsFull& full,
                              const PartMade& made);

// summary_fill.cpp: the slices of the fill, and the wait of a read for the fill after start.
FillTestHooks& fill_hooks();
// What one slice's steps cost in processor time: the costliest bucket or part (and which)
// and the COMMIT; and how long the COMMIT took.
struct SliceCosts {
    Clock::duration step{}, commit{}, commit_took{};
    std::string step_name;
};
Result<bool> fill_slice(Connection& c, const SummaryKind& k, const std::vector<Bucket>& todo,
                        std::size_t& next, SliceCosts* costs = nullptr);
void wait_for_fill(Connection& c, const SummaryKind& k, const std::string& lower,
                   const std::string& end);

}  // namespace pos::db::summary_detail
