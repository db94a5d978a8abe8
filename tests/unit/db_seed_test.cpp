// The seed data: contents of every block on a new file, the guards on a file that holds data,
// whole-block retries after a failure, and the permission migration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/init.hpp"
#include "db/seed.hpp"
#include "db/store.hpp"
#include "db_test_support.hpp"
#include "platform/config.hpp"
#include "security/password.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {

// Ten scenarios as one exact JSON text. Rows are compared with it as strings, so order and spacing
// count. Five industries hold it on a new file, and 健身 receives it when its own list is corrected;
// the 'default' row holds just the first eight entries.
const char* kBeautyScenarios =
    R"(["项目种草","客户好评","效果对比","人设日常","生活分享","护肤干货","限时特惠","新品上线","门店日常","会员福利"])";

// Every row of every table as text, for comparing a file before and after a start.
std::string dump(db::Connection& c) {
    std::string out;
    // In LIKE, '_' matches exactly one character, so the pattern needs at least one more character
    // after customers_search. The search table itself therefore stays in the list while its shadow
    // tables drop out.
    for (const auto& table :
         texts_of(c,
                  // The search table's shadow tables have no rowid; the search table itself
                  // shows what they index.
                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                  "'customers_search_%' ORDER BY name")) {
        // For columns id and name this builds quote("id") || ',' || quote("name"). quote() writes
        // NULL as a word; without it one NULL column would turn the whole concatenated row into
        // NULL. It also keeps the number 1 apart from the text '1'.
        std::string expr;
        for (const auto& col : columns_of(c, table)) {
            if (!expr.empty()) expr += " || ',' || ";
            expr += "quote(\"" + col + "\")";
        }
        out += table + ":\n";
        // A table without a rowid lists its rows in the order of their text.
        const bool rowid = count_of(c,
                                    "SELECT COUNT(*) FROM sqlite_master WHERE name = ?1 AND sql "
                                    "LIKE '%WITHOUT ROWID%'",
                                    {table}) == 0;
        // A table name cannot be a bound parameter, so it is put into the text in double quotes.
        // ORDER BY 1 means the first result column, which here is the whole row as text.
        for (const auto& row : texts_of(c, "SELECT " + expr + " FROM \"" + table + "\" ORDER BY " +
                                               (rowid ? "rowid" : "1")))
            out += row + "\n";
    }
    // An aggregate without GROUP BY gives one row even when nothing matches, so index 0 exists.
    // group_concat leaves out the entries whose sql is NULL, such as automatic indexes.
    out += texts_of(c, "SELECT group_concat(sql, ';') FROM sqlite_master")[0];
    return out;
}

// The test on this fixture makes the first start itself, so the contents it checks come from that
// one call.
class SeedNewFile : public EmptyStoreFixture {};

