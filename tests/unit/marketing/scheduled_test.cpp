// The post plan through the real dispatcher: ordering, the three filters compared as text,
// creation defaults, partial updates, the favourite flag and error texts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_store.hpp"

namespace pos::test {
namespace {

// Runs the post plan commands by name with JSON arguments, then checks their answers and the rows
// they leave in marketing_scheduled. The clock is the environment variable HARLUN_NOW: create sets
// it and leaves it set, so later commands in the same test run at that moment until it is set
// again. contents shows what the list command answers and in which order, while row reads the
// table directly, past the commands, so a wrong write cannot hide behind a wrong read. The refusal
// tests compare row before and after to show that nothing was written.
class MarketingScheduledTest : public StoreFixture {
  protected:
    // The variable belongs to the whole process, so a test that left it set would fix the clock
    // for the tests after it.
    void TearDown() override {
        unsetenv("HARLUN_NOW");
        StoreFixture::TearDown();
    }
    // Without a planned time the scheduledAt key is left out altogether, which leaves the column
    // null.
    std::string create(const std::string& content, const std::string& created,
                       std::optional<std::string> at = std::nullopt,
                       const std::string& status = "draft") {
        setenv("HARLUN_NOW", created.c_str(), 1);
        Json args = {{"content", content}, {"status", status}};
        if (at) args["scheduledAt"] = *at;
        return call_ok("create_marketing_scheduled", args.dump()).get<std::string>();
    }
    // The default must be Json::object(), which dumps as {}; a default-built Json would dump as
    // null.
    std::vector<std::string> contents(const Json& filters = Json::object()) {
        std::vector<std::string> out;
        for (const auto& p : call_ok("list_marketing_scheduled", filters.dump()))
            out.push_back(p["content"].get<std::string>());
        return out;
    }
    // json_array writes no spaces, so the expected texts must match to the character. scheduled_at
    // is the fifth value, is_favorite the eleventh, and the last two are the creation and change
    // times. The id is not among them.
    std::string row(const std::string& id) {
        return text_of(
            "SELECT json_array(content, platform, category, status, scheduled_at, published_at, "
            "image_prompt, hashtags, style, related_item, is_favorite, notes, created_at, "
            "updated_at) FROM marketing_scheduled WHERE id = ?1",
            {id});
    }
    using V = std::vector<std::string>;
};

// The rows go in out of order on purpose, so insertion order cannot pass for the sorted one.
TEST_F(MarketingScheduledTest, ListOrdersUnplannedFirstThenByTimeAndFiltersAsText) {
    create("无时间旧", "2026-01-01 08:00:00");
    create("无时间新", "2026-01-02 08:00:00");
    create("三月", "2026-01-01 09:00:00", "2026-03-01 10:00:00", "scheduled");
    create("二月", "2026-01-01 09:00:00", "2026-02-01", "scheduled");
    create("二月晚", "2026-01-01 09:00:00", "2026-02-01 18:00:00", "published");
    create("同时旧", "2026-01-01 07:00:00", "2026-04-01 00:00:00");
    create("同时新", "2026-01-03 07:00:00", "2026-04-01 00:00:00");

    // Planned times sort as text: "2026-02-01" is the beginning of "2026-02-01 18:00:00" and so
    // comes before it. Rows with equal times, or with none, go newest created first.
    EXPECT_EQ(contents(),
              (V{"无时间新", "无时间旧", "二月", "二月晚", "三月", "同时新", "同时旧"}));
    // A null filter counts as not given, so all seven rows come back.
    EXPECT_EQ(contents({{"status", nullptr}, {"dateFrom", nullptr}, {"dateTo", nullptr}}).size(),
              7u);
    EXPECT_EQ(contents({{"status", "draft"}}), (V{"无时间新", "无时间旧", "同时新", "同时旧"}));
    // A status that no row holds gives an empty list, not an error.
    EXPECT_TRUE(contents({{"status", "cancelled"}}).empty());
    // A bare date keeps the post at that exact text, not a later time of the same day.
    EXPECT_EQ(contents({{"dateTo", "2026-02-01"}}), (V{"二月"}));
    // The bare "2026-02-01" is shorter than the lower bound and sorts below it, so 二月 drops out.
    // 三月 equals the upper bound and stays: both ends are inclusive.
    EXPECT_EQ(contents({{"dateFrom", "2026-02-01 00:00:00"}, {"dateTo", "2026-03-01 10:00:00"}}),
              (V{"二月晚", "三月"}));
    // The filters must all hold: 二月晚 lies within the dates but is published, so the status removes
    // it.
    EXPECT_EQ(contents({{"status", "scheduled"},
                        {"dateFrom", "2026-02-01"},
                        {"dateTo", "2026-03-01 10:00:00"}}),
              (V{"二月", "三月"}));
    // An empty string is a filter that was given: every planned time is at or after it, but a null
    // time fails the comparison, which leaves 7 - 2 = 5 rows.
    EXPECT_EQ(contents({{"dateFrom", ""}}).size(), 5u);
    EXPECT_TRUE(contents({{"status", "draft' OR '1'='1"}}).empty());
}

TEST_F(MarketingScheduledTest, CreateFillsDefaultsAndRecordsKeepTheirOrder) {
    std::string id = create("只有内容", "2026-02-03 04:05:06");
    // Three characters of prefix and twelve lower-case hex digits make 15; the digit search below
    // starts at 3 to step over the prefix.
    ASSERT_EQ(id.size(), 15u);
    EXPECT_TRUE(id.starts_with("ms_"));
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 3), std::string::npos) << id;
    EXPECT_EQ(
        row(id),
        R"(["只有内容","moments","","draft",null,null,"","[]","","",0,"","2026-02-03 04:05:06","2026-02-03 04:05:06"])");

