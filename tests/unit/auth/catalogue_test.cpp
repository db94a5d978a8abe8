/*
 * Checks the permission tree answered by admin_get_permission_tree: its size, the shape of its
 * keys, a few spot labels, and its agreement in content and order with the rows seeded for
 * role-admin. A second test shows that the answer does not depend on the store.
 */
#include <gtest/gtest.h>

#include <set>

#include "auth_fixture.hpp"

namespace pos::commands::auth::testing {
namespace {

using CatalogueTest = AuthTest;

TEST_F(CatalogueTest, FifteenModulesAndSixtyThreeDistinctKeys) {
    auto tree = call_ok("admin_get_permission_tree");
    ASSERT_EQ(tree.size(), 15u);
    std::set<std::string> keys;
    std::vector<std::string> in_order;
    for (const auto& m : tree) {
        std::string id = m["module_id"];
        EXPECT_FALSE(m["permissions"].empty()) << id;
        for (const auto& p : m["permissions"]) {
            std::string key = p["key"];
            // A key is its module's id, one dot and a name. In dashboard.view the id fills
            // positions 0 to 8, the dot is at 9, and the search for a second dot starts at 10.
            EXPECT_EQ(key.rfind(id + ".", 0), 0u) << key;
            EXPECT_EQ(key.find('.', id.size() + 1), std::string::npos) << key;
            keys.insert(key);
            in_order.push_back(key);
        }
    }
    EXPECT_EQ(keys.size(), 63u);
    EXPECT_EQ(in_order.size(), 63u);
    EXPECT_EQ(tree[13]["module_id"], "mobile");
    EXPECT_EQ(tree[13]["permissions"].size(), 1u);
    EXPECT_EQ(tree[8]["module_id"], "settings");
    EXPECT_EQ(tree[8]["permissions"].size(), 10u);
    EXPECT_EQ(tree[1]["permissions"][4]["label"], "查看敏感信息（手机号/余额）");
    EXPECT_EQ(tree[7]["module_label"], "AI智能体");
    // The seeded administrator template holds the same keys in the same order.
    auto c = conn();
    // The cast sorts the part of the id after its tenth character as a number; as text, 10 would
    // come before 9 and the order would not match the tree's.
    auto seeded = c.query_list(
        "SELECT module_id FROM role_permissions WHERE role_id = 'role-admin' AND module_id LIKE "
        "'%.%' ORDER BY CAST(substr(id, 11) AS INTEGER)",
        {}, [](const db::Row& r) { return r.text(0); });
    ASSERT_TRUE(seeded);
    EXPECT_EQ(*seeded, in_order);
}

TEST_F(CatalogueTest, SameBytesEveryCallEvenWithoutADatabase) {
    auto first = call("admin_get_permission_tree");
    // Taking away the data directory and HOME leaves the second call no store to read, so equal
    // bytes mean the tree comes from the program itself.
    std::filesystem::remove_all(data_dir());
    ::setenv("HOME", "/nonexistent/nowhere", 1);
    auto second = call("admin_get_permission_tree");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(first->rfind(R"([{"module_id":"dashboard","module_label":"首页仪表盘",)"
                           R"("permissions":[{"key":"dashboard.view","label":"查看仪表盘"},)",
                           0),
              0u);
}

}  // namespace
}  // namespace pos::commands::auth::testing
