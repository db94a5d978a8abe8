/*
 * Checks login, logout, the current user and permission checks at the PC, along with the guest
 * account that is made on demand. A login writes the one row of pc_sessions, and the later
 * commands find the account through that row and read its state and rights again each time.
 * Several tests therefore change the tables with SQL between two calls and expect the next answer
 * to follow. Time is fixed where waits or stamps are compared, and triggers or dropped tables
 * stand in for failures in the middle of a command.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "commands/auth/session.hpp"

namespace pos::commands::auth::testing {
namespace {

// Adds one account for each state of an employee that matters at login, plus a-bare, which has
// neither an employee nor a role.
class SessionTest : public AuthTest {
  protected:
    void SetUp() override {
        // The base class has to run first, as the rows below are added to the store it prepares.
        // The employees come before the accounts that name them.
        AuthTest::SetUp();
        add_employee("e-1", "小美");
        add_employee("e-gone", "离职者", "resigned");
        add_employee("e-off", "停用者", "inactive");
        add_employee("e-leave", "休假者", "on_leave");
        add_account("a-tech", "tech", "employee", "role-technician", "e-1");
        add_account("a-gone", "gone", "employee", "role-technician", "e-gone");
        add_account("a-off", "off", "employee", "NULL", "e-off");
        add_account("a-leave", "leave", "employee", "NULL", "e-leave");
        add_account("a-bare", "bare");
    }
};

// The seeded administrator has a password from the configuration, not the one shared by the test
// accounts, and must change it.
TEST_F(SessionTest, AdministratorLogsInWithTheConfiguredInitialPassword) {
    auto r = login("admin", config::admin_initial_password());
    EXPECT_EQ(r["success"], true);
    EXPECT_EQ(r["message"], "登录成功");
    const Json& u = r["user"];
    EXPECT_EQ(u["id"], "ua-admin");
    EXPECT_EQ(u["account_type"], "admin");
    EXPECT_EQ(u["must_change_password"], true);
    // An administrator gets the single key * in place of a list of keys, and all four scopes are
    // open.
    EXPECT_EQ(u["permissions"], Json::array({"*"}));
    EXPECT_EQ(u["data_scopes"], (Json{{"customer_scope", "all"},
                                      {"appointment_scope", "all"},
                                      {"order_scope", "all"},
                                      {"employee_scope", "all"}}));
    EXPECT_EQ(u["role_id"], "role-admin");
    EXPECT_EQ(u["role_name"], "管理员");
    EXPECT_TRUE(u["employee_id"].is_null());
    EXPECT_TRUE(u["employee_name"].is_null());
    // The record keeps its declared field order.
    auto raw = call("pc_get_current_user");
    ASSERT_TRUE(raw);
    // The search at position 0 makes this a check of the beginning: the record stands by itself
    // here, without the success and message fields that surround it in a login answer.
    EXPECT_EQ(raw->rfind(R"({"id":"ua-admin","username":"admin","account_type":"admin",)"
                         R"("employee_id":null,"employee_name":null,"role_id":"role-admin",)",
                         0),
              0u)
        << *raw;
}

// There are two kinds of refusal. An account that cannot be found or is inactive makes the call
// fail, while a wrong password or an employee who has left gives a successful call whose answer
// says success false and has a null user.
TEST_F(SessionTest, RefusalsAnswerOrRejectAsTheirCauseSays) {
    exec("UPDATE user_accounts SET is_active = 0 WHERE id = 'a-bare'");
    struct Case {
        std::string username, password;
        bool rejected;
        std::string text;
    } cases[] = {
        {"nobody", kPassword, true, "用户名或密码错误"},
        {"TECH", kPassword, true, "用户名或密码错误"},
        {"tech ", kPassword, true, "用户名或密码错误"},
        {"bare", kPassword, true, "用户名或密码错误"},  // inactive: as if unknown
        {"tech", "wrong", false, "用户名或密码错误"},
        {"gone", kPassword, false, "该员工已离职，账号已被禁用"},
        // The password is checked before anything more of the account is told.
        {"gone", "wrong", false, "用户名或密码错误"},
        {"off", kPassword, false, "该员工已离职，账号已被禁用"},
    };
    for (const auto& c : cases) {
        auto a = call("pc_login", Json{{"username", c.username}, {"password", c.password}}.dump());
        if (c.rejected) {
            ASSERT_FALSE(a) << c.username;
            EXPECT_EQ(a.error(), c.text) << c.username;
        } else {
            ASSERT_TRUE(a) << c.username << ": " << a.error();
            // The whole answer is compared, so a refusal cannot carry any further field.
            EXPECT_EQ(Json::parse(*a),
                      (Json{{"success", false}, {"message", c.text}, {"user", nullptr}}))
                << c.username;
        }
    }
    // None of the refusals above may open a session or write a log row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pc_sessions"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs"), 0);
}

// At the counter PC, five wrong passwords for one name are free; from then on each try waits,
// 5 s doubling up to 60 s, answered unchecked in the meantime. The right password still logs in
// once the wait is over, and clears the count. Another name is not slowed.
TEST_F(SessionTest, WrongPasswordsAtThePcSlowThatNameDown) {
    // All times below are seconds counted from this moment, so no test has to wait.
    DateTime t{2025, 6, 1, 9, 0, 0};
    set_fixed_now(t);
    auto text = [](const Json& r) { return r["message"].get<std::string>(); };
    // The five free tries are really checked and get the ordinary answer. The sixth comes at the
    // same moment with the right password, and is turned away with the full 5 seconds.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(text(login("tech", "wrong")), "用户名或密码错误") << i;
    EXPECT_EQ(text(login("tech", kPassword)), "密码错误次数过多，请 5 秒后再试");
    set_fixed_now(t.plus_seconds(2));
    // Two of the 5 seconds have passed, so 3 are left. Asking during the wait does not lengthen
    // it, as the next try at second 5 is checked again.
    EXPECT_EQ(text(login("tech", kPassword)), "密码错误次数过多，请 3 秒后再试");
    EXPECT_EQ(login("leave", kPassword)["success"], true);
    // The right password given during the wait was not accepted, so no session may exist for it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pc_sessions WHERE user_account_id = 'a-tech'"), 0);

    // Each further wrong password doubles the wait, up to 60 s.
    struct Step {
        std::int64_t at;
        std::string answer_after_wrong;
    } steps[] = {{5, "密码错误次数过多，请 10 秒后再试"},
                 {15, "密码错误次数过多，请 20 秒后再试"},
                 {35, "密码错误次数过多，请 40 秒后再试"},
                 {75, "密码错误次数过多，请 60 秒后再试"},
                 {135, "密码错误次数过多，请 60 秒后再试"}};
    // Each step starts at the second in which the previous wait ends: 5 + 10 = 15, 15 + 20 = 35,
    // 35 + 40 = 75. Then 80 is cut to 60, so 75 + 60 = 135. The wrong password is checked and gets
    // the ordinary answer; the right one after it, at the same moment, shows the new wait.
    for (const auto& step : steps) {
        set_fixed_now(t.plus_seconds(step.at));
        EXPECT_EQ(text(login("tech", "wrong")), "用户名或密码错误") << step.at;
        EXPECT_EQ(text(login("tech", kPassword)), step.answer_after_wrong) << step.at;
    }
    // 135 + 60 = 195, the end of the last wait.
    set_fixed_now(t.plus_seconds(195));
    EXPECT_EQ(login("tech", kPassword)["success"], true);
    // The right password cleared the count: five wrong ones are free again.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(text(login("tech", "wrong")), "用户名或密码错误");
    EXPECT_EQ(login("tech", kPassword)["success"], true);
    set_fixed_now(std::nullopt);
}

// A stored hash that cannot be read makes the call fail, unlike a wrong password, which is
// answered with success false.
TEST_F(SessionTest, StoredHashProblemsAreErrors) {
    exec("UPDATE user_accounts SET password_hash = 'not-bcrypt' WHERE id = 'a-tech'");
    EXPECT_EQ(call_err("pc_login", R"({"username":"tech","password":"x"})"), "密码验证失败");
}

// One fixed time has to appear in all the stamps of a login. A second login then shows that there
// is one session for the PC, which the new account takes over.
TEST_F(SessionTest, LoginOpensOneSessionStampsTheAccountAndLogs) {
    set_fixed_now(DateTime{2024, 5, 6, 7, 8, 9});
    auto r = login("leave", kPassword);  // an employee on leave may log in
    ASSERT_EQ(r["success"], true);
    EXPECT_EQ(r["user"]["employee_name"], "休假者");
    // The session row has a fixed id. Both of its times start out equal.
    EXPECT_EQ(text_of("SELECT user_account_id || '|' || logged_in_at || '|' || last_activity_at "
                      "FROM pc_sessions WHERE id = 'pc_session'"),
              "a-leave|2024-05-06 07:08:09|2024-05-06 07:08:09");
    EXPECT_EQ(text_of("SELECT last_login_at || '|' || updated_at FROM user_accounts WHERE id = "
                      "'a-leave'"),
              "2024-05-06 07:08:09|2024-05-06 07:08:09");

    login_as("tech");
    // The login of tech has replaced the row of leave and not added a second one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pc_sessions"), 1);
    auto me = call_ok("pc_get_current_user");
    EXPECT_EQ(me["id"], "a-tech");
    EXPECT_EQ(me["role_name"], "美容师");
    EXPECT_EQ(me["employee_name"], "小美");
    EXPECT_EQ(me["permissions"].size(), 14u);  // the technician template
    EXPECT_EQ(me["data_scopes"]["customer_scope"], "served");

    auto logs = log_rows();
    // One row for each login, the older first, so index 1 belongs to tech. A login has no target,
    // and its extra data is an empty object kept as text.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1]["action_type"], "login");
    EXPECT_EQ(logs[1]["module"], "auth");
    EXPECT_EQ(logs[1]["description"], "PC端登录: tech");
    EXPECT_EQ(logs[1]["operator_id"], "a-tech");
    EXPECT_TRUE(logs[1]["target_id"].is_null());
    EXPECT_EQ(logs[1]["extra_data"], "{}");
}

// The stamp on the account is written after the session has been replaced. When it fails, the
// replacement is undone too, and the user logged in before stays logged in.
TEST_F(SessionTest, AFailedLoginStampRollsTheSessionBack) {
    login_as("tech");
    // Names only last_login_at, so other updates of an account still pass.
    exec(
        "CREATE TRIGGER no_stamp BEFORE UPDATE OF last_login_at ON user_accounts "
        "BEGIN SELECT RAISE(ABORT, 'stamp refused'); END");
    auto err = call_err("pc_login", Json{{"username", "leave"}, {"password", kPassword}}.dump());
    EXPECT_EQ(err, "更新登录时间失败: stamp refused");
    EXPECT_EQ(text_of("SELECT user_account_id FROM pc_sessions"), "a-tech");
}

// Without the log table neither a login nor a logout can write its entry; both must succeed all
// the same, as the log is not a condition for either.
TEST_F(SessionTest, AFailedLogAppendLeavesTheLoginStanding) {
    exec("DROP TABLE operation_logs");
    login_as("tech");
    EXPECT_EQ(call_ok("pc_get_current_user")["id"], "a-tech");
    EXPECT_EQ(call("pc_logout").value_or("<err>"), "null");
}

TEST_F(SessionTest, LogoutEndsTheSessionAndLogsOnlyWhenThereWasOne) {
    login_as("tech");
    EXPECT_EQ(call("pc_logout").value_or("<err>"), "null");
    // With no session left this is not an error and gives the same answer, but it writes no log
    // row: the two rows counted below are the login and the first logout.
    EXPECT_EQ(call("pc_logout").value_or("<err>"), "null");
    EXPECT_TRUE(call_ok("pc_get_current_user").is_null());
    // Without a session every one of these keys is denied, the wildcard and the empty key
    // included.
    for (auto key : {"*", "customer.view", ""})
        EXPECT_EQ(call_ok("pc_check_permission", Json{{"permissionKey", key}}.dump()), false);
    auto logs = log_rows();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1]["action_type"], "logout");
    EXPECT_EQ(logs[1]["description"], "PC端注销");
    EXPECT_EQ(logs[1]["operator_id"], "a-tech");
}

// The rights come from the account behind the session, so the same key is denied before the login
// and granted after it.
TEST_F(SessionTest, PermissionChecksFollowTheSessionAccount) {
    EXPECT_EQ(call_ok("pc_check_permission", R"({"permissionKey":"dashboard.view"})"), false);
    login_as("tech");
    struct Case {
        const char* key;
        bool granted;
    } tech[] = {{"customer.view", true},
                {"customer.edit", false},
                {"ai.customer_insight", true},
                {"settings.backup", false}};
    for (const auto& c : tech)
        EXPECT_EQ(call_ok("pc_check_permission", Json{{"permissionKey", c.key}}.dump()), c.granted)
            << c.key;
    // Changes the account while its session stays open. The next checks already treat it as an
    // administrator, who is granted any key, even one that is in no list.
    exec("UPDATE user_accounts SET account_type = 'admin' WHERE id = 'a-tech'");
    for (auto key : {"settings.backup", "not.in.catalogue", "x"})
        EXPECT_EQ(call_ok("pc_check_permission", Json{{"permissionKey", key}}.dump()), true);
}

// Deactivating an account through the command ends its session at once. If the flag is changed
// with SQL the session row stays behind, until a command meets it.
TEST_F(SessionTest, ADeactivatedAccountLosesItsSession) {
    login_as("tech");
    call_ok("admin_update_user_account", R"({"id":"a-tech","isActive":false})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM pc_sessions"), 0);
    EXPECT_TRUE(call_ok("pc_get_current_user").is_null());

    // A session left behind by a deactivation made elsewhere is ended on first sight.
    exec("UPDATE user_accounts SET is_active = 1 WHERE id = 'a-tech'");
    login_as("tech");
    // Goes around the command, so the session row is still there when the permission check runs.
    // The check has to deny the key and also remove the row.
    exec("UPDATE user_accounts SET is_active = 0 WHERE id = 'a-tech'");
    EXPECT_EQ(call_ok("pc_check_permission", R"({"permissionKey":"customer.view"})"), false);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pc_sessions"), 0);
    exec("UPDATE user_accounts SET is_active = 1 WHERE id = 'a-tech'");
    login_as("tech");
    // The same again for the other reader: the current user comes back as null and the row is
    // removed as well.
    exec("UPDATE user_accounts SET is_active = 0 WHERE id = 'a-tech'");
    EXPECT_TRUE(call_ok("pc_get_current_user").is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM pc_sessions"), 0);
}

// Nothing about the rights is kept in the session: a key added after the login is there in the
// next answer.
TEST_F(SessionTest, KeysAreComputedAfreshOnEveryCall) {
    login_as("bare");
    EXPECT_EQ(call_ok("pc_get_current_user")["permissions"], Json::array());
    exec(
        "INSERT INTO account_permissions (id, account_id, permission_key) VALUES "
        "('k1', 'a-bare', 'customer.*')");
    EXPECT_EQ(call_ok("pc_get_current_user")["permissions"], Json::array({"customer.*"}));
    // The list shows the wildcard as it is stored; it is the check that lets customer.* cover
    // customer.delete.
    EXPECT_EQ(call_ok("pc_check_permission", R"({"permissionKey":"customer.delete"})"), true);
}

TEST_F(SessionTest, TheGuestAccountIsMadeOnceAndReusesAnExistingSharedRole) {
    // Takes away the seeded guest account and shared role, so that the call below has to create
    // both. The account goes first because it refers to the role.
    exec(
        "DELETE FROM user_accounts WHERE username = 'public'; DELETE FROM roles WHERE name = "
        "'公共账号';");
    auto c = conn();
    auto first = ensure_guest_account(c);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, "ua-public");
    // The guest account is made active and without a forced change of password.
    EXPECT_EQ(text_of("SELECT account_type || '|' || role_id || '|' || is_active || '|' || "
                      "must_change_password FROM user_accounts WHERE id = 'ua-public'"),
              "guest|role-guest|1|0");
    // All eight rows allow viewing and nothing else, and each has an id of its own.
    EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions WHERE role_id = 'role-guest' AND id "
                    "IS NOT NULL AND can_view = 1 AND can_create + can_edit + can_delete = 0"),
              8);
    // A second call finds the account by then in place and returns its id, so calling it again
    // leaves one account and one role.
    auto again = ensure_guest_account(c);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, "ua-public");
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_accounts WHERE username = 'public'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roles WHERE name = '公共账号'"), 1);

    // A shared role made elsewhere is the new account's role; its rights are left as they are.
    exec(
        "DELETE FROM user_accounts WHERE username = 'public'; DELETE FROM roles WHERE name = "
        "'公共账号'; INSERT INTO roles (id, name, is_system, created_at, updated_at) VALUES "
        "('r-own', '公共账号', 0, '', '');");
    ASSERT_TRUE(ensure_guest_account(c));
    EXPECT_EQ(text_of("SELECT role_id FROM user_accounts WHERE username = 'public'"), "r-own");
    // The eight view rows belong only to a role that the call makes itself; a role that was found
    // is not filled up.
    EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions WHERE role_id = 'r-own'"), 0);
}

}  // namespace
}  // namespace pos::commands::auth::testing
