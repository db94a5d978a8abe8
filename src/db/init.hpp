// Brings the store database file to the current schema at every start.
#pragma once

#include "core/result.hpp"

namespace pos::db {

// Opens the store, refuses a file of a newer schema version, creates what is missing, migrates
// older shapes, records version 2 and writes the seed data. Prints
// "Database initialized successfully. Schema version: 2" on success; a returned error is
// for the caller to report ("Database initialization error: {}"). Safe to run again on a
// current file: it then changes nothing.
Status init_db();

}  // namespace pos::db
