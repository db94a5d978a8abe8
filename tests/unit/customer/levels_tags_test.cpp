/*
 * Drives the member-level and customer-tag commands by name with JSON argument text, then checks
 * the answer text and the rows left in the store. Levels are read with get_member_levels and
 * written with update_member_level, whose payload sits under a `config` key; tags are listed with
 * get_customer_tags and added with create_customer_tag. Both fixtures add nothing to
 * CustomerStore, so the tests rely on its seeded rows. Steps inside one test build on each other,
 * which is why tables are dropped only after the checks that still need them.
 */
#include <gtest/gtest.h>

#include "customer_fixture.hpp"

namespace pos::test {
namespace {

class MemberLevels : public CustomerStore {};

TEST_F(MemberLevels, SeededLevelsInOrderWithTheirValues) {
    // The command has no use for this key; the call must succeed all the same.
    auto text = call("get_member_levels", R"({"anything":1})");
    ASSERT_TRUE(text) << text.error();
    // Raw text is compared because it also pins the key order and the spelling of numbers: parsed
    // values would accept 0 where 0.0 is expected. `benefits` is a string that holds JSON text,
    // not a nested array.
    EXPECT_TRUE(text->starts_with(
        R"([{"level":"normal","label":"普通会员","color":"#8C8C8C","min_spending":0.0,)"
        R"("discount_rate":1.0,"points_rate":1.0,"benefits":"[]","icon":"","sort_order":0},)"
        R"({"level":"silver","label":"银卡会员","color":"#A0AEC0","min_spending":3000.0,)"
        R"("discount_rate":0.95,"points_rate":1.2,"benefits":"[\"生日双倍积分\"]","icon":"",)"
        R"("sort_order":1},)"))
        << *text;
    Json levels = Json::parse(*text);
    std::string order;
    // Each name gets a comma after it, so the expected string ends in one too.
    for (const auto& l : levels) order += l["level"].get<std::string>() + ",";
    EXPECT_EQ(order, "normal,silver,gold,platinum,diamond,");
    EXPECT_EQ(levels[3]["label"], "钻石会员");
    EXPECT_EQ(levels[4]["label"], "黑卡会员");
}

TEST_F(MemberLevels, UpsertReplacesEveryColumnAndAddsNewLevels) {
    // `config` takes two forms: an object with named keys, or an array whose nine values follow
    // the order level, label, color, min_spending, discount_rate, points_rate, benefits, icon,
    // sort_order.
    struct Case {
        const char* config;
        const char* level;
        Json expected;
    } cases[] = {
        // Only the two required keys: every other column goes back to its default.
        {R"({"level":"gold","label":"金卡会员"})",
         "gold",
         {{"level", "gold"},
          {"label", "金卡会员"},
          {"color", "#8C8C8C"},
          {"min_spending", 0.0},
          {"discount_rate", 1.0},
          {"points_rate", 1.0},
          {"benefits", "[]"},
          {"icon", ""},
          {"sort_order", 0}}},
        {R"(["silver","银","#FFFFFF",3000,0.9,2,"[\"a\"]","★",7])",
         "silver",
         {{"level", "silver"},
          {"label", "银"},
          {"color", "#FFFFFF"},
          {"min_spending", 3000.0},
          {"discount_rate", 0.9},
          {"points_rate", 2.0},
          {"benefits", R"(["a"])"},
          {"icon", "★"},
          {"sort_order", 7}}},
        {R"({"level":"vip","label":"贵宾","sort_order":5,"discount_rate":0,"benefits":"not json"})",
         "vip",
         {{"level", "vip"},
          {"label", "贵宾"},
          {"color", "#8C8C8C"},
          {"min_spending", 0.0},
          {"discount_rate", 0.0},
          {"points_rate", 1.0},
          {"benefits", "not json"},
          {"icon", ""},
          {"sort_order", 5}}},
    };
    for (const auto& cs : cases) {
        // The config is spliced in as raw text, so the object and the array form reach the command
        // exactly as written in the table.
        auto answer = call("update_member_level", std::string(R"({"config":)") + cs.config + "}");
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, "null");
        // Stays null when the level is not listed, so a missing row fails the comparison instead
        // of passing unnoticed.
        Json found;
        for (const auto& l : call_ok("get_member_levels"))
            if (l["level"] == cs.level) found = l;
        EXPECT_EQ(found, cs.expected) << cs.config;
    }
    // All three updates have landed in the same store by now. normal and gold share position 0, so
    // either may come first; the order of the others is fixed.
    std::string order;
    for (const auto& l : call_ok("get_member_levels")) order += l["level"].get<std::string>() + ",";
    // gold now sorts with position 0, vip at 5, silver at 7.
    EXPECT_TRUE(order == "normal,gold,platinum,diamond,vip,silver," ||
                order == "gold,normal,platinum,diamond,vip,silver,")
        << order;
    // Five seeded levels plus vip make 6: gold and silver were replaced in place, not added a
    // second time.
    EXPECT_EQ(count("SELECT COUNT(*) FROM member_level_config"), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs"), 0);
}

TEST_F(MemberLevels, BoundsRefuseAndChangeNothing) {
    // Each config for gold also changes the label, so a write that happened before the check would
    // show in the snapshot. The last case sends the array form, where the fifth value, 1.01, is
    // the discount.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"level":"gold","label":"金","discount_rate":1.5})", "折扣须在0到100%之间"},
        {R"({"level":"gold","label":"金","discount_rate":-0.1})", "折扣须在0到100%之间"},
        {R"({"level":"gold","label":"金","points_rate":-1})", "积分倍率不能为负数"},
        {R"({"level":"gold","label":"金","min_spending":-1})", "升级消费不能为负数"},
        {R"(["vip","贵宾","#FFFFFF",0,1.01,1,"[]","",9])", "折扣须在0到100%之间"},
    };
    std::string before = snapshot({"member_level_config"});
    for (const auto& [config, error] : cases)
        EXPECT_EQ(call_err("update_member_level", std::string(R"({"config":)") + config + "}"),
                  error)
            << config;
    // One comparison after the loop covers all five refusals, since a change made by any of them
    // would still be there.
    EXPECT_EQ(snapshot({"member_level_config"}), before);
    // The edges: the full price, a free level and no points.
    for (const char* config : {R"({"level":"gold","label":"金","discount_rate":1,"points_rate":0})",
                               R"({"level":"gold","label":"金","discount_rate":0})"})
        EXPECT_TRUE(
            call_ok("update_member_level", std::string(R"({"config":)") + config + "}").is_null())
            << config;
}

TEST_F(MemberLevels, NullIconReadsEmptyAndUnreadableRowsFailTheList) {
    // A NULL icon is read as an empty string and the list still succeeds.
    exec("UPDATE member_level_config SET icon = NULL WHERE level = 'normal'");
    EXPECT_EQ(call_ok("get_member_levels")[0]["icon"], "");
    // benefits has no such fallback: one NULL fails the whole list, not just its row. The index in
    // the error counts from zero, so 6 is the seventh column, after points_rate.
    exec("UPDATE member_level_config SET benefits = NULL WHERE level = 'gold'");
    EXPECT_EQ(call_err("get_member_levels"),
              "Failed to collect member_level_config: Invalid column type Null at index: 6, name: "
              "benefits");
    // Without the table the query itself fails, which has a different prefix from a row that
    // cannot be read. The update below has a valid config, so its error comes from the write and
    // not from a bounds check.
    exec("DROP TABLE member_level_config");
    EXPECT_EQ(
        call_err("get_member_levels"),
        "Failed to query member_level_config: 数据库操作失败：no such table: member_level_config");
    std::string err = call_err("update_member_level", R"({"config":{"level":"a","label":"b"}})");
    EXPECT_EQ(err,
              "Failed to update member level: 数据库操作失败：no such table: member_level_config");
}

class CustomerTags : public CustomerStore {};

TEST_F(CustomerTags, ListInByteOrderAndCreateWithDefaults) {
    auto text = call("get_customer_tags", R"({"x":1})");
    ASSERT_TRUE(text) << text.error();
    Json tags = Json::parse(*text);
    // Byte order of UTF-8 puts the ASCII name VIP ahead of the Chinese names, which follow by code
    // point.
    std::string names;
    for (const auto& t : tags) names += t["name"].get<std::string>() + ",";
    EXPECT_EQ(names, "VIP,敏感肌,新客,老客,高消费,");
    EXPECT_TRUE(
        text->starts_with(R"([{"id":"tag_default_1","name":"VIP","color":"#ff4d4f","created_at":)"))
        << *text;

    // Pins the clock so that created_at can be compared exactly.
    fix_now("2026-05-10 09:08:07");
    // The cases run in order and accepted names stay. Names are compared byte for byte: "vip" and
    // "VIP " are new beside the seeded "VIP". 红 is created by the fourth case, yet its second use
    // reports the colour, so the colour is checked before the duplicate.
    struct Case {
        const char* args;
        const char* result;  // the colour, or the error text
        bool ok;
    } cases[] = {
        {R"({"name":"VIP"})", "标签名称已存在", false},
        {R"({"name":"vip"})", "#1890ff", true},
        {R"({"name":"VIP "})", "#1890ff", true},
        {R"({"name":"红","color":null})", "#1890ff", true},
        {R"({"name":"蓝","color":"not a colour"})", "not a colour", true},
        {R"({"name":""})", "标签名称无效", false},
        {R"({"name":" \t"})", "标签名称无效", false},
        {R"({"name":"红","color":"a\u0000"})", "颜色无效", false},
        {R"({"name":null})",
         "invalid args `name` for command `create_customer_tag`: invalid type: null, expected a "
         "string",
         false},
        {R"({"color":"#fff"})",
         "invalid args `name` for command `create_customer_tag`: command create_customer_tag "
         "missing required key name",
         false},
    };
    for (const auto& cs : cases) {
        auto a = call("create_customer_tag", cs.args);
        if (!cs.ok) {
            EXPECT_FALSE(a) << cs.args;
            // EXPECT_FALSE does not stop the test, so the error is read only when there is one.
            if (!a) {
                EXPECT_EQ(a.error(), cs.result) << cs.args;
            }
            continue;
        }
        ASSERT_TRUE(a) << cs.args << a.error();
        Json t = Json::parse(*a);
        EXPECT_EQ(t["color"], cs.result) << cs.args;
        EXPECT_EQ(t["created_at"], "2026-05-10 09:08:07");
        // 36 characters is the length of a UUID written with its hyphens.
        EXPECT_EQ(t["id"].get<std::string>().size(), 36u);
        EXPECT_TRUE(a->starts_with(R"({"id":")")) << *a;
    }
    // Five seeded tags plus the four accepted cases; the refused ones added no row.
    EXPECT_EQ(call_ok("get_customer_tags").size(), 9u);
}

TEST_F(CustomerTags, UnreadableTagRowFailsTheList) {
    // SQLite keeps a blob as a blob even in a text column, so reading color as text fails. Column
    // 2 counts from zero after id and name.
    exec(
        "INSERT INTO tags (id, name, color, created_at) VALUES ('t-bad', 'ZZ', x'01', "
        "'2026-01-01')");
    EXPECT_EQ(call_err("get_customer_tags"),
              "Failed to collect tags: Invalid column type Blob at index: 2, name: color");
    exec("DROP TABLE customer_tags; DROP TABLE tags");
    EXPECT_EQ(call_err("get_customer_tags"),
              "Failed to prepare tags query: 数据库操作失败：no such table: tags");
    // The failed duplicate count lets the insert decide.
    EXPECT_EQ(call_err("create_customer_tag", R"({"name":"x"})"),
              "Failed to create tag: 数据库操作失败：no such table: tags");
}

}  // namespace
}  // namespace pos::test
