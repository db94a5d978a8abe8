/*
 * Keeps roles in the roles table, and what a role grants in role_permissions rows, to which a
 * template adds scopes in account_data_scopes. Both permission writers check the caller's right to
 * grant before they open a transaction, then delete the role's old rows and insert the new set
 * inside it. The operation log is written after the change is stored, so its outcome does not
 * alter the answer. Listing runs one query for the roles and a further one per role for its flags.
 */
#include "commands/auth/roles.hpp"

#include <set>

#include "commands/auth/account_rules.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/record_json.hpp"
#include "core/text.hpp"
#include "db/read_row.hpp"
#include "db/store.hpp"

namespace pos::commands::auth {

// Starting from an object makes a role without rows come out as {} rather than null. If two rows
// share a module id, the later one overwrites the earlier.
void to_json(OJson& j, const RolePermissions& p) {
    j = OJson::object();
    for (const auto& row : p.rows) j[row.module_id] = row.flags;
}

namespace {

// Null and false both become 0, so the difference between unset and refused is lost once stored.
int flag(const std::optional<bool>& f) {
    return f.value_or(false) ? 1 : 0;
}

}  // namespace

Result<std::vector<Role>> admin_get_roles() {
    auto c = POS_TRY(db::get_connection());
    auto st = c.prepare(
        "SELECT id, name, description, is_system, created_at FROM roles ORDER BY "
        "created_at ASC");
    if (!st) return fail("查询角色失败: " + st.error());
    // A role or a flag row that cannot be read fails the list rather than hiding part of it.
    auto roles = st->collect(db::read_row<Role>);
    if (!roles) return fail("读取角色数据失败: " + roles.error());
    // The role query has no permissions column, so each role's rows are filled in here; a role
    // with none keeps an empty list.
    for (auto& role : *roles) {
        auto flags = c.query_list(
            "SELECT module_id, can_view, can_create, can_edit, can_delete FROM role_permissions "
            "WHERE role_id = ?1",
            {role.id}, db::read_row<ModuleFlags>);
        if (!flags) return fail("读取角色数据失败: " + flags.error());
        role.permissions.rows = std::move(*flags);
    }
    return roles;
}

// The role is stored with is_system 0, which is what lets admin_delete_role remove it later. No
// permission rows are written here; the two permission writers add those.
Result<std::string> admin_create_role(const Actor& by, std::string name,
                                      std::optional<std::string> description) {
    auto c = POS_TRY(db::get_connection());
    // Made before the insert because the row, the log entry and the answer all carry the same id.
    std::string id = new_uuid();
    POS_TRY_CTX(c.execute("INSERT INTO roles (id, name, description, is_system, created_at, "
                          "updated_at) VALUES (?1, ?2, ?3, 0, ?4, ?4)",
                          {id, name, description, now_text()}),
                "创建角色失败: ");
    best_effort(
        write_auth_operation_log(c, "create", "auth", "创建角色: " + name, operator_of(c, by), id));
    return id;
}

// An absent field leaves its column untouched, while an empty string is written as given. With
// neither field given no row changes, yet the update is still logged.
Status admin_update_role(const Actor& by, std::string id, std::optional<std::string> name,
                         std::optional<std::string> description) {
    auto c = POS_TRY(db::get_connection());
    std::string now = now_text();
    {
        // An immediate transaction takes SQLite's write lock at the start, so a competing writer
        // shows up here and not halfway through. The block closes the transaction before the log
        // is written.
        auto tx = db::Transaction::immediate(c);
        if (!tx) return fail("开启事务失败: " + tx.error());
        if (name)
            POS_TRY_CTX(c.execute("UPDATE roles SET name = ?1, updated_at = ?2 WHERE id = ?3",
                                  {*name, now, id}),
                        "更新角色名失败: ");
        if (description)
            POS_TRY_CTX(
                c.execute("UPDATE roles SET description = ?1, updated_at = ?2 WHERE id = ?3",
                          {*description, now, id}),
                "更新角色描述失败: ");
        if (auto r = tx->commit(); !r) return fail("提交事务失败: " + r.error());
    }
    best_effort(
        write_auth_operation_log(c, "update", "auth", "更新角色: " + id, operator_of(c, by), id));
    return ok();
}

Status admin_delete_role(const Actor& by, std::string id) {
    auto c = POS_TRY(db::get_connection());
    // A failed read, an unknown id and a system role all get the same refusal; only a stored 0
    // goes on.
    auto is_system = c.query_value<std::int64_t>("SELECT is_system FROM roles WHERE id = ?1", {id});
    if (!is_system || *is_system != 0) return fail("系统内置角色无法删除");
    auto users =
        c.query_value<std::int64_t>("SELECT COUNT(*) FROM user_accounts WHERE role_id = ?1", {id});
    if (users && *users > 0)
        return fail("该角色已被 " + std::to_string(*users) + " 个账号使用，无法删除");
    POS_TRY_CTX(c.execute("DELETE FROM roles WHERE id = ?1", {id}), "删除角色失败: ");
    best_effort(
        write_auth_operation_log(c, "delete", "auth", "删除角色: " + id, operator_of(c, by), id));
    return ok();
}

// The grant check works on permission keys, so the flags are first turned into keys: "orders" with
// view and edit set becomes "orders.view" and "orders.edit". The flags themselves are stored as
// given, one row per map entry.
Status admin_set_role_permissions(const dispatch::Caller& caller, std::string role_id,
                                  std::map<std::string, PermissionFlags> permissions) {
    auto c = POS_TRY(db::get_connection());
    {
        // The keys the rows will give, read as the role's keys are read: key rows where any
        // has a dot, else "{module}.{action}" for each flag set.
        std::vector<std::string> keyed, derived;
        for (const auto& [module, f] : permissions) {
            if (module.find('.') != std::string::npos) {
                // A name with a dot is already a whole key and counts through can_view alone, the
                // same form in which the template writer stores its keys.
                if (f.can_view.value_or(false)) keyed.push_back(module);
                continue;
            }
            if (f.can_view.value_or(false)) derived.push_back(module + ".view");
            if (f.can_create.value_or(false)) derived.push_back(module + ".create");
            if (f.can_edit.value_or(false)) derived.push_back(module + ".edit");
            if (f.can_delete.value_or(false)) derived.push_back(module + ".delete");
        }
        auto grantor = POS_TRY(grantor_of(c, caller));
        // A refusal returns here, before any row has been touched.
        POS_TRY(may_grant(grantor, keyed.empty() ? derived : keyed));
    }
    const Actor by = Actor::of(caller);
    {
        auto tx = db::Transaction::immediate(c);
        if (!tx) return fail("Failed to start transaction: " + tx.error());
        // Clearing first means that a module left out of the map loses its row, and an empty map
        // leaves the role with none. Delete and inserts must share the transaction, or a failed
        // insert would leave the role stripped.
        POS_TRY_CTX(c.execute("DELETE FROM role_permissions WHERE role_id = ?1", {role_id}),
                    "清除旧权限失败: ");
        std::string now = now_text();
        for (const auto& [module, f] : permissions) {
            POS_TRY_CTX(c.execute("INSERT INTO role_permissions (id, role_id, module_id, "
                                  "can_view, can_create, can_edit, can_delete) VALUES (?1, ?2, "
                                  "?3, ?4, ?5, ?6, ?7)",
                                  {new_uuid(), role_id, module, flag(f.can_view),
                                   flag(f.can_create), flag(f.can_edit), flag(f.can_delete)}),
                        "写入权限失败: ");
        }
        POS_TRY_CTX(c.execute("UPDATE roles SET updated_at = ?1 WHERE id = ?2", {now, role_id}),
                    "更新角色时间失败: ");
        if (auto r = tx->commit(); !r) return fail("Failed to commit permissions: " + r.error());
    }
    best_effort(write_auth_operation_log(c, "update", "auth", "设置角色权限: " + role_id,
                                         operator_of(c, by), role_id));
    return ok();
}

Status admin_set_role_template_permissions(const dispatch::Caller& caller, std::string role_id,
                                           std::vector<std::string> permission_keys,
                                           ScopeMap data_scopes) {
    auto c = POS_TRY(db::get_connection());
    POS_TRY(may_grant(POS_TRY(grantor_of(c, caller)), permission_keys));
    const Actor by = Actor::of(caller);
    // The caller's scopes are merged with the defaults before the transaction, so an empty
    // argument still brings the defaults in.
    ScopeMap scopes = merge_default_data_scopes(std::move(data_scopes));
    {
        auto tx = db::Transaction::immediate(c);
        if (!tx) return fail("开启事务失败: " + tx.error());
        POS_TRY_CTX(c.execute("DELETE FROM role_permissions WHERE role_id = ?1", {role_id}),
                    "清除模板权限失败: ");
        std::set<std::string> taken;
        for (const auto& raw : permission_keys) {
            std::string key = trim(raw);
            // Blank keys are dropped before they reach the set, and insert reports false for a
            // repeat. For example " orders.view ", "orders.view" and "" give a single row,
            // "orders.view".
            if (key.empty() || !taken.insert(key).second) continue;
            POS_TRY_CTX(c.execute("INSERT INTO role_permissions (id, role_id, module_id, "
                                  "can_view, can_create, can_edit, can_delete) VALUES (?1, ?2, "
                                  "?3, 1, 0, 0, 0)",
                                  {new_uuid(), role_id, key}),
                        "写入模板权限失败: ");
        }
        // A template's scopes share the table with those of accounts, the role id standing in
        // account_id. Deleting by that id clears this role's scopes only.
        POS_TRY_CTX(c.execute("DELETE FROM account_data_scopes WHERE account_id = ?1", {role_id}),
                    "清除模板数据范围失败: ");
        for (const auto& [key, value] : scopes) {
            // Trimming only tests for blanks here; key and value are stored untrimmed, unlike the
            // permission keys above.
            if (trim(key).empty() || trim(value).empty()) continue;
            POS_TRY_CTX(c.execute("INSERT INTO account_data_scopes (id, account_id, scope_key, "
                                  "scope_value) VALUES (?1, ?2, ?3, ?4)",
                                  {new_uuid(), role_id, key, value}),
                        "写入模板数据范围失败: ");
        }
        (void)c.execute("UPDATE roles SET updated_at = ?1 WHERE id = ?2", {now_text(), role_id});
        if (auto r = tx->commit(); !r) return fail("提交模板权限失败: " + r.error());
    }
    best_effort(write_auth_operation_log(c, "update", "auth", "保存权限模板: " + role_id,
                                         operator_of(c, by), role_id));
    return ok();
}

}  // namespace pos::commands::auth
