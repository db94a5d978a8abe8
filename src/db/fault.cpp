// A failure's kind from SQLite's result code, in a file of its own: callers that only tell
// failures apart (the LAN's replies, the fuzz build) need SQLite's codes, not its library.
#include <sqlite3.h>

#include "db/sqlite.hpp"

namespace pos::db {

Fault::Kind fault_kind(int code) {
    switch (code) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            return Fault::unique;
        case SQLITE_CONSTRAINT_CHECK:
            return Fault::check;
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            return Fault::foreign_key;
        case SQLITE_CONSTRAINT_NOTNULL:
            return Fault::not_null;
        default:
            break;
    }
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Fault::busy;
        case SQLITE_CORRUPT:
            return Fault::corrupt;
        case SQLITE_NOTADB:
            return Fault::not_a_database;
        case SQLITE_FULL:
            return Fault::full;
        default:
            return Fault::other;
    }
}

Fault fault_of(const Error& error) {
    return {fault_kind(error.code()), error};
}

}  // namespace pos::db
