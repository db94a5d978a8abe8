// The pool of the store's connections and its two gates: the exclusive gate (an ExclusiveStore
// holds the file alone) and the log gate (a long log starts over, log_restart.cpp). A handle
// out of the pool is borrowed by one caller and handed back when dropped; a connection lent to
// a thread (LentConnection) is another caller's, used in place.
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "db/store.hpp"
#include "db/store_detail.hpp"
#include "platform/data_dir.hpp"
#include "platform/files.hpp"

namespace pos::db {

using namespace store_detail;

namespace {

// Warm connections to the store file. Opening one costs about a millisecond (most of it
// parsing the schema); a handed-back connection keeps only SQLite's caches. A connection is
// pooled only while its file is the one it was opened on, so a replaced or removed file never
// gets an old handle.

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

// A handle out of the pool, until its caller hands it back.
struct Borrowed {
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

// While closed, new callers for the store file `path` wait, except the thread that closed it.
struct Gate {
    bool closed = false;
    std::string path;
    std::thread::id holder;

    void close(std::string file) {
        closed = true;
        path = std::move(file);
        holder = std::this_thread::get_id();
    }
    bool closed_by(std::thread::id self) const { return closed && holder == self; }
    bool holds_out(const std::string& file, std::thread::id self) const {
        return closed && path == file && holder != self;
    }
};

struct Pool {
    std::mutex m;
    // Signalled when a gate opens and when a borrowed handle comes back.
    std::condition_variable cv;
    std::vector<Idle> idle;
    std::map<sqlite3*, Borrowed> borrowed;
    std::size_t size = default_pool_size();
    // Callers between the gate check and registering their fresh handle, and handles being
    // closed outside the lock: the exclusive gate waits for both.
    std::size_t opening = 0;
    std::size_t closing = 0;
    // Closed while an ExclusiveStore is held or being acquired.
    Gate exclusive;
    // Closed by the commit that restarts a long log, so that no new caller's reads enter the
    // log until it has started again, for a short while at most (log_restart.cpp). Callers
    // already holding a connection of their own go on (they finish the call that the restart
    // waits for).
    Gate log;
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

bool borrowed_on(const Pool& p, const std::string& path) {
    return std::any_of(p.borrowed.begin(), p.borrowed.end(),
                       [&](const auto& b) { return b.second.path == path; });
}

bool holds_connection(const Pool& p, std::thread::id self) {
    return std::any_of(p.borrowed.begin(), p.borrowed.end(),
                       [&](const auto& b) { return b.second.holder == self; });
}

// Whether the log's gate lets `self` take a connection to `path` now: the ExclusiveStore's
// holder works alone anyway.
bool log_gate_open(const Pool& p, const std::string& path, std::thread::id self) {
    return !p.log.holds_out(path, self) || p.exclusive.closed_by(self) || holds_connection(p, self);
}

void hand_back(sqlite3* db, StatementCache* cache, bool tainted) {
    if (!tainted && sqlite3_get_autocommit(db) != 0) tend_log_on_release(db);
    Handle handle{db, cache};
    auto& p = pool();
    std::unique_lock lock(p.m);
    auto it = p.borrowed.find(db);
    if (it == p.borrowed.end()) {
        lock.unlock();
        close_handle(handle);
        return;
    }
    Borrowed borrowed = std::move(it->second);
    // A connection left inside a transaction (a read one too: an idle handle must never hold
    // a snapshot of the log, which would keep the log from starting again), or with statements
    // still open (other than the idle ones it keeps), is not reused; nor is one handed back
    // while the exclusive gate is closed.
    bool idle_statements =
        cache ? cache->holds_every_statement() : sqlite3_next_stmt(db, nullptr) == nullptr;
    // Whether the file was replaced meanwhile is checked when the handle is borrowed again.
    bool keep = !tainted && !p.exclusive.closed && borrowed.path != p.closed_path &&
                p.idle.size() < p.size && sqlite3_get_autocommit(db) != 0 &&
                sqlite3_txn_state(db, nullptr) == SQLITE_TXN_NONE && idle_statements;
    p.borrowed.erase(it);
    if (keep) {
        p.idle.push_back({handle, borrowed.path, borrowed.id});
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
// replaced file, plus the good one of the path handed back last (returned, borrowed by this
// thread): its page cache and its statements are the warmest.
std::optional<Handle> take_idle_locked(Pool& p, const std::string& path,
                                       const std::optional<FileId>& id,
                                       std::vector<Handle>& stale) {
    std::optional<Handle> found;
    for (auto it = p.idle.end(); it != p.idle.begin();) {
        --it;
        bool usable = id && it->path == path && it->id == *id;
        if (usable && !found) {
            found = it->handle;
            p.borrowed[found->db] = {path, *id, std::this_thread::get_id()};
            it = p.idle.erase(it);
        } else if (!usable) {
            // Another data folder or a replaced file: never used again.
            stale.push_back(it->handle);
            it = p.idle.erase(it);
        }
    }
    return found;
}

// The connection lent to this thread (LentConnection), if any.
thread_local Connection* t_lent = nullptr;
// A use of a lent connection: dropping it leaves the handle with its lender.
void keep_lent(sqlite3*, StatementCache*, bool) {}

}  // namespace

namespace store_detail {

bool close_log_gate(sqlite3* db) {
    auto& p = pool();
    std::lock_guard lock(p.m);
    if (p.log.closed) return false;
    // The store as the pool names it; a handle of the ExclusiveStore's holder is not borrowed.
    auto borrowed = p.borrowed.find(db);
    const char* file = sqlite3_db_filename(db, "main");
    p.log.close(borrowed != p.borrowed.end() ? borrowed->second.path : file ? file : "");
    return true;
}

void open_log_gate() {
    auto& p = pool();
    std::lock_guard lock(p.m);
    p.log.closed = false;
    p.cv.notify_all();
}

}  // namespace store_detail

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
    // The file's identity is read before the pool's lock, so that borrowing never waits on a
    // stat of another thread.
    auto id_now = file_id(key);
    {
        std::unique_lock lock(p.m);
        auto self = std::this_thread::get_id();
        bool waited = false;
        p.cv.wait(lock, [&] {
            bool open = !p.exclusive.holds_out(key, self) && log_gate_open(p, key, self);
            waited = waited || !open;
            return open;
        });
        // Behind a closed gate the file may have been replaced (a restore): read it again.
        if (waited) id_now = file_id(key);
        if (key == p.closed_path) return fail("Failed to open database: the store is closed");
        const bool holder = p.exclusive.closed_by(self) && p.exclusive.path == key;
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
        Connection c(warm->db, &hand_back, warm->cache);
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
    p.borrowed[raw] = {key, *id, std::this_thread::get_id()};
    return Connection(raw, &hand_back, new StatementCache(raw));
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
        if (!p.cv.wait_until(lock, deadline, [&] { return !p.exclusive.closed; }))
            return fail("the database is busy");
        // Waiting for our own connection would never end.
        for (const auto& [db, borrowed] : p.borrowed)
            if (borrowed.path == key && borrowed.holder == self)
                return fail("the database is in use by this thread");
        p.exclusive.close(key);
        bool drained = p.cv.wait_until(lock, deadline, [&] {
            return !borrowed_on(p, key) && p.opening == 0 && p.closing == 0;
        });
        if (!drained) {
            p.exclusive.closed = false;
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
    p.exclusive.closed = false;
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
            p.exclusive.closed = false;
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
    auto& p = pool();
    std::lock_guard lock(p.m);
    // Read under the pool's lock: a restart counts itself before it opens the log gate.
    const auto log = log_counts();
    return {p.idle.size(), p.borrowed.size(), p.exclusive.closed,     p.log.closed,
            log.restarts,  log.pinned,        log.background_commits, log.deferred};
}

}  // namespace pos::db