// Exact ids, counts and texts are pinned here, so a change to the seed data needs the matching
// change in this test. Many checks join several columns into one string, which covers the values
// and the insertion order together.
TEST_F(SeedNewFile, WritesEveryBlockAndASecondStartChangesNothing) {
    ASSERT_TRUE(db::init_db(security::hash_password));
    auto c = conn();

    // Settings: 31 rows written at one seed time.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM settings"), 31);
    // One distinct time over all 31 rows means the block takes the time once and reuses it, rather
    // than reading the clock for each insert.
    EXPECT_EQ(count_of(c, "SELECT COUNT(DISTINCT created_at) FROM settings"), 1);
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM settings WHERE created_at <> updated_at"), 0);
    EXPECT_EQ(text_of(c, "SELECT value FROM settings WHERE key = 'store_name'"), "美业门店");
    EXPECT_EQ(text_of(c, "SELECT value FROM settings WHERE key = 'industry_type'"), "美容");
    EXPECT_EQ(text_of(c, "SELECT value FROM settings WHERE key = 'store_address'"), "");
    EXPECT_EQ(text_of(c, "SELECT value FROM settings WHERE key = 'receipt_footer'"), "谢谢惠顾！");
    EXPECT_EQ(
        text_of(c, "SELECT value FROM settings WHERE key = 'enabled_modules'"),
        "dashboard,customer,appointment,billing,inventory,analytics,employee,backup,settings");
    EXPECT_EQ(text_of(c, "SELECT value FROM settings WHERE key = 'mobile_tablet_modules'"),
              "dashboard,customer,appointment,billing,inventory,employee");
    EXPECT_EQ(text_of(c, "SELECT value FROM settings WHERE key = 'onboarding_completed'"), "false");
    // The inner query sorts by rowid before group_concat reads it, so the result is the order of
    // insertion. This pins the first five keys written.
    EXPECT_EQ(
        text_of(
            c,
            "SELECT group_concat(key, ',') FROM (SELECT key FROM settings ORDER BY rowid LIMIT 5)"),
        "store_name,store_address,store_phone,store_logo,industry_type");

    // Tags and categories.
    EXPECT_EQ(text_of(c,
                      "SELECT group_concat(id || '=' || name || color, ' ') FROM (SELECT * FROM "
                      "tags ORDER BY rowid)"),
              "tag_default_1=VIP#ff4d4f tag_default_2=新客#1890ff tag_default_3=老客#52c41a "
              "tag_default_4=高消费#faad14 tag_default_5=敏感肌#eb2f96");
    EXPECT_EQ(count_of(c, "SELECT COUNT(DISTINCT created_at) FROM tags"), 1);
    EXPECT_EQ(text_of(c,
                      "SELECT group_concat(id || ':' || value || ':' || label || ':' || "
                      "sort_order, ' ') FROM (SELECT * FROM product_categories ORDER BY rowid)"),
              "pcat-skincare:skincare:护肤类:1 pcat-cosmetics:cosmetics:彩妆类:2 "
              "pcat-haircare:haircare:美发类:3 "
              "pcat-nail:nail:美甲类:4 pcat-fragrance:fragrance:香氛类:5 "
              "pcat-beautyDevice:beautyDevice:美容仪器:6 "
              "pcat-tool:tool:工具耗材:7");

    // Roles, module rows, templates, scopes.
    EXPECT_EQ(text_of(c,
                      "SELECT group_concat(id || ':' || name || ':' || is_system, ' ') FROM "
                      "(SELECT * FROM roles ORDER BY rowid)"),
              "role-admin:管理员:1 role-manager:店长:1 role-technician:美容师:1 "
              "role-receptionist:前台接待:1 "
              "role-trainee:学徒:1 role-guest:公共账号:0");
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM roles WHERE created_at <> updated_at"), 0);
    // These 25 rows, the 167 'apt-' rows and the 8 guest rows add up to the 200 checked below, so
    // no row with another kind of id can slip in.
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(*) FROM role_permissions WHERE id LIKE 'rp-%' AND id NOT LIKE "
                       "'rp-guest-%'"),
              25);
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM role_permissions WHERE id LIKE 'apt-%'"), 167);
    // The three write flags sum to 0 only when none is set, so each of these eight guest rows
    // allows viewing and nothing else.
    EXPECT_EQ(
        count_of(c,
                 "SELECT COUNT(*) FROM role_permissions WHERE role_id = 'role-guest' AND id "
                 "LIKE 'rp-guest-%' AND can_view = 1 AND can_create + can_edit + can_delete = 0"),
        8);
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM role_permissions"), 200);
    // The digits are view, create, edit and delete in that order. "1010" lets the technician role
    // view and edit billing but not create or delete; "1000" for the manager's settings row is
    // view alone.
    EXPECT_EQ(text_of(c,
                      "SELECT can_view || can_create || can_edit || can_delete FROM "
                      "role_permissions WHERE id = 'rp-tech-billing'"),
              "1010");
    EXPECT_EQ(text_of(c,
                      "SELECT can_view || can_create || can_edit || can_delete FROM "
                      "role_permissions WHERE id = 'rp-manager-settings'"),
              "1000");
    // The number at the end of an 'apt-' id goes with a position in the role's key list, so
    // inserting or reordering keys changes which id holds which key. The checks at single
    // positions would show such a shift.
    EXPECT_EQ(text_of(c, "SELECT module_id FROM role_permissions WHERE id = 'apt-admin-62'"),
              "system.operation_log");
    EXPECT_EQ(text_of(c, "SELECT module_id FROM role_permissions WHERE id = 'apt-admin-6'"),
              "customer.view_sensitive");
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(*) FROM role_permissions WHERE role_id = 'role-manager' AND "
                       "id LIKE 'apt-manager-%'"),
              61);
    // The same key has number 62 for the administrator and 60 here. That fits a manager list
    // without the two keys that the next check finds absent, settings.backup and system.update.
    EXPECT_EQ(text_of(c, "SELECT module_id FROM role_permissions WHERE id = 'apt-manager-60'"),
              "system.operation_log");
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(*) FROM role_permissions WHERE role_id = 'role-manager' AND "
                       "module_id IN ('settings.backup', 'system.update')"),
              0);
    EXPECT_EQ(text_of(c, "SELECT module_id FROM role_permissions WHERE id = 'apt-reception-20'"),
              "mobile.access");
    EXPECT_EQ(text_of(c, "SELECT module_id FROM role_permissions WHERE id = 'apt-tech-12'"),
              "ai.customer_insight");
    EXPECT_EQ(text_of(c, "SELECT module_id FROM role_permissions WHERE id = 'apt-trainee-6'"),
              "employee.manage_attendance");
    // The four flags reach a sum of 4 only when each is 1. Rows for single keys thus carry full
    // flags, unlike the module rows, where the flags differ by role.
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(*) FROM role_permissions WHERE id LIKE 'apt-%' AND can_view + "
                       "can_create + can_edit + can_delete <> 4"),
              0);
    // account_id holds either an account id such as ua-admin or a role id such as role-technician.
    // The rows under a role id are templates, which the permission migration copies to employee
    // accounts of that role.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM account_data_scopes"), 20);
    EXPECT_EQ(
        text_of(
            c,
            "SELECT group_concat(id || '=' || scope_key || ':' || scope_value, ' ') FROM (SELECT * "
            "FROM account_data_scopes WHERE account_id = 'role-technician' ORDER BY id)"),
        "ds-tech-0=customer_scope:served ds-tech-1=appointment_scope:own ds-tech-2=order_scope:own "
        "ds-tech-3=employee_scope:own");
    EXPECT_EQ(text_of(c, "SELECT scope_value FROM account_data_scopes WHERE id = 'ds-trainee-0'"),
              "none");
    EXPECT_EQ(text_of(c, "SELECT scope_value FROM account_data_scopes WHERE id = 'ds-reception-3'"),
              "own");
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(*) FROM account_data_scopes WHERE account_id = 'ua-admin' AND "
                       "scope_value = 'all'"),
              4);
    // A new file has just an admin and a guest account. The migration copies keys to employee
    // accounts, so there is nothing for it to write yet.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM account_permissions"), 0);

    // The two accounts, with bcrypt hashes of the configured passwords.
    EXPECT_EQ(text_of(c,
                      "SELECT id || ':' || account_type || ':' || role_id || ':' || is_active || "
                      "must_change_password FROM user_accounts WHERE username = 'admin'"),
              "ua-admin:admin:role-admin:11");
    EXPECT_EQ(text_of(c,
                      "SELECT id || ':' || account_type || ':' || role_id || ':' || is_active || "
                      "must_change_password FROM user_accounts WHERE username = 'public'"),
              "ua-public:guest:role-guest:10");
    // Equal times show that the administrator account and the roles are written with one shared
    // timestamp.
    EXPECT_EQ(text_of(c, "SELECT created_at FROM user_accounts WHERE id = 'ua-admin'"),
              text_of(c, "SELECT created_at FROM roles WHERE id = 'role-admin'"));
    const std::string admin_hash =
        text_of(c, "SELECT password_hash FROM user_accounts WHERE id = 'ua-admin'");
    const std::string public_hash =
        text_of(c, "SELECT password_hash FROM user_accounts WHERE id = 'ua-public'");
    // "$2b$" names the bcrypt variant and "12" the cost, which means 2 to the power of 12 rounds.
    // Changing the cost changes this prefix here and in the password test at the end.
    EXPECT_TRUE(admin_hash.starts_with("$2b$12$")) << admin_hash;
    EXPECT_TRUE(public_hash.starts_with("$2b$12$")) << public_hash;
    EXPECT_TRUE(security::verify_password(config::admin_initial_password(), admin_hash));
    EXPECT_TRUE(security::verify_password(config::public_initial_password(), public_hash));
    // The crossed check shows that the two hashes were not swapped and do not match just any
    // password. It needs the two configured passwords to differ.
    EXPECT_FALSE(security::verify_password(config::public_initial_password(), admin_hash));

    // Member levels.
    EXPECT_EQ(
        text_of(
            c,
            "SELECT group_concat(level || ':' || label || ':' || color || ':' || min_spending || "
            "':' || discount_rate || ':' || points_rate || ':' || benefits || ':' || sort_order || "
            "':' || icon, ' ') FROM (SELECT * FROM member_level_config ORDER BY rowid)"),
        "normal:普通会员:#8C8C8C:0.0:1.0:1.0:[]:0: "
        "silver:银卡会员:#A0AEC0:3000.0:0.95:1.2:[\"生日双倍积分\"]:1: "
        "gold:金卡会员:#D4A574:10000.0:0.9:1.5:[\"生日双倍积分\",\"专属折扣\",\"优先预约\"]:2: "
        "platinum:钻石会员:#722ED1:30000.0:0.85:2.0:[\"生日双倍积分\",\"专属折扣\",\"优先预约\","
        "\"免费体验\"]:3: "
        "diamond:黑卡会员:#2D2D2D:80000.0:0.8:3.0:[\"生日双倍积分\",\"专属折扣\",\"优先预约\","
        "\"免费体验\",\"私人顾问\"]:4:");

    // Industry vocabulary, corrected scenario lists, catalogue.
    EXPECT_EQ(
        count_of(c, "SELECT COUNT(*) FROM industry_ai_config WHERE industry_type <> 'default'"),
        220);
    // 220 rows over 22 industries average ten each. The 'default' set has nine, and the check
    // after that shows that compass_dimension_labels is the key it lacks.
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(DISTINCT industry_type) FROM industry_ai_config WHERE "
                       "industry_type <> 'default'"),
              22);
    EXPECT_EQ(
        count_of(c, "SELECT COUNT(*) FROM industry_ai_config WHERE industry_type = 'default'"), 9);
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(*) FROM industry_ai_config WHERE config_key = "
                       "'compass_dimension_labels' AND industry_type = 'default'"),
              0);
    // instr gives 0 when the text is absent, so this asks that no stored value holds the phrase
    // anywhere. The later test with 健身 shows what a start does to a scenario list that contains
    // it.
    EXPECT_EQ(
        count_of(
            c, "SELECT COUNT(*) FROM industry_ai_config WHERE instr(config_value, '术后关怀') > 0"),
        0);
    for (const char* corrected : {"医美", "皮肤管理", "半永久纹绣", "口腔牙科", "美容"}) {
        EXPECT_EQ(text_of(c,
                          "SELECT config_value FROM industry_ai_config WHERE industry_type = ?1 "
                          "AND config_key = 'marketing_scenarios'",
                          {corrected}),
                  kBeautyScenarios)
            << corrected;
    }
    EXPECT_EQ(
        text_of(c,
                "SELECT config_value FROM industry_ai_config WHERE industry_type = 'default' AND "
                "config_key = 'marketing_scenarios'"),
        R"(["项目种草","客户好评","效果对比","人设日常","生活分享","护肤干货","限时特惠","新品上线"])");
    EXPECT_EQ(text_of(c,
                      "SELECT config_value FROM industry_ai_config WHERE industry_type = "
                      "'宠物美容' AND config_key = 'holidays'"),
              R"(["宠物节","世界动物日","春节","双11"])");
    // The JSON is compared as text, so the order of its keys and the lack of spaces are part of
    // the expected value.
    EXPECT_EQ(
        text_of(c,
                "SELECT config_value FROM industry_ai_config WHERE industry_type = 'SPA' AND "
                "config_key = 'platform_specs'"),
        R"({"moments":{"max_chars":300,"hashtag":false},"xiaohongshu":{"max_chars":500,"hashtag":true,"max_tags":10},"douyin":{"max_chars":100,"hashtag":true,"max_tags":5},"wechat_article":{"max_chars":5000}})");
    // This value is plain text with a Chinese list comma, not a JSON array, which is why
    // technician_terms is not among the keys checked as arrays next.
    EXPECT_EQ(text_of(c,
                      "SELECT config_value FROM industry_ai_config WHERE industry_type = "
                      "'宠物美容' AND config_key = 'technician_terms'"),
              "美容师、groomer");
    // Every list is a JSON array of texts of the stated sizes.
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(*) FROM industry_ai_config WHERE config_key IN "
                       "('marketing_scenarios', 'style_presets', 'holidays') AND "
                       "(json_valid(config_value) = 0 OR json_type(config_value) <> 'array')"),
              0);
    // BETWEEN includes both ends: 3 to 6 style presets and 4 to 8 holidays. The four 宠物美容 holidays
    // above sit exactly on the lower limit. The 'default' rows are left out of these limits.
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(*) FROM industry_ai_config WHERE industry_type <> 'default' "
                       "AND ((config_key = 'style_presets' AND json_array_length(config_value) NOT "
                       "BETWEEN 3 AND 6) OR (config_key = 'holidays' AND "
                       "json_array_length(config_value) NOT BETWEEN 4 AND 8))"),
              0);
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM industry_types_cache"), 22);
    EXPECT_EQ(
        text_of(c, "SELECT name || ':' || label FROM industry_types_cache WHERE sort_order = 22"),
        "综合门店:综合美业");
    EXPECT_EQ(text_of(c, "SELECT label FROM industry_types_cache WHERE sort_order = 6"),
              "纹绣/半永久");
    // Vocabulary rows are keyed by the catalogue's name, not its label, and the two can differ, as
    // with 综合门店 and 综合美业. A name spelled differently in the two tables would be counted here.
    EXPECT_EQ(count_of(c,
                       "SELECT COUNT(*) FROM industry_types_cache WHERE name NOT IN (SELECT "
                       "industry_type FROM industry_ai_config)"),
              0);

    // Built-in templates of the seeded industry.
    EXPECT_EQ(text_of(c,
                      "SELECT group_concat(id, ',') FROM (SELECT id FROM marketing_templates ORDER "
                      "BY rowid)"),
              "mt_bty_1,mt_bty_2,mt_bty_3,mt_bty_4,mt_bty_5,mt_bty_6");
    // The part "110" is three columns run together: built in, active, and a usage count of 0. The
    // JSON lists are again compared as exact text.
    EXPECT_EQ(
        text_of(
            c,
            "SELECT name || '|' || category || '|' || industry_type || '|' || platform || '|' || "
            "variables || '|' || style_tags || '|' || is_builtin || is_active || usage_count || "
            "'|' || image_prompt_hint FROM marketing_templates WHERE id = 'mt_bty_4'"),
        R"(拼团活动|拼团活动|美容|xiaohongshu|["store_name","service_name","discount"]|["拼团","闺蜜"]|110|)");
    // The {{...}} placeholders are stored unfilled, and each \n here is a real line break in the
    // stored content.
    EXPECT_EQ(
        text_of(c, "SELECT content FROM marketing_templates WHERE id = 'mt_bty_1'"),
        "✨ {{store_name}} 新品首发！\n\n🌸 {{service_name}} 全新升级\n💆 "
        "资深{{technician_term}}1对1服务\n🎁 限时体验价 ¥{{price}}\n\n📅 预约回复1，名额有限！");

    // A second start changes nothing and prints the same line.
    const std::string before = dump(c);
    // Output is captured from here until GetCapturedStdout, so the text compared below comes from
    // the second start alone.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(db::init_db(security::hash_password));
    // The text includes the schema version, so raising that version means changing this line too.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Database initialized successfully. Schema version: 2\n");
    // The dump holds the password hashes and all timestamps. A new hash of the same password would
    // have a new salt and differ, so equality also proves that no account was rewritten.
    EXPECT_EQ(dump(c), before);
}

