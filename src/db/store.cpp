#include "db/store.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/data_dir.hpp"

namespace pos::db {

namespace {

// Warm connections to the store file. Opening one costs about a millisecond (most of it
// parsing the schema), paid on the window's thread for every command; a handed-back
// connection keeps only SQLite's caches. A connection is pooled only while its file is the
// one it was opened on, so a replaced or removed file never gets an old handle.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

struct Idle {
    sqlite3* db;
    std::string path;
    FileId id;
};

constexpr std::size_t kMaxIdle = 4;

std::mutex g_pool_mutex;
std::vector<Idle> g_idle;
// Closing the idle handles at exit lets the last one fold the write-ahead log into the file.
struct CloseAtExit {
    ~CloseAtExit() {
        std::lock_guard lock(g_pool_mutex);
        for (auto& i : g_idle) sqlite3_close_v2(i.db);
        g_idle.clear();
    }
} g_close_at_exit;
std::map<sqlite3*, std::pair<std::string, FileId>> g_owned;  // handles out on loan

std::optional<FileId> file_id(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

void release(sqlite3* db) {
    std::pair<std::string, FileId> origin;
    {
        std::lock_guard lock(g_pool_mutex);
        auto it = g_owned.find(db);
        if (it == g_owned.end()) {
            sqlite3_close_v2(db);
            return;
        }
        origin = it->second;
        g_owned.erase(it);
    }
    // A connection left inside a transaction, or with statements still open, is not reused.
    bool clean = sqlite3_get_autocommit(db) != 0 && sqlite3_next_stmt(db, nullptr) == nullptr;
    auto now = file_id(origin.first);
    std::lock_guard lock(g_pool_mutex);
    if (clean && now && *now == origin.second && g_idle.size() < kMaxIdle) {
        g_idle.push_back({db, origin.first, origin.second});
        return;
    }
    sqlite3_close_v2(db);
}

sqlite3* take_idle(const std::string& path) {
    auto id = file_id(path);
    std::vector<sqlite3*> stale;
    sqlite3* found = nullptr;
    {
        std::lock_guard lock(g_pool_mutex);
        for (auto it = g_idle.begin(); it != g_idle.end();) {
            if (!id || it->path != path || !(it->id == *id)) {
                if (it->path == path) {
                    stale.push_back(it->db);
                    it = g_idle.erase(it);
                    continue;
                }
                ++it;
                continue;
            }
            if (!found) {
                found = it->db;
                it = g_idle.erase(it);
                continue;
            }
            ++it;
        }
        if (found) g_owned[found] = {path, *id};
    }
    for (auto* db : stale) sqlite3_close_v2(db);
    return found;
}

Result<Connection> lend(Connection fresh, const std::string& path) {
    auto id = file_id(path);
    if (!id) return fresh;  // nothing to pin it to: plain connection
    sqlite3* raw = fresh.detach();
    {
        std::lock_guard lock(g_pool_mutex);
        g_owned[raw] = {path, *id};
    }
    return Connection(raw, &release);
}

}  // namespace

Result<std::filesystem::path> store_path() {
    auto dir = POS_TRY(platform::ensure_data_dir());
    return dir / kStoreFileName;
}

Result<Connection> get_connection() {
    auto path = POS_TRY(store_path());
    std::string key = path.string();
    if (sqlite3* warm = take_idle(key)) {
        Connection c(warm, &release);
        // Foreign keys are per connection: a caller may have switched them off (a rebuild).
        POS_TRY_CTX(c.exec("PRAGMA foreign_keys = ON;"), "Failed to enable foreign keys: ");
        return c;
    }
    auto conn = POS_TRY_CTX(Connection::open(path), "Failed to open database: ");
    POS_TRY_CTX(conn.exec("PRAGMA foreign_keys = ON;"), "Failed to enable foreign keys: ");
    POS_TRY_CTX(conn.exec("PRAGMA journal_mode = WAL;"), "Failed to set journal mode: ");
    return lend(std::move(conn), key);
}

void drain_pool() {
    std::vector<Idle> idle;
    {
        std::lock_guard lock(g_pool_mutex);
        idle.swap(g_idle);
        // Handles on loan are closed when they come back.
        g_owned.clear();
    }
    for (auto& i : idle) sqlite3_close_v2(i.db);
}

}  // namespace pos::db
