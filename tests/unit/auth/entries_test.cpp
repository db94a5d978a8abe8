/*
 * Calls the account, role and permission commands through the dispatcher and checks the layer in
 * front of their work: which argument keys they need, the exact text of a refusal, and that the
 * commands can be found by name. The refused calls share one store, which is counted at the end to
 * show that none of them left a trace. A last test logs in through the harness and reads the
 * session back through the fixture, so both have to work on the same store.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "auth_fixture.hpp"

namespace pos::commands::auth::testing {
namespace {

using EntriesTest = AuthTest;

// Nobody is logged in here, yet onboarding_change_password complains of its missing key and not of
// the missing session, so arguments are read before the session is looked at. Key names must match
// exactly: old_password does not stand in for oldPassword.
TEST_F(EntriesTest, ArgumentsAreReadByTheirDesktopKeysBeforeAnyWork) {
    struct Case {
        const char* command;
        const char* args;
        // The key expected to be named in the refusal. Where a command needs several, the
        // arguments leave out just this one or misspell it, so that no other missing key can be
        // reported first.
        const char* key;
        const char* detail;
    } cases[] = {
        {"pc_login", R"({"password":"x"})", "username", "missing required key username"},
        {"pc_login", R"({"username":"admin"})", "password", "missing required key password"},
        {"pc_check_permission", "{}", "permissionKey", "missing required key permissionKey"},
        {"pc_change_password", R"({"old_password":"a","newPassword":"b"})", "oldPassword",
         "missing required key oldPassword"},
        {"pc_change_password", R"({"oldPassword":"a"})", "newPassword",
         "missing required key newPassword"},
        {"admin_reset_password", R"({"newPassword":"b"})", "id", "missing required key id"},
        {"onboarding_change_password", "{}", "newPassword", "missing required key newPassword"},
        {"admin_create_user_account", R"({"username":"u","password":"p"})", "accountType",
         "missing required key accountType"},
        {"admin_update_user_account", "{}", "id", "missing required key id"},
        {"admin_create_role", "{}", "name", "missing required key name"},
        {"admin_update_role", "{}", "id", "missing required key id"},
        {"admin_delete_role", "{}", "id", "missing required key id"},
        {"admin_set_role_permissions", R"({"roleId":"r"})", "permissions",
         "missing required key permissions"},
        {"admin_set_role_template_permissions", R"({"roleId":"r","dataScopes":{}})",
         "permissionKeys", "missing required key permissionKeys"},
        {"admin_set_role_template_permissions", R"({"roleId":"r","permissionKeys":[]})",
         "dataScopes", "missing required key dataScopes"},
        {"admin_get_account_permissions", "{}", "accountId", "missing required key accountId"},
        {"admin_set_account_permissions", R"({"accountId":"a","permissionKeys":[]})", "dataScopes",
         "missing required key dataScopes"},
        {"admin_apply_role_template", R"({"accountId":"a"})", "roleId",
         "missing required key roleId"},
        {"admin_set_employee_overrides", R"({"employeeId":"e"})", "permissions",
         "missing required key permissions"},
    };
    for (const auto& c : cases) {
        // The command's name appears twice, once in the outer text and once in front of the
        // detail. For the first case the whole reads: invalid args `username` for command
        // `pc_login`: command pc_login missing required key username.
        EXPECT_EQ(call_err(c.command, c.args),
                  fmt::format("invalid args `{}` for command `{}`: command {} {}", c.key, c.command,
                              c.command, c.detail))
            << c.command;
    }
    // A value of the wrong type gives a text without the inner command name, so these cases spell
    // out the whole error. The value found is quoted in it, as in integer `1` or string "no",
    // along with the type expected.
    struct TypeCase {
        const char* command;
        const char* args;
        const char* error;
    } types[] = {
        {"pc_login", R"({"username":1,"password":"x"})",
         "invalid args `username` for command `pc_login`: invalid type: integer `1`, expected a "
         "string"},
        {"admin_update_user_account", R"({"id":"a","isActive":"no"})",
         "invalid args `isActive` for command `admin_update_user_account`: invalid type: string "
         "\"no\", expected a boolean"},
        {"admin_set_account_permissions",
         R"({"accountId":"a","permissionKeys":"customer.view","dataScopes":{}})",
         "invalid args `permissionKeys` for command `admin_set_account_permissions`: invalid "
         "type: string \"customer.view\", expected a sequence"},
        {"admin_create_role", R"({"name":"n","description":5})",
         "invalid args `description` for command `admin_create_role`: invalid type: integer "
         "`5`, expected a string"},
    };
    for (const auto& c : types) EXPECT_EQ(call_err(c.command, c.args), c.error);
    // The admin_create_role case above had a valid name and only a bad description, so a role
    // stored before all arguments were read would show here as a seventh.
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roles"), 6);
}

TEST_F(EntriesTest, TheWholeFamilyIsRegistered) {
    // The registry answers nullptr for a name it does not hold. The check goes one way: a command
    // missing from the registry fails the test, but one missing from this list goes unnoticed, so
    // a new command has to be added here by hand.
    for (auto name : {"admin_apply_role_template",
                      "admin_create_role",
                      "admin_create_user_account",
                      "admin_delete_role",
                      "admin_get_account_permissions",
                      "admin_get_permission_tree",
                      "admin_get_roles",
                      "admin_get_user_accounts",
                      "admin_reset_password",
                      "admin_set_account_permissions",
                      "admin_set_employee_overrides",
                      "admin_set_role_permissions",
                      "admin_set_role_template_permissions",
                      "admin_update_role",
                      "admin_update_user_account",
                      "get_operation_logs",
                      "is_admin_default_password",
                      "onboarding_change_password",
                      "pc_change_password",
                      "pc_check_permission",
                      "pc_get_current_user",
                      "pc_login",
                      "pc_logout",
                      "reset_admin_password"})
        EXPECT_NE(dispatch::registry().find(name), nullptr) << name;
}

TEST_F(EntriesTest, TheHarnessRunsTheSameCommands) {
    // The harness is given the fixture's home directory and so works on the fixture's store. The
    // login it makes there is what the pc_get_current_user call below has to find.
    std::string out = pos::test::run_harness(
        home(),
        {"call", "pc_login",
         Json{{"username", "admin"}, {"password", config::admin_initial_password()}}.dump()});
    EXPECT_NE(out.find(R"("success":true)"), std::string::npos) << out;
    EXPECT_EQ(call_ok("pc_get_current_user")["id"], "ua-admin");
}

}  // namespace
}  // namespace pos::commands::auth::testing
