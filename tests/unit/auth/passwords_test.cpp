/*
 * Follows passwords through the commands that set them: a user's own change, an administrator's
 * reset, the restoring of the initial administrator password, and the change during onboarding.
 * The tests go through the commands and then look at the store for the hash, the
 * must_change_password flag, the sessions, the devices and the log. The commands differ in what
 * they end and what they log, and those differences are what the tests hold fast. Most of them
 * depend on who is logged in on the PC, so the order of logins within a test matters.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "security/password.hpp"

namespace pos::commands::auth::testing {
namespace {

// Adds one technician account next to the seeded administrator, and helpers that read or write the
// tables directly, so that a command's effect is not judged by another command's answer.
class PasswordTest : public AuthTest {
  protected:
    void SetUp() override {
        // The base class goes first, since add_account needs the store it prepares.
        AuthTest::SetUp();
        add_account("a-tech", "tech", "employee", "role-technician");
    }
    std::string hash_of(const std::string& id) {
        return text_of("SELECT password_hash FROM user_accounts WHERE id = '" + id + "'");
    }
    std::int64_t must_change(const std::string& id) {
        return count("SELECT must_change_password FROM user_accounts WHERE id = '" + id + "'");
    }
    // The token is built from the id, so devices with different ids have different tokens. A
    // device starts as active, and a later disconnected status can only come from the command
    // under test.
    void add_device(const std::string& id, const std::string& account) {
        exec(
            "INSERT INTO connected_devices (id, device_name, device_type, auth_token, "
            "user_account_id, connected_at, last_seen, status) VALUES ('" +
            id + "', 'phone', 'phone', 'tok-" + id + "', '" + account +
            "', '2024-01-01 00:00:00', '2024-01-01 00:00:00', 'active')");
    }
    std::string device_status(const std::string& id) {
        return text_of("SELECT status FROM connected_devices WHERE id = '" + id + "'");
    }
};

TEST_F(PasswordTest, FirstLoginChangeOfTheAdministrator) {
    EXPECT_EQ(call_ok("is_admin_default_password"), true);
    auto r = login("admin", config::admin_initial_password());
    ASSERT_EQ(r["user"]["must_change_password"], true);
    add_device("d-admin", "ua-admin");
    // Success is the JSON text null. On a failure value_or puts in <err>, so the test reports a
    // mismatch instead of reading a value that is not there.
    EXPECT_EQ(call("pc_change_password", Json{{"oldPassword", config::admin_initial_password()},
                                              {"newPassword", "brand-new-1"}}
                                             .dump())
                  .value_or("<err>"),
              "null");
    EXPECT_TRUE(security::verify_password("brand-new-1", hash_of("ua-admin")));
    EXPECT_EQ(must_change("ua-admin"), 0);
    EXPECT_EQ(call_ok("is_admin_default_password"), false);
    // The PC stays logged in; devices signed in with the old password do not.
    EXPECT_EQ(call_ok("pc_get_current_user")["id"], "ua-admin");
    EXPECT_EQ(device_status("d-admin"), "disconnected");
    auto logs = log_rows();
    // The rows are the login and the change, oldest first, so the change is at index 1.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1]["action_type"], "change_password");
    EXPECT_EQ(logs[1]["description"], "修改密码");
    EXPECT_EQ(logs[1]["operator_id"], "ua-admin");
    // The old password no longer logs in.
    EXPECT_EQ(login("admin", config::admin_initial_password())["success"], false);
}

TEST_F(PasswordTest, OwnChangeErrors) {
    auto change = [&](const std::string& old_pw, const std::string& new_pw) {
        return call_err("pc_change_password",
                        Json{{"oldPassword", old_pw}, {"newPassword", new_pw}}.dump());
    };
    EXPECT_EQ(change(kPassword, "x1-long"), "未登录");
    login_as("tech");
    std::string before = hash_of("a-tech");
    EXPECT_EQ(change("wrong", "x1-long"), "原密码错误");
    EXPECT_EQ(change(kPassword, ""), "新密码不能为空");
    EXPECT_EQ(hash_of("a-tech"), before);
    // A stored hash that cannot be read as one gives its own error, distinct from the one for a
    // wrong old password.
    exec("UPDATE user_accounts SET password_hash = 'garbage' WHERE id = 'a-tech'");
    EXPECT_EQ(change(kPassword, "x1-long"), "密码验证失败");
    // A session naming an account that is gone.
    exec(
        "PRAGMA foreign_keys = OFF; UPDATE pc_sessions SET user_account_id = 'ghost'; "
        "PRAGMA foreign_keys = ON");
    // The session row is still there, so the answer is not that nobody is logged in; it is the
    // account that cannot be found. Foreign keys are off only while the session is pointed at an
    // id without an account.
    EXPECT_EQ(change(kPassword, "x1-long"), "用户不存在");
    // None of the refused changes above may leave a log row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs WHERE action_type = "
                    "'change_password'"),
              0);
}

TEST_F(PasswordTest, AdministratorResetForcesAChangeAndEndsTheSessions) {
    login_as("tech");
    add_device("d-tech", "a-tech");
    add_device("d-admin", "ua-admin");
    EXPECT_EQ(call("admin_reset_password", R"({"id":"a-tech","newPassword":"temp-123"})")
                  .value_or("<err>"),
              "null");
    EXPECT_EQ(must_change("a-tech"), 1);
    EXPECT_TRUE(security::verify_password("temp-123", hash_of("a-tech")));
    // Unlike a user's own change, which keeps the PC logged in, a reset ends the account's PC
    // session, here the very one that made the call. The log row below still names that account as
    // the operator, so the operator has to be read before the session is removed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pc_sessions"), 0);
    EXPECT_EQ(device_status("d-tech"), "disconnected");
    // Only the devices of the account that was reset are disconnected.
    EXPECT_EQ(device_status("d-admin"), "active");
    auto logs = log_rows();
    EXPECT_EQ(logs.back()["action_type"], "reset_password");
    EXPECT_EQ(logs.back()["description"], "重置用户密码: a-tech");
    EXPECT_EQ(logs.back()["target_id"], "a-tech");
    // Reset by the tech's own session: the operator is the session's account.
    EXPECT_EQ(logs.back()["operator_id"], "a-tech");

    // The next login reports the forced change.
    auto r = login("tech", "temp-123");
    EXPECT_EQ(r["user"]["must_change_password"], true);
}

TEST_F(PasswordTest, ResetOfAnUnknownIdSucceedsAndAnEmptyPasswordIsRefused) {
    EXPECT_EQ(call_err("admin_reset_password", R"({"id":"a-tech","newPassword":""})"),
              "新密码不能为空");
    // The refusal comes before anything is written: the flag that a reset sets to 1 is still 0.
    EXPECT_EQ(must_change("a-tech"), 0);
    // An id without an account is no error. The reset answers success and is logged with the id it
    // was given, while the refused call before it left no row, which makes one row in all.
    EXPECT_EQ(call("admin_reset_password", R"({"id":"ghost","newPassword":"p-long-1"})")
                  .value_or("<err>"),
              "null");
    auto logs = log_rows();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["target_id"], "ghost");
    EXPECT_TRUE(logs[0]["operator_id"].is_null());  // nobody logged in on the PC
}

TEST_F(PasswordTest, RestoringTheInitialAdministratorPassword) {
    // The account is made unusable in two ways, inactive and with a hash that fits no password, so
    // the login further down works only if the restore repairs both.
    exec("UPDATE user_accounts SET is_active = 0, password_hash = 'x' WHERE id = 'ua-admin'");
    auto reply = call_ok("reset_admin_password");
    ASSERT_TRUE(reply.is_string());
    std::string text = reply;
    EXPECT_EQ(text.rfind("管理员密码已重置为", 0), 0u);
    // The reply says that the password was reset but must not contain the password itself.
    EXPECT_EQ(text.find(config::admin_initial_password()), std::string::npos);
    EXPECT_EQ(count("SELECT is_active FROM user_accounts WHERE id = 'ua-admin'"), 1);
    EXPECT_EQ(login("admin", config::admin_initial_password())["success"], true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs WHERE action_type <> 'login'"), 0);

    // The restore is open only while the administrator still has to change the password. Once the
    // flag is 0 it is refused, and is_admin_default_password answers false.
    exec("UPDATE user_accounts SET must_change_password = 0 WHERE id = 'ua-admin'");
    EXPECT_EQ(call_err("reset_admin_password"),
              "管理员密码已初始化，请通过账号管理或修改密码功能重置");
    EXPECT_EQ(call_ok("is_admin_default_password"), false);
    exec("UPDATE user_accounts SET username = 'root' WHERE id = 'ua-admin'");
    // Both commands look for the administrator by username and not by id. After the rename the
    // restore fails with an error, while is_admin_default_password simply answers false.
    EXPECT_EQ(call_err("reset_admin_password"), "查询管理员状态失败: Query returned no rows");
    EXPECT_EQ(call_ok("is_admin_default_password"), false);
}

TEST_F(PasswordTest, OnboardingChangeNeedsTheAdministratorSessionBeforeCompletion) {
    // Uses call and not call_err, because the test needs both the refusals and the successes.
    auto change = [&](const std::string& pw) {
        return call("onboarding_change_password", Json{{"newPassword", pw}}.dump());
    };
    EXPECT_EQ(change("first-pw").error(), "未登录");
    login_as("tech");
    EXPECT_EQ(change("first-pw").error(), "只有管理员账号可以在初始设置中修改密码");
    ASSERT_EQ(login("admin", config::admin_initial_password())["success"], true);
    EXPECT_EQ(change("").error(), "新密码不能为空");
    // Only the exact text true marks onboarding as completed. TRUE in capitals and yes count as
    // not completed, so the change is still allowed.
    for (auto value : {"TRUE", "false", "yes"}) {
        exec(std::string("UPDATE settings SET value = '") + value +
             "' WHERE key = 'onboarding_completed'");
        EXPECT_TRUE(change("first-pw")) << value;
    }
    EXPECT_TRUE(security::verify_password("first-pw", hash_of("ua-admin")));
    EXPECT_EQ(must_change("ua-admin"), 0);
    exec("UPDATE settings SET value = 'true' WHERE key = 'onboarding_completed'");
    EXPECT_EQ(change("later-pw").error(), "引导已完成，请登录后修改密码");
    exec("DELETE FROM settings WHERE key = 'onboarding_completed'");
    // A missing setting also counts as not completed.
    EXPECT_TRUE(change("again-pw"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs WHERE action_type <> 'login'"), 0);
}

// Every road that sets a password takes at least 6 characters (Chinese ones count as one
// each), the same rule as the administrator's, and a refusal changes no hash.
TEST_F(PasswordTest, EveryRoadNeedsSixCharacters) {
    login_as("tech");
    const std::string before = hash_of("a-tech");
    // Each case is one character short of the limit. The Chinese password has five characters but
    // fifteen bytes in UTF-8, so a check that counted bytes would wrongly let it through.
    struct Case {
        const char* command;
        Json args;
    } cases[] = {
        {"pc_change_password", {{"oldPassword", kPassword}, {"newPassword", "12345"}}},
        {"admin_reset_password", {{"id", "a-tech"}, {"newPassword", "abcde"}}},
        {"admin_create_user_account",
         {{"username", "short"}, {"password", "五个字密码"}, {"accountType", "employee"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call_err(c.command, c.args.dump()), "密码至少6位") << c.command;
        EXPECT_EQ(hash_of("a-tech"), before) << c.command;
    }
    // The unchanged hash of a-tech says nothing about the create command, so its refusal is
    // checked by the absence of the new account.
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_accounts WHERE username = 'short'"), 0);
    // Six characters, Chinese included, are enough.
    EXPECT_EQ(call("pc_change_password",
                   Json{{"oldPassword", kPassword}, {"newPassword", "六个字的密码"}}.dump())
                  .value_or("<err>"),
              "null");
}

}  // namespace
}  // namespace pos::commands::auth::testing
