// Device accounts: the device login, the guest login, the tablet's connect route, the current
// session and the password change. Every reply carries the account's stored
// must_change_password so the phone can ask for the change.
#include <chrono>

#include "commands/auth/access.hpp"
#include "commands/auth/operation_log.hpp"
#include "commands/auth/session.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/store.hpp"
#include "lan/auth.hpp"
#include "lan/routes.hpp"
#include "lan/token.hpp"
#include "security/password.hpp"

namespace pos::lan {

namespace {

using namespace std::chrono_literals;
namespace accounts = commands::auth;

// A stored text that is not a bcrypt hash cannot be verified, which is not a wrong password.
Result<bool> check_password(const std::string& password, const std::string& hash) {
    if (!accounts::is_bcrypt_text(hash)) return fail("invalid bcrypt hash");
    return security::verify_password(password, hash);
}

constexpr const char* kUnavailable = "服务暂时不可用";
constexpr const char* kBadCredentials = "用户名或密码错误";
constexpr const char* kNoMobile = "该账号未开通移动端登录权限，请联系管理员";
constexpr const char* kQueryFailed = "查询失败";

struct Account {
    std::string id;
    std::string username;
    std::string account_type;
    std::optional<std::string> employee_id;
    std::optional<std::string> role_id;
    bool must_change_password = false;
};

std::optional<std::string> name_of(db::Connection& conn, const char* sql,
                                   const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    auto v = conn.query_value<std::optional<std::string>>(sql, {*id});
    if (!v) return std::nullopt;
    return *v;
}

// The CurrentUser object of a LAN reply, fields in their fixed order.
OJson user_json(db::Connection& conn, const Account& a, const std::vector<std::string>& perms,
                const std::optional<std::string>& employee_name_default) {
    auto employee_name = name_of(conn, "SELECT name FROM employees WHERE id = ?1", a.employee_id);
    if (!employee_name) employee_name = employee_name_default;
    auto role_name = name_of(conn, "SELECT name FROM roles WHERE id = ?1", a.role_id);
    auto scopes = accounts::get_account_data_scopes(conn, a.account_type, a.id);
    OJson u;
    u["id"] = a.id;
    u["username"] = a.username;
    u["account_type"] = a.account_type;
    u["employee_id"] = opt_json(a.employee_id);
    u["employee_name"] = opt_json(employee_name);
    u["role_id"] = opt_json(a.role_id);
    u["role_name"] = opt_json(role_name);
    u["must_change_password"] = a.must_change_password;
    u["permissions"] = perms;
    u["data_scopes"] = OJson::object();
    if (scopes)
        for (const auto& [k, v] : *scopes) u["data_scopes"][k] = v;
    return u;
}

Reply login_reply(const std::string& token, OJson user, const std::string& message) {
    OJson j;
    j["success"] = true;
    j["token"] = token;
    j["user"] = std::move(user);
    j["message"] = message;
    return json_reply(j);
}

// Ends the account's other sessions and opens the new one, together, so that two logins of
// one account at the same moment cannot both stay active. The row stores only the token's
// hash. A failed write is dropped, as the login's writes are; the token is then refused.
void open_session(db::Connection& conn, const Account& a, const std::string& token,
                  const std::string& device_name, const std::string& device_type,
                  const std::string& now) {
    auto tx = db::Transaction::immediate(conn);
    (void)conn.execute(
        "UPDATE connected_devices SET status = 'disconnected', last_seen = ?1 WHERE "
        "user_account_id = ?2 AND status = 'active'",
        {now, a.id});
    (void)conn.execute(
        "INSERT INTO connected_devices (id, device_name, device_type, auth_token, "
        "user_account_id, employee_id, connected_at, last_seen, status) VALUES (?1, ?2, ?3, "
        "?4, ?5, ?6, ?7, ?7, 'active')",
        {new_uuid(), device_name, device_type, hash_token(token), a.id, a.employee_id, now});
    if (tx) (void)tx->commit();
}

Result<Account> read_account(db::Connection& conn, std::string_view where, const std::string& value,
                             std::string* password_hash = nullptr) {
    std::string sql =
        "SELECT id, username, account_type, employee_id, role_id, must_change_password, "
        "password_hash FROM user_accounts WHERE ";
    sql += where;
    return conn.query_row(sql, {value}, [&](const db::Row& r) -> Result<Account> {
        Account a{POS_TRY(r.text(0)),     POS_TRY(r.text(1)),     POS_TRY(r.text(2)),
                  POS_TRY(r.opt_text(3)), POS_TRY(r.opt_text(4)), POS_TRY(r.flag(5))};
        if (password_hash) *password_hash = POS_TRY(r.text(6));
        return a;
    });
}

}  // namespace

Reply handle_login(LanState& s, const Request&, const ConnectRequest& body) {
    if (!body.username) return error_reply({400, "请输入用户名"});
    const std::string& username = *body.username;
    // The key holds the user name's digest: the same name counts alike, and a huge name sent
    // again and again cannot grow the table by its size.
    if (auto r = check_rate_limit(s.rate_limits, "login:" + hash_token(username), 10, 300s); !r)
        return error_reply(r.error());
    auto conn = db::get_connection();
    if (!conn) return error_reply({500, kUnavailable});
    if (auto m = check_mobile_access(*conn); !m) return error_reply(m.error());

    std::string hash;
    auto account = read_account(*conn, "username = ?1 AND is_active = 1", username, &hash);
    if (!account) {
        if (account.error() == "Query returned no rows") return error_reply({401, kBadCredentials});
        return error_reply({500, kQueryFailed});
    }
    auto matches = check_password(body.password.value_or(""), hash);
    if (!matches) return error_reply({500, "密码验证失败: " + matches.error()});
    if (!*matches) return error_reply({401, kBadCredentials});

    auto perms = accounts::get_effective_permissions(*conn, account->account_type, account->id);
    if (!perms) return error_reply({500, perms.error()});
    if (!has_permission(*perms, "mobile.access")) return error_reply({403, kNoMobile});
    OJson user = user_json(*conn, *account, *perms, std::nullopt);

    auto token = new_device_token();
    if (!token) return error_reply({500, kUnavailable});
    std::string now = now_text();
    open_session(*conn, *account, *token, body.device_name.value_or("手机"),
                 body.device_type.value_or("phone"), now);
    (void)conn->execute(
        "UPDATE user_accounts SET last_login_at = ?1, updated_at = ?1 WHERE id = ?2",
        {now, account->id});
    accounts::write_auth_operation_log(*conn, "login", "auth", "移动端登录 " + account->username,
                                       account->id);
    return login_reply(*token, std::move(user), "登录成功");
}

Reply handle_guest_login(LanState& s, const Request& req) {
    // Keyed on the TCP peer: forwarding headers are the caller's own words, and nothing
    // stands in front of this server to vouch for them.
    if (auto r = check_rate_limit(s.rate_limits, "guest:" + req.peer, 5, 60s); !r)
        return error_reply(r.error());
    auto conn = db::get_connection();
    if (!conn) return error_reply({500, kUnavailable});
    if (auto m = check_mobile_access(*conn); !m) return error_reply(m.error());
    std::string now = now_text();

    std::string role_id = "role-guest";
    if (auto r = conn->query_value<std::string>("SELECT id FROM roles WHERE name = '公共账号'")) {
        role_id = *r;
    } else {
        (void)conn->execute(
            "INSERT INTO roles (id, name, is_system, description, created_at, updated_at) "
            "VALUES (?1, '公共账号', 0, '公共账号默认角色，管理员可修改权限', ?2, ?2)",
            {role_id, now});
        for (const char* module : {"customer", "appointment", "billing", "inventory", "analytics",
                                   "employee", "ai_basic", "settings"})
            (void)conn->execute(
                "INSERT OR IGNORE INTO role_permissions (id, role_id, module_id, can_view, "
                "can_create, can_edit, can_delete) VALUES (?1, ?2, ?3, 1, 0, 0, 0)",
                {new_uuid(), role_id, module});
    }
    std::string account_id = "ua-guest";
    if (auto a = conn->query_value<std::string>(
            "SELECT id FROM user_accounts WHERE username = 'public'")) {
        account_id = *a;
    } else {
        // A random password that is kept nowhere: the shared account cannot be logged into
        // with a password.
        auto secret = new_device_token();
        std::string hash;
        if (secret) hash = security::hash_password(*secret).value_or("");
        (void)conn->execute(
            "INSERT INTO user_accounts (id, username, password_hash, account_type, role_id, "
            "is_active, must_change_password, created_at, updated_at) VALUES (?1, 'public', ?2, "
            "'guest', ?3, 1, 0, ?4, ?4)",
            {account_id, hash, role_id, now});
    }
    auto account = read_account(*conn, "id = ?1", account_id);
    if (!account) return error_reply({500, kQueryFailed});
    auto active =
        conn->query_value<bool>("SELECT is_active FROM user_accounts WHERE id = ?1", {account_id});
    if (!active) return error_reply({500, kQueryFailed});
    if (account->account_type != "guest" || !*active) return error_reply({403, kNoMobile});

    auto perms = accounts::get_effective_permissions(*conn, account->account_type, account->id);
    if (!perms) return error_reply({500, perms.error()});
    OJson user = user_json(*conn, *account, *perms, std::string("公共用户"));

    auto token = new_device_token();
    if (!token) return error_reply({500, kUnavailable});
    open_session(*conn, *account, *token, "公共用户", "guest", now);
    accounts::write_auth_operation_log(*conn, "login", "api", "公共账号登录", account->id);
    return login_reply(*token, std::move(user), "公共账号登录成功");
}

Reply handle_tablet_connect(LanState& s, const Request& req, const ConnectRequest& body) {
    if (body.username) return handle_login(s, req, body);
    return handle_guest_login(s, req);
}

Reply handle_auth_me(LanState&, const Request& req) {
    auto token = extract_auth_token(req);
    if (!token) return error_reply(token.error());
    auto conn = db::get_connection();
    if (!conn) return error_reply({500, kUnavailable});
    auto session = find_session(*conn, *token);
    if (!session) return error_reply(session.error());
    auto account = read_account(*conn, "id = ?1 AND is_active = 1", session->account_id);
    if (!account) return error_reply({500, kQueryFailed});
    auto perms = accounts::get_effective_permissions(*conn, account->account_type, account->id);
    if (!perms) return error_reply({500, perms.error()});
    if (!has_permission(*perms, "mobile.access")) return error_reply({403, kNoMobile});
    return login_reply(*token, user_json(*conn, *account, *perms, std::nullopt), "");
}

Reply handle_change_password(LanState& s, const Request& req, const ChangePasswordRequest& body) {
    auto token = extract_auth_token(req);
    if (!token) return error_reply(token.error());
    auto conn = db::get_connection();
    if (!conn) return error_reply({500, kUnavailable});
    auto session = find_session(*conn, *token);
    if (!session) return error_reply(session.error());
    // Guessing the old password from a stolen session is slowed like a login.
    if (auto r = check_rate_limit(s.rate_limits, "password:" + session->account_id, 10, 300s); !r)
        return error_reply(r.error());
    if (body.new_password.empty()) return error_reply({400, "新密码不能为空"});

    std::string hash;
    auto account = read_account(*conn, "id = ?1", session->account_id, &hash);
    if (!account) return error_reply({404, "用户不存在"});
    auto matches = check_password(body.old_password, hash);
    if (!matches) return error_reply({500, "验证失败"});
    if (!*matches) return error_reply({400, "旧密码不正确"});
    auto new_hash = security::hash_password(body.new_password);
    if (!new_hash) return error_reply({500, "加密失败"});

    // The new hash, the end of every device session of the account and the log row together.
    auto tx = db::Transaction::immediate(*conn);
    if (!tx) return error_reply({500, "更新密码失败"});
    auto updated = conn->execute(
        "UPDATE user_accounts SET password_hash = ?1, must_change_password = 0, updated_at = ?2 "
        "WHERE id = ?3",
        {*new_hash, now_text(), account->id});
    if (!updated) return error_reply({500, "更新密码失败"});
    end_account_sessions(*conn, account->id);
    accounts::write_auth_operation_log(*conn, "change_password", "auth",
                                       "移动端修改密码 " + account->username, account->id,
                                       account->id);
    if (!tx->commit()) return error_reply({500, "更新密码失败"});
    OJson j;
    j["message"] = "密码修改成功";
    j["success"] = true;
    return json_reply(j);
}

}  // namespace pos::lan