// These tests edit tables before they first call init_db, so they rely on receiving a store that
// already has its schema and seed rows.
class SeedExistingFile : public StoreFixture {};

// One remaining row is enough to close a block's guard, even when it is not what the seed would
// write. A start therefore does not bring back single deleted rows; it fills a table again only
// once it is empty.
TEST_F(SeedExistingFile, GuardedBlocksSkipTablesThatHoldAnyRow) {
    auto c = conn();
    exec_ok(c, R"sql(
        DELETE FROM settings WHERE key <> 'store_name';
        DELETE FROM tags WHERE id <> 'tag_default_3';
        UPDATE tags SET name = 'own' WHERE id = 'tag_default_3';
        DELETE FROM product_categories;
        DELETE FROM member_level_config WHERE level <> 'gold';
        DELETE FROM industry_types_cache WHERE sort_order > 1;
    )sql");
    ASSERT_TRUE(db::init_db(security::hash_password));
    // Of 31 settings one was left, and one is still there after the start. In contrast the emptied
    // product_categories gets its seven rows back.
    EXPECT_EQ(texts_of(c, "SELECT key FROM settings"), std::vector<std::string>{"store_name"});
    EXPECT_EQ(texts_of(c, "SELECT name FROM tags"), std::vector<std::string>{"own"});
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM product_categories"), 7);
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM member_level_config"), 1);
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM industry_types_cache"), 1);

    // With its last row gone the tag table passes the guard, so all five default tags return and
    // the renamed one is not remembered.
    exec_ok(c, "DELETE FROM tags");
    ASSERT_TRUE(db::init_db(security::hash_password));
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM tags"), 5);
}

