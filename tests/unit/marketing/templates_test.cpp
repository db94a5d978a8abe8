// Marketing templates through the real dispatcher on a seeded store: listing order and filters,
// creation defaults, partial updates, built-in protection, usage counts and error texts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_store.hpp"

namespace pos::test {
namespace {

// Runs the template commands by name against a store that starts with six built-in templates, and
// checks both the answers and the table. ids gives the listing in the order answered, and row
// reads a template past the commands, so the two check each other. Time comes from HARLUN_NOW,
// which the tests set before a write whose creation or change time matters. Listing depends on
// what earlier steps did: each template created, used or switched off changes the later expected
// lists, so steps within a test cannot be reordered freely.
class MarketingTemplatesTest : public StoreFixture {
  protected:
    // Removed before the base class cleans up, so that no later test in the process runs at a
    // fixed time.
    void TearDown() override {
        unsetenv("HARLUN_NOW");
        StoreFixture::TearDown();
    }
    // The arguments are raw JSON text, so a test can pass explicit nulls and values of the wrong
    // type.
    std::vector<std::string> ids(const std::string& args = "{}") {
        std::vector<std::string> out;
        for (const auto& t : call_ok("list_marketing_templates", args))
            out.push_back(t["id"].get<std::string>());
        return out;
    }
    // The content holds a {{store_name}} placeholder, which must be stored as written and not
    // filled in.
    std::string create(const std::string& name, const std::string& industry,
                       const std::string& category = "新品上市") {
        Json args = {{"name", name},
                     {"category", category},
                     {"industryType", industry},
                     {"content", "{{store_name}} 上新"}};
        return call_ok("create_marketing_template", args.dump()).get<std::string>();
    }
    // The values are compared as one exact text. After the text columns come is_builtin, is_active
    // and usage_count, then the creation and change times; the id is left out.
    std::string row(const std::string& id) {
        return text_of(
            "SELECT json_array(name, category, industry_type, platform, content, variables, "
            "style_tags, image_prompt_hint, is_builtin, is_active, usage_count, created_at, "
            "updated_at) FROM marketing_templates WHERE id = ?1",
            {id});
    }
};

TEST_F(MarketingTemplatesTest, ListShowsTheIndustryAndDefaultMostUsedThenNewest) {
    const std::vector<std::string> builtin = {"mt_bty_1", "mt_bty_2", "mt_bty_3",
                                              "mt_bty_4", "mt_bty_5", "mt_bty_6"};
    auto fresh = ids();
    // Sorted because this check is about which templates are listed, not their order.
    std::sort(fresh.begin(), fresh.end());
    EXPECT_EQ(fresh, builtin);
    EXPECT_EQ(ids(R"({"industryType":null,"category":null})").size(), 6u);

    setenv("HARLUN_NOW", "2026-01-01 09:00:00", 1);
    std::string older = create("旧", "宠物美容");
    setenv("HARLUN_NOW", "2026-01-02 09:00:00", 1);
    // This one differs in two ways used below: its industry is "default", which every industry
    // sees, and its category is empty.
    std::string newer = create("新", "default", "");
    // It shares older's industry and category, so only is_active can keep it out of the lists
    // below.
    std::string hidden = create("停用", "宠物美容");
    exec("UPDATE marketing_templates SET is_active = 0 WHERE id = ?1", {hidden});

    // Equal counts: newest first; one use puts the older ahead.
    EXPECT_EQ(ids(R"({"industryType":"宠物美容"})"), (std::vector<std::string>{newer, older}));
    call_ok("increment_template_usage", Json{{"id", older}}.dump());
    EXPECT_EQ(ids(R"({"industryType":"宠物美容"})"), (std::vector<std::string>{older, newer}));
    // The default template is offered to every industry, the built-ins only to 美容.
    EXPECT_EQ(ids().size(), 7u);
    // An empty category is a real filter, not a missing one: it matches only the template whose
    // category is empty.
    EXPECT_EQ(ids(R"({"industryType":"美容","category":""})"), (std::vector<std::string>{newer}));
    // The default template drops out here, as its category is empty, and the switched-off one
    // stays hidden though both its texts match.
    EXPECT_EQ(ids(R"({"industryType":"宠物美容","category":"新品上市"})"),
              (std::vector<std::string>{older}));
    EXPECT_TRUE(ids(R"({"industryType":"宠物美容","category":"无此类"})").empty());
    // An injected filter value is only a value.
    EXPECT_TRUE(ids(R"({"industryType":"x' OR 1=1 --"})").size() == 1u);
}

TEST_F(MarketingTemplatesTest, RecordsKeepTheirFieldOrderAndIntegerFlags) {
    // Taken as raw text because the order of the keys is part of what is checked.
    auto text = call("list_marketing_templates", R"({"industryType":"美容"})");
    ASSERT_TRUE(text);
    Json list = Json::parse(*text);
    ASSERT_FALSE(list.empty());
    const std::vector<std::string> order = {
        "id",        "name",        "category",   "industry_type",     "platform",
        "content",   "variables",   "style_tags", "image_prompt_hint", "is_builtin",
        "is_active", "usage_count", "created_at", "updated_at"};
    std::size_t at = 0;
    for (const auto& k : order) {
        // Searching on from the last hit makes the order count, not just the presence of each key.
        auto pos = text->find("\"" + k + "\":", at);
        ASSERT_NE(pos, std::string::npos) << k;
        at = pos;
    }
    // The flags must stay the integers 0 and 1, not booleans, and variables must stay a string
    // holding JSON text, not an array.
    EXPECT_TRUE(list[0]["is_builtin"].is_number_integer());
    EXPECT_EQ(list[0]["is_builtin"], 1);
    EXPECT_TRUE(list[0]["variables"].is_string());
}

TEST_F(MarketingTemplatesTest, CreateFillsDefaultsAndKeepsTextsAsGiven) {
    setenv("HARLUN_NOW", "2026-02-03 04:05:06", 1);
    std::string id = create("模板", "美发");
    // The prefix takes 3 characters and the hex digits 12.
    ASSERT_EQ(id.size(), 15u);
    EXPECT_TRUE(id.starts_with("mt_"));
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 3), std::string::npos) << id;
    // What was not given: platform and the image hint are empty, variables and style tags are the
    // text "[]", and the template is active, not built-in and unused.
    EXPECT_EQ(
        row(id),
        R"(["模板","新品上市","美发","","{{store_name}} 上新","[]","[]","",0,1,0,"2026-02-03 04:05:06","2026-02-03 04:05:06"])");

    // "not json" must come back unchanged: the variables are stored without being parsed.
    Json full = {{"name", "N"},
                 {"category", "C"},
                 {"industryType", "I"},
                 {"content", "T"},
                 {"platform", "xiaohongshu"},
                 {"variables", "not json"},
                 {"styleTags", "[\"雅\"]"},
                 {"imagePromptHint", "H"}};
    std::string id2 = call_ok("create_marketing_template", full.dump()).get<std::string>();
    EXPECT_EQ(
        row(id2),
        R"(["N","C","I","xiaohongshu","T","not json","[\"雅\"]","H",0,1,0,"2026-02-03 04:05:06","2026-02-03 04:05:06"])");
    // Both were created at the same fixed time, so an id made from the time alone would collide
    // here.
    EXPECT_NE(id, id2);
}

TEST_F(MarketingTemplatesTest, UpdateSetsOnlyWhatIsGiven) {
    setenv("HARLUN_NOW", "2026-02-03 04:05:06", 1);
    std::string id = create("模板", "美发");
    const std::string before = row(id);
    setenv("HARLUN_NOW", "2026-02-04 00:00:00", 1);
    // A null name counts as not given and the old name stays, yet the edit still moves the change
    // time from the 3rd to the 4th.
    call_ok("update_marketing_template", Json{{"id", id}, {"name", nullptr}}.dump());
    EXPECT_EQ(
        row(id),
        R"(["模板","新品上市","美发","","{{store_name}} 上新","[]","[]","",0,1,0,"2026-02-03 04:05:06","2026-02-04 00:00:00"])");
    call_ok("update_marketing_template",
            Json{{"id", id}, {"content", "新文"}, {"platform", ""}}.dump());
    EXPECT_EQ(
        row(id),
        R"(["模板","新品上市","美发","","新文","[]","[]","",0,1,0,"2026-02-03 04:05:06","2026-02-04 00:00:00"])");
    // Every argument of the update at once; the industry between them keeps the value it was
    // created with.
    call_ok("update_marketing_template", Json{{"id", id},
                                              {"name", "名"},
                                              {"category", "类"},
                                              {"platform", "douyin"},
                                              {"content", "文"},
                                              {"variables", "[\"a\"]"},
                                              {"styleTags", "[\"b\"]"},
                                              {"imagePromptHint", "提示"}}
                                             .dump());
    EXPECT_EQ(
        row(id),
        R"(["名","类","美发","douyin","文","[\"a\"]","[\"b\"]","提示",0,1,0,"2026-02-03 04:05:06","2026-02-04 00:00:00"])");

    // Built-ins change like any other; an unknown id changes nothing and succeeds.
    call_ok("update_marketing_template", Json{{"id", "mt_bty_1"}, {"name", "改"}}.dump());
    EXPECT_EQ(text_of("SELECT name FROM marketing_templates WHERE id = 'mt_bty_1'"), "改");
    // The snapshot includes updated_at, so even a bare touch of some other row by the unknown id
    // would show.
    const std::string all =
        text_of("SELECT group_concat(id || name || updated_at) FROM marketing_templates");
    EXPECT_EQ(call_ok("update_marketing_template", Json{{"id", "nope"}, {"name", "x"}}.dump()),
              Json(nullptr));
    EXPECT_EQ(text_of("SELECT group_concat(id || name || updated_at) FROM marketing_templates"),
              all);
    // industryType is not an update argument: it is ignored.
    call_ok("update_marketing_template", Json{{"id", id}, {"industryType", "美容"}}.dump());
    EXPECT_EQ(text_of("SELECT industry_type FROM marketing_templates WHERE id = ?1", {id}), "美发");
}

TEST_F(MarketingTemplatesTest, DeleteSparesBuiltinsAndIncrementLeavesTheChangeTime) {
    // Created for 美容, the industry listed by default, so it adds to the six built-ins there.
    std::string id = create("模板", "美容");
    // Deleting a built-in answers with null like a delete that worked, so the caller cannot tell
    // from the answer that the row was spared.
    EXPECT_EQ(call_ok("delete_marketing_template", R"({"id":"mt_bty_1"})"), Json(nullptr));
    EXPECT_EQ(count("SELECT COUNT(*) FROM marketing_templates WHERE id = 'mt_bty_1'"), 1);
    // Six built-ins and the new template: neither is gone yet.
    EXPECT_EQ(ids().size(), 7u);
    call_ok("delete_marketing_template", Json{{"id", id}}.dump());
    EXPECT_EQ(count("SELECT COUNT(*) FROM marketing_templates WHERE id = ?1", {id}), 0);
    call_ok("delete_marketing_template", R"({"id":"nope"})");

    // Read before the clock jumps to 2030, so a count that also touched the change time would be
    // noticed.
    const std::string changed =
        text_of("SELECT updated_at FROM marketing_templates WHERE id = 'mt_bty_2'");
    setenv("HARLUN_NOW", "2030-01-01 00:00:00", 1);
    for (int i = 0; i < 3; ++i) call_ok("increment_template_usage", R"({"id":"mt_bty_2"})");
    call_ok("increment_template_usage", R"({"id":"nope"})");
    // Three uses give exactly 3; the call with the unknown id adds nothing and raises no error.
    EXPECT_EQ(count("SELECT usage_count FROM marketing_templates WHERE id = 'mt_bty_2'"), 3);
    EXPECT_EQ(text_of("SELECT updated_at FROM marketing_templates WHERE id = 'mt_bty_2'"), changed);
    // With three uses against none it moves to the front, whatever the creation times.
    EXPECT_EQ(ids().front(), "mt_bty_2");
}

TEST_F(MarketingTemplatesTest, ErrorsNameTheActionAndChangeNothing) {
    const std::string all =
        text_of("SELECT group_concat(id || name || usage_count) FROM marketing_templates");
    // In turn: industry missing, of the wrong type, variables as an array, id missing, a number as
    // name, a null id, no id, and a number as filter. A null is accepted for an optional argument
    // but not for the id.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"create_marketing_template", R"({"name":"n","category":"c","content":"t"})"},
        {"create_marketing_template",
         R"({"name":"n","category":"c","industryType":1,"content":"t"})"},
        {"create_marketing_template",
         R"({"name":"n","category":"c","industryType":"i","content":"t","variables":[]})"},
        {"update_marketing_template", R"({"name":"n"})"},
        {"update_marketing_template", R"({"id":"mt_bty_1","name":5})"},
        {"delete_marketing_template", R"({"id":null})"},
        {"increment_template_usage", R"({})"},
        {"list_marketing_templates", R"({"category":1})"},
    };
    for (const auto& [name, args] : refused)
        EXPECT_TRUE(call_err(name, args).starts_with("invalid args `")) << name << args;
    EXPECT_EQ(text_of("SELECT group_concat(id || name || usage_count) FROM marketing_templates"),
              all);

