// The store file: where it is, how each of its connections is set up, and how it is read
// without writing. The pool of its connections is pool.cpp, the log's restarts
// log_restart.cpp, its condition store_condition.cpp.
#include "db/store.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <cstdint>

#include "db/store_detail.hpp"
#include "platform/data_dir.hpp"

namespace pos::db {

namespace store_detail {

std::optional<FileId> file_id(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

}  // namespace store_detail

Status configure_connection(Connection& c) {
    // Every store connection passes here before its first statement.
    static const bool damage_watched = (set_damage_handler(&store_detail::damage_met), true);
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
    POS_TRY_CTX(c.exec(fmt::format("PRAGMA journal_size_limit = {};", store_detail::kLogSizeLimit)),
                "Failed to set the log size limit: ");
    auto page = POS_TRY_CTX(c.query_value<std::int64_t>("PRAGMA page_size"),
                            "Failed to set the log size limit: ");
    // A frame is a page and its 24-byte header.
    sqlite3_wal_hook(c.raw(), &store_detail::after_commit,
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

}  // namespace pos::db
