// The store database: "harlunai.db" in the data directory. Every command and handler takes a
// connection through get_connection and drops it on return: one borrowed from the pool, or the
// connection its thread was lent (LentConnection). Defined in store.cpp (the file and its
// connections' settings), pool.cpp (the pool, its gates, the lent connection),
// log_restart.cpp (the write-ahead log kept short) and store_condition.cpp (the condition).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

constexpr const char* kStoreFileName = "harlunai.db";

Result<std::filesystem::path> store_path();

// What the start-up checks found in the store file. A store that is not sound is never
// written, migrated or replaced by a new one: get_connection refuses it with its text (only the
// holder of an ExclusiveStore, a restore replacing the file, still gets connections).
enum class StoreCondition {
    sound,
    damaged,  // "数据库文件已损坏，请从备份恢复：{path}"
    foreign,  // not a SQLite database, a zero-length file included
    too_new,  // a schema version above the program's
    // No store file, but backups of one: "未找到数据库文件，但发现 {n} 个备份：请从备份恢复，
    // 或确认新建空白门店". The owner chooses; a lost file never becomes an empty shop unasked.
    missing_beside_backups,
    // "数据文件夹无法写入（只读或无权限）：{path}" (the data folder) or "数据库文件无法写入（只读或
    // 无权限）：{path}" (the store file, marked read-only or closed to this user)
    unwritable,
};

// "数据库文件已损坏，请从备份恢复：{file}"
std::string damaged_store_text(const std::filesystem::path& file);
// Records the condition of the store file `file` with the text that refuses it (empty for a
// sound one). The record lasts until set again (a restore that replaced the file).
void set_store_condition(const std::filesystem::path& file, StoreCondition condition,
                         std::string text = {});
// The refusal text of the store of the current data directory; nothing when it is sound.
std::optional<std::string> store_refusal();
// The condition of the store of the current data directory.
StoreCondition store_condition();
// Told the text whenever a statement of this process meets damage in a sound store file and
// so marks it damaged (the first such failure refuses every later command and request). On the
// thread that met it. One listener (the window's); an empty one removes it.
void on_store_damaged(std::function<void(const std::string&)> listener);
// A connection with foreign keys on and write-ahead logging. Error texts:
// the data directory's own text, the store's refusal (store_refusal), "Failed to open database:
// {}", "Failed to enable foreign keys: {}", "Failed to set journal mode: {}", "Failed to set the
// cache size: {}", "Failed to set the log size limit: {}". Its commits keep the write-ahead log
// small (see log_restart.cpp).
// Connections are borrowed warm from a pool when one is idle, with the statements they
// prepared before (StatementCache); dropping a connection hands it back, and the pool keeps it
// only when it is untainted, outside any transaction and with every statement reset. A
// borrowed connection is its caller's alone and, outside a transaction of its own, sees every
// committed write. On a thread lent a connection (LentConnection) the answer is that
// connection instead. While an ExclusiveStore is held, callers on other threads wait for its
// release; while a long log starts over, new callers wait too (half a second at most), unless
// their thread already holds a connection.
Result<Connection> get_connection();

// Lends a connection to the current thread while alive: get_connection on this thread then
// answers a use of that same connection (dropping the use keeps it open), so that a command run
// inside the lender's transaction writes in it: its Transaction becomes a savepoint of the
// lender's, and it reads what the lender wrote, committed or not. A device's write run once
// stores its answer in that same transaction. The use passes no gate of the pool and no
// refusal of the store (the lender already holds the connection). Only this thread is lent
// it: another thread gets a connection of its own, which does not see the lender's open
// transaction and waits for its lock to write. Lendings nest: an inner one lends its
// connection until it ends, then the outer one's is lent again. The lender keeps the
// connection alive meanwhile.
class LentConnection {
  public:
    explicit LentConnection(Connection& c);
    ~LentConnection();
    LentConnection(const LentConnection&) = delete;
    LentConnection& operator=(const LentConnection&) = delete;

  private:
    Connection* previous_;
};

