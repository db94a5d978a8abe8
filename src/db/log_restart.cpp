// The write-ahead log's restarts: the policy every commit of the store runs from its log hook
// and every connection handed back to the pool runs on its way (see the first comment below).
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <utility>

#include "db/lock_wait.hpp"
#include "db/sqlite.hpp"
#include "db/store.hpp"
#include "db/store_detail.hpp"

namespace pos::db {

using namespace store_detail;

namespace {

// The write-ahead log. After a commit SQLite copies the log into the file as far as no reader
// still needs it (a passive checkpoint, which holds up no one), and the log starts again from
// its beginning only when every frame has been copied and no reader is inside the log. Under
// steady load some reader always is, so the log only grew (2.5 GB in 10 minutes of 32
// devices); a short wait for the readers with a retry later never caught a moment without one.
// So once the log passes 16 MiB the commit that sees it closes the pool's log gate: new
// callers wait, the calls under way finish (a pooled handle holds no snapshot between calls),
// and passive checkpoints copy the log as those readers leave it. Once one has copied every
// frame no reader of an older snapshot is left, and only then does a restart take the writers'
// lock, for the moment it needs; the gate opens again at once.
//
// A reader that keeps its snapshot longer than the gate waits (a backup's stream, a long
// report, another process) pins the log whatever the gate does. The gate gives up after
// kGateWait and notes the frame the copying stopped at; from then on nobody is held while that
// reader reads, and the log grows past its limit meanwhile. Every commit and every handed-back
// connection tries one passive checkpoint; once one copies past the noted frame the reader has
// ended, and the gate closes again and starts the log over, cutting the file back. So the log
// stays under 64 MiB except while a reader older than that holds its snapshot, and is under it
// again at the next commit or hand-back after that reader's end. Besides, the log is started
// again at the latest 30 s after the last time while it is in use, when a passive checkpoint
// finds it copied, with no gate.
constexpr std::int64_t kLogRestartBytes = std::int64_t{16} << 20;
constexpr int kPassiveFrames = 1000;  // SQLite's own automatic checkpoint
constexpr auto kLogRestartEvery = std::chrono::seconds(30);
// How long after a timed restart that found the log not yet copied the next is tried.
constexpr auto kRetryAfter = std::chrono::milliseconds(250);
// How long the gate holds new callers at most while the calls under way leave the log, and how
// long a restart waits for the writers' lock (a commit under way) and for readers of the newest
// snapshot. A writer's own wait for the lock outlasts both.
constexpr auto kGateWait = std::chrono::milliseconds(500);
constexpr auto kRestartWait = std::chrono::milliseconds(50);
static_assert(kGateWait + kRestartWait < kLockWait);

struct LogRestarts {
    std::atomic<bool> running{false};
    // steady_clock ticks: the last complete restart, and the earliest next timed try.
    std::atomic<std::int64_t> last{0};
    std::atomic<std::int64_t> next_try{0};
    std::atomic<std::uint64_t> background_commits{0};
    std::atomic<std::uint64_t> deferred{0};
    // The frame the copying stopped at when the gate last gave up on a reader; -1 while no
    // reader older than the gate holds the log.
    std::atomic<int> pinned_at{-1};
    // Restarts of a long log behind the gate.
    std::atomic<std::uint64_t> restarts{0};
};

thread_local bool t_background = false;

LogRestarts& log_restarts() {
    static LogRestarts* r = new LogRestarts;
    return *r;
}

std::int64_t ticks_now() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

std::int64_t ticks(std::chrono::steady_clock::duration d) {
    return d.count();
}

// The checkpoint that starts a copied log over: TRUNCATE once the file grew well past the
// point of a restart (a reader held it), so that it is cut back at once; else RESTART, which
// keeps the file for the next frames.
int restart_mode(sqlite3* db) {
    const char* wal = sqlite3_filename_wal(sqlite3_db_filename(db, "main"));
    std::error_code ec;
    auto size = wal ? std::filesystem::file_size(wal, ec) : 0;
    return !ec && size > 2 * static_cast<std::uintmax_t>(kLogRestartBytes)
               ? SQLITE_CHECKPOINT_TRUNCATE
               : SQLITE_CHECKPOINT_RESTART;
}

// One try to start the log over: a passive checkpoint, and the restart only once it copied
// every frame, when no reader of an older snapshot is left to wait for. Busy otherwise.
Result<LogCheckpoint> restart_when_copied(sqlite3* db) {
    auto passive = checkpoint_log(db, SQLITE_CHECKPOINT_PASSIVE, {});
    if (!passive || passive->busy) return passive;
    if (passive->copied_frames < passive->log_frames)
        return LogCheckpoint{true, passive->log_frames, passive->copied_frames};
    return checkpoint_log(db, restart_mode(db), kRestartWait);
}

// Closes the pool's log gate for the store of `db`, starts the log over behind it and opens it
// again. Busy when the gate was closed already or a reader outlasted kGateWait (then noted in
// pinned_at).
Result<LogCheckpoint> restart_behind_gate(sqlite3* db) {
    // Callers between the gate check and their fresh handle are calls under way.
    if (!close_log_gate(db)) return LogCheckpoint{true, -1, -1};
    const auto until = std::chrono::steady_clock::now() + kGateWait;
    Result<LogCheckpoint> done = LogCheckpoint{true, -1, -1};
    int copied = 0;
    for (;;) {
        done = restart_when_copied(db);
        if (!done || !done->busy) break;
        copied = std::max(copied, done->copied_frames);
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto& r = log_restarts();
    if (done && !done->busy) {
        r.restarts.fetch_add(1);
        r.pinned_at.store(-1);
    } else {
        r.pinned_at.store(copied);
    }
    // Counted before the gate opens: whoever sees it open sees the count.
    open_log_gate();
    return done;
}

// While a reader pins the log at frame `pinned`: one passive checkpoint, and the gate again
// once it copied past that frame (the reader has left) or the log started over meanwhile
// (another process). Busy while the reader reads.
Result<LogCheckpoint> restart_after_reader(sqlite3* db, int pinned) {
    auto passive = checkpoint_log(db, SQLITE_CHECKPOINT_PASSIVE, {});
    if (!passive || passive->busy) return passive;
    if (passive->log_frames < pinned) {
        log_restarts().pinned_at.store(-1);
        return passive;
    }
    if (passive->copied_frames <= pinned)
        return LogCheckpoint{true, passive->log_frames, passive->copied_frames};
    return restart_behind_gate(db);
}

}  // namespace

namespace store_detail {

// A connection handed back while a reader pins the log: it may have been that reader's (a
// backup's stream, a long report), so the log is tried at once rather than at the next commit.
void tend_log_on_release(sqlite3* db) {
    auto& r = log_restarts();
    const int pinned = r.pinned_at.load(std::memory_order_relaxed);
    if (pinned < 0 || t_background || r.running.exchange(true)) return;
    auto done = restart_after_reader(db, pinned);
    if (done && !done->busy) r.last.store(ticks_now());
    r.running.store(false);
}

// After every commit of a store connection (its write-ahead log hook): `frames` is the log's
// length in frames, `frame_bytes` (the hook's argument) the size of one.
int after_commit(void* frame_bytes, sqlite3* db, const char*, int frames) {
    auto& r = log_restarts();
    std::int64_t bytes = std::int64_t{frames} * reinterpret_cast<std::intptr_t>(frame_bytes);
    std::int64_t now = ticks_now();
    const bool long_log = bytes >= kLogRestartBytes;
    bool restart =
        frames > 0 &&
        (long_log || (now >= r.next_try.load(std::memory_order_relaxed) &&
                      now - r.last.load(std::memory_order_relaxed) >= ticks(kLogRestartEvery)));
    if (t_background) {
        // Nothing here changes what is due: the next ordinary commit finds the same log.
        r.background_commits.fetch_add(1, std::memory_order_relaxed);
        if (restart || frames >= kPassiveFrames) r.deferred.fetch_add(1, std::memory_order_relaxed);
        return SQLITE_OK;
    }
    if (restart && !r.running.exchange(true)) {
        const int pinned = r.pinned_at.load(std::memory_order_relaxed);
        auto done = !long_log     ? restart_when_copied(db)
                    : pinned >= 0 ? restart_after_reader(db, pinned)
                                  : restart_behind_gate(db);
        now = ticks_now();
        if (done && !done->busy)
            r.last.store(now);
        else if (!long_log)
            r.next_try.store(now + ticks(kRetryAfter));
        r.running.store(false);
        return SQLITE_OK;
    }
    // Not while a restart runs: it would only take the checkpoint lock from it.
    if (frames >= kPassiveFrames && !r.running.load(std::memory_order_relaxed))
        (void)checkpoint_log(db, SQLITE_CHECKPOINT_PASSIVE, {});
    return SQLITE_OK;
}

LogCounts log_counts() {
    auto& r = log_restarts();
    return {r.restarts.load(), r.pinned_at.load() >= 0, r.background_commits.load(),
            r.deferred.load()};
}

}  // namespace store_detail

BackgroundCommits::BackgroundCommits() : previous_(std::exchange(t_background, true)) {}

BackgroundCommits::~BackgroundCommits() {
    t_background = previous_;
}

}  // namespace pos::db
