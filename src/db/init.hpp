// Brings the store database file to the current schema at every start.
#pragma once

#include "core/result.hpp"
#include "db/seed.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

// Opens the store, refuses a file of a newer schema version, creates what is missing, migrates
// older shapes, records version 2 and writes the seed data. Prints
// "Database initialized successfully. Schema version: 2" on success; a returned error is
// for the caller to report ("Database initialization error: {}"). Safe to run again on a
// current file: it then changes nothing. `hash` makes the initial accounts' password hashes
// (security::hash_password).
Status init_db(PasswordHasher hash);

// The planner statistics step that follows init_db at every start (and so after a migration,
// and at the start after a restore): a full ANALYZE, bounded by analysis_limit, when
// sqlite_stat1 is missing or a store table holding rows has no statistics yet; otherwise
// PRAGMA optimize. Without statistics the planner picks poor indexes for the large reads.
Status refresh_statistics(Connection& c);

}  // namespace pos::db
