// The two marketing edits through the real dispatcher: their fields come flat beside the id,
// each under its camelCase key, and each key given changes its column alone.
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_store.hpp"

namespace pos::test {
namespace {

struct EditedField {
    const char* column;
    const char* key;  // the desktop's key
    const char* value;
};

struct EditCase {
    const char* command;
    const char* table;
    const char* create;
    const char* create_args;
    std::vector<EditedField> fields;
};

const std::vector<EditCase> kEdits = {
    {"update_marketing_template",
     "marketing_templates",
     "create_marketing_template",
     R"({"name":"模板","category":"新品上市","industryType":"美发","content":"文"})",
     {{"name", "name", "新名"},
      {"category", "category", "节日"},
      {"platform", "platform", "douyin"},
      {"content", "content", "新文"},
      {"variables", "variables", "[\"v\"]"},
      {"style_tags", "styleTags", "[\"雅\"]"},
      {"image_prompt_hint", "imagePromptHint", "暖光"}}},
    {"update_marketing_scheduled",
     "marketing_scheduled",
     "create_marketing_scheduled",
     R"({"content":"原文"})",
     {{"content", "content", "新文"},
      {"platform", "platform", "xiaohongshu"},
      {"category", "category", "c"},
      {"status", "status", "published"},
      {"scheduled_at", "scheduledAt", "2026-05-01 09:00:00"},
      {"hashtags", "hashtags", "[\"#新\"]"},
      {"style", "style", "活泼"},
      {"notes", "notes", "备注"}}},
};

class MarketingEditsTest : public StoreFixture {
  protected:
    void TearDown() override {
        unsetenv("HARLUN_NOW");
        StoreFixture::TearDown();
    }
    void at(const char* now) { setenv("HARLUN_NOW", now, 1); }
    // The whole row as an object of its columns.
    Json row(const std::string& table, const std::string& id) {
        const std::string sql = text_of(
            "SELECT 'SELECT json_object(' || group_concat(quote(name) || ', ' || name, ', ') || "
            "') FROM ' || ?1 || ' WHERE id = ?1' FROM pragma_table_info(?1)",
            {table});
        return Json::parse(text_of(sql, {id}));
    }
};

TEST_F(MarketingEditsTest, EachGivenKeyChangesItsColumnAloneAndNoOtherKeyIsRead) {
    for (const auto& edit : kEdits) {
        at("2026-02-03 04:05:06");
        const std::string id = call_ok(edit.create, edit.create_args).get<std::string>();
        for (std::size_t i = 0; i < edit.fields.size(); ++i) {
            const EditedField& f = edit.fields[i];
            const EditedField& next = edit.fields[(i + 1) % edit.fields.size()];
            SCOPED_TRACE(std::string(edit.command) + " " + f.key);

            // The key given changes its column; a null beside it is not given.
            Json expected = row(edit.table, id);
            at("2026-03-01 10:00:00");
            call_ok(edit.command, Json{{"id", id}, {f.key, f.value}, {next.key, nullptr}}.dump());
            expected[f.column] = f.value;
            expected["updated_at"] = "2026-03-01 10:00:00";
            EXPECT_EQ(row(edit.table, id), expected);

            // The desktop reads the camelCase key only: the column's own name is no key.
            if (std::string_view(f.column) != f.key) {
                at("2026-03-02 10:00:00");
                call_ok(edit.command, Json{{"id", id}, {f.column, "蛇形"}}.dump());
                expected["updated_at"] = "2026-03-02 10:00:00";
                EXPECT_EQ(row(edit.table, id), expected);
            }

            // A value of the wrong type refuses the whole edit, naming its key.
            at("2026-03-03 10:00:00");
            EXPECT_EQ(
                call_err(edit.command, Json{{"id", id}, {next.key, "不写"}, {f.key, 5}}.dump()),
                std::string("invalid args `") + f.key + "` for command `" + edit.command +
                    "`: invalid type: integer `5`, expected a string");
            EXPECT_EQ(row(edit.table, id), expected);
        }
    }
}

}  // namespace
}  // namespace pos::test
