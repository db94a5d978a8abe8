// The account rules on the desktop road: the caller is the account of the PC session. A manager
// logged in at the store PC cannot touch the administrator, change its own access or grant
// keys it lacks; the built-in passwords are no new password; the shared account has no
// password login.
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "security/password.hpp"

namespace pos::commands::auth::testing {
namespace {

// Both accounts are linked to an employee because overrides name an employee and not an account:
// the own-account rule can only catch a change to e-mgr through that link.
class AccountRulesTest : public AuthTest {
  protected:
    void SetUp() override {
        AuthTest::SetUp();
        add_employee("e-mgr", "店长");
        add_employee("e-clerk", "前台");
        add_account("a-mgr", "mgr", "employee", "role-manager", "e-mgr");
        add_account("a-clerk", "clerk", "employee", "role-receptionist", "e-clerk");
    }
    // Every row an account change could touch, as one text.
    std::string accounts_state() {
        // In SQL a null joined with || makes the whole piece null, and group_concat skips nulls.
        // Without COALESCE an account with no role would drop out of the text and its changes
        // would go unseen. The outer COALESCE covers an empty account_permissions table, and the
        // ordered subqueries are there to keep two snapshots comparable.
        return text_of(
                   "SELECT group_concat(id || username || password_hash || account_type || "
                   "COALESCE(role_id, '-') || is_active || must_change_password, ';') FROM "
                   "(SELECT * FROM user_accounts ORDER BY id)") +
               text_of(
                   "SELECT COALESCE(group_concat(account_id || permission_key, ';'), '') FROM "
                   "(SELECT * FROM account_permissions ORDER BY account_id, permission_key)") +
               text_of(
                   "SELECT group_concat(role_id || module_id || can_view || can_create, ';') "
                   "FROM (SELECT * FROM role_permissions ORDER BY role_id, module_id)") +
               text_of(
                   "SELECT group_concat(id || COALESCE(extra_permissions, ''), ';') FROM "
                   "(SELECT * FROM employees ORDER BY id)");
    }
};

TEST_F(AccountRulesTest, AManagerAtTheStorePcCannotEscalate) {
    login_as("mgr");
    // The three refusals say in turn: only an administrator may change administrator accounts,
    // nobody changes their own type or permissions, and nobody grants keys they do not hold.
    const std::string admin_only = "只有管理员可以修改管理员账号";
    const std::string not_own = "不能修改自己的账号类型或权限";
    const std::string not_held = "不能授予自己没有的权限";
    struct Case {
        const char* command;
        Json args;
        std::string error;
    };
    // Some cases break two rules and so fix the order of the checks. a-mgr making itself an admin
    // gets the administrator message, not the own-account one. a-mgr giving itself settings.backup
    // gets the own-account message, though it lacks that key, as the trainee template case shows.
    // For a-clerk one missing key, system.update, refuses the list even though customer.view is
    // held.
    const std::vector<Case> cases{
        {"admin_create_user_account",
         {{"username", "boss2"}, {"password", "p-long-1"}, {"accountType", "admin"}},
         admin_only},
        {"admin_update_user_account", {{"id", "ua-admin"}, {"isActive", false}}, admin_only},
        {"admin_reset_password", {{"id", "ua-admin"}, {"newPassword", "mine-long-1"}}, admin_only},
        {"admin_apply_role_template",
         {{"accountId", "ua-admin"}, {"roleId", "role-trainee"}},
         admin_only},
        {"admin_update_user_account", {{"id", "a-mgr"}, {"accountType", "admin"}}, admin_only},
        {"admin_update_user_account", {{"id", "a-mgr"}, {"roleId", "role-admin"}}, not_own},
        {"admin_set_account_permissions",
         {{"accountId", "a-mgr"},
          {"permissionKeys", {"settings.backup"}},
          {"dataScopes", Json::object()}},
         not_own},
        {"admin_set_employee_overrides",
         {{"employeeId", "e-mgr"}, {"permissions", {"*"}}},
         not_own},
        {"admin_set_account_permissions",
         {{"accountId", "a-clerk"},
          {"permissionKeys", {"customer.view", "system.update"}},
          {"dataScopes", Json::object()}},
         not_held},
        {"admin_update_user_account", {{"id", "a-clerk"}, {"roleId", "role-admin"}}, not_held},
        {"admin_set_role_template_permissions",
         {{"roleId", "role-trainee"},
          {"permissionKeys", {"settings.backup"}},
          {"dataScopes", Json::object()}},
         not_held},
        {"admin_set_employee_overrides",
         {{"employeeId", "e-clerk"}, {"permissions", {"system.update"}}},
         not_held},
    };
    // One snapshot serves all cases. Comparing after each call pins a partial write to the command
    // that made it.
    const std::string before = accounts_state();
    for (const auto& c : cases) {
        EXPECT_EQ(call_err(c.command, c.args.dump()), c.error) << c.command << c.args.dump();
        EXPECT_EQ(accounts_state(), before) << c.command << c.args.dump();
    }
    // Keys it holds it grants; its own username it may change, the same role sent back too.
    call_ok(
        "admin_set_account_permissions",
        R"({"accountId":"a-clerk","permissionKeys":["customer.view","billing.view"],"dataScopes":{}})");
    // roleId is the role a-mgr already has, so it does not count as a change of its own access. A
    // form that sends all its fields back can still rename the account.
    call_ok("admin_update_user_account",
            R"({"id":"a-mgr","username":"mgr2","roleId":"role-manager"})");
    EXPECT_EQ(text_of("SELECT username FROM user_accounts WHERE id = 'a-mgr'"), "mgr2");
}

TEST_F(AccountRulesTest, TheAdministratorAtThePcRunsAdministratorsButNotItsOwnAccess) {
    add_account("a-boss", "boss", "admin");
    login_as("boss");
    // The call returns the new account's id, which the password reset needs next. Both steps were
    // refused to the manager when an administrator was the target.
    std::string id =
        call_ok("admin_create_user_account",
                R"({"username":"boss2","password":"p2-long-1","accountType":"admin"})");
    call_ok("admin_reset_password", Json{{"id", id}, {"newPassword", "p3-long-1"}}.dump());
    // The same key, system.update, is refused when the manager grants it; an administrator may
    // hand it out.
    call_ok("admin_set_account_permissions",
            R"({"accountId":"a-clerk","permissionKeys":["system.update"],"dataScopes":{}})");
    // Being an administrator does not lift the own-account rule, not even for a step down.
    EXPECT_EQ(call_err("admin_update_user_account", R"({"id":"a-boss","accountType":"employee"})"),
              "不能修改自己的账号类型或权限");
    EXPECT_EQ(text_of("SELECT account_type FROM user_accounts WHERE id = 'a-boss'"), "admin");
}

TEST_F(AccountRulesTest, TheInitialPasswordsAreNoNewPassword) {
    // Both initial passwords are refused for every account tried, not just each for its own
    // built-in account.
    const std::string initials[] = {config::admin_initial_password(),
                                    config::public_initial_password()};
    const char* reused = "新密码不能与初始密码相同";
    // The forced first change of the administrator refuses the initial password and keeps
    // the flag; another password really changes it.
    ASSERT_EQ(login("admin", initials[0])["success"], true);
    const std::string before = accounts_state();
    for (const auto& pw : initials) {
        // The old password is right in both rounds, so the refusal can only be about the new one.
        // The first round sends the same password as old and new, the second sends the other
        // account's.
        EXPECT_EQ(call_err("pc_change_password",
                           Json{{"oldPassword", initials[0]}, {"newPassword", pw}}.dump()),
                  reused);
        EXPECT_EQ(call_err("onboarding_change_password", Json{{"newPassword", pw}}.dump()), reused);
        EXPECT_EQ(
            call_err("admin_reset_password", Json{{"id", "a-clerk"}, {"newPassword", pw}}.dump()),
            reused);
        EXPECT_EQ(
            call_err(
                "admin_create_user_account",
                Json{{"username", "new1"}, {"password", pw}, {"accountType", "employee"}}.dump()),
            reused);
    }
    EXPECT_EQ(accounts_state(), before);
    call_ok("pc_change_password",
            Json{{"oldPassword", initials[0]}, {"newPassword", "Own-pass-1"}}.dump());
    // The flag alone would not prove the change, so the stored hash is also checked to no longer
    // accept the initial password.
    EXPECT_EQ(call_ok("is_admin_default_password"), false);
    EXPECT_FALSE(security::verify_password(
        initials[0], text_of("SELECT password_hash FROM user_accounts WHERE id = 'ua-admin'")));
}

// Its right password answers as a wrong one, so that the built-in password is never confirmed.
TEST_F(AccountRulesTest, TheSharedAccountHasNoDesktopLogin) {
    // One expected object serves the right and the wrong password, so any difference between the
    // two answers fails the test.
    const Json refused = {{"success", false}, {"message", "用户名或密码错误"}, {"user", nullptr}};
    EXPECT_EQ(login("public", config::public_initial_password()), refused);
    EXPECT_EQ(login("public", "nope"), refused);
    // A refused login must leave no session row behind either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pc_sessions"), 0);
}

}  // namespace
}  // namespace pos::commands::auth::testing
