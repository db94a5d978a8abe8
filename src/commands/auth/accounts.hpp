// User accounts: the list for administrators, creation and the change of given fields.
// Deactivating an account ends its sessions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/auth/operation_log.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"

namespace pos::commands::auth {

struct UserAccount {
    std::string id;
    std::string username;
    std::string account_type;
    std::optional<std::string> employee_id;
    std::optional<std::string> employee_name;
    std::optional<std::string> role_id;
    std::optional<std::string> role_name;
    bool is_active = true;
    bool must_change_password = false;
    std::optional<std::string> last_login_at;
    std::string created_at;

    static constexpr auto fields() {
        using R = UserAccount;
        return std::tuple{field("id", &R::id),
                          field("username", &R::username),
                          field("account_type", &R::account_type),
                          field("employee_id", &R::employee_id),
                          field("employee_name", &R::employee_name),
                          field("role_id", &R::role_id),
                          field("role_name", &R::role_name),
                          field("is_active", &R::is_active),
                          field("must_change_password", &R::must_change_password),
                          field("last_login_at", &R::last_login_at),
                          field("created_at", &R::created_at)};
    }
};

// Every account, newest first, with its employee's and role's names; no password hash.
Result<std::vector<UserAccount>> admin_get_user_accounts();
// An active account; answers its new id. Only an administrator creates an administrator, and
// a role gives only keys the caller holds.
Result<std::string> admin_create_user_account(const dispatch::Caller& caller, std::string username,
                                              std::string password, std::string account_type,
                                              std::optional<std::string> employee_id,
                                              std::optional<std::string> role_id);
// Changes the given fields together or not at all. Only an administrator changes an
// administrator account or makes one; nobody changes their own account type or role; a new
// role gives only keys the caller holds.
Status admin_update_user_account(const dispatch::Caller& caller, std::string id,
                                 std::optional<std::string> username,
                                 std::optional<std::string> account_type,
                                 std::optional<std::string> employee_id,
                                 std::optional<std::string> role_id, std::optional<bool> is_active);

}  // namespace pos::commands::auth
