/*
 * Drives the role commands through their names and arguments and checks the answers, the stored
 * rows and the operation log. Roles get their rights in two ways, as four flags per module or as a
 * template of permission keys with data scopes, and both write to the same role_permissions table,
 * so that each save replaces what the other left. Scopes of a role share the table
 * account_data_scopes with those of accounts, with the role id in account_id. The tests therefore
 * read back partly through the role list and partly with SQL. The last test also calls two
 * functions directly, to act as a caller other than the PC session.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "commands/auth/roles.hpp"

namespace pos::commands::auth::testing {
namespace {

class RolesTest : public AuthTest {
  protected:
    // Asks for the whole list on every call, so two calls around a command show the state before
    // and after it. An id that is not in the list gives a null Json, which the deletion test
    // relies on.
    Json role(const std::string& id) {
        for (const auto& r : call_ok("admin_get_roles"))
            if (r["id"] == id) return r;
        return Json();
    }
    // Puts the rows of a role into one line, each as module, colon and the flags view, create,
    // edit, delete: billing:1001 may view and delete but not create or edit. The inner SELECT
    // sorts by module_id first, so the expected strings are written in alphabetical order.
    std::string rows_of(const std::string& role_id) {
        return text_of(
            "SELECT group_concat(module_id || ':' || can_view || can_create || can_edit || "
            "can_delete, ',') FROM (SELECT * FROM role_permissions WHERE role_id = '" +
            role_id + "' ORDER BY module_id)");
    }
    // The owner may be an account or a role, as both keep their scopes under account_id. The
    // result is sorted by scope_key in the same way as in rows_of.
    std::string scopes_of(const std::string& owner) {
        return text_of(
            "SELECT group_concat(scope_key || '=' || scope_value, ',') FROM (SELECT * FROM "
            "account_data_scopes WHERE account_id = '" +
            owner + "' ORDER BY scope_key)");
    }
};

// Covers the roles a new store starts with, then the two forms of creation, with and without a
// description, and the place of new roles in the list.
TEST_F(RolesTest, SeededRolesListWithTheirRowsAndNewRolesComeLast) {
    auto roles = call_ok("admin_get_roles");
    int system = 0;
    for (const auto& r : roles) {
        if (r["is_system"] == true) {
            ++system;
            EXPECT_FALSE(r["description"].get<std::string>().empty());
        }
    }
    EXPECT_EQ(system, 5);
    auto admin = role("role-admin");
    EXPECT_EQ(
        admin["permissions"]["customer"],
        (Json{{"can_view", true}, {"can_create", true}, {"can_edit", true}, {"can_delete", true}}));
    // The role list gives one entry per stored row; ModuleFlagErrors counts the same 71 rows in
    // the table.
    EXPECT_EQ(admin["permissions"].size(), 8u + 63u);

    // The clock is fixed before the roles are created, so that created_at can be compared exactly
    // and lies far behind the seeded roles.
    set_fixed_now(DateTime{2099, 1, 1, 0, 0, 0});
    std::string id = call_ok("admin_create_role", R"({"name":"夜班"})");
    EXPECT_EQ(id.size(), 36u);
    std::string with_desc = call_ok("admin_create_role", R"({"name":"早班","description":"早上"})");
    roles = call_ok("admin_get_roles");
    auto raw = call("admin_get_roles");
    // A role made from a name alone writes description as null and permissions as an empty object;
    // neither key is left out.
    EXPECT_NE(raw->find(R"({"id":")" + id +
                        R"(","name":"夜班","description":null,"permissions":{},)"
                        R"("is_system":false,"created_at":"2099-01-01 00:00:00"})"),
              std::string::npos)
        << *raw;
    EXPECT_EQ(role(with_desc)["description"], "早上");
    // Both new roles carry the same time, so either may be the last. The one before the last must
    // be one of them too, which shows that the pair stands at the end.
    EXPECT_EQ(roles[roles.size() - 2]["created_at"], "2099-01-01 00:00:00");
    auto logs = log_rows();
    // log_rows gives the oldest row first, so index 0 is the first creation and back() is the
    // latest entry. The seeding has left no rows of its own.
    EXPECT_EQ(logs[0]["description"], "创建角色: 夜班");
    EXPECT_EQ(logs[0]["target_id"], id);
}

TEST_F(RolesTest, RoleErrorsChangeNothingAndLogNothing) {
    std::string id = call_ok("admin_create_role", R"({"name":"夜班"})");
    // Taken after the role is created, since a successful creation writes a log row itself.
    std::int64_t logs_before = count("SELECT COUNT(*) FROM operation_logs");
    // rfind with position 0 returns 0 only if the text starts with the given words. The rest of
    // the message, which comes from SQLite, is left open.
    EXPECT_EQ(call_err("admin_create_role", R"({"name":"店长"})")
                  .rfind("创建角色失败: 数据库约束检查失败：UNIQUE constraint failed", 0),
              0u);
    // The new name is taken, so the update fails on the name. The description sent with it must
    // not be stored either, which the next check shows by its still being null.
    EXPECT_EQ(call_err("admin_update_role",
                       Json{{"id", id}, {"name", "店长"}, {"description", "d"}}.dump())
                  .rfind("更新角色名失败: 数据库约束检查失败：UNIQUE constraint failed", 0),
              0u);
    EXPECT_TRUE(role(id)["description"].is_null());
    // The trigger refuses only writes to description, so the name passes and the request fails
    // halfway. That is the case in which the name, already written, has to be taken back.
    exec(
        "CREATE TRIGGER no_desc BEFORE UPDATE OF description ON roles BEGIN SELECT "
        "RAISE(ABORT, 'no'); END");
    EXPECT_EQ(call_err("admin_update_role",
                       Json{{"id", id}, {"name", "新名"}, {"description", "d"}}.dump()),
              "更新角色描述失败: no");
    EXPECT_EQ(role(id)["name"], "夜班");  // the name went back with the description
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs"), logs_before);
}

// An update touches just the fields it is given, while updated_at and the log entry do not depend
// on which fields those are.
TEST_F(RolesTest, UpdatesRenameDescribeAndLogEvenWithoutFields) {
    std::string id = call_ok("admin_create_role", R"({"name":"夜班"})");
    set_fixed_now(DateTime{2040, 2, 2, 2, 2, 2});
    call_ok("admin_update_role", Json{{"id", id}, {"description", "晚上"}}.dump());
    EXPECT_EQ(role(id)["name"], "夜班");
    EXPECT_EQ(role(id)["description"], "晚上");
    EXPECT_EQ(text_of("SELECT updated_at FROM roles WHERE id = '" + id + "'"),
              "2040-02-02 02:02:02");
    // A system role may be renamed, although it cannot be deleted.
    call_ok("admin_update_role", R"({"id":"role-admin","name":"老板"})");
    EXPECT_EQ(role("role-admin")["name"], "老板");
    // An update without fields for an id that no role has still succeeds and is logged; the id
    // appears in the description as it was sent.
    call_ok("admin_update_role", R"({"id":"ghost"})");
    auto logs = log_rows();
    EXPECT_EQ(logs.back()["description"], "更新角色: ghost");
    EXPECT_EQ(logs.back()["action_type"], "update");
}

// The refusals come first while the role is in use; then the accounts are moved away and the same
// request succeeds.
TEST_F(RolesTest, DeletionRefusesSystemUnknownAndUsedRoles) {
    std::string id = call_ok("admin_create_role", R"({"name":"夜班"})");
    add_account("a-1", "one", "employee", id);
    add_account("a-2", "two", "employee", id);
    // Gives the role a permission row, so that the count of 0 after the deletion shows the rows
    // going away with the role.
    call_ok(
        "admin_set_role_template_permissions",
        Json{{"roleId", id}, {"permissionKeys", {"customer.view"}}, {"dataScopes", Json::object()}}
            .dump());
    // An unknown id gets the same words as a system role. The count in the last message comes from
    // the two accounts added above.
    struct Case {
        std::string id, error;
    } cases[] = {{"role-admin", "系统内置角色无法删除"},
                 {"ghost", "系统内置角色无法删除"},
                 {id, "该角色已被 2 个账号使用，无法删除"}};
    for (const auto& c : cases)
        EXPECT_EQ(call_err("admin_delete_role", Json{{"id", c.id}}.dump()), c.error) << c.id;
    // Moves both accounts to another role, which leaves nobody using this one.
    exec("UPDATE user_accounts SET role_id = 'role-trainee' WHERE id IN ('a-1', 'a-2')");
    // Success without a value is the JSON text null. value_or puts a text in its place if the call
    // failed, so the comparison fails without reading a missing value.
    EXPECT_EQ(call("admin_delete_role", Json{{"id", id}}.dump()).value_or("<err>"), "null");
    EXPECT_TRUE(role(id).is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions WHERE role_id = '" + id + "'"), 0);
    EXPECT_EQ(log_rows().back()["description"], "删除角色: " + id);
}

// Saving module flags clears whatever rows the role had, including those written by a template
// save, and leaves its scopes alone.
TEST_F(RolesTest, ModuleFlagsReplaceEveryRowOfTheRole) {
    std::string id = call_ok("admin_create_role", R"({"name":"夜班"})");
    call_ok("admin_set_role_template_permissions", Json{{"roleId", id},
                                                        {"permissionKeys", {"customer.view"}},
                                                        {"dataScopes", {{"order_scope", "all"}}}}
                                                       .dump());
    // customer gives 1000, as the unknown field other is ignored and the missing flags are false.
    // billing gives 1001 from true, null, false, true. ai names one flag as null and ends at 0000,
    // but it still gets a row. The earlier customer.view row is gone.
    call_ok("admin_set_role_permissions", Json{{"roleId", id},
                                               {"permissions",
                                                {{"customer", {{"can_view", true}, {"other", 5}}},
                                                 {"billing", {true, nullptr, false, true}},
                                                 {"ai", {{"can_edit", nullptr}}}}}}
                                              .dump());
    EXPECT_EQ(rows_of(id), "ai:0000,billing:1001,customer:1000");
    EXPECT_NE(scopes_of(id).find("order_scope=all"), std::string::npos);  // template scopes stay
    EXPECT_EQ(log_rows().back()["description"], "设置角色权限: " + id);
    // An empty object is a valid request and takes all module rows from the role.
    call_ok("admin_set_role_permissions",
            Json{{"roleId", id}, {"permissions", Json::object()}}.dump());
    EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions WHERE role_id = '" + id + "'"), 0);
}

TEST_F(RolesTest, ModuleFlagErrors) {
    // An array needs exactly four flags, and a number is not accepted as a boolean. A role id that
    // does not exist is only caught by the foreign key when its row is written, so that message
    // comes from the store and not from the argument check.
    struct Case {
        std::string args, error;
    } cases[] = {
        {R"({"roleId":"role-admin","permissions":{"customer":[true,true,true]}})",
         "invalid args `permissions` for command `admin_set_role_permissions`: invalid length 3, "
         "expected struct PermissionFlags with 4 elements"},
        {R"({"roleId":"role-admin","permissions":{"customer":{"can_view":1}}})",
         "invalid args `permissions` for command `admin_set_role_permissions`: invalid type: "
         "integer `1`, expected a boolean"},
        {R"({"roleId":"no-such","permissions":{"customer":{"can_view":true}}})",
         "写入权限失败: 数据库约束检查失败：FOREIGN KEY constraint failed"},
    };
    for (const auto& c : cases) EXPECT_EQ(call_err("admin_set_role_permissions", c.args), c.error);
    // The first two cases name role-admin, whose rows must all still be there. No role is created
    // in this test, so the log must be entirely empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions WHERE role_id = 'role-admin'"), 71);
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs"), 0);
}

// Follows one template save through the cleaning of its keys, the merging of its scopes, the time
// stamp and the log, then tries a role id that does not exist.
TEST_F(RolesTest, TemplateSaveTrimsDeduplicatesAndLaysScopesOverDefaults) {
    std::string id = call_ok("admin_create_role", R"({"name":"夜班"})");
    // Puts a module row with all flags in place, which the template save has to remove.
    call_ok("admin_set_role_permissions",
            Json{{"roleId", id}, {"permissions", {{"customer", {true, true, true, true}}}}}.dump());
    set_fixed_now(DateTime{2050, 5, 5, 5, 5, 5});
    // The first key is trimmed and then equals the second, and the empty one is dropped, so four
    // keys become two rows with only the view flag. The scopes start from the defaults: a blank
    // customer_scope takes that default away, photo_scope is added although it has no default, and
    // the other three stay at own.
    call_ok("admin_set_role_template_permissions",
            Json{{"roleId", id},
                 {"permissionKeys", {"  customer.view ", "customer.view", "", "billing.create"}},
                 {"dataScopes", {{"customer_scope", " "}, {"photo_scope", "mine"}}}}
                .dump());
    EXPECT_EQ(rows_of(id), "billing.create:1000,customer.view:1000");
    EXPECT_EQ(scopes_of(id),
              "appointment_scope=own,employee_scope=own,order_scope=own,photo_scope=mine");
    EXPECT_EQ(text_of("SELECT updated_at FROM roles WHERE id = '" + id + "'"),
              "2050-05-05 05:05:05");
    EXPECT_EQ(log_rows().back()["description"], "保存权限模板: " + id);
    // The role list shows the template rows with only the view flag.
    EXPECT_EQ(role(id)["permissions"]["billing.create"], (Json{{"can_view", true},
                                                               {"can_create", false},
                                                               {"can_edit", false},
                                                               {"can_delete", false}}));

    // An unknown role id with keys fails and changes nothing; without keys it stores scopes.
    EXPECT_EQ(call_err("admin_set_role_template_permissions",
                       R"({"roleId":"ghost","permissionKeys":["a.b"],"dataScopes":{}})"),
              "写入模板权限失败: 数据库约束检查失败：FOREIGN KEY constraint failed");
    // The refused key also keeps the scopes from being stored, so the save is all or nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM account_data_scopes WHERE account_id = 'ghost'"), 0);
    // With no keys no row is written that refers to a role, so the foreign key has nothing to
    // refuse and the four default scopes are stored under the unknown id.
    call_ok("admin_set_role_template_permissions",
            R"({"roleId":"ghost","permissionKeys":[],"dataScopes":{}})");
    EXPECT_EQ(scopes_of("ghost"),
              "appointment_scope=own,customer_scope=served,employee_scope=own,order_scope=own");
}

TEST_F(RolesTest, TemplateScopesMustBeTexts) {
    EXPECT_EQ(call_err("admin_set_role_template_permissions",
                       R"({"roleId":"role-trainee","permissionKeys":[],"dataScopes":{"x":1}})"),
              "invalid args `dataScopes` for command `admin_set_role_template_permissions`: "
              "invalid type: integer `1`, expected a string");
    // The bad scope value is refused before the old rows are cleared, so the role keeps the ten it
    // was seeded with.
    EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions WHERE role_id = 'role-trainee'"), 2 + 8);
}

// Accounts do not copy the template. The keys are looked up through the role when the user is
// read, so a template saved after the accounts were made still reaches them.
TEST_F(RolesTest, TemplateEditsReachKeylessAccountsOfTheRole) {
    std::string id = call_ok("admin_create_role", R"({"name":"夜班"})");
    add_account("a-night", "night", "employee", id);
    add_account("a-keys", "keys", "employee", id);
    // One key of its own is enough to take this account off the role's keys: below it holds
    // inventory.view alone, not the two template keys as well.
    exec(
        "INSERT INTO account_permissions (id, account_id, permission_key) VALUES "
        "('k1', 'a-keys', 'inventory.view')");
    call_ok("admin_set_role_template_permissions",
            Json{{"roleId", id},
                 {"permissionKeys", {"customer.view", "billing.create"}},
                 {"dataScopes", {{"customer_scope", "all"}}}}
                .dump());
    login_as("night");
    auto me = call_ok("pc_get_current_user");
    auto keys = me["permissions"].get<std::vector<std::string>>();
    // Sorted here so that the check does not depend on the order in which the keys are answered.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"billing.create", "customer.view"}));
    EXPECT_EQ(me["data_scopes"]["customer_scope"], "all");
    login_as("keys");
    me = call_ok("pc_get_current_user");
    EXPECT_EQ(me["permissions"], Json::array({"inventory.view"}));
    // Keys and scopes are decided separately, so an account with its own keys still takes its
    // scopes from the role.
    EXPECT_EQ(me["data_scopes"]["customer_scope"], "all");  // no own scope rows
}

}  // namespace
}  // namespace pos::commands::auth::testing

namespace pos::commands::auth::testing {
namespace {

// The operator in the log is whoever made the call: the session's account for a command called by
// name, and the given account for a direct call.
TEST_F(RolesTest, AnotherCallerNamesItsOwnOperator) {
    add_account("a-boss", "boss", "admin");
    login_as("boss");
    // The desktop acts as the PC session; a device session's account is named by its caller.
    call_ok("admin_create_role", R"({"name":"甲"})");
    // No account a-device is added in this test; the id goes into the log as the caller gave it.
    auto id = admin_create_role(Actor::account("a-device"), "乙", std::nullopt);
    // An ASSERT, because the id is read from the result further down.
    ASSERT_TRUE(id) << id.error();
    dispatch::Caller device{.road = dispatch::Road::lan,
                            .account_id = "a-device",
                            .account_type = "admin",
                            .employee_id = std::nullopt,
                            .keys = {"*"},
                            .scopes = {},
                            .peer = "127.0.0.1"};
    ASSERT_TRUE(admin_set_role_template_permissions(device, *id, {}, {}));
    auto logs = log_rows();
    // Four rows in order: the login of boss, the role made in the PC session, the role made for
    // the device and the template saved for the device. The size is asserted before the rows are
    // read by index.
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[1]["operator_id"], "a-boss");
    EXPECT_EQ(logs[2]["operator_id"], "a-device");
    EXPECT_EQ(logs[3]["operator_id"], "a-device");
}

}  // namespace
}  // namespace pos::commands::auth::testing
