#include "db/summary_detail.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace pos::db {

using namespace summary_detail;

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
