// An account's own permission keys and data scopes: read them as the editor shows them,
// replace them, copy a role template onto the account, and the per-employee override text.
#pragma once

#include <string>
#include <vector>

#include "commands/auth/access.hpp"
#include "commands/auth/operation_log.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"

namespace pos::commands::auth {

struct AccountPermissions {
    std::string account_id;
    std::vector<std::string> permissions;
    ScopeMap data_scopes;

    static constexpr auto fields() {
        using R = AccountPermissions;
        return std::tuple{field("account_id", &R::account_id),
                          field("permissions", &R::permissions),
                          field("data_scopes", &R::data_scopes)};
    }
};

Result<AccountPermissions> admin_get_account_permissions(std::string account_id);
// Replaces the account's keys (exactly as listed) and scopes (laid over the defaults). The
// caller's own account, an administrator's (unless the caller is one) and keys the caller does
// not hold are refused.
Status admin_set_account_permissions(const dispatch::Caller& caller, std::string account_id,
                                     std::vector<std::string> permission_keys,
                                     ScopeMap data_scopes);
// Copies the role's template keys and template scopes onto the account, by the same rules.
Status admin_apply_role_template(const dispatch::Caller& caller, std::string account_id,
                                 std::string role_id);
// Stores the keys joined by "," as the employee's override text, by the same rules (the
// caller's own employee is its own account).
Status admin_set_employee_overrides(const dispatch::Caller& caller, std::string employee_id,
                                    std::vector<std::string> permissions);

}  // namespace pos::commands::auth
