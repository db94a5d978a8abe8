/*
 * Reads and replaces the access stored for one account, and writes an employee's override text.
 * The read shows an account's own granted keys, and falls back to the effective keys of its role
 * when it has no key rows. Both writers of account access end in one function, which checks the
 * caller first and then swaps keys and scopes in a single transaction. Applying a role template
 * only gathers the role's keys and scopes and hands them to that function, so the same refusals
 * apply.
 */
#include "commands/auth/account_permissions.hpp"

#include "commands/auth/account_rules.hpp"
#include "commands/auth/rows.hpp"
#include "core/ids.hpp"
#include "core/record_json.hpp"
#include "core/text.hpp"
#include "db/store.hpp"

namespace pos::commands::auth {

Result<AccountPermissions> admin_get_account_permissions(std::string account_id) {
    auto c = POS_TRY(db::get_connection());
    AccountPermissions out;
    out.account_id = account_id;
    out.permissions = POS_TRY(detail::read_texts(
        c, "SELECT permission_key FROM account_permissions WHERE account_id = ?1 AND granted = 1",
        account_id, "查询账号权限失败: ", "读取权限失败: "));
    // Counts rows of either granted value, since the list above holds granted ones only. An
    // account with two rows, both granted = 0, has an empty list but a count of 2, so it stays
    // empty instead of showing its role's keys.
    auto count = c.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM account_permissions WHERE account_id = ?1", {account_id});
    if (out.permissions.empty() && (!count || *count == 0)) {
        // No rows of its own: the editor shows what the account draws from its role.
        auto type = c.query_value<std::string>(
            "SELECT account_type FROM user_accounts WHERE id = ?1", {account_id});
        if (!type) return fail("账号不存在");
        auto keys = get_effective_permissions(c, *type, account_id);
        out.permissions = keys ? std::move(*keys) : std::vector<std::string>{};
    }
    // Scopes as stored, never the "admin" shortcut, so the editor shows the real rows.
    auto scopes = get_account_data_scopes(c, "", account_id);
    out.data_scopes = scopes ? std::move(*scopes) : ScopeMap{};
    return out;
}

// Every check runs before the transaction opens, so a refused call has deleted nothing. Keys and
// scopes are each replaced by delete and insert. An empty key list leaves no rows, and an account
// without rows draws its keys from its role.
Status admin_set_account_permissions(const dispatch::Caller& caller, std::string account_id,
                                     std::vector<std::string> permission_keys,
                                     ScopeMap data_scopes) {
    auto c = POS_TRY(db::get_connection());
    auto grantor = POS_TRY(grantor_of(c, caller));
    POS_TRY(may_touch_account(c, grantor, account_id));
    if (grantor.is_self(account_id)) return fail(kNotOwnAccess);
    POS_TRY(may_grant(grantor, permission_keys));
    const Actor by = Actor::of(caller);
    ScopeMap scopes = merge_default_data_scopes(std::move(data_scopes));
    {
        auto tx = db::Transaction::immediate(c);
        if (!tx) return fail("开启事务失败: " + tx.error());
        POS_TRY_CTX(
            c.execute("DELETE FROM account_permissions WHERE account_id = ?1", {account_id}),
            "清除旧权限失败: ");
        for (const auto& key : permission_keys) {
            POS_TRY_CTX(c.execute("INSERT INTO account_permissions (id, account_id, "
                                  "permission_key, granted) VALUES (?1, ?2, ?3, 1)",
                                  {new_uuid(), account_id, key}),
                        "写入权限失败: ");
        }
        POS_TRY_CTX(
            c.execute("DELETE FROM account_data_scopes WHERE account_id = ?1", {account_id}),
            "清除旧数据范围失败: ");
        for (const auto& [key, value] : scopes) {
            POS_TRY_CTX(c.execute("INSERT INTO account_data_scopes (id, account_id, scope_key, "
                                  "scope_value) VALUES (?1, ?2, ?3, ?4)",
                                  {new_uuid(), account_id, key, value}),
                        "写入数据范围失败: ");
        }
        if (auto r = tx->commit(); !r) return fail("提交事务失败: " + r.error());
    }
    // Logged after the commit and as best effort, so a failed log entry does not turn a saved
    // change into an error.
    best_effort(write_auth_operation_log(c, "update", "auth", "设置账号权限: " + account_id,
                                         operator_of(c, by), account_id));
    return ok();
}

Status admin_apply_role_template(const dispatch::Caller& caller, std::string account_id,
                                 std::string role_id) {
    std::vector<std::string> keys;
    ScopeMap scopes;
    {
        auto c = POS_TRY(db::get_connection());
        // Only module_id values with a dot are template keys: "orders.view" would be copied, a
        // plain "orders" would not. The inner block ends the use of this connection before the
        // setter gets its own.
        keys = POS_TRY(detail::read_texts(
            c,
            "SELECT module_id FROM role_permissions WHERE role_id = ?1 AND module_id LIKE '%.%' "
            "AND can_view = 1",
            role_id, "查询角色模板权限失败: ", "读取模板权限失败: "));
        scopes = POS_TRY(
            detail::read_scopes(c, role_id, "查询模板数据范围失败: ", "读取模板数据范围失败: "));
    }
    return admin_set_account_permissions(caller, std::move(account_id), std::move(keys),
                                         std::move(scopes));
}

Status admin_set_employee_overrides(const dispatch::Caller& caller, std::string employee_id,
                                    std::vector<std::string> permissions) {
    auto c = POS_TRY(db::get_connection());
    auto grantor = POS_TRY(grantor_of(c, caller));
    // The target is an employee, not an account, so the administrator rule is checked through the
    // accounts linked to it. One linked "admin" account is enough to refuse, and so is a count
    // that cannot be read.
    if (!grantor.is_admin()) {
        auto admins = c.query_value<std::int64_t>(
            "SELECT COUNT(*) FROM user_accounts WHERE employee_id = ?1 AND account_type = 'admin'",
            {employee_id});
        if (!admins || *admins != 0) return fail(kAdminOnly);
    }
    if (grantor.employee_id && *grantor.employee_id == employee_id) return fail(kNotOwnAccess);
    POS_TRY(may_grant(grantor, permissions));
    // The whole text is replaced: keys "a.view" and "b.edit" are stored as "a.view,b.edit", and an
    // empty list stores an empty text.
    POS_TRY_CTX(c.execute("UPDATE employees SET extra_permissions = ?1 WHERE id = ?2",
                          {join(permissions, ","), employee_id}),
                "设置员工权限覆盖失败: ");
    return ok();
}

}  // namespace pos::commands::auth
