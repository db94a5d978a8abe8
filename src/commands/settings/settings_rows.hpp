// Statements on settings rows shared inside the family.
#pragma once

#include <string>

#include "db/sqlite.hpp"

namespace pos::commands::settings {

// Upserts one key on the given connection: a new key gets both stamps, an existing key keeps
// its created_at. The error is the database's own text.
Status upsert_setting_row(db::Connection& conn, const std::string& key, const std::string& value,
                          const std::string& stamp);

}  // namespace pos::commands::settings
