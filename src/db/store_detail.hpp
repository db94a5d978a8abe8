// What the store's own files share and nothing else includes: the store file's identity
// (store.cpp), the pool's log gate (pool.cpp), the log's restarts (log_restart.cpp) and the
// store's condition (store_condition.cpp). The functions are described where they are defined.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace pos::db::store_detail {

// store.cpp: which file a path names now, to tell a replaced or removed store file.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};
std::optional<FileId> file_id(const std::string& path);

// pool.cpp: the log's gate, closed by this thread for the store of `db` (false when it was
// closed already) and opened again.
bool close_log_gate(sqlite3* db);
void open_log_gate();

// log_restart.cpp: the policy that keeps the write-ahead log short.
inline constexpr std::int64_t kLogSizeLimit = std::int64_t{64} << 20;
int after_commit(void* frame_bytes, sqlite3* db, const char*, int frames);
void tend_log_on_release(sqlite3* db);
struct LogCounts {
    std::uint64_t restarts = 0;
    bool pinned = false;
    std::uint64_t background_commits = 0;
    std::uint64_t deferred = 0;
};
LogCounts log_counts();

// store_condition.cpp: the refusal text of the store file `path`, and the damage a statement
// met in `file`.
std::optional<std::string> refusal_of(const std::string& path);
void damage_met(const char* file);

}  // namespace pos::db::store_detail
