#include "db/store.hpp"

#include "platform/data_dir.hpp"

namespace pos::db {

Result<std::filesystem::path> store_path() {
    auto dir = POS_TRY(platform::ensure_data_dir());
    return dir / kStoreFileName;
}

Result<Connection> get_connection() {
    auto path = POS_TRY(store_path());
    auto conn = POS_TRY_CTX(Connection::open(path), "Failed to open database: ");
    POS_TRY_CTX(conn.exec("PRAGMA foreign_keys = ON;"), "Failed to enable foreign keys: ");
    POS_TRY_CTX(conn.exec("PRAGMA journal_mode = WAL;"), "Failed to set journal mode: ");
    return conn;
}

}  // namespace pos::db