// A plain connection that only reads `file` (never created, never written, outside the pool),
// for reading what a refused store still holds. With `frozen`, SQLite takes the file as one
// nothing changes while it is open: no locks, no log read, only the file's own pages (for a
// file its owner keeps still, e.g. a store under a reader whose snapshot the file alone
// holds). Error: the database's text.
Result<Connection> open_read_only(const std::filesystem::path& file, bool frozen = false);

// The settings every connection of the store gets: foreign keys, write-ahead logging and the
// page cache, with get_connection's texts for their failures.
Status configure_connection(Connection& c);

// Exclusive use of the store file, for replacing or copying it whole. Acquiring it stops new
// connections (callers wait), waits until every borrowed connection is handed back, folds the
// write-ahead log into the file and closes every pooled connection: the file alone then holds
// every committed write, and no -wal or -shm file is left beside it. The holder's own thread
// still gets connections (never pooled). Releasing it reopens the store and lets the waiting
// callers go on.
class ExclusiveStore {
  public:
    // Errors: the data directory's text, "the database is busy" when another holder or a
    // borrowed connection did not finish within `wait`, "the database is in use by this
    // thread" when the caller itself still holds a connection, "另一程序正在读取门店数据，请关闭
    // 后再恢复" when a reader outside this program keeps the log, "Failed to checkpoint the
    // database: {}".
    static Result<ExclusiveStore> acquire(
        std::chrono::milliseconds wait = std::chrono::seconds(30));

    ExclusiveStore(ExclusiveStore&& o) noexcept;
    ExclusiveStore& operator=(ExclusiveStore&&) = delete;
    ExclusiveStore(const ExclusiveStore&) = delete;
    ~ExclusiveStore();

    const std::filesystem::path& file() const { return file_; }

  private:
    explicit ExclusiveStore(std::filesystem::path file) : file_(std::move(file)), held_(true) {}
    friend void close_store(std::chrono::milliseconds wait);
    std::filesystem::path file_;
    bool held_ = false;
};

// The window is closing: folds the log into the file and closes every connection (waiting up
// to `wait` for borrowed ones); later get_connection calls for this store fail with
// "Failed to open database: the store is closed".
void close_store(std::chrono::milliseconds wait = std::chrono::seconds(5));

// How many idle connections the pool keeps. By default one for each thread that may use the
// store at once: the LAN service's database threads, the window's command thread and a few
// tasks.
void set_pool_size(std::size_t idle);
std::size_t pool_size();

struct PoolCounts {
    std::size_t idle = 0;
    std::size_t borrowed = 0;  // handles out of the pool, not yet handed back
    bool gated = false;        // an ExclusiveStore is held or being acquired
    // A long write-ahead log is being started again: new callers wait, for half a second at
    // most (see log_restart.cpp).
    bool log_gated = false;
    std::uint64_t log_restarts = 0;  // restarts of a long log behind the gate, since start
    // A reader older than the gate's wait holds the log: nobody is held meanwhile, and the log
    // starts over once that reader has left it.
    bool log_pinned = false;
    // Commits made under a BackgroundCommits mark, and how many of them left the checkpoint
    // that was due to the next ordinary commit.
    std::uint64_t background_commits = 0;
    std::uint64_t checkpoints_deferred = 0;
};
PoolCounts pool_counts();

// While it lives, the commits of this thread are a background task's (the summaries' fill):
// they run no checkpoint of the write-ahead log. A restart of the log holds new callers at
// the gate until the calls under way leave the log, and a checkout would wait behind the
// fill's commit for that; the checkpoint stays due and the next ordinary commit (or the timed
// restart) runs it, so the log's gate still closes once the log passes its limit.
class BackgroundCommits {
  public:
    BackgroundCommits();
    ~BackgroundCommits();
    BackgroundCommits(const BackgroundCommits&) = delete;
    BackgroundCommits& operator=(const BackgroundCommits&) = delete;

  private:
    bool previous_;
};

}  // namespace pos::db
