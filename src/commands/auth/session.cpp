/*
 * Decides password logins, keeps the PC's single session row and ends the sessions of accounts. A
 * PC login passes the in-memory slowdown, then decide_login, then a transaction that replaces the
 * session row; later questions from the desktop find their account through pc_session_account,
 * while LAN callers bring their own. The functions that end sessions build on one another, from
 * device sessions up to all accounts of an employee. They work on the caller's connection and open
 * no transaction, so the caller decides when their changes and notices take effect.
 */
#include "commands/auth/session.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "commands/auth/account_rules.hpp"
#include "commands/auth/device_keys.hpp"
#include "commands/auth/operation_log.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/record_json.hpp"
#include "core/session_ends.hpp"
#include "db/read_row.hpp"
#include "db/seed.hpp"
#include "db/store.hpp"
#include "security/password.hpp"

namespace pos::commands::auth {

namespace {

// One text for an unknown name, a wrong password and the shared guest account, so the wording does
// not tell these cases apart.
constexpr const char* kBadCredentials = "用户名或密码错误";
constexpr const char* kEmployeeGone = "该员工已离职，账号已被禁用";

// Left joins keep accounts that have no employee or no role. The text ends in a space because
// callers append their WHERE clause directly. The password hash is left out, so it never travels
// with the user; decide_login reads it separately.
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

// The length test comes first, which keeps the fixed indexes in range and refuses an empty text. A
// prefix such as "$2b$10$" takes 7 characters and leaves 53 for salt and hash. The cost is checked
// only for being two digits, not for its range.
bool is_bcrypt_text(std::string_view h) {
    if (h.size() != 60 || h[0] != '$' || h[1] != '2' || h[3] != '$' || h[6] != '$') return false;
    if (h[2] != 'a' && h[2] != 'b' && h[2] != 'x' && h[2] != 'y') return false;
    if (h[4] < '0' || h[4] > '9' || h[5] < '0' || h[5] > '9') return false;
    // These 64 characters are bcrypt's own base64 alphabet, which has '.' and no '+' or '='.
    for (char ch : h.substr(7)) {
        bool ok = ch == '.' || ch == '/' || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                  (ch >= '0' && ch <= '9');
        if (!ok) return false;
    }
    return true;
}

// Three outcomes: a user, none when the account is missing or inactive, and an error when the row
// cannot be read. Access is filled in only for a row that was found.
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
    // No session, a session whose account row is gone (the inner join drops it) and a failed read
    // all count as no session.
    if (!r) return std::nullopt;
    // The delete also names the account, so a session that another login has put in its place
    // meanwhile stays.
    if (!r->second) {
        // A deactivated account is logged out for good, not only hidden.
        (void)c.execute("DELETE FROM pc_sessions WHERE id = 'pc_session' AND user_account_id = ?1",
                        {r->first});
        return std::nullopt;
    }
    return r->first;
}

Result<SessionsEnded> end_device_sessions(db::Connection& c, std::string_view account_id,
                                          std::string_view at) {
    // Only active rows are touched, so a device that was already disconnected keeps its earlier
    // last_seen.
    POS_TRY(
        c.execute("UPDATE connected_devices SET status = 'disconnected', last_seen = ?1 "
                  "WHERE user_account_id = ?2 AND status = 'active'",
                  {at.empty() ? now_text() : std::string(at), account_id}));
    // The sockets those sessions opened on the LAN close with them, once this is committed.
    return SessionsEnded{.account_id = std::string(account_id), .device_row = std::nullopt};
}

Result<std::string> ensure_guest_account(db::Connection& c) {
    return db::seed::shared_guest_account(c, &security::hash_password);
}

// Keys go before sessions, and a failure at either step returns an error without a notice. The
// caller should then roll back.
Result<SessionsEnded> end_device_access(db::Connection& c, std::string_view account_id) {
    POS_TRY(end_device_keys(c, account_id));
    return end_device_sessions(c, account_id);
}

// Adds the PC session to what end_device_access ends. The delete matches on the account, so
// another account's PC session is left alone.
Result<SessionsEnded> end_account_sessions(db::Connection& c, std::string_view account_id) {
    POS_TRY(c.execute("DELETE FROM pc_sessions WHERE user_account_id = ?1", {account_id}));
    return end_device_access(c, account_id);
}

Result<std::vector<SessionsEnded>> end_employee_sessions(db::Connection& c,
                                                         std::string_view employee_id) {
    // The ids are collected first and the statement is closed with its block, so no read is still
    // open on this connection while the loop below writes.
    std::vector<std::string> accounts;
    {
        auto st = POS_TRY(c.prepare("SELECT id FROM user_accounts WHERE employee_id = ?1"));
        POS_TRY(st.bind({std::string(employee_id)}));
        while (POS_TRY(st.step())) accounts.push_back(POS_TRY(st.row().text(0)));
    }
    std::vector<SessionsEnded> ended;
    // The first failure drops the notices gathered so far. A transaction around the call is what
    // undoes the accounts already handled.
    for (const auto& id : accounts) ended.push_back(POS_TRY(end_account_sessions(c, id)));
    return ended;
}

// The order of the checks matters: refusals that reveal something about the account come after the
// password has been verified. Nothing is written here; counting failures and opening a session are
// left to the caller. Only a granted decision carries a user.
Result<LoginDecision> decide_login(db::Connection& c, std::string_view username,
                                   std::string_view password, LoginRoad road) {
    auto refused = [](LoginRefusal kind, std::string text) {
        return LoginDecision{kind, std::move(text), std::nullopt};
    };
    auto row = c.query_row_optional(
        std::string(kUserColumns) + "WHERE u.username = ?1 AND u.is_active = 1",
        {std::string(username)}, db::read_row<UserRow>);
    if (!row) return fail(row.error());
    // Without an account there is no hash to compare, so the password goes through
    // spend_password_check before the refusal.
    if (!*row) {
        spend_password_check(password);
        return refused(LoginRefusal::unknown_account, kBadCredentials);
    }
    auto hash = POS_TRY(c.query_value<std::string>(
        "SELECT password_hash FROM user_accounts WHERE id = ?1", {(*row)->user.id}));
    // Tested before verification so that a malformed hash gets its own refusal, which failed_guess
    // does not count.
    if (!is_bcrypt_text(hash)) return refused(LoginRefusal::unverifiable, "密码验证失败");
    if (!security::verify_password(password, hash))
        return refused(LoginRefusal::wrong_password, kBadCredentials);
    // Only now that the password is known right does the answer tell more of the account.
    const auto& status = (*row)->employee_status;
    // Only "active" and "on_leave" pass. An account without an employee, or one whose employee
    // status is null, is not held back by this check.
    if ((*row)->user.employee_id && status && *status != "active" && *status != "on_leave")
        return refused(LoginRefusal::employee_gone, kEmployeeGone);
    // The shared account opens sessions only through the guest login. Its password login is
    // answered as a wrong password, whatever the password, so that its built-in one is never
    // confirmed.
    if (is_shared_guest_account(username))
        return refused(LoginRefusal::shared_account, kBadCredentials);
    // The built-in administrator password, the same on every install, opens nothing from the
    // shop's Wi-Fi.
    if (road == LoginRoad::lan && is_initial_admin_password(password))
        return refused(LoginRefusal::initial_password, kChangeInitialOnPc);
    CurrentUser user = std::move((*row)->user);
    fill_access(c, user);
    return LoginDecision{LoginRefusal::none, "登录成功", std::move(user)};
}

namespace {

// The PC's slowdown of wrong passwords, per user name, in memory: after the fifth wrong
// password in a row each further try waits, 5 s doubling up to 60 s. A try during the wait is
// answered without a check; the right password after it still logs in and clears the count.
class PcLoginSlowdown {
  public:
    // The seconds still to wait before the name's password is checked again; 0 when it may be.
    std::int64_t wait_left(const std::string& name, std::int64_t now) {
        std::lock_guard lock(mutex_);
        auto it = names_.find(name);
        // The wait ends at the second stored in until: with until 100, a try at 99 has 1 second
        // left and a try at 100 has none.
        return it == names_.end() || it->second.until <= now ? 0 : it->second.until - now;
    }
    void wrong(const std::string& name, std::int64_t now) {
        std::lock_guard lock(mutex_);
        Entry& e = names_[name];
        // The count survives the end of a wait, so the next wrong password brings a longer one.
        // Only granted resets it.
        e.failures += 1;
        if (e.failures < kFree) return;
        // The fifth failure gives 0 doublings and 5 s, then come 10, 20 and 40 s; the ninth gives
        // 80, cut to 60. Capping the doublings at 4 keeps the shift small however high the count
        // climbs.
        const int doublings = std::min(e.failures - kFree, 4);
        e.until = now + std::min<std::int64_t>(kFirstWait << doublings, kLongestWait);
    }
    void granted(const std::string& name) {
        std::lock_guard lock(mutex_);
        names_.erase(name);
    }