// SQLite accepts a view over a missing table and reports the error when the view is read.
// Replacing a table with such a view therefore makes its count fail while the rest of the file
// still works.
TEST_F(SeedExistingFile, AFailingCountEndsTheSeedUnderAStrictGuardOnly) {
    auto c = conn();
    // A damaged table stands in for a count that cannot be read.
    exec_ok(c, "DROP TABLE settings; CREATE VIEW settings AS SELECT * FROM nowhere;");
    auto r = db::init_db(security::hash_password);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to count settings: 数据库操作失败：no such table: main.nowhere");

    // Dropping the view leaves no settings table at all, so the next start has to create it again
    // before it can fill it. The fault has moved to member_level_config, whose block is reached
    // later.
    exec_ok(c, R"sql(
        DROP VIEW settings;
        DROP TABLE member_level_config; CREATE VIEW member_level_config AS SELECT * FROM nowhere;
    )sql");
    r = db::init_db(security::hash_password);
    ASSERT_FALSE(r);
    // The lenient guard lets the block try its first insert.
    EXPECT_TRUE(r.error().starts_with("Failed to insert member level 'normal': ")) << r.error();
    // The settings written earlier in the same start survive the later failure, so each block is
    // committed on its own and not in one transaction around the whole seed.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM settings"), 31);
}

