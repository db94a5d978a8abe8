// Entries of the accounts, roles and permissions family, each with its face on the LAN bridge
// as a suffix. The account changes take the Caller: the rules on who may change what read the
// PC session's account on the desktop and the device session's account on the LAN, never an
// id from the request; the operator of their log rows is that same account.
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
using FlagMap = std::map<std::string, PermissionFlags>;

// The LAN's reading of a role's module flags: an object whose entries that do not convert are
// skipped; no object at all is refused.
Result<FlagMap> lan_flag_map(const Json* found) {
    if (!found || !found->is_object()) return fail("缺少 permissions 参数");
    FlagMap out;
    for (const auto& [module, value] : found->items())
        if (auto flags = decode::decode<PermissionFlags>(value)) out.emplace(module, *flags);
    return out;
}

// The log's day range from "start_date" and "end_date" when no "date_range" text was sent.
std::optional<OptText> date_range_of(const Json& args) {
    auto range = lan_read::arg_date_fallback(args);
    if (!range) return std::nullopt;
    return OptText(std::move(*range));
}

}  // namespace

void register_entries(Registry& r) {
    // The login commands and pc_logout are answered by the bridge itself: they check
    // credentials or end the device's own session and never touch the PC session. pc_login
    // and is_admin_default_password run without a session too (runs_without_session of the
    // LAN's access): a device asks them before it has one.
    r.add("pc_login", &pc_login, text("username"), text("password"))
        .lan_query()
        .session_only()
        .writes();
    r.add("pc_logout", &pc_logout).lan_query().session_only().writes();
    r.add("pc_get_current_user", &pc_get_current_user, caller())
        .lan(LanReply::value)
        .session_only()
        .reads();
    r.add("pc_check_permission", &pc_check_permission, caller(),
          text("permissionKey").lan_keys("permission_key"))
        .lan(LanReply::with_data())
        .session_only()
        .reads();
    // The device's own password goes through the LAN service's password change.
    r.add("pc_change_password", &pc_change_password, text("oldPassword"), text("newPassword"))
        .lan_query()
        .session_only()
        .writes();

    r.add("admin_reset_password", &admin_reset_password, caller(), text("id"), text("newPassword"))
        .lan(LanReply::ok)
        .key("auth.manage_accounts")
        .writes();
    r.add("is_admin_default_password", &is_admin_default_password)
        .lan(LanReply::with_data())
        .session_only()
        .reads();
    r.add("reset_admin_password", &reset_admin_password)
        .lan(LanReply::with_data("message"))
        .key("auth.manage_accounts")
        .writes();
    r.add("onboarding_change_password", &onboarding_change_password, caller(),
          text("newPassword").lan_keys("new_password"))
        .lan(LanReply::ok)
        .key("settings.system")
        .writes();

    r.add("admin_get_user_accounts", &admin_get_user_accounts)
        .lan_query()
        .key("auth.manage_accounts")
        .reads();
    r.add("admin_create_user_account", &admin_create_user_account, caller(), text("username"),
          text("password"), text("accountType").or_default("employee"), opt_text("employeeId"),
          opt_text("roleId"))
        .lan(LanReply::with_data("id"))
        .key("auth.manage_accounts")
        .writes();
    r.add("admin_update_user_account", &admin_update_user_account, caller(), text("id"),
          opt_text("username"), opt_text("accountType"), opt_text("employeeId"), opt_text("roleId"),
          opt_flag("isActive"))
        .lan(LanReply::ok)
        .key("auth.manage_accounts")
        .writes();

    r.add("admin_get_permission_tree", &admin_get_permission_tree)
        .lan(LanReply::with_data())
        .key("auth.set_permissions")
        .reads();

    r.add("admin_get_roles", &admin_get_roles).lan_query().key("auth.set_permissions").reads();
    r.add("admin_create_role", &admin_create_role, actor(), text("name"), opt_text("description"))
        .lan(LanReply::with_data())
        .key("auth.set_permissions")
        .writes();
    r.add("admin_update_role", &admin_update_role, actor(), text("id"), opt_text("name"),
          opt_text("description"))
        .lan(LanReply::ok)
        .key("auth.set_permissions")
        .writes();
    r.add("admin_delete_role", &admin_delete_role, actor(), text("id"))
        .lan(LanReply::ok)
        .key("auth.set_permissions")
        .writes();
    r.add("admin_set_role_permissions", &admin_set_role_permissions, caller(), text("roleId"),
          record<FlagMap>("permissions").lan_convert(&lan_flag_map))
        .lan(LanReply::ok)
        .key("auth.set_permissions")
        .writes();
    // A key list not given would wipe the role's rights: the LAN refuses it.
    r.add("admin_set_role_template_permissions", &admin_set_role_template_permissions, caller(),
          text("roleId"), texts("permissionKeys").required(), text_map("dataScopes"))
        .lan(LanReply::ok)
        .key("auth.set_permissions")
        .writes();

    r.add("admin_get_account_permissions", &admin_get_account_permissions,
          text("accountId").lan_keys("account_id"))
        .lan(LanReply::with_data())
        .key("auth.set_permissions")
        .reads();
    r.add("admin_set_account_permissions", &admin_set_account_permissions, caller(),
          text("accountId").lan_keys("account_id"),
          texts("permissionKeys").lan_keys("permission_keys", "permissionKeys").required(),
          text_map("dataScopes").lan_keys("data_scopes", "dataScopes"))
        .lan(LanReply::ok)
        .key("auth.set_permissions")
        .writes();
    r.add("admin_apply_role_template", &admin_apply_role_template, caller(),
          text("accountId").lan_keys("account_id"), text("roleId").lan_keys("role_id"))
        .lan(LanReply::ok)
        .key("auth.set_permissions")
        .writes();
    r.add("admin_set_employee_overrides", &admin_set_employee_overrides, caller(),
          text("employeeId").lan_keys("employee_id"), texts("permissions").required())
        .lan(LanReply::ok)
        .key("auth.manage_accounts")
        .writes();

    r.add("get_operation_logs", &get_operation_logs, opt_i64("page"),
          opt_i64("perPage").lan_keys("perPage", "per_page"),
          opt_text("actionType").lan_keys("action", "action_type"),
          opt_text("dateRange").lan_keys("date_range").or_build(&date_range_of))
        .lan(LanReply::value_fail)
        .key("system.operation_log")
        .reads();
}

}  // namespace pos::commands::auth