    // "明天" is no date, yet it must be stored as given: the planned time is plain text. The clock
    // still stands where create left it, so both rows carry the same times.
    Json full = {{"content", "C"},        {"platform", "douyin"},  {"category", "活动"},
                 {"status", "scheduled"}, {"scheduledAt", "明天"}, {"hashtags", "[\"#美\"]"},
                 {"style", "S"},          {"relatedItem", "护理"}, {"notes", "N"}};
    std::string id2 = call_ok("create_marketing_scheduled", full.dump()).get<std::string>();
    EXPECT_EQ(
        row(id2),
        R"(["C","douyin","活动","scheduled","明天",null,"","[\"#美\"]","S","护理",0,"N","2026-02-03 04:05:06","2026-02-03 04:05:06"])");

    // The order of keys is checked on the raw answer. The draft filter leaves one record, as the
    // second post is scheduled, so a key missing from it cannot be found in a later record.
    auto text = call("list_marketing_scheduled", R"({"status":"draft"})");
    ASSERT_TRUE(text);
    const std::vector<std::string> order = {
        "id",           "content",      "platform",     "category",   "status",
        "scheduled_at", "published_at", "image_prompt", "hashtags",   "style",
        "related_item", "is_favorite",  "notes",        "created_at", "updated_at"};
    std::size_t at = 0;
    for (const auto& k : order) {
        // Each search starts at the key found before it, so a key that comes too early is not
        // found.
        auto pos = text->find("\"" + k + "\":", at);
        ASSERT_NE(pos, std::string::npos) << k << *text;
        at = pos;
    }
    Json list = Json::parse(*text);
    EXPECT_TRUE(list[0]["scheduled_at"].is_null());
    EXPECT_EQ(list[0]["is_favorite"], 0);
}

TEST_F(MarketingScheduledTest, UpdateSetsOnlyWhatIsGivenAndTheFlagFlips) {
    std::string id = create("原文", "2026-02-03 04:05:06");
    setenv("HARLUN_NOW", "2026-02-04 00:00:00", 1);
    // An edit with an id alone still moves updated_at, and nothing else.
    call_ok("update_marketing_scheduled", Json{{"id", id}}.dump());
    EXPECT_EQ(
        row(id),
        R"(["原文","moments","","draft",null,null,"","[]","","",0,"","2026-02-03 04:05:06","2026-02-04 00:00:00"])");
    call_ok("update_marketing_scheduled",
            Json{{"id", id}, {"content", "新文"}, {"scheduledAt", "2026-05-01 09:00:00"}}.dump());
    EXPECT_EQ(
        row(id),
        R"(["新文","moments","","draft","2026-05-01 09:00:00",null,"","[]","","",0,"","2026-02-03 04:05:06","2026-02-04 00:00:00"])");
    // The null scheduledAt leaves the planned time set above, so a null does not clear it.
    // relatedItem is no argument of the update and its column stays empty, while "[]x" shows that
    // hashtags are not parsed.
    call_ok("update_marketing_scheduled", Json{{"id", id},
                                               {"platform", "xiaohongshu"},
                                               {"category", "c"},
                                               {"status", "published"},
                                               {"scheduledAt", nullptr},
                                               {"hashtags", "[]x"},
                                               {"style", ""},
                                               {"notes", "n"},
                                               {"relatedItem", "ignored"}}
                                              .dump());
    EXPECT_EQ(
        row(id),
        R"(["新文","xiaohongshu","c","published","2026-05-01 09:00:00",null,"","[]x","","",0,"n","2026-02-03 04:05:06","2026-02-04 00:00:00"])");

    setenv("HARLUN_NOW", "2026-02-05 00:00:00", 1);
    call_ok("toggle_scheduled_favorite", Json{{"id", id}}.dump());
    // The flag and the change time are joined into one text: 1 followed by 2026-02-05 gives
    // "12026-02-05".
    EXPECT_EQ(
        text_of("SELECT is_favorite || updated_at FROM marketing_scheduled WHERE id = ?1", {id}),
        "12026-02-05 00:00:00");
    setenv("HARLUN_NOW", "2026-02-06 00:00:00", 1);
    call_ok("toggle_scheduled_favorite", Json{{"id", id}}.dump());
    EXPECT_EQ(
        text_of("SELECT is_favorite || updated_at FROM marketing_scheduled WHERE id = ?1", {id}),
        "02026-02-06 00:00:00");
    // A flag of 7 must become 1. Computing 1 - 7 would give -6 and a logical NOT would give 0, so
    // neither passes here.
    exec("UPDATE marketing_scheduled SET is_favorite = 7 WHERE id = ?1", {id});
    call_ok("toggle_scheduled_favorite", Json{{"id", id}}.dump());
    EXPECT_EQ(count("SELECT is_favorite FROM marketing_scheduled WHERE id = ?1", {id}), 1);

    // An id that matches no row is a success with a null answer, and the existing row must stay as
    // it was.
    const std::string all = row(id);
    for (const char* name :
         {"update_marketing_scheduled", "toggle_scheduled_favorite", "delete_marketing_scheduled"})
        EXPECT_EQ(call_ok(name, R"({"id":"nope","content":"x"})"), Json(nullptr)) << name;
    EXPECT_EQ(row(id), all);
    call_ok("delete_marketing_scheduled", Json{{"id", id}}.dump());
    EXPECT_EQ(count("SELECT COUNT(*) FROM marketing_scheduled"), 0);
}

