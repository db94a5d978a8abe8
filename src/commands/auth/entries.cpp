// Desktop entries of the accounts, roles and permissions family. Desktop commands take no
// caller identity: the pages guard them by permission key, and administrative actions are
// logged as the account of the PC session.
#include "commands/auth/account_permissions.hpp"
#include "commands/auth/accounts.hpp"
#include "commands/auth/catalogue.hpp"
#include "commands/auth/operation_log.hpp"
#include "commands/auth/passwords.hpp"
#include "commands/auth/roles.hpp"
#include "commands/auth/session.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::auth {

using namespace pos::dispatch;

namespace {

using OptText = std::optional<std::string>;
using Keys = std::vector<std::string>;

Actor desktop() {
    return Actor::pc_session();
}

}  // namespace

void register_entries(Registry& r) {
    r.add("pc_login", &pc_login, text("username"), text("password"));
    r.add("pc_logout", &pc_logout);
    r.add("pc_get_current_user", &pc_get_current_user);
    r.add("pc_check_permission", &pc_check_permission, text("permissionKey"));

    r.add("pc_change_password", &pc_change_password, text("oldPassword"), text("newPassword"));
    r.add(
        "admin_reset_password",
        [](std::string id, std::string pw) { return admin_reset_password(desktop(), id, pw); },
        text("id"), text("newPassword"));
    r.add("is_admin_default_password", &is_admin_default_password);
    r.add("reset_admin_password", &reset_admin_password);
    r.add("onboarding_change_password", &onboarding_change_password, text("newPassword"));

    r.add("admin_get_user_accounts", &admin_get_user_accounts);
    r.add(
        "admin_create_user_account",
        [](std::string username, std::string password, std::string type, OptText employee,
           OptText role) {
            return admin_create_user_account(desktop(), username, password, type, employee, role);
        },
        text("username"), text("password"), text("accountType"), opt_text("employeeId"),
        opt_text("roleId"));
    r.add(
        "admin_update_user_account",
        [](std::string id, OptText username, OptText type, OptText employee, OptText role,
           std::optional<bool> active) {
            return admin_update_user_account(desktop(), id, username, type, employee, role, active);
        },
        text("id"), opt_text("username"), opt_text("accountType"), opt_text("employeeId"),
        opt_text("roleId"), opt_flag("isActive"));

    r.add("admin_get_permission_tree", &admin_get_permission_tree);

    r.add("admin_get_roles", &admin_get_roles);
    r.add(
        "admin_create_role",
        [](std::string name, OptText description) {
            return admin_create_role(desktop(), name, description);
        },
        text("name"), opt_text("description"));
    r.add(
        "admin_update_role",
        [](std::string id, OptText name, OptText description) {
            return admin_update_role(desktop(), id, name, description);
        },
        text("id"), opt_text("name"), opt_text("description"));
    r.add(
        "admin_delete_role", [](std::string id) { return admin_delete_role(desktop(), id); },
        text("id"));
    r.add(
        "admin_set_role_permissions",
        [](std::string role, std::map<std::string, PermissionFlags> permissions) {
            return admin_set_role_permissions(desktop(), role, std::move(permissions));
        },
        text("roleId"), record<std::map<std::string, PermissionFlags>>("permissions"));
    // Its entry takes the window's handle, as the dispatcher's own entries do; the
    // implementation needs nothing of it.
    r.add(
        "admin_set_role_template_permissions",
        [](AppHandle&, std::string role, Keys keys, ScopeMap scopes) {
            return admin_set_role_template_permissions(desktop(), role, std::move(keys),
                                                       std::move(scopes));
        },
        app(), text("roleId"), texts("permissionKeys"), text_map("dataScopes"));

    r.add("admin_get_account_permissions", &admin_get_account_permissions, text("accountId"));
    r.add(
        "admin_set_account_permissions",
        [](std::string account, Keys keys, ScopeMap scopes) {
            return admin_set_account_permissions(desktop(), account, std::move(keys),
                                                 std::move(scopes));
        },
        text("accountId"), texts("permissionKeys"), text_map("dataScopes"));
    r.add(
        "admin_apply_role_template",
        [](std::string account, std::string role) {
            return admin_apply_role_template(desktop(), account, role);
        },
        text("accountId"), text("roleId"));
    r.add("admin_set_employee_overrides", &admin_set_employee_overrides, text("employeeId"),
          texts("permissions"));

    r.add("get_operation_logs", &get_operation_logs, opt_i64("page"), opt_i64("perPage"),
          opt_text("actionType"), opt_text("dateRange"));
}

}  // namespace pos::commands::auth
