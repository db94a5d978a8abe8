// The store database: "harlunai.db" in the data directory. Every command and handler opens
// its own connection through get_connection and drops it on return.
#pragma once

#include <filesystem>

#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

constexpr const char* kStoreFileName = "harlunai.db";

Result<std::filesystem::path> store_path();
// A connection with foreign keys on and write-ahead logging. Error texts:
// the data directory's own text, "Failed to open database: {}",
// "Failed to enable foreign keys: {}", "Failed to set journal mode: {}".
// Connections come warm from a small pool when one is idle; dropping a connection hands it
// back. Each caller still owns its connection alone and sees every committed write.
Result<Connection> get_connection();

// Closes every idle pooled connection; whatever replaces the database file calls it first.
void drain_pool();

}  // namespace pos::db