// Accounts are looked up one by one and created when absent. The marker 'kept' in updated_at would
// be overwritten if the start wrote the shared role's row again.
TEST_F(SeedExistingFile, DeletedAccountsComeBackAndTheSharedRoleIsReused) {
    auto c = conn();
    exec_ok(
        c,
        "DELETE FROM user_accounts; UPDATE roles SET updated_at = 'kept' WHERE id = 'role-guest';");
    ASSERT_TRUE(db::init_db(security::hash_password));
    EXPECT_EQ(text_of(c,
                      "SELECT account_type || ':' || role_id || ':' || must_change_password FROM "
                      "user_accounts WHERE id = 'ua-admin'"),
              "admin:role-admin:1");
    EXPECT_EQ(
        text_of(c,
                "SELECT account_type || ':' || role_id FROM user_accounts WHERE id = 'ua-public'"),
        "guest:role-guest");
    EXPECT_EQ(text_of(c, "SELECT updated_at FROM roles WHERE id = 'role-guest'"), "kept");
    // The count stays at 8, so reusing the role does not add its permission rows a second time.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM role_permissions WHERE role_id = 'role-guest'"), 8);

    // The shared role is found by its name, whatever its id: no rows are added to it.
    exec_ok(c,
            "DELETE FROM user_accounts WHERE id = 'ua-public'; DELETE FROM role_permissions WHERE "
            "role_id = 'role-guest'; "
            "UPDATE roles SET id = 'role-shared' WHERE id = 'role-guest';");
    ASSERT_TRUE(db::init_db(security::hash_password));
    // The new account takes the id of the role it found, role-shared, and not the fixed id
    // role-guest that a new file would have.
    EXPECT_EQ(text_of(c, "SELECT role_id FROM user_accounts WHERE id = 'ua-public'"),
              "role-shared");
    // The eight view rows belong to the creation of the role. A role that is found keeps the
    // permissions it has, even when it has none.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM role_permissions WHERE role_id = 'role-shared'"),
              0);
}

