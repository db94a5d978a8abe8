// Small readers shared by the family's commands: one text column, or a scope map, of every row
// of a query bound to one id. A failure to prepare gives the first text, a failure to bind,
// step or read a row the second; each text is a prefix such as "Failed to x: " followed by the
// database's message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/auth/access.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::auth::detail {

Result<std::vector<std::string>> read_texts(db::Connection& c, std::string_view sql,
                                            std::string_view id, std::string_view prepare_fail,
                                            std::string_view read_fail);

// "SELECT scope_key, scope_value FROM account_data_scopes WHERE account_id = ?1".
Result<ScopeMap> read_scopes(db::Connection& c, std::string_view owner_id,
                             std::string_view prepare_fail, std::string_view read_fail);

// The role of an account; none when the account is missing, has no role or the read fails.
std::optional<std::string> role_of(db::Connection& c, std::string_view account_id);

}  // namespace pos::commands::auth::detail
