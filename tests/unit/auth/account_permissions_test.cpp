/*
 * Drives the commands that read and write an account's permissions, sending JSON and reading the
 * outcome back through the get command, SQL counts and the operation log. A set replaces the
 * account's own keys and scopes, and applying a template does the same with rows copied from a
 * role. Reading falls back to the role when the account has no key rows, so many checks tell "no
 * own rows" apart from "no rights". Employee overrides take another path and end up as text on the
 * employee row.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"

namespace pos::commands::auth::testing {
namespace {

class AccountPermissionsTest : public AuthTest {
  protected:
    void SetUp() override {
        // The base set-up has to come first: role-technician and role-receptionist are not
        // inserted here, and foreign keys are enforced.
        AuthTest::SetUp();
        add_account("a-tech", "tech", "employee", "role-technician");
        add_account("a-rec", "rec", "employee", "role-receptionist");
        // r-two holds full keys that a template copy can take over; r-legacy holds only a bare
        // module row, which the copy leaves out.
        exec(
            "INSERT INTO roles (id, name, is_system, created_at, updated_at) VALUES "
            "('r-two', 'two', 0, '2024-01-01 00:00:00', '2024-01-01 00:00:00'), "
            "('r-legacy', 'legacy', 0, '2024-01-01 00:00:00', '2024-01-01 00:00:00');"
            "INSERT INTO role_permissions (id, role_id, module_id, can_view) VALUES "
            "('p1', 'r-two', 'customer.view', 1), ('p2', 'r-two', 'billing.create', 1), "
            "('p3', 'r-legacy', 'customer', 1)");
    }
    Json get(const std::string& id) {
        return call_ok("admin_get_account_permissions", Json{{"accountId", id}}.dump());
    }
    // Both parts are sent on each call because a set replaces both: a scope left out goes back to
    // its default and does not keep its old value.
    Json set(const std::string& id, const Json& keys, const Json& scopes) {
        return call_ok(
            "admin_set_account_permissions",
            Json{{"accountId", id}, {"permissionKeys", keys}, {"dataScopes", scopes}}.dump());
    }
    std::vector<std::string> sorted(const Json& keys) {
        auto v = keys.get<std::vector<std::string>>();
        std::sort(v.begin(), v.end());
        return v;
    }
    // The scopes an account reads after it was given an empty scope object.
    const Json defaults = {{"customer_scope", "served"},
                           {"appointment_scope", "own"},
                           {"order_scope", "own"},
                           {"employee_scope", "own"}};
};

TEST_F(AccountPermissionsTest, GetShowsOwnRowsElseWhatTheRoleGives) {
    auto tech = get("a-tech");
    EXPECT_EQ(tech["account_id"], "a-tech");
    // a-tech has no keys of its own yet, so the 14 keys are those of role-technician.
    EXPECT_EQ(tech["permissions"].size(), 14u);
    EXPECT_EQ(tech["data_scopes"]["customer_scope"], "served");
    EXPECT_EQ(get("ua-admin")["permissions"], Json::array({"*"}));
    // The administrator's own scope rows, not the "admin" shortcut.
    EXPECT_EQ(get("ua-admin")["data_scopes"]["employee_scope"], "all");
    // An unknown account is an error for this command, not an empty list.
    EXPECT_EQ(call_err("admin_get_account_permissions", R"({"accountId":"ghost"})"), "账号不存在");

    set("a-rec", {"coupon.issue"}, Json::object());
    EXPECT_EQ(get("a-rec")["permissions"], Json::array({"coupon.issue"}));
    EXPECT_EQ(get("a-rec")["data_scopes"], defaults);
    // Another account's keys do not take the technician's role away.
    EXPECT_EQ(get("a-tech")["permissions"].size(), 14u);
    // The raw text is compared because the order of the fields is being checked too: permissions
    // stand before data_scopes.
    auto raw = call("admin_get_account_permissions", R"({"accountId":"a-rec"})");
    EXPECT_EQ(
        raw->rfind(R"({"account_id":"a-rec","permissions":["coupon.issue"],"data_scopes":)", 0),
        0u);
}

TEST_F(AccountPermissionsTest, SetReplacesKeysAndScopesExactly) {
    set("a-tech", {"customer.view", " billing.create"},
        {{"customer_scope", ""}, {"order_scope", "all"}});
    // Keys are stored as they are sent, without trimming. The leading space survives and sorts
    // before the letters.
    EXPECT_EQ(sorted(get("a-tech")["permissions"]),
              (std::vector<std::string>{" billing.create", "customer.view"}));
    // The empty customer_scope is kept as given; only the two scopes missing from the call are
    // filled with defaults.
    EXPECT_EQ(get("a-tech")["data_scopes"], (Json{{"customer_scope", ""},
                                                  {"appointment_scope", "own"},
                                                  {"order_scope", "all"},
                                                  {"employee_scope", "own"}}));
    auto logs = log_rows();
    // The set wrote one row and the reads wrote none.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["description"], "设置账号权限: a-tech");
    EXPECT_EQ(logs[0]["target_id"], "a-tech");

    // An empty list on the only account with keys: the role gives them again.
    set("a-tech", Json::array(), Json::object());
    // With no key rows left, the 14 role keys return. An empty list therefore hands the account
    // back to its role and does not take its rights away.
    EXPECT_EQ(count("SELECT COUNT(*) FROM account_permissions"), 0);
    EXPECT_EQ(get("a-tech")["permissions"].size(), 14u);
    EXPECT_EQ(get("a-tech")["data_scopes"], defaults);  // own rows now, the defaults
}

TEST_F(AccountPermissionsTest, FailedSetsChangeNothing) {
    set("a-tech", {"customer.view"}, {{"customer_scope", "all"}});
    // The same key twice breaks the unique pair of account and key, and an unknown account breaks
    // the foreign key. After both, the list from the first set must still be there.
    struct Case {
        std::string account;
        Json keys;
        std::string error;
    } cases[] = {
        {"a-tech",
         {"customer.view", "customer.view"},
         "写入权限失败: 数据库约束检查失败：UNIQUE constraint failed: "
         "account_permissions.account_id, "
         "account_permissions.permission_key"},
        {"ghost",
         {"customer.view"},
         "写入权限失败: 数据库约束检查失败：FOREIGN KEY constraint failed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call_err("admin_set_account_permissions", Json{{"accountId", c.account},
                                                                 {"permissionKeys", c.keys},
                                                                 {"dataScopes", Json::object()}}
                                                                .dump()),
                  c.error);
    EXPECT_EQ(get("a-tech")["permissions"], Json::array({"customer.view"}));
    EXPECT_EQ(get("a-tech")["data_scopes"]["customer_scope"], "all");
    // This needs its own check: account_data_scopes also stores template scopes under role ids, so
    // a foreign key to accounts is not there to keep ghost rows out.
    EXPECT_EQ(count("SELECT COUNT(*) FROM account_data_scopes WHERE account_id = 'ghost'"), 0);
    // Only the successful first set is logged.
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs"), 1);
    // The trigger refuses scope rows and lets key rows through. It fires although dataScopes is
    // {}, because the defaults are written as rows. ABORT undoes only the failing statement, so
    // key rows already written by the command need a surrounding transaction to disappear again.
    exec(
        "CREATE TRIGGER no_scope BEFORE INSERT ON account_data_scopes BEGIN SELECT RAISE(ABORT, "
        "'full'); END");
    EXPECT_EQ(call_err("admin_set_account_permissions",
                       R"({"accountId":"a-tech","permissionKeys":["x.y"],"dataScopes":{}})"),
              "写入数据范围失败: full");
    EXPECT_EQ(get("a-tech")["permissions"], Json::array({"customer.view"}));
}

TEST_F(AccountPermissionsTest, ApplyCopiesTheTemplateOnly) {
    add_account("a-x", "x", "employee", "role-technician");
    call_ok("admin_apply_role_template", R"({"accountId":"a-x","roleId":"r-two"})");
    // The keys are now those of r-two while role_id still says role-technician: the copy gives the
    // account own rows and leaves its role alone.
    EXPECT_EQ(sorted(get("a-x")["permissions"]),
              (std::vector<std::string>{"billing.create", "customer.view"}));
    EXPECT_EQ(get("a-x")["data_scopes"], defaults);
    EXPECT_EQ(text_of("SELECT role_id FROM user_accounts WHERE id = 'a-x'"), "role-technician");
    auto logs = log_rows();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["description"], "设置账号权限: a-x");

    call_ok("admin_apply_role_template", R"({"accountId":"a-x","roleId":"role-trainee"})");
    // The count is exactly 8 because the second template replaces the two keys copied before and
    // does not add to them.
    EXPECT_EQ(get("a-x")["permissions"].size(), 8u);
    EXPECT_EQ(get("a-x")["data_scopes"]["customer_scope"], "none");
    // Module rows only, or no rows at all: the account is left with an empty own list (the
    // row count being 0, it then draws from its role again).
    for (auto role : {"r-legacy", "ghost", ""}) {
        // An unknown role id is answered with success too. The first round also shows the reset of
        // customer_scope from the trainee's "none" to "served".
        call_ok("admin_apply_role_template", Json{{"accountId", "a-x"}, {"roleId", role}}.dump());
        EXPECT_EQ(count("SELECT COUNT(*) FROM account_permissions WHERE account_id = 'a-x'"), 0)
            << role;
        EXPECT_EQ(get("a-x")["data_scopes"], defaults) << role;
    }
}

TEST_F(AccountPermissionsTest, EmployeeOverridesAreOneCommaText) {
    add_employee("e-1", "小美");
    call_ok("admin_set_employee_overrides",
            R"({"employeeId":"e-1","permissions":["customer.view","billing.create"]})");
    // The keys are joined by a bare comma, without a space. An empty list stores an empty text.
    EXPECT_EQ(text_of("SELECT extra_permissions FROM employees WHERE id = 'e-1'"),
              "customer.view,billing.create");
    call_ok("admin_set_employee_overrides", R"({"employeeId":"e-1","permissions":[]})");
    EXPECT_EQ(text_of("SELECT extra_permissions FROM employees WHERE id = 'e-1'"), "");
    // An unknown employee is no error, and unlike the account commands this one leaves no log row
    // even when it succeeds.
    call_ok("admin_set_employee_overrides", R"({"employeeId":"ghost","permissions":["a"]})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs"), 0);
}

}  // namespace
}  // namespace pos::commands::auth::testing