TEST_F(MarketingScheduledTest, RefusedWritesChangeNothing) {
    std::string id = create("原文", "2026-02-03 04:05:06");
    const std::string before = row(id);
    std::string err = call_err("create_marketing_scheduled", R"({"content":"x","status":"done"})");
    EXPECT_TRUE(err.starts_with("创建排期内容失败: 数据库约束检查失败：CHECK constraint failed"))
        << err;
    // The valid content sent beside the bad status must not be written either; the row comparison
    // further down would show it.
    err = call_err("update_marketing_scheduled",
                   Json{{"id", id}, {"status", "done"}, {"content", "改"}}.dump());
    EXPECT_TRUE(err.starts_with("更新排期内容失败: 数据库约束检查失败：CHECK constraint failed"))
        << err;
    // In turn: content missing, a number as time, an array as notes, a number as filter, and no
    // id.
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"create_marketing_scheduled", R"({"platform":"moments"})"},
             {"create_marketing_scheduled", R"({"content":"x","scheduledAt":20260101})"},
             {"update_marketing_scheduled", R"({"id":"x","notes":[]})"},
             {"list_marketing_scheduled", R"({"dateFrom":1})"},
             {"toggle_scheduled_favorite", R"({})"}})
        EXPECT_TRUE(call_err(name, args).starts_with("invalid args `")) << name;
    EXPECT_EQ(row(id), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM marketing_scheduled"), 1);

    // The trigger makes a valid delete fail inside the database, so the error is the action's own
    // text followed by the trigger's message.
    exec(
        "CREATE TRIGGER no_del BEFORE DELETE ON marketing_scheduled BEGIN SELECT RAISE(ABORT, "
        "'held'); END");
    EXPECT_EQ(call_err("delete_marketing_scheduled", Json{{"id", id}}.dump()),
              "删除排期内容失败: held");
    exec(
        "CREATE TRIGGER no_upd BEFORE UPDATE ON marketing_scheduled BEGIN SELECT RAISE(ABORT, "
        "'held'); END");
    EXPECT_EQ(call_err("toggle_scheduled_favorite", Json{{"id", id}}.dump()), "切换收藏失败: held");
    EXPECT_EQ(row(id), before);
}

TEST_F(MarketingScheduledTest, ANullTextColumnFailsTheWholeList) {
    create("甲", "2026-02-03 04:05:06");
    std::string id = create("乙", "2026-02-03 04:05:07");
    exec("UPDATE marketing_scheduled SET notes = NULL WHERE id = ?1", {id});
    // One unreadable row fails the list instead of being skipped. The index counts from 0 with id
    // first, which puts notes at 12.
    std::string err = call_err("list_marketing_scheduled");
    EXPECT_TRUE(err.starts_with("解析排期内容失败: Invalid column type Null at index: 12")) << err;
}

}  // namespace
}  // namespace pos::test
