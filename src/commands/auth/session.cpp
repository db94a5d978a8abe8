#include "commands/auth/session.hpp"

#include "commands/auth/account_rules.hpp"
#include "commands/auth/operation_log.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/record_json.hpp"
#include "core/session_ends.hpp"
#include "db/read_row.hpp"
#include "db/store.hpp"
#include "security/password.hpp"

namespace pos::commands::auth {

POS_RECORD_JSON(LoginResponse)

namespace {

constexpr const char* kUserColumns =
    "SELECT u.id, u.username, u.account_type, u.employee_id, u.role_id, u.must_change_password, "
    "e.name AS employee_name, e.status AS employee_status, r.name AS role_name "
    "FROM user_accounts u LEFT JOIN employees e ON u.employee_id = e.id "
    "LEFT JOIN roles r ON u.role_id = r.id ";

// The account's user and its employee's status, which a login checks.
struct UserRow {
    CurrentUser user;
    std::optional<std::string> employee_status;

    static constexpr auto fields() {
        return std::tuple{field("user", &UserRow::user),
                          field("employee_status", &UserRow::employee_status).lenient_read()};
    }
};

}  // namespace

bool is_bcrypt_text(std::string_view h) {
    if (h.size() != 60 || h[0] != '$' || h[1] != '2' || h[3] != '$' || h[6] != '$') return false;
    if (h[2] != 'a' && h[2] != 'b' && h[2] != 'x' && h[2] != 'y') return false;
    if (h[4] < '0' || h[4] > '9' || h[5] < '0' || h[5] > '9') return false;
    for (char ch : h.substr(7)) {
        bool ok = ch == '.' || ch == '/' || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                  (ch >= '0' && ch <= '9');
        if (!ok) return false;
    }
    return true;
}

Result<std::optional<CurrentUser>> active_current_user(db::Connection& c,
                                                       std::string_view account_id) {
    auto row = POS_TRY(
        c.query_row_optional(std::string(kUserColumns) + "WHERE u.id = ?1 AND u.is_active = 1",
                             {account_id}, db::read_row<UserRow>));
    if (!row) return std::optional<CurrentUser>{};
    fill_access(c, row->user);
    return std::optional<CurrentUser>(std::move(row->user));
}

std::optional<std::string> pc_session_account(db::Connection& c) {
    auto r = c.query_row(
        "SELECT s.user_account_id, u.is_active FROM pc_sessions s JOIN user_accounts u ON "
        "s.user_account_id = u.id WHERE s.id = 'pc_session'",
        {}, [](const db::Row& row) -> Result<std::pair<std::string, bool>> {
            auto id = POS_TRY(row.text(0));
            auto active = POS_TRY(row.i64(1));
            return std::pair{std::move(id), active != 0};
        });
    if (!r) return std::nullopt;
    if (!r->second) {
        // A deactivated account is logged out for good, not only hidden.
        (void)c.execute("DELETE FROM pc_sessions WHERE id = 'pc_session' AND user_account_id = ?1",
                        {r->first});
        return std::nullopt;
    }
    return r->first;
}

Result<SessionsEnded> end_device_sessions(db::Connection& c, std::string_view account_id) {
    POS_TRY(
        c.execute("UPDATE connected_devices SET status = 'disconnected', last_seen = ?1 "
                  "WHERE user_account_id = ?2 AND status = 'active'",
                  {now_text(), account_id}));
    // The sockets those sessions opened on the LAN close with them, once this is committed.
    return SessionsEnded{.account_id = std::string(account_id), .device_row = std::nullopt};
}

Result<std::string> ensure_guest_account(db::Connection& c) {
    const std::string now = now_text();
    std::string role_id = "role-guest";
    if (auto r = c.query_value<std::string>("SELECT id FROM roles WHERE name = '公共账号'")) {
        role_id = *r;
    } else {
        (void)c.execute(
            "INSERT INTO roles (id, name, is_system, description, created_at, updated_at) "
            "VALUES (?1, '公共账号', 0, '公共账号默认角色，管理员可修改权限', ?2, ?2)",
            {role_id, now});
        for (const char* module : {"customer", "appointment", "billing", "inventory", "analytics",
                                   "employee", "ai_basic", "settings"})
            (void)c.execute(
                "INSERT OR IGNORE INTO role_permissions (id, role_id, module_id, can_view, "
                "can_create, can_edit, can_delete) VALUES (?1, ?2, ?3, 1, 0, 0, 0)",
                {new_uuid(), role_id, module});
    }
    if (auto a =
            c.query_value<std::string>("SELECT id FROM user_accounts WHERE username = 'public'"))
        return *a;
    // The hash of two random identifiers that are kept nowhere: nobody can type the password.
    auto hash = security::hash_password(new_uuid() + new_uuid());
    (void)c.execute(
        "INSERT INTO user_accounts (id, username, password_hash, account_type, role_id, "
        "is_active, must_change_password, created_at, updated_at) VALUES ('ua-guest', 'public', "
        "?1, 'guest', ?2, 1, 0, ?3, ?3)",
        {hash.value_or(""), role_id, now});
    return std::string("ua-guest");
}

Result<SessionsEnded> end_account_sessions(db::Connection& c, std::string_view account_id) {
    POS_TRY(c.execute("DELETE FROM pc_sessions WHERE user_account_id = ?1", {account_id}));
    return end_device_sessions(c, account_id);
}

Result<LoginResponse> check_login(std::string username, std::string password) {
    auto c = POS_TRY(db::get_connection());
    auto row = c.query_row(std::string(kUserColumns) + "WHERE u.username = ?1 AND u.is_active = 1",
                           {username}, db::read_row<UserRow>);
    if (!row) {
        spend_password_check(password);
        return fail("用户名或密码错误");
    }
    if (row->employee_status == "inactive" || row->employee_status == "resigned")
        return LoginResponse{false, "该员工已离职，账号已被禁用", std::nullopt};
    CurrentUser user = std::move(row->user);
    fill_access(c, user);

    auto hash = c.query_value<std::string>("SELECT password_hash FROM user_accounts WHERE id = ?1",
                                           {user.id});
    if (!hash) return fail("用户不存在");
    if (!is_bcrypt_text(*hash)) return fail("密码验证失败");
    if (!security::verify_password(password, *hash))
        return LoginResponse{false, "用户名或密码错误", std::nullopt};
    // The shared account opens sessions only through the guest login.
    if (is_shared_guest_account(user.username))
        return LoginResponse{false, kNoPasswordLogin, std::nullopt};
    return LoginResponse{true, "登录成功", std::move(user)};
}

Result<LoginResponse> pc_login(std::string username, std::string password) {
    auto checked = POS_TRY(check_login(std::move(username), std::move(password)));
    if (!checked.success) return checked;
    auto c = POS_TRY(db::get_connection());
    CurrentUser& user = *checked.user;
    std::string now = now_text();
    {
        auto tx = db::Transaction::immediate(c);
        if (!tx) return fail("开启事务失败: " + tx.error());
        if (auto r = c.execute("DELETE FROM pc_sessions"); !r)
            return fail("清除旧会话失败: " + r.error());
        if (auto r = c.execute(
                "INSERT INTO pc_sessions (id, user_account_id, logged_in_at, last_activity_at) "
                "VALUES ('pc_session', ?1, ?2, ?2)",
                {user.id, now});
            !r)
            return fail("写入会话失败: " + r.error());
        // The login stamp belongs to the login: a failure leaves no half-made session behind.
        if (auto r = c.execute(
                "UPDATE user_accounts SET last_login_at = ?1, updated_at = ?1 WHERE id = ?2",
                {now, user.id});
            !r)
            return fail("更新登录时间失败: " + r.error());
        if (auto r = tx->commit(); !r) return fail("提交会话事务失败: " + r.error());
    }
    write_auth_operation_log(c, "login", "auth", "PC端登录: " + user.username, user.id);
    return checked;
}

Status pc_logout() {
    auto c = POS_TRY(db::get_connection());
    auto account = c.query_value<std::string>(
        "SELECT user_account_id FROM pc_sessions WHERE id = 'pc_session'");
    if (auto r = c.execute("DELETE FROM pc_sessions"); !r) return fail("注销失败: " + r.error());
    if (account) write_auth_operation_log(c, "logout", "auth", "PC端注销", *account);
    return ok();
}

Result<std::optional<std::string>> pc_session_actor() {
    auto c = POS_TRY(db::get_connection());
    auto account = pc_session_account(c);
    if (!account) return std::optional<std::string>{};
    auto employee = c.query_value<std::string>(
        "SELECT employee_id FROM user_accounts WHERE id = ?1 AND employee_id <> ''", {*account});
    return employee ? std::move(*employee) : std::move(*account);
}

Result<std::optional<CurrentUser>> pc_get_current_user(const dispatch::Caller& caller) {
    auto c = POS_TRY(db::get_connection());
    auto account = caller.on_lan() ? caller.account_id : pc_session_account(c);
    if (!account) return std::optional<CurrentUser>{};
    auto user = active_current_user(c, *account);
    // A session that cannot be read is no session.
    if (!user) return std::optional<CurrentUser>{};
    return user;
}

Result<bool> pc_check_permission(const dispatch::Caller& caller, std::string permission_key) {
    if (caller.on_lan()) return key_granted(caller.keys, permission_key);
    auto c = POS_TRY(db::get_connection());
    auto account = pc_session_account(c);
    if (!account) return false;
    auto type = c.query_value<std::string>("SELECT account_type FROM user_accounts WHERE id = ?1",
                                           {*account});
    if (!type) return false;
    return account_has_permission(c, *type, *account, permission_key);
}

}  // namespace pos::commands::auth
