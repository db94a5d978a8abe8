#include "db/summary_detail.hpp"

#include "db/lock_wait.hpp"
#include "db/store.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace pos::db {

using namespace summary_detail;

namespace summary_detail {

// The processor time this thread has used: a slice's own cost, without the time the machine
// gave to others while it held the store.
Clock::duration thread_cpu() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                       std::chrono::nanoseconds(t.tv_nsec));
}

FillTestHooks& fill_hooks() {
    static FillTestHooks h;
    return h;
}

// A slice's own work stops at a quarter of kFillSlice: on a busy machine a bucket now and then
// takes several times the one before it, and the commit still has to write the slice's pages
// to the log after it.
constexpr Clock::duration kFillWork = kFillSlice / 4;

// Fills buckets of `todo` from `next` on in one write transaction whose work ends before
// kFillWork (by the cost of the bucket or part before; the first is always made, a long day
// and a month going in parts). False, with nothing filled, when another writer holds the
// store: that writer is not waited for. The commit is a background one: it leaves the log's
// checkpoint to the next ordinary commit.
Result<bool> fill_slice(Connection& c, const SummaryKind& k, const std::vector<Bucket>& todo,
                        std::size_t& next, SliceCosts* costs) {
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
    const auto budget = hooks.slice ? Clock::duration(*hooks.slice) : kFillWork;
    const auto started = Clock::now();
    const std::size_t first = next;
    Clock::duration last = {};
    std::vector<FillChunk> chunks;
    // The processor time since the last step ended, charged to the step `name` just made.
    auto step_cpu = costs ? thread_cpu() : Clock::duration{};
    auto step_made = [&](auto&& name) {
        if (!costs) return;
        const auto cpu = thread_cpu();
        if (cpu - step_cpu > costs->step) {
            costs->step = cpu - step_cpu;
            costs->step_name = name();
        }
        step_cpu = cpu;
    };
    auto made = [&](const std::string& from, const std::string& to) {
        if (hooks.committed) chunks.push_back({k.name, from, to});
        step_made([&] { return fmt::format("{} {} .. {}", k.name, from, to); });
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
                // A part that summed nothing (a month's clearing) was not told to `made`.
                step_made([&] { return fmt::format("{} {} clearing", k.name, b.day); });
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
        const auto cpu_at = costs ? thread_cpu() : Clock::duration{};
        filled = c.exec("COMMIT");
        if (costs) {
            costs->commit_took = Clock::now() - at;
            costs->commit = thread_cpu() - cpu_at;
        }
    }
    if (!filled) {
        (void)c.exec("ROLLBACK");
        return fail(filled.error());
    }
    if (hooks.committed && !chunks.empty()) hooks.committed(chunks);
    return true;
}

}  // namespace summary_detail

namespace {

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

// The store is handed over between slices: a writer that waited for the slice gets the lock
// before the next slice begins. While writers of this process still find it locked (a retry
// within the last two pauses: on a busy machine a waiter's retry comes late), the fill waits
// on, for at most a slice's length, so that the next slice does not take the lock first.
void give_way(std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
    const auto until = Clock::now() + kFillSlice;
    while (Clock::now() - last_lock_retry() < 2 * kFillPause && Clock::now() < until)
        std::this_thread::sleep_for(kFillPause / 3);
}

constexpr const SummaryKind* kKinds[] = {&summary::kOrders, &summary::kLines, &summary::kMonths,
                                         &summary::kLevels, &summary::kSlots};

}  // namespace

namespace summary_detail {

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

}  // namespace summary_detail

void set_fill_test_hooks(FillTestHooks hooks) {
    fill_hooks() = std::move(hooks);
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
            const auto cpu_at = thread_cpu();
            SliceCosts costs;
            filled = c ? fill_slice(*c, *kKinds[i], todo[i].buckets, todo[i].next, &costs)
                       : Result<bool>(fail(c.error()));
            if (filled && *filled) {
                ++figures.slices;
                const auto took = Clock::now() - at;
                figures.longest_commit = std::max(figures.longest_commit, costs.commit_took);
                figures.longest = std::max(figures.longest, took);
                figures.longest_cpu = std::max(figures.longest_cpu, thread_cpu() - cpu_at);
                figures.longest_commit_cpu = std::max(figures.longest_commit_cpu, costs.commit);
                if (costs.step > figures.costliest_cpu) {
                    figures.costliest_cpu = costs.step;
                    figures.costliest = std::move(costs.step_name);
                }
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
        give_way(*filled ? kFillPause : kFillPause * 4);
    }
}

}  // namespace pos::db
