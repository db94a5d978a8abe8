/*
 * Checks how an account's permission keys and data scopes are worked out, and how a held key is
 * matched against an asked one. AccessTest seeds roles and accounts, calls the readers through
 * keys() and scopes(), and adds or deletes rows inside a test to move from one source of rights to
 * the next. For both readers the order is the same: an admin type first, then the account's own
 * rows, then its role. The matching and merging functions take plain values, so their tests read
 * nothing from the seeded rows.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "commands/auth/access.hpp"

namespace pos::commands::auth::testing {
namespace {

using Keys = std::vector<std::string>;

// Each role stands for one shape of stored rights: r-tpl has full keys such as customer.view as
// module ids, r-legacy has bare modules whose four flags carry the meaning, and r-empty has no
// rows.
class AccessTest : public AuthTest {
  protected:
    void SetUp() override {
        AuthTest::SetUp();
        // The template's scopes sit in account_data_scopes with the role id in the account_id
        // column, the same table that holds an account's own scopes. Row p3 has every flag at 0,
        // so r-tpl gives two keys and not three.
        exec(
            "INSERT INTO roles (id, name, is_system, created_at, updated_at) VALUES "
            "('r-tpl', 'tpl', 0, '2024-01-01 00:00:00', '2024-01-01 00:00:00'), "
            "('r-legacy', 'legacy', 0, '2024-01-01 00:00:00', '2024-01-01 00:00:00'), "
            "('r-empty', 'empty', 0, '2024-01-01 00:00:00', '2024-01-01 00:00:00');"
            "INSERT INTO role_permissions (id, role_id, module_id, can_view, can_create, "
            "can_edit, can_delete) VALUES "
            "('p1', 'r-tpl', 'customer.view', 1, 0, 0, 0), "
            "('p2', 'r-tpl', 'customer.create', 1, 0, 0, 0), "
            "('p3', 'r-tpl', 'billing.void', 0, 0, 0, 0), "
            "('p4', 'r-legacy', 'customer', 1, 0, 1, 0), "
            "('p5', 'r-legacy', 'billing', 0, 1, 0, 1);"
            "INSERT INTO account_data_scopes (id, account_id, scope_key, scope_value) VALUES "
            "('s1', 'r-tpl', 'customer_scope', 'none'), ('s2', 'r-tpl', 'order_scope', 'all');");
        // a-tpl and a-own share one role, so a difference between their results can only come from
        // rows of their own. a-norole is added without a role id.
        add_account("a-tpl", "tpl-user", "employee", "r-tpl");
        add_account("a-legacy", "legacy-user", "employee", "r-legacy");
        add_account("a-empty", "empty-user", "employee", "r-empty");
        add_account("a-norole", "norole-user", "employee");
        add_account("a-admin2", "boss", "admin");
        add_account("a-own", "own-user", "employee", "r-tpl");
    }

    // A failed read returns the marker "<error>" and not an empty list, because several cases
    // expect an empty list and a failure must not look like one.
    Keys keys(const std::string& type, const std::string& id) {
        auto c = conn();
        auto r = get_effective_permissions(c, type, id);
        EXPECT_TRUE(r) << r.error();
        return r ? *r : Keys{"<error>"};
    }
    // A failed read returns an empty map, which matches no expected map here: each of those has at
    // least the four standard scopes.
    ScopeMap scopes(const std::string& type, const std::string& id) {
        auto c = conn();
        auto r = get_account_data_scopes(c, type, id);
        EXPECT_TRUE(r) << r.error();
        return r ? *r : ScopeMap{};
    }
};

TEST_F(AccessTest, EffectiveKeysComeFromTheAccountElseItsRole) {
    // The key with granted = 0 must not show up, so a-own ends with inventory.view alone and with
    // neither of the two keys of r-tpl.
    exec(
        "INSERT INTO account_permissions (id, account_id, permission_key, granted) VALUES "
        "('k1', 'a-own', 'inventory.view', 1), ('k2', 'a-own', 'inventory.stock', 0)");
    // For a-legacy the flags become suffixes: customer with view and edit set gives customer.view
    // and customer.edit, billing with create and delete set gives billing.create and
    // billing.delete. An unknown id gives an empty list, not an error.
    struct Case {
        std::string type, id;
        Keys want;
    } cases[] = {
        {"admin", "a-admin2", {"*"}},
        {"admin", "a-own", {"*"}},  // the type decides, whatever rows exist
        {"employee", "a-own", {"inventory.view"}},
        // Another account holding keys does not take a keyless account's role away.
        {"employee", "a-tpl", {"customer.view", "customer.create"}},
        {"employee",
         "a-legacy",
         {"customer.view", "customer.edit", "billing.create", "billing.delete"}},
        {"employee", "a-empty", {}},
        {"employee", "a-norole", {}},
        {"employee", "no-such-account", {}},
    };
    for (const auto& c : cases) {
        auto got = keys(c.type, c.id);
        // Both lists are sorted first, so the test does not depend on the order in which keys are
        // returned.
        std::sort(got.begin(), got.end());
        Keys want = c.want;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.type << " " << c.id;
    }
}

TEST_F(AccessTest, AWithheldRowOfItsOwnKeepsTheRoleOut) {
    // What shuts the role out is that a row exists, not that a key is granted. This single row
    // grants nothing, yet customer.view and customer.create from r-tpl are gone as well.
    exec(
        "INSERT INTO account_permissions (id, account_id, permission_key, granted) VALUES "
        "('k1', 'a-tpl', 'customer.view', 0)");
    EXPECT_EQ(keys("employee", "a-tpl"), Keys{});
}

TEST_F(AccessTest, ATemplateRowWithoutViewFlagCountsAsLegacyOnlyWithoutTemplateKeys) {
    // Only the role's non-viewable key row is left: the legacy reading derives nothing from
    // flags that are all 0.
    exec("DELETE FROM role_permissions WHERE id IN ('p1', 'p2')");
    EXPECT_EQ(keys("employee", "a-tpl"), Keys{});
    // The row still has can_view = 0, so it is no template key. Read the legacy way, its whole
    // module id is the module and the flag adds the suffix: billing.void plus edit gives
    // billing.void.edit.
    exec("UPDATE role_permissions SET can_edit = 1 WHERE id = 'p3'");
    EXPECT_EQ(keys("employee", "a-tpl"), Keys{"billing.void.edit"});
}

TEST_F(AccessTest, DataScopesAreOwnRowsElseTheTemplateOverTheDefaults) {
    const ScopeMap all{{"customer_scope", "all"},
                       {"appointment_scope", "all"},
                       {"order_scope", "all"},
                       {"employee_scope", "all"}};
    // a-admin2 has no scope rows; the admin type alone gives "all" everywhere.
    EXPECT_EQ(scopes("admin", "a-admin2"), all);
    // The template sets customer_scope and order_scope; the two scopes it leaves out come from the
    // defaults.
    EXPECT_EQ(scopes("employee", "a-tpl"), (ScopeMap{{"customer_scope", "none"},
                                                     {"appointment_scope", "own"},
                                                     {"order_scope", "all"},
                                                     {"employee_scope", "own"}}));
    EXPECT_EQ(scopes("employee", "a-norole"), (ScopeMap{{"customer_scope", "served"},
                                                        {"appointment_scope", "own"},
                                                        {"order_scope", "own"},
                                                        {"employee_scope", "own"}}));
    // One own row hides every template row; an unknown key passes through.
    exec(
        "INSERT INTO account_data_scopes (id, account_id, scope_key, scope_value) VALUES "
        "('o1', 'a-tpl', 'customer_scope', 'all'), ('o2', 'a-tpl', 'photo_scope', 'x')");
    // order_scope falls back from the template's "all" to the default "own": own rows are laid
    // over the defaults, never over the template.
    EXPECT_EQ(scopes("employee", "a-tpl"), (ScopeMap{{"customer_scope", "all"},
                                                     {"appointment_scope", "own"},
                                                     {"order_scope", "own"},
                                                     {"employee_scope", "own"},
                                                     {"photo_scope", "x"}}));
}

TEST_F(AccessTest, MergeKeepsGivenValuesAndAddsMissingDefaults) {
    // An empty string counts as a given value, so customer_scope stays "" and does not become
    // "served".
    auto m = merge_default_data_scopes({{"customer_scope", ""}, {"x", "y"}});
    EXPECT_EQ(m, (ScopeMap{{"customer_scope", ""},
                           {"appointment_scope", "own"},
                           {"order_scope", "own"},
                           {"employee_scope", "own"},
                           {"x", "y"}}));
}

TEST_F(AccessTest, StorageFailuresNameTheirStep) {
    auto c = conn();
    // Dropping a table makes its query fail for certain. The tables go one at a time, so each
    // error can be tied to its own step. rfind(text, 0) == 0 means "starts with", which leaves the
    // rest of the database message open.
    ASSERT_TRUE(c.exec("DROP TABLE account_permissions"));
    auto k = get_effective_permissions(c, "employee", "a-tpl");
    ASSERT_FALSE(k);
    EXPECT_EQ(
        k.error().rfind("Failed to query account permissions: 数据库操作失败：no such table", 0),
        0u)
        << k.error();
    ASSERT_TRUE(c.exec("DROP TABLE account_data_scopes"));
    auto s = get_account_data_scopes(c, "employee", "a-tpl");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().rfind("Failed to query data scopes: 数据库操作失败：no such table", 0), 0u)
        << s.error();
    // Admin accounts need no read at all.
    EXPECT_TRUE(get_effective_permissions(c, "admin", "x"));
    EXPECT_TRUE(get_account_data_scopes(c, "admin", "x"));
}

TEST_F(AccessTest, AnUnreadableRowFailsTheKeyList) {
    // SQLite keeps a blob as a blob even in a text column, so this key cannot be read as text. The
    // whole call has to fail, since a list that skipped the row would pass for the account's full
    // rights.
    exec(
        "INSERT INTO account_permissions (id, account_id, permission_key, granted) VALUES "
        "('k1', 'a-own', x'41', 1)");
    auto c = conn();
    auto k = get_effective_permissions(c, "employee", "a-own");
    ASSERT_FALSE(k);
    EXPECT_EQ(k.error().rfind("Failed to read account permissions: ", 0), 0u) << k.error();
}

TEST(KeyMatching, HeldWildcardsAndExactKeysOnly) {
    // A wildcard covers its module up to the dot: customer.* grants customer and
    // customer.view_sensitive but not customers.view. Without a wildcard only the identical key
    // counts, so neither a bare module nor a shorter key opens a longer one.
    struct Case {
        Keys held;
        std::string asked;
        bool granted;
    } cases[] = {
        {{"customer.*"}, "customer.view_sensitive", true},
        {{"customer.*"}, "customer.adjust_balance", true},
        {{"customer.*"}, "coupon.issue", false},
        {{"customer.*"}, "customer", true},
        {{"*"}, "anything at all", true},
        {{"dashboard.view"}, "dashboard.view_revenue", false},
        {{"customer.view"}, "customer.view", true},
        {{"customer"}, "customer.view", false},
        {{"customer.view"}, "customer.view_sensitive", false},
        {{}, "customer.view", false},
        {{"customer.*"}, "customers.view", false},
    };
    for (const auto& c : cases) EXPECT_EQ(key_granted(c.held, c.asked), c.granted) << c.asked;
}

}  // namespace
}  // namespace pos::commands::auth::testing
