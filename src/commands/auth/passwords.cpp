#include "commands/auth/passwords.hpp"

#include "commands/auth/account_rules.hpp"
#include "commands/auth/session.hpp"
#include "core/clock.hpp"
#include "db/store.hpp"
#include "platform/config.hpp"
#include "security/password.hpp"

namespace pos::commands::auth {

namespace {

constexpr const char* kEmptyPassword = "新密码不能为空";

// Runs a password write and the session ends that go with it as one unit; the ended sessions'
// sockets are told once it is committed.
template <class F>
Status in_transaction(db::Connection& c, const std::string& fail_prefix, F&& body) {
    auto tx = db::Transaction::immediate(c);
    if (!tx) return fail(fail_prefix + tx.error());
    auto ended = body();
    if (!ended) return fail(fail_prefix + ended.error());
    if (auto r = tx->commit(); !r) return fail(fail_prefix + r.error());
    post_sessions_ended(*ended);
    return ok();
}

}  // namespace

Status pc_change_password(std::string old_password, std::string new_password) {
    // Without a session nobody is told what the password rule would say.
    auto c = POS_TRY(db::get_connection());
    auto account = pc_session_account(c);
    if (!account) {
        // A session row whose account is gone is told apart from no session at all.
        auto stray = c.query_value<std::string>(
            "SELECT user_account_id FROM pc_sessions WHERE id = 'pc_session'");
        return fail(stray ? "用户不存在" : "未登录");
    }
    if (new_password.empty()) return fail(kEmptyPassword);
    POS_TRY(acceptable_new_password(new_password));
    POS_TRY(password_may_change(c, *account));
    auto hash = c.query_value<std::string>("SELECT password_hash FROM user_accounts WHERE id = ?1",
                                           {*account});
    if (!hash) return fail("用户不存在");
    if (!is_bcrypt_text(*hash)) return fail("密码验证失败");
    if (!security::verify_password(old_password, *hash)) return fail("原密码错误");
    auto fresh = POS_TRY_CTX(security::hash_password(new_password), "密码加密失败: ");
    POS_TRY(in_transaction(c, "更新密码失败: ", [&]() -> Result<SessionsEnded> {
        POS_TRY(
            c.execute("UPDATE user_accounts SET password_hash = ?1, must_change_password = 0, "
                      "updated_at = datetime('now') WHERE id = ?2",
                      {fresh, *account}));
        // Devices signed in with the old password sign in again; this PC stays logged in.
        return end_device_access(c, *account);
    }));
    best_effort(write_auth_operation_log(c, "change_password", "auth", "修改密码", *account));
    return ok();
}

Status admin_reset_password(const dispatch::Caller& caller, std::string id,
                            std::string new_password) {
    if (new_password.empty()) return fail(kEmptyPassword);
    POS_TRY(acceptable_new_password(new_password));
    auto c = POS_TRY(db::get_connection());
    auto grantor = POS_TRY(grantor_of(c, caller));
    POS_TRY(may_touch_account(c, grantor, id));
    POS_TRY(password_may_change(c, id));
    std::string now = now_text();
    auto fresh = POS_TRY_CTX(security::hash_password(new_password), "密码加密失败: ");
    auto operator_id = operator_of(c, Actor::of(caller));
    POS_TRY(in_transaction(c, "重置密码失败: ", [&]() -> Result<SessionsEnded> {
        POS_TRY(
            c.execute("UPDATE user_accounts SET password_hash = ?1, must_change_password = 1, "
                      "updated_at = ?2 WHERE id = ?3",
                      {fresh, now, id}));
        return end_account_sessions(c, id);
    }));
    best_effort(write_auth_operation_log(c, "reset_password", "auth", "重置用户密码: " + id,
                                         operator_id, id));
    return ok();
}

Result<bool> is_admin_default_password() {
    auto c = POS_TRY(db::get_connection());
    auto flag = c.query_value<std::int64_t>(
        "SELECT must_change_password FROM user_accounts WHERE username = 'admin'");
    return flag && *flag != 0;
}

Result<std::string> reset_admin_password() {
    auto c = POS_TRY(db::get_connection());
    auto flag = c.query_value<std::int64_t>(
        "SELECT must_change_password FROM user_accounts WHERE username = 'admin'");
    if (!flag) return fail("查询管理员状态失败: " + flag.error());
    if (*flag == 0) return fail("管理员密码已初始化，请通过账号管理或修改密码功能重置");
    auto hash =
        POS_TRY_CTX(security::hash_password(config::admin_initial_password()), "加密失败: ");
    POS_TRY(in_transaction(c, "重置失败: ", [&]() -> Result<SessionsEnded> {
        POS_TRY(
            c.execute("UPDATE user_accounts SET password_hash = ?1, must_change_password = 1, "
                      "is_active = 1 WHERE username = 'admin'",
                      {hash}));
        // Devices signed in with the old password sign in again, as after any password change.
        auto id = POS_TRY(
            c.query_value<std::string>("SELECT id FROM user_accounts WHERE username = 'admin'"));
        return end_device_access(c, id);
    }));
    return std::string(
        "管理员密码已重置为安装时配置的初始密码，请使用初始管理员密码登录 admin 账号，"
        "登录后须立即修改密码");
}

Status onboarding_change_password(const dispatch::Caller& caller, std::string new_password) {
    auto c = POS_TRY(db::get_connection());
    auto done = c.query_value<std::optional<std::string>>(
        "SELECT value FROM settings WHERE key = 'onboarding_completed'");
    if (done && *done && **done == "true") return fail("引导已完成，请登录后修改密码");
    // Only the administrator sets its own first password here: logged in on this PC, or the
    // device's own account on the LAN (never the PC's session from a device). The session comes
    // before the arguments.
    auto account = caller.on_lan() ? caller.account_id : pc_session_account(c);
    if (!account) return fail("未登录");
    if (new_password.empty()) return fail(kEmptyPassword);
    POS_TRY(acceptable_new_password(new_password));
    auto name =
        c.query_value<std::string>("SELECT username FROM user_accounts WHERE id = ?1", {*account});
    if (!name || *name != "admin") return fail("只有管理员账号可以在初始设置中修改密码");
    auto fresh = POS_TRY_CTX(security::hash_password(new_password), "密码加密失败: ");
    return in_transaction(c, "更新密码失败: ", [&]() -> Result<SessionsEnded> {
        POS_TRY(
            c.execute("UPDATE user_accounts SET password_hash = ?1, must_change_password = 0, "
                      "updated_at = datetime('now') WHERE username = 'admin'",
                      {fresh}));
        return end_device_access(c, *account);
    });
}

}  // namespace pos::commands::auth
