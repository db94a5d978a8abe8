#include "db/store.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "db/lock_wait.hpp"
#include "platform/data_dir.hpp"
#include "platform/files.hpp"

namespace pos::db {

namespace {

// Warm connections to the store file. Opening one costs about a millisecond (most of it
// parsing the schema); a handed-back connection keeps only SQLite's caches. A connection is
// pooled only while its file is the one it was opened on, so a replaced or removed file never
// gets an old handle.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// A pooled handle keeps its prepared statements with it.
struct Handle {
    sqlite3* db = nullptr;
    StatementCache* cache = nullptr;
};

void close_handle(const Handle& h) {
    StatementCache::close(h.cache);
    sqlite3_close_v2(h.db);
}

void close_all(const std::vector<Handle>& handles) {
    for (const auto& h : handles) close_handle(h);
}

struct Idle {
    Handle handle;
    std::string path;
    FileId id;
};

struct Loan {
    std::string path;
    FileId id;
    std::thread::id holder;
};

std::size_t default_pool_size() {
    // The LAN service's database threads (one per processor, at least 4), the window's
    // command thread, and room for a few tasks.
    std::size_t lan = std::max(4u, std::thread::hardware_concurrency());
    return lan + 1 + 3;
}

struct Pool {
    std::mutex m;
    // Signalled when the gate opens and when a borrowed handle comes back.
    std::condition_variable cv;
    std::vector<Idle> idle;
    std::map<sqlite3*, Loan> lent;
    std::size_t size = default_pool_size();
    // Callers between the gate check and registering their fresh handle, and handles being
    // closed outside the lock: the gate waits for both.
    std::size_t opening = 0;
    std::size_t closing = 0;
    bool gated = false;
    std::string gated_path;
    std::thread::id holder;
    // The log's gate: closed by the commit that restarts a long log, so that no new caller's
    // reads enter the log until it has started again, for kGateWait at most. Callers already
    // holding a connection of their own go on (they finish the call that the restart waits for).
    bool log_gated = false;
    std::string log_gated_path;
    std::thread::id log_holder;
    std::uint64_t log_restarts = 0;
    std::string closed_path;  // the store whose window closed
};

// Never destroyed: threads still running at exit may wait on it.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

// Closing the idle handles at exit lets the last one fold the write-ahead log into the file.
struct CloseAtExit {
    ~CloseAtExit() {
        std::vector<Idle> idle;
        {
            std::lock_guard lock(pool().m);
            idle.swap(pool().idle);
        }
        for (auto& i : idle) close_handle(i.handle);
    }
} g_close_at_exit;

std::optional<FileId> file_id(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

bool lent_on(const Pool& p, const std::string& path) {
    return std::any_of(p.lent.begin(), p.lent.end(),
                       [&](const auto& l) { return l.second.path == path; });
}

bool holds_connection(const Pool& p, std::thread::id self) {
    return std::any_of(p.lent.begin(), p.lent.end(),
                       [&](const auto& l) { return l.second.holder == self; });
}

// Whether the log's gate lets `self` take a connection to `path` now: the ExclusiveStore's
// holder works alone anyway.
bool log_gate_open(const Pool& p, const std::string& path, std::thread::id self) {
    return !p.log_gated || p.log_gated_path != path || p.log_holder == self ||
           (p.gated && p.holder == self) || holds_connection(p, self);
}

void tend_log_on_release(sqlite3* db);

void release(sqlite3* db, StatementCache* cache, bool tainted) {
    if (!tainted && sqlite3_get_autocommit(db) != 0) tend_log_on_release(db);
    Handle handle{db, cache};
    auto& p = pool();
    std::unique_lock lock(p.m);
    auto it = p.lent.find(db);
    if (it == p.lent.end()) {
        lock.unlock();
        close_handle(handle);
        return;
    }
    Loan loan = std::move(it->second);
    // A connection left inside a transaction (a read one too: an idle handle must never hold
    // a snapshot of the log, which would keep the log from starting again), or with statements
    // still open (other than the idle ones it keeps), is not reused; nor is one handed back
    // while the gate is closed.
    bool idle_statements =
        cache ? cache->holds_every_statement() : sqlite3_next_stmt(db, nullptr) == nullptr;
    // Whether the file was replaced meanwhile is checked when the handle is lent again.
    bool keep = !tainted && !p.gated && loan.path != p.closed_path && p.idle.size() < p.size &&
                sqlite3_get_autocommit(db) != 0 &&
                sqlite3_txn_state(db, nullptr) == SQLITE_TXN_NONE && idle_statements;
    p.lent.erase(it);
    if (keep) {
        p.idle.push_back({handle, loan.path, loan.id});
        return;
    }
    ++p.closing;
    lock.unlock();
    close_handle(handle);
    lock.lock();
    --p.closing;
    p.cv.notify_all();
}

Result<Connection> open_configured(const std::filesystem::path& path) {
    // The store is made (or tightened) 0600 before SQLite opens it: its -wal and -shm files
    // take the store's mode when SQLite creates them, and an existing pair is tightened too.
    // A file that cannot be made so (a link, a read-only folder) is left to SQLite's own open.
    (void)platform::make_owner_only_file(path);
    for (const char* suffix : {"-wal", "-shm"}) {
        auto side = std::filesystem::path(path.string() + suffix);
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(side, ec)))
            (void)platform::make_owner_only_file(side);
    }
    auto conn = POS_TRY_CTX(Connection::open(path), "Failed to open database: ");
    POS_TRY(configure_connection(conn));
    return conn;
}

// Takes every idle handle out of the pool; with a path, only those of other paths or of a
// replaced file, plus the good one of the path handed back last (returned): its page cache
// and its statements are the warmest.
std::optional<Handle> take_idle_locked(Pool& p, const std::string& path,
                                       const std::optional<FileId>& id,
                                       std::vector<Handle>& stale) {
    std::optional<Handle> found;
    for (auto it = p.idle.end(); it != p.idle.begin();) {
        --it;
        bool usable = id && it->path == path && it->id == *id;
        if (usable && !found) {
            found = it->handle;
            p.lent[found->db] = {path, *id, std::this_thread::get_id()};
            it = p.idle.erase(it);
        } else if (!usable) {
            // Another data folder or a replaced file: never used again.
            stale.push_back(it->handle);
            it = p.idle.erase(it);
        }
    }
    return found;
}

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
constexpr std::int64_t kLogSizeLimit = std::int64_t{64} << 20;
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

// Closes the log gate of the store of `db`, starts the log over behind it and opens it again.
// Busy when the gate was closed already or a reader outlasted kGateWait (then noted in
// pinned_at).
Result<LogCheckpoint> restart_behind_gate(sqlite3* db) {
    auto& p = pool();
    {
        std::lock_guard lock(p.m);
        if (p.log_gated) return LogCheckpoint{true, -1, -1};
        // The store as the pool names it; a handle of the ExclusiveStore's holder is not lent.
        auto loan = p.lent.find(db);
        const char* file = sqlite3_db_filename(db, "main");
        p.log_gated_path = loan != p.lent.end() ? loan->second.path : file ? file : "";
        p.log_gated = true;
        p.log_holder = std::this_thread::get_id();
        // Callers between the gate check and their fresh handle are calls under way.
    }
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
    std::lock_guard lock(p.m);
    if (done && !done->busy) {
        ++p.log_restarts;
        log_restarts().pinned_at.store(-1);
    } else {
        log_restarts().pinned_at.store(copied);
    }
    p.log_gated = false;
    p.cv.notify_all();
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

// After every commit of a store connection: `frames` is the log's length in frames, `page`
// (the hook's argument) the size of one.
int after_commit(void* page, sqlite3* db, const char*, int frames) {
    auto& r = log_restarts();
    std::int64_t bytes = std::int64_t{frames} * reinterpret_cast<std::intptr_t>(page);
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

struct Condition {
    std::string path;
    StoreCondition condition = StoreCondition::sound;
    std::string text;
};

std::mutex& condition_mutex() {
    static std::mutex m;
    return m;
}
// Per store file: tests and tools move between data folders in one process.
std::map<std::string, Condition>& conditions() {
    static auto* c = new std::map<std::string, Condition>;
    return *c;
}

// Whether any store is refused: the usual answer, told without a lock or an allocation on every
// command and request.
std::atomic<bool> g_any_refused{false};

std::optional<std::string> refusal_of(const std::string& path) {
    if (!g_any_refused.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(condition_mutex());
    auto it = conditions().find(path);
    if (it == conditions().end() || it->second.condition == StoreCondition::sound)
        return std::nullopt;
    return it->second.text;
}

std::mutex& listener_mutex() {
    static std::mutex m;
    return m;
}
std::function<void(const std::string&)>& damage_listener() {
    static auto* l = new std::function<void(const std::string&)>;
    return *l;
}

// A statement met a damaged page or a file that is no database. Only the store file of the
// current data folder is marked (a backup being checked is not the store), once.
void damage_met(const char* file) {
    auto dir = platform::user_data_dir();
    if (!dir) return;
    const auto store = *dir / kStoreFileName;
    auto met = file_id(file);
    auto ours = file_id(store.string());
    if (!met || !ours || !(*met == *ours)) return;
    {
        std::lock_guard lock(condition_mutex());
        if (conditions().contains(store.string())) return;
    }
    auto text = damaged_store_text(store);
    set_store_condition(store, StoreCondition::damaged, text);
    std::fprintf(stderr, "Database damaged: %s\n", text.c_str());
    std::function<void(const std::string&)> listener;
    {
        std::lock_guard lock(listener_mutex());
        listener = damage_listener();
    }
    if (listener) listener(text);
}

}  // namespace

std::string damaged_store_text(const std::filesystem::path& file) {
    return fmt::format("数据库文件已损坏，请从备份恢复：{}", file.string());
}

void on_store_damaged(std::function<void(const std::string&)> listener) {
    std::lock_guard lock(listener_mutex());
    damage_listener() = std::move(listener);
}

StoreCondition store_condition() {
    if (!g_any_refused.load(std::memory_order_acquire)) return StoreCondition::sound;
    auto dir = platform::user_data_dir();
    if (!dir) return StoreCondition::sound;
    std::lock_guard lock(condition_mutex());
    auto it = conditions().find((*dir / kStoreFileName).string());
    return it == conditions().end() ? StoreCondition::sound : it->second.condition;
}

void set_store_condition(const std::filesystem::path& file, StoreCondition condition,
                         std::string text) {
    std::lock_guard lock(condition_mutex());
    if (condition == StoreCondition::sound)
        conditions().erase(file.string());
    else
        conditions()[file.string()] = {file.string(), condition, std::move(text)};
    g_any_refused.store(!conditions().empty(), std::memory_order_release);
}

std::optional<std::string> store_refusal() {
    if (!g_any_refused.load(std::memory_order_acquire)) return std::nullopt;
    auto dir = platform::user_data_dir();
    if (!dir) return std::nullopt;
    return refusal_of((*dir / kStoreFileName).string());
}

Status configure_connection(Connection& c) {
    // Every store connection passes here before its first statement.
    static const bool damage_watched = (set_damage_handler(&damage_met), true);
    (void)damage_watched;
    POS_TRY_CTX(c.exec("PRAGMA foreign_keys = ON;"), "Failed to enable foreign keys: ");
    POS_TRY_CTX(c.exec("PRAGMA journal_mode = WAL;"), "Failed to set journal mode: ");
    // SQLite's default page cache is 2 MB. A list of a few thousand customers (the birthday
    // reminders, a day's appointments) reads rows from pages all over a large table, which
    // then come back through a read call each time: 16 MB keeps them, and halves those lists
    // on a store of 200,000 customers. The cache only grows as far as pages are read, so a
    // small store never uses it; all connections together keep at most kSqliteHeapLimit
    // (heap.hpp).
    POS_TRY_CTX(c.exec("PRAGMA cache_size = -16384;"), "Failed to set the cache size: ");
    POS_TRY_CTX(c.exec(fmt::format("PRAGMA journal_size_limit = {};", kLogSizeLimit)),
                "Failed to set the log size limit: ");
    auto page = POS_TRY_CTX(c.query_value<std::int64_t>("PRAGMA page_size"),
                            "Failed to set the log size limit: ");
    // A frame is a page and its 24-byte header.
    sqlite3_wal_hook(c.raw(), &after_commit,
                     reinterpret_cast<void*>(static_cast<std::intptr_t>(page + 24)));
    return ok();
}

Result<Connection> open_read_only(const std::filesystem::path& file, bool frozen) {
    // A URI name, with the characters URIs give a meaning escaped.
    std::string uri = "file:";
    for (char c : file.string()) {
        if (c == '%' || c == '?' || c == '#')
            uri += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        else
            uri += c;
    }
    return Connection::open(uri + (frozen ? "?mode=ro&immutable=1" : "?mode=ro"));
}

Result<std::filesystem::path> store_path() {
    auto dir = POS_TRY(platform::ensure_data_dir());
    return dir / kStoreFileName;
}

namespace {
thread_local Connection* t_lent = nullptr;
// A use of a lent connection: dropping it leaves the handle with its lender.
void keep_lent(sqlite3*, StatementCache*, bool) {}
}  // namespace

LentConnection::LentConnection(Connection& c) : previous_(std::exchange(t_lent, &c)) {}

LentConnection::~LentConnection() {
    t_lent = previous_;
}

Result<Connection> get_connection() {
    if (t_lent) return Connection(t_lent->raw(), &keep_lent, t_lent->statement_cache());
    // The folder is made only for a fresh handle: a warm one's file, checked below, is in it.
    auto path = POS_TRY(platform::user_data_dir()) / kStoreFileName;
    std::string key = path.string();
    auto& p = pool();
    std::vector<Handle> stale;
    std::optional<Handle> warm;
    // The file's identity is read before the pool's lock, so that lending never waits on a
    // stat of another thread.
    auto id_now = file_id(key);
    {
        std::unique_lock lock(p.m);
        auto self = std::this_thread::get_id();
        bool waited = false;
        p.cv.wait(lock, [&] {
            bool open = (!p.gated || p.holder == self || p.gated_path != key) &&
                        log_gate_open(p, key, self);
            waited = waited || !open;
            return open;
        });
        // Behind a closed gate the file may have been replaced (a restore): read it again.
        if (waited) id_now = file_id(key);
        if (key == p.closed_path) return fail("Failed to open database: the store is closed");
        const bool holder = p.gated && p.holder == self && p.gated_path == key;
        if (!holder) {
            if (auto refused = refusal_of(key)) return fail(*refused);
        }
        if (holder) {
            // The gate's holder works on the file alone: its connections are never pooled.
            lock.unlock();
            POS_TRY(store_path());
            return open_configured(path);
        }
        warm = take_idle_locked(p, key, id_now, stale);
        if (!warm) ++p.opening;
    }
    close_all(stale);
    if (warm) {
        Connection c(warm->db, &release, warm->cache);
        // Foreign keys are per connection: a caller may have switched them off (a rebuild).
        // Outside a transaction (a pooled handle is never in one) this is the pragma's effect.
        int on = 0;
        if (sqlite3_db_config(warm->db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &on) != SQLITE_OK || !on)
            return fail("Failed to enable foreign keys: " + c.last_error());
        return c;
    }
    auto made = store_path();
    auto opened = made ? open_configured(path) : Result<Connection>(fail(made.error()));
    auto id = opened ? file_id(key) : std::nullopt;
    std::lock_guard lock(p.m);
    --p.opening;
    p.cv.notify_all();
    if (!opened) return opened;
    if (!id) return opened;  // nothing to pin it to: plain connection
    sqlite3* raw = opened->detach();
    p.lent[raw] = {key, *id, std::this_thread::get_id()};
    return Connection(raw, &release, new StatementCache(raw));
}

Result<ExclusiveStore> ExclusiveStore::acquire(std::chrono::milliseconds wait) {
    auto path = POS_TRY(store_path());
    std::string key = path.string();
    auto& p = pool();
    auto deadline = std::chrono::steady_clock::now() + wait;
    auto self = std::this_thread::get_id();
    std::vector<Handle> handles;
    {
        std::unique_lock lock(p.m);
        if (!p.cv.wait_until(lock, deadline, [&] { return !p.gated; }))
            return fail("the database is busy");
        // Waiting for our own connection would never end.
        for (const auto& [db, loan] : p.lent)
            if (loan.path == key && loan.holder == self)
                return fail("the database is in use by this thread");
        p.gated = true;
        p.gated_path = key;
        p.holder = self;
        bool drained = p.cv.wait_until(
            lock, deadline, [&] { return !lent_on(p, key) && p.opening == 0 && p.closing == 0; });
        if (!drained) {
            p.gated = false;
            p.cv.notify_all();
            return fail("the database is busy");
        }
        for (auto& i : p.idle) handles.push_back(i.handle);
        p.idle.clear();
    }
    ExclusiveStore gate(path);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        // A handle of our own folds the log so a failure can be told; closing the last handle
        // then removes the -wal and -shm files.
        auto c = Connection::open(path);
        Status folded = status_of(c);
        bool outside_reader = false;
        if (c) {
            auto busy = c->query_value<std::int64_t>("PRAGMA wal_checkpoint(TRUNCATE)");
            if (!busy)
                folded = fail(busy.error());
            else if (*busy != 0)
                outside_reader = true;
        }
        close_all(handles);
        handles.clear();
        if (outside_reader) return fail("另一程序正在读取门店数据，请关闭后再恢复");
        if (!folded) return fail("Failed to checkpoint the database: " + folded.error());
    }
    close_all(handles);
    return gate;
}

ExclusiveStore::ExclusiveStore(ExclusiveStore&& o) noexcept
    : file_(std::move(o.file_)), held_(std::exchange(o.held_, false)) {}

ExclusiveStore::~ExclusiveStore() {
    if (!held_) return;
    auto& p = pool();
    // One warm connection to whatever file is now in place, opened before the waiting callers
    // go on; a file the holder removed is not created again here.
    std::optional<Idle> warm;
    std::error_code ec;
    if (std::filesystem::exists(file_, ec)) {
        auto c = open_configured(file_);
        auto id = c ? file_id(file_.string()) : std::nullopt;
        if (c && id) {
            sqlite3* db = c->detach();
            warm = Idle{{db, new StatementCache(db)}, file_.string(), *id};
        }
    }
    std::lock_guard lock(p.m);
    if (warm) p.idle.push_back(*warm);
    p.gated = false;
    p.cv.notify_all();
}

void close_store(std::chrono::milliseconds wait) {
    auto path = store_path();
    if (!path) return;
    auto gate = ExclusiveStore::acquire(wait);
    std::vector<Handle> handles;
    {
        auto& p = pool();
        std::lock_guard lock(p.m);
        p.closed_path = path->string();
        for (auto& i : p.idle) handles.push_back(i.handle);
        p.idle.clear();
        if (gate) {
            gate->held_ = false;  // stays closed: nothing reopens
            p.gated = false;
        }
        p.cv.notify_all();
    }
    close_all(handles);
}

void set_pool_size(std::size_t idle) {
    std::vector<Handle> surplus;
    {
        auto& p = pool();
        std::lock_guard lock(p.m);
        p.size = idle;
        while (p.idle.size() > p.size) {
            surplus.push_back(p.idle.back().handle);
            p.idle.pop_back();
        }
    }
    close_all(surplus);
}

std::size_t pool_size() {
    std::lock_guard lock(pool().m);
    return pool().size;
}

PoolCounts pool_counts() {
    std::lock_guard lock(pool().m);
    return {pool().idle.size(),
            pool().lent.size(),
            pool().gated,
            pool().log_gated,
            pool().log_restarts,
            log_restarts().pinned_at.load() >= 0,
            log_restarts().background_commits.load(),
            log_restarts().deferred.load()};
}

BackgroundCommits::BackgroundCommits() : previous_(std::exchange(t_background, true)) {}

BackgroundCommits::~BackgroundCommits() {
    t_background = previous_;
}

}  // namespace pos::db
