// What the LAN service needs of the accounts family (effective permission keys, data scopes,
// the operation log writer, password checks). The accounts family is being built in parallel; until
// its functions are on the main line these adapters carry the same rules, and then they
// become one-line calls into src/commands/auth.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::lan::accounts_adapter {

// The account's effective permission keys: ["*"] for an admin; otherwise its own granted
// keys, else its role's template keys, else keys made from its role's module flags, else
// none. Errors name the failed query.
Result<std::vector<std::string>> get_effective_permissions(db::Connection& conn,
                                                           const std::string& account_type,
                                                           const std::string& account_id);

// customer_scope, appointment_scope, order_scope and employee_scope of the account.
Result<std::map<std::string, std::string>> get_account_data_scopes(db::Connection& conn,
                                                                   const std::string& account_type,
                                                                   const std::string& account_id);

// Appends one operation_logs row; a failure is ignored.
void write_auth_operation_log(db::Connection& conn, const std::string& action_type,
                              const std::string& module, const std::string& description,
                              const std::optional<std::string>& operator_id,
                              const std::optional<std::string>& target_id = std::nullopt,
                              const std::optional<std::string>& extra_data = std::nullopt);

// bcrypt: whether the password matches the stored hash; an error when the hash cannot be
// verified (not a bcrypt hash).
Result<bool> verify_password(const std::string& password, const std::string& hash);
// A bcrypt hash at the store's cost.
Result<std::string> hash_password(const std::string& password);

}  // namespace pos::lan::accounts_adapter