TEST_F(SeedExistingFile, TemplatesFollowTheStoredIndustryAndCodesAreNormalised) {
    auto c = conn();
    // expected_ids lists the templates in insertion order, template_industry is the code stored in
    // those rows, and setting_after is the industry setting once the start is over.
    struct Case {
        const char* industry;
        const char* expected_ids;
        const char* template_industry;
        const char* setting_after;
    };
    // With "hair" no template set matches, so the beauty set goes in under 美容, and afterwards the
    // setting becomes 美发. "Hair" stays as it is because codes are matched with regard to case.
    // Both "nail" and 美甲美睫 end up as 美甲美睫纹绣.
    const Case cases[] = {
        {"美发", "mt_hair_1,mt_hair_2,mt_hair_3", "美发", "美发"},
        {"宠物美容", "mt_pet_1,mt_pet_2,mt_pet_3", "宠物美容", "宠物美容"},
        // The set is chosen before the code is normalised.
        {"hair", "mt_bty_1,mt_bty_2,mt_bty_3,mt_bty_4,mt_bty_5,mt_bty_6", "美容", "美发"},
        {"Hair", "mt_bty_1,mt_bty_2,mt_bty_3,mt_bty_4,mt_bty_5,mt_bty_6", "美容", "Hair"},
        {"nail", "mt_bty_1,mt_bty_2,mt_bty_3,mt_bty_4,mt_bty_5,mt_bty_6", "美容", "美甲美睫纹绣"},
        {"美甲美睫", "mt_bty_1,mt_bty_2,mt_bty_3,mt_bty_4,mt_bty_5,mt_bty_6", "美容",
         "美甲美睫纹绣"},
    };
    for (const auto& k : cases) {
        // The table is emptied in each round, because templates left from the round before would
        // keep the next set from being written.
        exec_ok(c, "DELETE FROM marketing_templates");
        ASSERT_TRUE(
            c.execute("UPDATE settings SET value = ?1 WHERE key = 'industry_type'", {k.industry}));
        ASSERT_TRUE(db::init_db(security::hash_password));
        EXPECT_EQ(text_of(c,
                          "SELECT group_concat(id, ',') FROM (SELECT id FROM marketing_templates "
                          "ORDER BY rowid)"),
                  k.expected_ids)
            << k.industry;
        // A result of exactly one element means that all the templates carry the same industry.
        EXPECT_EQ(texts_of(c, "SELECT DISTINCT industry_type FROM marketing_templates"),
                  std::vector<std::string>{k.template_industry})
            << k.industry;
        EXPECT_EQ(text_of(c, "SELECT value FROM settings WHERE key = 'industry_type'"),
                  k.setting_after);
    }
    // A missing setting selects the beauty set.
    exec_ok(c, "DELETE FROM marketing_templates; DELETE FROM settings WHERE key = 'industry_type'");
    ASSERT_TRUE(db::init_db(security::hash_password));
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM marketing_templates WHERE id LIKE 'mt_bty_%'"), 6);

    // A template written without an industry, vocabulary rows under old codes, and a clash.
    exec_ok(c, R"sql(
        INSERT INTO marketing_templates (id, name, category, content, created_at, updated_at)
            VALUES ('own', 'n', 'c', 'x', 't', 'u');
        INSERT INTO industry_ai_config (industry_type, config_key, config_value) VALUES
            ('spa', 'extra_key', 'v'), ('hair', 'system_role', 'old');
        UPDATE industry_ai_config SET config_value = '["a","术后关怀提醒"]'
            WHERE industry_type = '健身' AND config_key = 'marketing_scenarios';
    )sql");
    ASSERT_TRUE(db::init_db(security::hash_password));
    // The industry setting was deleted above and is not refilled while other settings exist, so 美容
    // is a fixed fallback here. updated_at is still 'u': filling in the industry does not touch
    // the time.
    EXPECT_EQ(
        text_of(
            c,
            "SELECT industry_type || '|' || updated_at FROM marketing_templates WHERE id = 'own'"),
        "美容|u");
    // SPA has no extra_key of its own, so moving the row from 'spa' to 'SPA' meets no conflict.
    EXPECT_EQ(text_of(c,
                      "SELECT config_value FROM industry_ai_config WHERE industry_type = 'SPA' AND "
                      "config_key = 'extra_key'"),
              "v");
    // "美发" already has system_role: the rename fails as a whole and the old rows stay.
    EXPECT_EQ(text_of(c,
                      "SELECT config_value FROM industry_ai_config WHERE industry_type = 'hair' "
                      "AND config_key = 'system_role'"),
              "old");
    EXPECT_EQ(text_of(c,
                      "SELECT config_value FROM industry_ai_config WHERE industry_type = '美发' "
                      "AND config_key = 'system_role'"),
              "美发沙龙的营销文案写手");
    // One entry containing the phrase is enough to replace the whole list. The harmless entry "a"
    // is lost as well, since the entries are not edited singly.
    EXPECT_EQ(text_of(c,
                      "SELECT config_value FROM industry_ai_config WHERE industry_type = '健身' "
                      "AND config_key = 'marketing_scenarios'"),
              kBeautyScenarios);
}