    // A statement the database refuses: the action's text and the database's message.
    exec(
        "INSERT INTO marketing_templates (id, name, category, industry_type, content, created_at, "
        "updated_at) VALUES ('mt_x', 'n', 'c', 'i', 't', 'a', 'a')");
    // Row mt_x had to go in first, since from here on the trigger aborts every insert into the
    // table.
    exec(
        "CREATE TRIGGER no_writes BEFORE INSERT ON marketing_templates BEGIN SELECT RAISE(ABORT, "
        "'locked'); END");
    EXPECT_EQ(call_err("create_marketing_template",
                       R"({"name":"n","category":"c","industryType":"i","content":"t"})"),
              "创建营销模板失败: locked");
    // One trigger serves both commands below, because counting a use is an update too; only the
    // action's text tells them apart. A row trigger fires only when a row matches, so the ids must
    // exist.
    exec(
        "CREATE TRIGGER no_updates BEFORE UPDATE ON marketing_templates BEGIN SELECT RAISE(ABORT, "
        "'locked'); END");
    EXPECT_EQ(call_err("update_marketing_template", R"({"id":"mt_bty_1","name":"x"})"),
              "更新营销模板失败: locked");
    EXPECT_EQ(call_err("increment_template_usage", R"({"id":"mt_bty_1"})"),
              "更新模板使用次数失败: locked");
    exec(
        "CREATE TRIGGER no_deletes BEFORE DELETE ON marketing_templates BEGIN SELECT RAISE(ABORT, "
        "'locked'); END");
    // This has to be a template that is not built-in: a built-in would be spared before the
    // trigger could fire, and the call would succeed.
    EXPECT_EQ(call_err("delete_marketing_template", R"({"id":"mt_x"})"),
              "删除营销模板失败: locked");
    // The aborted delete leaves the row in place.
    EXPECT_EQ(count("SELECT COUNT(*) FROM marketing_templates WHERE id = 'mt_x'"), 1);
}

TEST_F(MarketingTemplatesTest, ANullTextColumnFailsTheWholeList) {
    // Only this one of the six built-ins is damaged, yet the whole listing must fail.
    exec("UPDATE marketing_templates SET platform = NULL WHERE id = 'mt_bty_3'");
    std::string err = call_err("list_marketing_templates");
    // Counted from 0 with id first, platform is column 4.
    EXPECT_TRUE(err.starts_with("解析营销模板失败: Invalid column type Null at index: 4")) << err;
    // A list that does not include the damaged row still works. It is empty because this test
    // creates no template and the built-ins belong to another industry.
    EXPECT_EQ(ids(R"({"industryType":"宠物美容"})").size(), 0u);
}

}  // namespace
}  // namespace pos::test
