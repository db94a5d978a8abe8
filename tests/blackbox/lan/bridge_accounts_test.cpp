// The bridge's short account and role lists over the real LAN server: the members each row
// shows (its joined names among them), NULLs as null, the order, and a row that cannot be read
// left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lan/bridge_test_support.hpp"

namespace pos::test {
namespace {

// Fills the store with two roles and three accounts, then reads the bridge's account and role
// lists back as a logged-in device and compares rows with what was inserted. Set-up runs before
// each test, so both start from the same rows. The tests fetch a list with the keeper's token,
// check its order through column, and pick single rows with entry.
class BridgeAccounts : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        add_small_store();
        // Roles go in before the accounts that name them. The two differ in both optional
        // respects: r-a is not a system role and has a description, r-z is one and has NULL.
        exec(
            "INSERT INTO roles (id, name, is_system, description, created_at, updated_at) VALUES "
            "('r-a', 'A角色', 0, '说明', '2024-01-01', '2024-01-01'), "
            "('r-z', 'Z角色', 1, NULL, '2024-01-01', '2024-01-01')");
        amy = add_role_account("amy", "r-a", "e1");
        exec("UPDATE user_accounts SET last_login_at = '2024-05-01 10:00:00', "
             "must_change_password = 1 WHERE id = ?1",
             {amy});
        // No employee is given, so bob is the row whose joined employee name must come out null.
        bob = add_role_account("bob", "r-z");
        add_account("keeper", "pw-keeper",
                    {"auth.manage_accounts", "auth.set_permissions", "mobile.access"});
        keeper = login("keeper", "pw-keeper");
    }

    // The list's entry whose `key` is `value`; null when there is none.
    static Json entry(const Json& list, const std::string& key, const std::string& value) {
        // An absent member reads as "", but one present as null makes value() throw, so search
        // only by members that hold text in every row.
        for (const auto& e : list)
            if (e.value(key, "") == value) return e;
        return nullptr;
    }
    static std::vector<std::string> column(const Json& list, const std::string& key) {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(e.value(key, ""));
        return out;
    }

    // amy and bob hold account ids, used to bind ?1; keeper holds the login token, not an id.
    std::string amy, bob, keeper;
};

TEST_F(BridgeAccounts, AccountsWithTheirEmployeeAndRoleNames) {
    auto list = bridge_json(keeper, "admin_get_user_accounts");
    // Stops the test here, because column and entry call value() on each element, which throws
    // when the elements are not objects.
    ASSERT_TRUE(list.is_array()) << list.dump();
    auto names = column(list, "username");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << list.dump();
    // Compares the whole object, so an extra or missing member fails as well as a wrong value.
    EXPECT_EQ(entry(list, "username", "amy"), (Json{{"id", amy},
                                                    {"username", "amy"},
                                                    {"account_type", "employee"},
                                                    {"is_active", true},
                                                    {"must_change_password", true},
                                                    {"last_login_at", "2024-05-01 10:00:00"},
                                                    {"employee_name", "小王"},
                                                    {"role_name", "A角色"}}));
    Json b = entry(list, "username", "bob");
    EXPECT_EQ(b["employee_name"], nullptr);
    EXPECT_EQ(b["role_name"], "Z角色");
    EXPECT_EQ(b["last_login_at"], nullptr);
    EXPECT_EQ(b["must_change_password"], false);
    EXPECT_EQ(b.size(), 8u);

    // A flag that does not read leaves its row out, and the others stay.
    exec("UPDATE user_accounts SET is_active = 'yes' WHERE id = ?1", {bob});
    // SQLite keeps 'yes' as text even in an integer column, since it does not convert to a number.
    list = bridge_json(keeper, "admin_get_user_accounts");
    EXPECT_EQ(entry(list, "username", "bob"), nullptr);
    // Shows that bob's absence is not just an empty list.
    EXPECT_NE(entry(list, "username", "amy"), nullptr);
}

TEST_F(BridgeAccounts, RolesWithTheirFourMembers) {
    auto list = bridge_json(keeper, "admin_get_roles");
    ASSERT_TRUE(list.is_array()) << list.dump();
    auto names = column(list, "name");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << list.dump();
    EXPECT_EQ(entry(list, "id", "r-a"),
              (Json{{"id", "r-a"}, {"name", "A角色"}, {"is_system", false}, {"description", "说明"}}));
    // The stored 1 must arrive as true, as r-a's 0 arrives as false.
    EXPECT_EQ(entry(list, "id", "r-z"),
              (Json{{"id", "r-z"}, {"name", "Z角色"}, {"is_system", true}, {"description", nullptr}}));
}

}  // namespace
}  // namespace pos::test