// RAISE(ABORT) undoes just the failing insert. At least the five settings that come first are
// written before api_port, so an empty table afterwards shows that the block runs in a transaction
// that is rolled back.
TEST_F(SeedExistingFile, ABlockThatFailsHalfWayLeavesItsTableEmptyAndIsRetriedWhole) {
    auto c = conn();
    exec_ok(c, R"sql(
        DELETE FROM settings;
        CREATE TRIGGER refuse_setting BEFORE INSERT ON settings WHEN NEW.key = 'api_port'
            BEGIN SELECT RAISE(ABORT, 'disk says no'); END;
    )sql");
    auto r = db::init_db(security::hash_password);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to insert default setting 'api_port': disk says no");
    // Empty matters more than it seems: a partly filled table would close the guard, and later
    // starts would skip the missing settings for good.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM settings"), 0);

    exec_ok(c, "DROP TRIGGER refuse_setting");
    ASSERT_TRUE(db::init_db(security::hash_password));
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM settings"), 31);
}

// Roles, role permissions, scopes and account permissions are one unit here, so a failure in any
// part must leave all four tables empty for the next start to try again.
TEST_F(SeedExistingFile, TheRolesBlockIsAllOrNothingAndKeepsAnExistingAdministrator) {
    auto c = conn();
    // A store whose roles are gone while its accounts are not: an employee account of the
    // technician role and the administrator.
    exec_ok(c, R"sql(
        PRAGMA foreign_keys = OFF;
        DELETE FROM role_permissions; DELETE FROM roles; DELETE FROM account_data_scopes;
        DELETE FROM user_accounts WHERE id = 'ua-public';
        INSERT INTO user_accounts (id, username, password_hash, account_type, role_id, created_at, updated_at)
            VALUES ('emp1', 'amy', 'h', 'employee', 'role-technician', 't', 't'),
                   ('norole', 'bob', 'h', 'employee', NULL, 't', 't');
        PRAGMA foreign_keys = ON;
        CREATE TRIGGER refuse_key BEFORE INSERT ON role_permissions
            WHEN NEW.role_id = 'role-trainee' AND NEW.module_id = 'mobile.access'
            BEGIN SELECT RAISE(ABORT, 'disk says no'); END;
    )sql");
    // The hash is kept from before the start, since a repeated hash of the same password would
    // differ by its salt.
    const std::string admin_hash =
        text_of(c, "SELECT password_hash FROM user_accounts WHERE id = 'ua-admin'");

    auto r = db::init_db(security::hash_password);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to insert trainee template perm 'mobile.access': disk says no");
    // The error arises in the trainee's permission rows, yet the tables written before and after
    // that step are checked alike.
    for (const char* table :
         {"roles", "role_permissions", "account_data_scopes", "account_permissions"})
        EXPECT_EQ(count_of(c, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;

    exec_ok(c, "DROP TRIGGER refuse_key");
    ASSERT_TRUE(db::init_db(security::hash_password));
    // The totals equal those of a new file: six roles with the shared one, and 200 permission
    // rows.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM roles"), 6);
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM role_permissions"), 200);
    // The administrator stays as it was; the technician got the role's 14 keys and 4 scopes.
    EXPECT_EQ(text_of(c, "SELECT password_hash FROM user_accounts WHERE id = 'ua-admin'"),
              admin_hash);
    EXPECT_EQ(
        count_of(
            c,
            "SELECT COUNT(*) FROM account_permissions WHERE account_id = 'emp1' AND granted = 1"),
        14);
    // Neither the administrator nor 'norole' gets rows: the first is no employee, and the second
    // has no role to copy from.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM account_permissions WHERE account_id <> 'emp1'"),
              0);
    // The id is 'ap-', the account and the key with its dot turned into a dash. Scope ids start
    // with 'ds-' and turn the underscore into a dash, so customer_scope gives
    // ds-emp1-customer-scope.
    EXPECT_EQ(
        text_of(
            c, "SELECT permission_key FROM account_permissions WHERE id = 'ap-emp1-customer-view'"),
        "customer.view");
    EXPECT_EQ(
        text_of(c,
                "SELECT scope_value FROM account_data_scopes WHERE id = 'ds-emp1-customer-scope'"),
        "served");
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM account_data_scopes WHERE account_id = 'emp1'"), 4);
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM account_data_scopes WHERE account_id = 'norole'"),
              0);
}

