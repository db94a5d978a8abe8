/*
 * Makes single steps of the commands fail and checks the message of each, with one table of cases
 * driven by one loop. Each case prepares the store, calls a command that must fail, removes the
 * obstacle and compares a snapshot of the store with the one taken before. The cases share one
 * store and run in the order written, so a session row set by one case is still there for the ones
 * after it. A last test covers the one step whose failure is tolerated.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"

namespace pos::commands::auth::testing {
namespace {

// Storage failures provoked one at a time (a trigger that refuses a write, or a table moved
// aside for a read), each with the message its step names; every refused write leaves the
// store as it was and the log without a row.
class StorageErrorsTest : public AuthTest {
  protected:
    // The rows are there to let the commands get as far as the failing step: r-x is neither a
    // system role nor in use, so its deletion is tried at all, and k1 gives a-tech a key row to
    // delete. A trigger that fires for each row does nothing where no row is touched.
    void SetUp() override {
        AuthTest::SetUp();
        add_employee("e-1", "小美");
        add_account("a-tech", "tech", "employee", "role-technician", "e-1");
        exec(
            "INSERT INTO roles (id, name, is_system, created_at, updated_at) VALUES ('r-x', "
            "'临时', 0, '2024-01-01 00:00:00', '2024-01-01 00:00:00');"
            "INSERT INTO account_permissions (id, account_id, permission_key) VALUES ('k1', "
            "'a-tech', 'customer.view')");
    }
};

// Puts a session in place without a login, so that no log row is written and no login time
// changes. The old row is deleted first, since there is one fixed id. The text ends with a
// semicolon so that a trigger can be appended to it.
constexpr const char* kSessionTech =
    "DELETE FROM pc_sessions; INSERT INTO pc_sessions (id, user_account_id, logged_in_at, "
    "last_activity_at) VALUES ('pc_session', 'a-tech', '2024-01-01 00:00:00', '2024-01-01 "
    "00:00:00');";
// The session of the administrator, for the onboarding command. It stays in place for the cases
// that follow, which is why those that set the rights of a-tech are not a user setting their own.
constexpr const char* kSessionAdmin =
    "DELETE FROM pc_sessions; INSERT INTO pc_sessions (id, user_account_id, logged_in_at, "
    "last_activity_at) VALUES ('pc_session', 'ua-admin', '2024-01-01 00:00:00', '2024-01-01 "
    "00:00:00');";

// Builds a trigger that stops the named write with the text boom, which then shows up after the
// step's own words in the error. The name is always the same, so one trigger can exist at a time
// and one DROP removes it.
std::string refuse(const std::string& when_on) {
    return "CREATE TRIGGER t_fail " + when_on + " BEGIN SELECT RAISE(ABORT, 'boom'); END;";
}

TEST_F(StorageErrorsTest, EachStepNamesItsFailure) {
    // A refused write shows boom directly after the name of the step, while a table moved aside
    // gives the longer text for a failed database operation. The teardown is empty where the
    // trigger is the only obstacle, since the loop drops that itself.
    struct Case {
        std::string setup, teardown, command, args, error;
    } cases[] = {
        {kSessionTech + refuse("BEFORE DELETE ON pc_sessions"), "", "pc_login",
         Json{{"username", "tech"}, {"password", kPassword}}.dump(), "清除旧会话失败: boom"},
        {refuse("BEFORE INSERT ON pc_sessions"), "", "pc_login",
         Json{{"username", "tech"}, {"password", kPassword}}.dump(), "写入会话失败: boom"},
        {kSessionTech + refuse("BEFORE DELETE ON pc_sessions"), "", "pc_logout", "{}",
         "注销失败: boom"},
        {kSessionTech + refuse("BEFORE UPDATE ON user_accounts"), "", "pc_change_password",
         Json{{"oldPassword", kPassword}, {"newPassword", "n-long-1"}}.dump(),
         "更新密码失败: boom"},
        {refuse("BEFORE UPDATE ON user_accounts"), "", "admin_reset_password",
         R"({"id":"a-tech","newPassword":"n-long-1"})", "重置密码失败: boom"},
        {refuse("BEFORE UPDATE ON user_accounts"), "", "reset_admin_password", "{}",
         "重置失败: boom"},
        {kSessionAdmin + refuse("BEFORE UPDATE ON user_accounts"), "", "onboarding_change_password",
         R"({"newPassword":"n-long-1"})", "更新密码失败: boom"},
        {refuse("BEFORE UPDATE OF is_active ON user_accounts"), "", "admin_update_user_account",
         R"({"id":"a-tech","isActive":false})", "更新账号状态失败: boom"},
        {"ALTER TABLE user_accounts RENAME TO ua_aside;",
         "ALTER TABLE ua_aside RENAME TO user_accounts;", "admin_get_user_accounts", "{}",
         "查询用户账号失败: 数据库操作失败：no such table: user_accounts"},
        {"ALTER TABLE roles RENAME TO roles_aside;", "ALTER TABLE roles_aside RENAME TO roles;",
         "admin_get_roles", "{}", "查询角色失败: 数据库操作失败：no such table: roles"},
        {refuse("BEFORE DELETE ON roles"), "", "admin_delete_role", R"({"id":"r-x"})",
         "删除角色失败: boom"},
        {refuse("BEFORE DELETE ON role_permissions"), "", "admin_set_role_permissions",
         R"({"roleId":"role-trainee","permissions":{}})", "清除旧权限失败: boom"},
        {refuse("BEFORE UPDATE ON roles"), "", "admin_set_role_permissions",
         R"({"roleId":"role-trainee","permissions":{"customer":[true,true,true,true]}})",
         "更新角色时间失败: boom"},
        {refuse("BEFORE DELETE ON role_permissions"), "", "admin_set_role_template_permissions",
         R"({"roleId":"role-trainee","permissionKeys":[],"dataScopes":{}})",
         "清除模板权限失败: boom"},
        {refuse("BEFORE DELETE ON account_data_scopes"), "", "admin_set_role_template_permissions",
         R"({"roleId":"role-trainee","permissionKeys":["customer.view"],"dataScopes":{}})",
         "清除模板数据范围失败: boom"},
        {refuse("BEFORE INSERT ON account_data_scopes"), "", "admin_set_role_template_permissions",
         R"({"roleId":"role-trainee","permissionKeys":[],"dataScopes":{}})",
         "写入模板数据范围失败: boom"},
        {refuse("BEFORE DELETE ON account_permissions"), "", "admin_set_account_permissions",
         R"({"accountId":"a-tech","permissionKeys":[],"dataScopes":{}})", "清除旧权限失败: boom"},
        // (Another account than the administrator of the PC session, given a scope row for
        // the time of the case: nobody sets their own.)
        {"INSERT INTO account_data_scopes (id, account_id, scope_key, scope_value) VALUES "
         "('s-tech', 'a-tech', 'customer_scope', 'all');" +
             refuse("BEFORE DELETE ON account_data_scopes"),
         "DELETE FROM account_data_scopes WHERE id = 's-tech';", "admin_set_account_permissions",
         R"({"accountId":"a-tech","permissionKeys":[],"dataScopes":{}})",
         "清除旧数据范围失败: boom"},
        {"ALTER TABLE account_permissions RENAME TO ap_aside;",
         "ALTER TABLE ap_aside RENAME TO account_permissions;", "admin_get_account_permissions",
         R"({"accountId":"a-tech"})",
         "查询账号权限失败: 数据库操作失败：no such table: account_permissions"},
        {"ALTER TABLE role_permissions RENAME TO rp_aside;",
         "ALTER TABLE rp_aside RENAME TO role_permissions;", "admin_apply_role_template",
         R"({"accountId":"a-tech","roleId":"role-trainee"})",
         "查询角色模板权限失败: 数据库操作失败：no such table: role_permissions"},
        {"ALTER TABLE account_data_scopes RENAME TO ads_aside;",
         "ALTER TABLE ads_aside RENAME TO account_data_scopes;", "admin_apply_role_template",
         R"({"accountId":"a-tech","roleId":"role-trainee"})",
         "查询模板数据范围失败: 数据库操作失败：no such table: account_data_scopes"},
        {refuse("BEFORE UPDATE ON employees"), "", "admin_set_employee_overrides",
         R"({"employeeId":"e-1","permissions":["a.b"]})", "设置员工权限覆盖失败: boom"},
    };
    // The rows every case could touch, taken before its setup and after its teardown.
    auto snapshot = [&] {
        // Joins the parts that a half-finished command would leave changed: password hashes and
        // active flags, the number of rows in the rights tables, the time stamps of the roles and
        // the number of log rows. pc_sessions is not among them, because some setups replace its
        // row on purpose.
        return text_of(
            "SELECT (SELECT group_concat(id || password_hash || is_active) FROM user_accounts) || "
            "(SELECT count(*) FROM role_permissions) || (SELECT count(*) FROM "
            "account_data_scopes) || (SELECT count(*) FROM account_permissions) || (SELECT "
            "group_concat(updated_at) FROM roles) || (SELECT count(*) FROM operation_logs)");
    };
    // As an example, setting the flags of role-trainee deletes its ten rows and writes one before
    // the time stamp of the role is refused. Only if all of it is taken back does the count of
    // role_permissions match again.
    for (const auto& c : cases) {
        std::string before = snapshot();
        exec(c.setup);
        EXPECT_EQ(call_err(c.command, c.args), c.error) << c.command;
        // The trigger has to go before the teardown runs, because one teardown deletes from the
        // very table whose deletes the trigger refuses. IF EXISTS covers the cases that only
        // rename a table.
        exec("DROP TRIGGER IF EXISTS t_fail;" + c.teardown);
        // Taken after the teardown, since the query reads tables that some cases had renamed.
        EXPECT_EQ(snapshot(), before) << c.command << " changed the store";
    }
}

// The same trigger makes admin_set_role_permissions fail in the table above. For a template save
// the time stamp of the role is not a condition, and the call succeeds without it.
TEST_F(StorageErrorsTest, ATemplateSaveGoesOnWhenTheRoleStampFails) {
    exec(refuse("BEFORE UPDATE ON roles"));
    EXPECT_EQ(
        call("admin_set_role_template_permissions",
             R"({"roleId":"role-trainee","permissionKeys":["customer.view"],"dataScopes":{}})")
            .value_or("<err>"),
        "null");
    // The seeded rows have been replaced by the one key, so the save was really stored and not
    // just answered with success.
    EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions WHERE role_id = 'role-trainee'"), 1);
}

}  // namespace
}  // namespace pos::commands::auth::testing
