/*
 * Checks the reading and writing of single settings, both through the commands and through the
 * functions behind them. Tests compare the command's answer with the raw row or the row count read
 * by SQL, so a value hidden from the answer can still be seen in the table. The clock is fixed
 * before writes whose stamps are checked. The last two tests use no store fixture: one builds a
 * map from pairs, the other runs commands through the harness in a temporary home.
 */
#include <gtest/gtest.h>

#include "commands/settings/settings.hpp"
#include "core/clock.hpp"
#include "harness_answer.hpp"
#include "test_store.hpp"

namespace pos::commands::settings {
namespace {

class SettingsStore : public test::StoreFixture {
  protected:
    struct Stamps {
        std::string value, created_at, updated_at;
    };
    // A failed read is reported here and gives empty Stamps, so the test goes on and its later
    // comparisons fail too, instead of dereferencing a missing result.
    Stamps row_of(const std::string& key) {
        auto c = conn();
        auto r = c.query_row(
            "SELECT value, created_at, updated_at FROM settings WHERE key = ?1", {key},
            [](const db::Row& row) -> Result<Stamps> {
                return Stamps{POS_TRY(row.text(0)), POS_TRY(row.text(1)), POS_TRY(row.text(2))};
            });
        EXPECT_TRUE(r) << key << ": " << r.error();
        return r ? *r : Stamps{};
    }
    // Counts the rows in the table itself, including any that get_settings leaves out.
    std::int64_t count_settings() {
        return *conn().query_value<std::int64_t>("SELECT COUNT(*) FROM settings");
    }
};

TEST_F(SettingsStore, GetSettingsListsEveryRowAsTextButNeverTheCloudSecret) {
    Json all = call_ok("get_settings");
    ASSERT_TRUE(all.is_object());
    // The sizes agree because the seeded store has no password row yet. Such a row would make the
    // table one larger than the answer.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(count_settings()));
    EXPECT_EQ(all["store_name"], "美业门店");
    EXPECT_EQ(all["onboarding_completed"], "false");
    for (const auto& [k, v] : all.items()) EXPECT_TRUE(v.is_string()) << k;

    // Only the cloud configuration writes the password, sealed; the generic writer refuses it.
    EXPECT_EQ(call_err("update_setting", R"({"key":"cloud_backup_password","value":"plain"})"),
              "不支持修改的设置项: cloud_backup_password");
    EXPECT_EQ(count_settings(), static_cast<std::int64_t>(all.size()));
    // The row is written by SQL because update_setting refuses this key. The table now has one row
    // more, yet the answer must keep its old size.
    ASSERT_TRUE(conn().exec(
        "INSERT INTO settings (key, value, created_at, updated_at) VALUES "
        "('cloud_backup_password', 'sealed-secret', '2024', '2024') ON CONFLICT(key) DO UPDATE "
        "SET value = 'sealed-secret'"));
    Json after = call_ok("get_settings");
    EXPECT_FALSE(after.contains("cloud_backup_password"));
    EXPECT_EQ(after.size(), all.size());
    EXPECT_EQ(row_of("cloud_backup_password").value, "sealed-secret");
    // The getter still serves the one reader that needs it.
    EXPECT_EQ(get_setting("cloud_backup_password"), "sealed-secret");
    auto direct = get_settings();
    ASSERT_TRUE(direct);
    EXPECT_FALSE(direct->contains("cloud_backup_password"));
}

TEST_F(SettingsStore, UpdateSettingInsertsThenUpdatesKeepingCreatedAt) {
    // A key of the table the seed did not write.
    ASSERT_FALSE(get_setting("store_description"));
    set_fixed_now(DateTime{2025, 3, 1, 9, 30, 0});
    EXPECT_TRUE(
        call_ok("update_setting", R"({"key":"store_description","value":"one"})").is_null());
    auto first = row_of("store_description");
    EXPECT_EQ(first.value, "one");
    EXPECT_EQ(first.created_at, "2025-03-01 09:30:00");
    EXPECT_EQ(first.updated_at, "2025-03-01 09:30:00");

    // The same value is written again on purpose: updated_at must move even when the text does not
    // change, while created_at keeps the time of the insert.
    set_fixed_now(DateTime{2025, 3, 2, 18, 5, 9});
    call_ok("update_setting", R"({"key":"store_description","value":"one"})");
    auto second = row_of("store_description");
    EXPECT_EQ(second.created_at, "2025-03-01 09:30:00");
    EXPECT_EQ(second.updated_at, "2025-03-02 18:05:09");

    // The empty text is a value like any other where the rule allows it; keys are
    // case-sensitive, and one outside the table is refused.
    call_ok("update_setting", R"({"key":"store_description","value":""})");
    // Store_Name differs from a known key only in case. It must be refused, and the checks below
    // show that store_name keeps its value and no second row appears.
    EXPECT_EQ(call_err("update_setting", R"({"key":"Store_Name","value":"别的"})"),
              "不支持修改的设置项: Store_Name");
    Json all = call_ok("get_settings");
    EXPECT_EQ(all["store_description"], "");
    EXPECT_EQ(all["store_name"], "美业门店");
    EXPECT_FALSE(all.contains("Store_Name"));
    EXPECT_EQ(get_setting("store_description"), "");
}

TEST_F(SettingsStore, UpdateSettingRejectsBadArgumentsBeforeWriting) {
    // The count is taken before the calls so that the end can show that no refused call added a
    // row.
    auto before = count_settings();
    struct Case {
        const char* args;
        const char* error;
    } cases[] = {
        {R"({"key":"x"})",
         "invalid args `value` for command `update_setting`: command update_setting missing "
         "required key value"},
        {R"({"value":"x"})",
         "invalid args `key` for command `update_setting`: command update_setting missing "
         "required key key"},
        {R"({"key":"x","value":5})",
         "invalid args `value` for command `update_setting`: invalid type: integer `5`, expected "
         "a string"},
        {R"({"key":"x","value":null})",
         "invalid args `value` for command `update_setting`: invalid type: null, expected a "
         "string"},
    };
    for (const auto& c : cases) EXPECT_EQ(call_err("update_setting", c.args), c.error) << c.args;
    EXPECT_EQ(count_settings(), before);
}

TEST_F(SettingsStore, GetterReadsNothingForAbsentKeysOtherCaseAndBlobs) {
    EXPECT_EQ(get_setting("no_such_key"), std::nullopt);
    EXPECT_EQ(get_setting("STORE_NAME"), std::nullopt);
    EXPECT_EQ(get_setting("store_name"), "美业门店");
    // Inserted by SQL, the same key is now found, so the getter looks only at the table and keeps
    // no list of allowed keys.
    ASSERT_TRUE(conn().execute(
        "INSERT INTO settings (key, value, created_at, updated_at) VALUES (?1, ?2, 'x', 'x')",
        {"no_such_key", "now here"}));
    EXPECT_EQ(get_setting("no_such_key"), "now here");

    // The value is bound as a blob, not as text. The getter answers nothing for it, and
    // get_settings leaves out this one row and still lists the others.
    auto c = conn();
    ASSERT_TRUE(
        c.execute("INSERT INTO settings (key, value, created_at, updated_at) VALUES "
                  "('blobby', ?1, 'x', 'x')",
                  {db::Blob{"\x01\x02"}}));
    EXPECT_EQ(get_setting("blobby"), std::nullopt);
    Json all = call_ok("get_settings");
    EXPECT_FALSE(all.contains("blobby"));
    EXPECT_EQ(all["store_name"], "美业门店");
}

TEST_F(SettingsStore, EmptyAndMissingTables) {
    auto c = conn();
    ASSERT_TRUE(c.exec("DELETE FROM settings"));
    // An empty table is not an error: the answer is an empty object.
    EXPECT_EQ(call_ok("get_settings"), Json::object());

    ASSERT_TRUE(c.exec("DROP TABLE settings"));
    // Without the table the getter answers as if the key were absent, so its caller cannot tell
    // the two apart. The commands below report the error.
    EXPECT_EQ(get_setting("store_name"), std::nullopt);
    EXPECT_EQ(call_err("get_settings"),
              "Failed to prepare settings query: 数据库操作失败：no such table: settings");
    // The key and value are ones the writer accepts, so the call gets as far as the missing table
    // and fails there.
    EXPECT_EQ(call_err("update_setting", R"({"key":"store_phone","value":"13812345678"})"),
              "Failed to update setting: 数据库操作失败：no such table: settings");
}

TEST(SettingsMap, FromPairsKeepsTheLaterValueOfARepeatedKey) {
    const std::pair<std::string, std::string> pairs[] = {
        {"industry_type", "美容"}, {"business_hours_start", "09:00"}, {"industry_type", "SPA"}};
    // Three pairs give two entries, because industry_type comes twice and its later value SPA
    // replaces the first.
    auto m = settings_map_from_pairs(pairs);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m["industry_type"], "SPA");
    EXPECT_TRUE(settings_map_from_pairs({}).empty());
}

TEST(SettingsHarness, CommandsAnswerThroughTheHarness) {
    // Both update and read use this one home, so the second call finds what the first one stored.
    // The harness wraps a good answer in ok and a failure in err.
    test::TempDir home;
    EXPECT_EQ(test::harness_answer(home.path(), {"call", "update_setting",
                                                 R"({"key":"store_name","value":"悦颜"})"}),
              "{\"ok\":null}");
    std::string all = test::harness_answer(home.path(), {"call", "get_settings", "{}"});
    EXPECT_NE(all.find("\"store_name\":\"悦颜\""), std::string::npos) << all;
    EXPECT_EQ(test::harness_answer(home.path(), {"call", "update_setting", R"({"key":"a"})"}),
              "{\"err\":\"invalid args `value` for command `update_setting`: command "
              "update_setting missing required key value\"}");
}

}  // namespace
}  // namespace pos::commands::settings