  private:
    static constexpr int kFree = 5;
    static constexpr std::int64_t kFirstWait = 5;
    static constexpr std::int64_t kLongestWait = 60;
    struct Entry {
        int failures = 0;
        std::int64_t until = 0;
    };
    // Guards names_. Each public method locks it once and calls none of the others, as std::mutex
    // cannot be locked again by the thread that holds it.
    std::mutex mutex_;
    std::map<std::string, Entry> names_;
};

// A function-local static gives the whole process one set of counts, created on first use and lost
// on a restart.
PcLoginSlowdown& pc_slowdown() {
    static PcLoginSlowdown s;
    return s;
}

}  // namespace

Result<LoginResponse> pc_login(std::string username, std::string password) {
    const std::int64_t now_s = now_local().to_seconds();
    // A try during the wait returns before anything is checked or counted, so it does not lengthen
    // the wait.
    if (auto wait = pc_slowdown().wait_left(username, now_s); wait > 0)
        return LoginResponse{false, fmt::format("密码错误次数过多，请 {} 秒后再试", wait),
                             std::nullopt};
    auto c = POS_TRY(db::get_connection());
    auto decided = POS_TRY(decide_login(c, username, password, LoginRoad::pc));
    // Counted before the switch because the refusals return from it. A name without an account is
    // counted too, so it is slowed down like a real one.
    if (decided.failed_guess()) pc_slowdown().wrong(username, now_s);
    switch (decided.refusal) {
        case LoginRefusal::none:
            pc_slowdown().granted(username);
            break;
        case LoginRefusal::unknown_account:
        case LoginRefusal::unverifiable:
            return fail(decided.message);
        default:
            return LoginResponse{false, decided.message, std::nullopt};
    }
    // Reached only with refusal none, where decide_login has set the user, so the dereference
    // below is valid. The reference points into checked, which must therefore stay in place until
    // the return.
    LoginResponse checked{true, decided.message, std::move(decided.user)};
    CurrentUser& user = *checked.user;
    std::string now = now_text();
    {
        auto tx = db::Transaction::immediate(c);
        if (!tx) return fail("开启事务失败: " + tx.error());
        // Deletes without a condition, so that the insert, which always uses the id 'pc_session',
        // leaves exactly one row. Sharing a transaction with it keeps the old session if the
        // insert fails.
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
    best_effort(
        write_auth_operation_log(c, "login", "auth", "PC端登录: " + user.username, user.id));
    return checked;
}

Status pc_logout() {
    auto c = POS_TRY(db::get_connection());
    // Read before the delete, since the log needs the account afterwards. It is read directly and
    // not through pc_session_account, so the logout of a deactivated account is logged too.
    // Without a session the logout still succeeds but logs nothing.
    auto account = c.query_value<std::string>(
        "SELECT user_account_id FROM pc_sessions WHERE id = 'pc_session'");
    if (auto r = c.execute("DELETE FROM pc_sessions"); !r) return fail("注销失败: " + r.error());
    if (account) best_effort(write_auth_operation_log(c, "logout", "auth", "PC端注销", *account));
    return ok();
}

Result<std::optional<std::string>> pc_session_actor() {
    auto c = POS_TRY(db::get_connection());
    auto account = pc_session_account(c);
    if (!account) return std::optional<std::string>{};
    // In SQL a null employee_id fails the <> '' test as well, so both null and empty find no row
    // and the account itself is answered. A failed read falls back the same way.
    auto employee = c.query_value<std::string>(
        "SELECT employee_id FROM user_accounts WHERE id = ?1 AND employee_id <> ''", {*account});
    return employee ? std::move(*employee) : std::move(*account);
}

Result<std::optional<CurrentUser>> pc_get_current_user(const dispatch::Caller& caller) {
    auto c = POS_TRY(db::get_connection());
    // A LAN caller without an account id gets none; it never falls back to the PC session.
    auto account = caller.on_lan() ? caller.account_id : pc_session_account(c);
    if (!account) return std::optional<CurrentUser>{};
    auto user = active_current_user(c, *account);
    // A session that cannot be read is no session.
    if (!user) return std::optional<CurrentUser>{};
    return user;
}

Result<bool> pc_check_permission(const dispatch::Caller& caller, std::string permission_key) {
    // A device is judged by the keys its caller already carries, without touching the database.
    // The desktop's answer is worked out from the database on each call.
    if (caller.on_lan()) return key_granted(caller.keys, permission_key);
    auto c = POS_TRY(db::get_connection());
    auto account = pc_session_account(c);
    // No session, and below it an unreadable account type, answer false rather than an error, so
    // doubt means no permission.
    if (!account) return false;
    auto type = c.query_value<std::string>("SELECT account_type FROM user_accounts WHERE id = ?1",
                                           {*account});
    if (!type) return false;
    return account_has_permission(c, *type, *account, permission_key);
}

}  // namespace pos::commands::auth
