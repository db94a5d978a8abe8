/*
 * Lists, creates and changes user accounts. Creation and change both resolve the caller to a
 * grantor first and test the account type and the role's keys against it before anything is
 * written. Creation may pick a role from the employee's post when none is given. A change writes
 * its fields in one transaction, and a deactivation ends the account's sessions inside it, while
 * the notice about those sessions goes out only after the commit. Both write a best-effort log
 * entry last.
 */
#include "commands/auth/accounts.hpp"

#include "commands/auth/account_rules.hpp"
#include "commands/auth/session.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/record_json.hpp"
#include "db/read_row.hpp"
#include "db/store.hpp"
#include "security/password.hpp"

namespace pos::commands::auth {

// The left joins keep accounts that have no employee or role, whose names then come back as null.
// The aliases employee_name and role_name match the names in UserAccount::fields().
Result<std::vector<UserAccount>> admin_get_user_accounts() {
    auto c = POS_TRY(db::get_connection());
    auto st = c.prepare(
        "SELECT u.id, u.username, u.account_type, u.employee_id, u.role_id, u.is_active, "
        "u.must_change_password, u.last_login_at, u.created_at, e.name AS employee_name, "
        "r.name AS role_name FROM user_accounts u LEFT JOIN employees e ON u.employee_id = e.id "
        "LEFT JOIN roles r ON u.role_id = r.id ORDER BY u.created_at DESC");
    if (!st) return fail("查询用户账号失败: " + st.error());
    // A row that cannot be read fails the list rather than shortening it.
    auto rows = st->collect(db::read_row<UserAccount>);
    if (!rows) return fail("读取用户数据失败: " + rows.error());
    return rows;
}

namespace {

// The permission template of an employee's post, for an account made without one: a new
// account of a technician may at least do a technician's work. None for another post, an
// unknown employee or a template that is gone.
std::optional<std::string> post_template(db::Connection& c, const std::string& employee_id) {
    auto post =
        c.query_value<std::string>("SELECT role FROM employees WHERE id = ?1", {employee_id});
    if (!post) return std::nullopt;
    static constexpr std::pair<std::string_view, std::string_view> kTemplates[] = {
        {"technician", "role-technician"},
        {"receptionist", "role-receptionist"},
        {"manager", "role-manager"},
        {"trainee", "role-trainee"},
    };
    // The post must match exactly, and its template counts only if the roles table still has it:
    // "technician" gives "role-technician" when that row exists, otherwise none. A failed lookup
    // also gives none.
    for (const auto& [role, id] : kTemplates) {
        if (*post != role) continue;
        auto there = c.query_value<std::int64_t>("SELECT COUNT(*) FROM roles WHERE id = ?1",
                                                 {std::string(id)});
        if (there && *there > 0) return std::string(id);
    }
    return std::nullopt;
}

}  // namespace

// The password is checked before the database is opened, and the grantor's rights before the user
// name is looked up or the hash computed. A role chosen by the caller that holds keys the grantor
// lacks fails the call, whereas a role derived from the post is just left out.
Result<std::string> admin_create_user_account(const dispatch::Caller& caller, std::string username,
                                              std::string password, std::string account_type,
                                              std::optional<std::string> employee_id,
                                              std::optional<std::string> role_id) {
    if (password.empty()) return fail("密码不能为空");
    POS_TRY(acceptable_new_password(password));
    auto c = POS_TRY(db::get_connection());
    auto grantor = POS_TRY(grantor_of(c, caller));
    if (account_type == "admin" && !grantor.is_admin()) return fail(kAdminOnly);
    if (role_id) POS_TRY(may_grant(grantor, POS_TRY(role_keys(c, *role_id))));
    // Without a chosen template the post's own, when the grantor may grant it (nothing
    // escalates: otherwise the account starts without keys, as before).
    if (!role_id && employee_id && !employee_id->empty()) {
        if (auto post = post_template(c, *employee_id)) {
            auto keys = role_keys(c, *post);
            // role_id is set only when the keys could be read and the grantor may grant all of
            // them; in every other case it stays empty and creation goes on.
            if (keys && may_grant(grantor, *keys)) role_id = std::move(post);
        }
    }
    const Actor by = Actor::of(caller);
    // The query yields a value only when a row has this name, so the presence of the value
    // decides, not the number.
    auto taken =
        c.query_value<std::int64_t>("SELECT 1 FROM user_accounts WHERE username = ?1", {username});
    if (taken) return fail("用户名已存在");
    std::string id = new_uuid();
    std::string now = now_text();
    auto hash = POS_TRY_CTX(security::hash_password(password), "密码加密失败: ");
    // The account starts active and without a forced password change. ?7 is bound once and fills
    // both created_at and updated_at, so the two are equal on a new account.
    POS_TRY_CTX(c.execute("INSERT INTO user_accounts (id, username, password_hash, account_type, "
                          "employee_id, role_id, is_active, must_change_password, created_at, "
                          "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, 0, ?7, ?7)",
                          {id, username, hash, account_type, employee_id, role_id, now}),
                "创建用户失败: ");
    best_effort(write_auth_operation_log(c, "create", "auth", "创建用户账号: " + username,
                                         operator_of(c, by), id));
    return id;
}

// An argument that is none leaves its column as it is, so this function cannot set a link back to
// null. The grantor checks come first, then the comparison with the stored row, then the writes.
Status admin_update_user_account(const dispatch::Caller& caller, std::string id,
                                 std::optional<std::string> username,
                                 std::optional<std::string> account_type,
                                 std::optional<std::string> employee_id,
                                 std::optional<std::string> role_id,
                                 std::optional<bool> is_active) {
    auto c = POS_TRY(db::get_connection());
    auto grantor = POS_TRY(grantor_of(c, caller));
    POS_TRY(may_touch_account(c, grantor, id));
    if (account_type == "admin" && !grantor.is_admin()) return fail(kAdminOnly);
    // Only a field that really changes counts, so an edit form sent back whole still saves.
    auto stored = c.query_row(
        "SELECT account_type, role_id FROM user_accounts WHERE id = ?1", {id},
        [](const db::Row& r) -> Result<std::pair<std::string, std::optional<std::string>>> {
            return std::pair{POS_TRY(r.text(0)), POS_TRY(r.opt_text(1))};
        });
    // With "staff" and no role stored, sending "staff" again is no change, while sending
    // "role-manager" is one, because an empty optional differs from any value. If the stored row
    // could not be read, every given value counts as a change, so the checks below still apply.
    bool type_changes = account_type && (!stored || stored->first != *account_type);
    bool role_changes = role_id && (!stored || stored->second != *role_id);
    // Other fields of one's own account, such as the user name, pass this check. A grantor without
    // an account is never its own target.
    if (grantor.is_self(id) && (type_changes || role_changes)) return fail(kNotOwnAccess);
    if (role_changes) POS_TRY(may_grant(grantor, POS_TRY(role_keys(c, *role_id))));
    std::string now = now_text();
    // Taken before a deactivation can end the operator's own session.
    auto operator_id = operator_of(c, Actor::of(caller));
    // Declared outside the block so that the ended sessions outlive the transaction; it stays
    // empty unless the account is deactivated.
    std::optional<SessionsEnded> ended;
    {
        auto tx = db::Transaction::immediate(c);
        if (!tx) return fail("开启事务失败: " + tx.error());
        // Writes one column and stamps updated_at with the same time for every field of the call.
        // The column name is spliced into the SQL text, so it must stay a literal from this
        // function; the value is bound as a parameter.
        auto set = [&](const char* column, db::Param value, const char* message) -> Status {
            auto r = c.execute(std::string("UPDATE user_accounts SET ") + column +
                                   " = ?1, updated_at = ?2 WHERE id = ?3",
                               {std::move(value), now, id});
            if (!r) return fail(message + r.error());
            return ok();
        };
        if (username) POS_TRY(set("username", *username, "更新用户名失败: "));
        if (account_type) POS_TRY(set("account_type", *account_type, "更新账号类型失败: "));
        if (employee_id) POS_TRY(set("employee_id", *employee_id, "更新员工关联失败: "));
        if (role_id) POS_TRY(set("role_id", *role_id, "更新角色失败: "));
        // The flag and the end of the sessions share the transaction, so a failure to end them
        // returns before the commit.
        if (is_active) {
            POS_TRY(set("is_active", *is_active, "更新账号状态失败: "));
            // A deactivated account is logged out everywhere at once.
            if (!*is_active) ended = POS_TRY_CTX(end_account_sessions(c, id), "更新账号状态失败: ");
        }
        if (auto r = tx->commit(); !r) return fail("提交事务失败: " + r.error());
    }
    // Its sockets close once the deactivation is committed.
    if (ended) post_sessions_ended(*ended);
    best_effort(
        write_auth_operation_log(c, "update", "auth", "更新用户账号: " + id, operator_id, id));
    return ok();
}

}  // namespace pos::commands::auth