// Row 'a' is copied. Row 'b' is skipped because can_view is 0, and 'c' because "customer" names a
// module without a dotted key. These ids have no 'apt-' prefix, so the choice cannot depend on
// one. u2 has the same role but is an admin, so it gets nothing.
TEST_F(SeedExistingFile, PermissionMigrationCopiesOnlyViewableTemplateKeysWhileTheTableIsEmpty) {
    auto c = conn();
    exec_ok(c, R"sql(
        INSERT INTO roles (id, name, created_at, updated_at) VALUES ('r1', 'R', 't', 't');
        INSERT INTO role_permissions (id, role_id, module_id, can_view) VALUES
            ('a', 'r1', 'customer.view_sensitive', 1), ('b', 'r1', 'billing.void', 0),
            ('c', 'r1', 'customer', 1);
        INSERT INTO account_data_scopes (id, account_id, scope_key, scope_value) VALUES
            ('s1', 'r1', 'customer_scope', 'none');
        INSERT INTO user_accounts (id, username, password_hash, account_type, role_id, created_at, updated_at)
            VALUES ('u1', 'u1', 'h', 'employee', 'r1', 't', 't'),
                   ('u2', 'u2', 'h', 'admin', 'r1', 't', 't');
    )sql");
    ASSERT_TRUE(db::migrate_permissions_to_accounts(c));
    // The underscore inside view_sensitive stays in the id; in a permission id just the dot is
    // replaced.
    EXPECT_EQ(
        texts_of(c, "SELECT id || '=' || permission_key FROM account_permissions ORDER BY id"),
        std::vector<std::string>{"ap-u1-customer-view_sensitive=customer.view_sensitive"});
    EXPECT_EQ(
        texts_of(
            c, "SELECT id || '=' || scope_value FROM account_data_scopes WHERE account_id = 'u1'"),
        std::vector<std::string>{"ds-u1-customer-scope=none"});

    // With any row present nothing more is migrated.
    exec_ok(c,
            "INSERT INTO user_accounts (id, username, password_hash, account_type, role_id, "
            "created_at, updated_at) "
            "VALUES ('u3', 'u3', 'h', 'employee', 'r1', 't', 't')");
    ASSERT_TRUE(db::migrate_permissions_to_accounts(c));
    // The guard looks at the table as a whole and not at each account: the row of u1 is enough to
    // leave u3 without keys, although both have role r1.
    EXPECT_EQ(count_of(c, "SELECT COUNT(*) FROM account_permissions WHERE account_id = 'u3'"), 0);
}

// hash_password returns either a hash or an error, while verify_password answers with a plain yes
// or no, also for a stored text that is no hash.
TEST(Password, HashesAreSaltedBcryptAndVerifyOnlyTheirPassword) {
    auto a = security::hash_password("secret");
    auto b = security::hash_password("secret");
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_TRUE(a->starts_with("$2b$12$"));
    // A bcrypt text has a fixed length: 7 characters of prefix, 22 of salt and 31 of digest make
    // 60.
    EXPECT_EQ(a->size(), 60u);
    // Each call draws a new salt, so equal passwords give different texts. Hashes must be checked
    // with verify_password, not compared with each other.
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(security::verify_password("secret", *a));
    EXPECT_FALSE(security::verify_password("Secret", *a));
    EXPECT_FALSE(security::verify_password("", *a));
    // An empty or malformed stored hash counts as no match and does not end in an exception.
    EXPECT_FALSE(security::verify_password("secret", ""));
    EXPECT_FALSE(security::verify_password("secret", "not a hash"));
    // The length 8 is given because a string built from the literal alone would end at the zero
    // byte. C bcrypt functions stop there too, so without a check of its own this input would pass
    // as "secret".
    EXPECT_FALSE(security::verify_password(std::string("secret\0x", 8), *a));
    // The same rule applies when hashing: a password with a zero byte inside is refused with an
    // error instead of being cut to "a".
    EXPECT_FALSE(security::hash_password(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace pos::test
