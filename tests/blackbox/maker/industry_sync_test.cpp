// The industry catalogue download and the cached types through the harness against the fake
// maker's service, with the three stores read back from the store file.
#include <gtest/gtest.h>

#include "app/services.hpp"
#include "maker_fixture.hpp"

namespace pos::test {
namespace {

// Replies are scripted by the bare path; the requests themselves also carry a version query.
const char* kSyncPath = "/api/industry/config/sync";

// Builds a valid download with repeats on purpose: "nail" comes twice among the types and
// spa/holidays twice among the values, so three items of each kind end as two rows, the later one
// winning. The "extra" key is one the reader has to skip.
Json catalogue(const std::string& version) {
    return {
        {"version", version},
        {"unchanged", false},
        {"types",
         {{{"name", "nail"}, {"label", "美甲"}, {"sort_order", 2}},
          {{"name", "spa"}, {"label", "水疗"}, {"sort_order", -1}},
          {{"name", "nail"}, {"label", "美甲店"}, {"sort_order", 5}, {"extra", true}}}},
        {"configs",
         {{{"industry_type", "default"}, {"config_key", "system_role"}, {"config_value", "新角色"}},
          {{"industry_type", "spa"}, {"config_key", "holidays"}, {"config_value", "[\"a\"]"}},
          {{"industry_type", "spa"}, {"config_key", "holidays"}, {"config_value", "[\"b\"]"}}}}};
}

class IndustrySyncTest : public MakerFixture {
  protected:
    // The three stores as one text, to compare before and after.
    std::string stores() {
        auto c = conn();
        std::string out;
        // Each row becomes one text tagged T, C or V, and the sorting makes the result independent
        // of storage order. ifnull is needed because joining a NULL with || would turn the whole
        // row into NULL.
        auto st = c.prepare(
            "SELECT 'T|' || name || '|' || label || '|' || ifnull(sort_order, 'null') FROM "
            "industry_types_cache UNION ALL SELECT 'C|' || industry_type || '|' || config_key || "
            "'|' || config_value FROM industry_ai_config UNION ALL SELECT 'V|' || value || '|' || "
            "created_at || '|' || updated_at FROM settings WHERE key = 'industry_config_version' "
            "ORDER BY 1");
        // A failed step also ends the loop, through value_or(false).
        EXPECT_TRUE(st);
        while (st && st->step().value_or(false)) out += st->row().text(0).value_or("?") + "\n";
        return out;
    }
};

TEST_F(IndustrySyncTest, ADownloadReplacesTheTypesAndUpsertsTheValuesInOneGo) {
    // This key is not in the download; that it survives shows the values are merged, while the
    // types are replaced as a whole.
    exec("INSERT OR REPLACE INTO industry_ai_config VALUES ('spa', 'untouched', 'keep')");
    fake_->script(kSyncPath, Json::array({{{"json", catalogue("2024.1 beta&x=1")}}}));
    // Pins the clock so that the stored times can be compared exactly.
    setenv("HARLUN_NOW", "2024-05-01 10:00:00", 1);
    auto h = harness(
        {{"sync_industry_configs", Json::object()}, {"get_industry_types_cached", Json::object()}});
    ASSERT_EQ(h.answers.size(), 2u);
    // The counts are items received, not rows kept: three types are reported although only two
    // remain.
    EXPECT_EQ(h.answers[0].dump(), R"({"ok":{"synced":true,"types_count":3,"configs_count":3}})");
    // Ordered by sort_order, so spa at -1 precedes nail at 5, and nail shows the label of its
    // second entry.
    EXPECT_EQ(
        h.answers[1].dump(),
        R"({"ok":[{"name":"spa","label":"水疗","sort_order":-1},{"name":"nail","label":"美甲店","sort_order":5}]})");
    EXPECT_NE(h.run.out.find("Industry config synced: 3 types, 3 configs, version 2024.1 beta&x=1"),
              std::string::npos);
    EXPECT_EQ(text_of("SELECT config_value FROM industry_ai_config WHERE industry_type = 'spa' "
                      "AND config_key = 'holidays'"),
              "[\"b\"]");
    EXPECT_EQ(text_of("SELECT config_value FROM industry_ai_config WHERE industry_type = "
                      "'default' AND config_key = 'system_role'"),
              "新角色");
    EXPECT_EQ(text_of("SELECT config_value FROM industry_ai_config WHERE config_key = 'untouched'"),
              "keep");
    EXPECT_EQ(text_of("SELECT value || '|' || created_at || '|' || updated_at FROM settings WHERE "
                      "key = 'industry_config_version'"),
              "2024.1 beta&x=1|2024-05-01 10:00:00|2024-05-01 10:00:00");

    // The next run names the stored version, percent-encoded; an unchanged answer writes
    // nothing, and the row keeps its created_at when a later download stores a new version.
    fake_->script(kSyncPath, Json::array({{{"json",
                                            {{"version", "x"},
                                             {"types", Json::array()},
                                             {"configs", Json::array()},
                                             {"unchanged", true}}}},
                                          {{"json", catalogue("2024.2")}}}));
    setenv("HARLUN_NOW", "2024-06-01 09:00:00", 1);
    // Both downloads run in one harness call and take the two scripted replies in turn.
    auto again = harness(
        {{"sync_industry_configs", Json::object()}, {"sync_industry_configs", Json::object()}});
    EXPECT_EQ(again.answers[0].dump(),
              R"({"ok":{"synced":false,"types_count":0,"configs_count":0}})");
    EXPECT_EQ(again.answers[1].dump(),
              R"({"ok":{"synced":true,"types_count":3,"configs_count":3}})");
    // The first download's created_at from May stays, while updated_at moves to June.
    EXPECT_EQ(text_of("SELECT value || '|' || created_at || '|' || updated_at FROM settings WHERE "
                      "key = 'industry_config_version'"),
              "2024.2|2024-05-01 10:00:00|2024-06-01 09:00:00");
    auto reqs = requests();
    ASSERT_EQ(reqs.size(), 3u);
    // With no version stored yet, the parameter is sent empty rather than left out.
    EXPECT_EQ(reqs[0]["path"], "/api/industry/config/sync?version=");
    // The space, "&" and "=" become %20, %26 and %3D; sent raw, "&x=1" would read as a second
    // parameter.
    EXPECT_EQ(reqs[1]["path"], "/api/industry/config/sync?version=2024.1%20beta%26x%3D1");
    // Still the first version: the unchanged answer named "x", and that must not have been stored.
    EXPECT_EQ(reqs[2]["path"], "/api/industry/config/sync?version=2024.1%20beta%26x%3D1");
    for (const auto& r : reqs) {
        EXPECT_EQ(r["method"], "GET");
        EXPECT_EQ(FakeMaker::header(r, "User-Agent"), "<none>");
    }
}

TEST_F(IndustrySyncTest, AFailedRunChangesNoneOfTheStores) {
    std::string body_ok = catalogue("v").dump();
    struct Case {
        const char* name;
        Json reply;
        std::string error;
    };
    auto bad = [](Json j) { return Json{{"json", j}}; };
    // Each variant below starts from a valid catalogue and spoils one thing, so a failure can only
    // come from that one.
    Json no_unchanged = catalogue("v");
    no_unchanged.erase("unchanged");
    Json fraction = catalogue("v");
    fraction["types"][0]["sort_order"] = 1.5;
    Json text_order = catalogue("v");
    text_order["types"][0]["sort_order"] = "1";
    Json null_label = catalogue("v");
    null_label["configs"][1]["config_value"] = nullptr;
    Json null_types = catalogue("v");
    null_types["types"] = nullptr;
    Json wrong_case = catalogue("v");
    // The value is kept under "Version", so the failure shows that key names are matched by case.
    wrong_case["Version"] = wrong_case["version"];
    wrong_case.erase("version");
    const std::string parse = "Parse sync response failed: error decoding response body";
    // Repeated fields are written as raw bodies because a Json object holds a key only once.
    // Statuses 204 and 299 count as success and then fail on the body, whereas 304, 503 and 599
    // are refused by status, 503 even with a valid catalogue. An empty error means that only the
    // message's prefix is checked, as for the cut-off body.
    std::vector<Case> cases = {
        {"no unchanged", bad(no_unchanged), parse},
        {"fraction", bad(fraction), parse},
        {"text sort order", bad(text_order), parse},
        {"null value", bad(null_label), parse},
        {"null list", bad(null_types), parse},
        {"key case", bad(wrong_case), parse},
        {"field twice",
         {{"body", R"({"version":"a","version":"b","types":[],"configs":[],"unchanged":false})"}},
         parse},
        {"element field twice",
         {{"body",
           R"({"version":"a","types":[{"name":"n","label":"l","label":"m","sort_order":1}],"configs":[],"unchanged":false})"}},
         parse},
        {"text after the value", {{"body", body_ok + " x"}}, parse},
        {"not modified", {{"status", 304}}, "Sync server returned 304 Not Modified"},
        {"no content", {{"status", 204}}, parse},
        {"unavailable",
         {{"status", 503}, {"json", catalogue("v")}},
         "Sync server returned 503 Service Unavailable"},
        {"odd status", {{"status", 299}, {"body", "x"}}, parse},
        {"unknown code", {{"status", 599}}, "Sync server returned 599 <unknown status code>"},
        {"cut off", {{"body", body_ok}, {"truncate", true}}, ""},
    };
    // Taken once, before the first case: each failed run must leave the stores equal to this same
    // text, so a change made by one case would show at once.
    std::string before = stores();
    for (const auto& c : cases) {
        fake_->script(kSyncPath, Json::array({c.reply}));
        std::string err = harness1("sync_industry_configs")["err"];
        if (c.error.empty())
            EXPECT_TRUE(err.starts_with("Parse sync response failed: ")) << c.name << ": " << err;
        else
            EXPECT_EQ(err, c.error) << c.name;
        EXPECT_EQ(stores(), before) << c.name;
    }
    // Unknown keys, at the top and in elements, are skipped; a repeated unknown key too.
    fake_->script(
        kSyncPath,
        Json::array(
            {{{"body",
               R"({"x":1,"x":2,"version":"ok","types":[{"name":"n","label":"l","sort_order":9223372036854775807,"y":null}],"configs":[],"unchanged":false})"}}}));
    EXPECT_EQ(harness1("sync_industry_configs").dump(),
              R"({"ok":{"synced":true,"types_count":1,"configs_count":0}})");
    // The largest signed 64-bit value must come back exactly; passing through a double would round
    // it. The query reads one row because this download replaced all earlier types with a single
    // one.
    EXPECT_EQ(count("SELECT sort_order FROM industry_types_cache"), INT64_MAX);
}

TEST_F(IndustrySyncTest, AFailedLastWriteTakesBackTheWholeDownload) {
    // Only the version row is refused, so the types and values can still be written first; finding
    // the stores unchanged afterwards shows that those writes were undone with it.
    exec(
        "CREATE TRIGGER refuse_version BEFORE INSERT ON settings WHEN NEW.key = "
        "'industry_config_version' BEGIN SELECT RAISE(ABORT, 'version refused'); END");
    std::string before = stores();
    fake_->script(kSyncPath, Json::array({{{"json", catalogue("v9")}}}));
    EXPECT_EQ(harness1("sync_industry_configs")["err"],
              "Sync failed (rolled back): Save version failed: version refused");
    EXPECT_EQ(stores(), before);
}

TEST_F(IndustrySyncTest, NoServiceIsARequestFailure) {
    // Replaces the service address with a port that refuses connections, so the run fails before
    // there is any answer to judge.
    setenv("HARLUN_MAKER_SERVICE_URL",
           ("https://127.0.0.1:" + std::to_string(refused_port())).c_str(), 1);
    std::string err = harness1("sync_industry_configs")["err"];
    EXPECT_TRUE(err.starts_with("Sync request failed: 无法连接行业配置服务：")) << err;
}

TEST_F(IndustrySyncTest, TheCachedTypesComeOrderedAndABadRowFailsTheList) {
    auto seeded = harness1("get_industry_types_cached")["ok"];
    ASSERT_EQ(seeded.size(), 22u);
    // The seeded rows are numbered without gaps in list order, 1 to 22.
    for (std::size_t i = 0; i < seeded.size(); ++i) EXPECT_EQ(seeded[i]["sort_order"], i + 1);
    // In process from here: every start of a program refills an empty cache.
    exec("DELETE FROM industry_types_cache");
    EXPECT_EQ(call_ok("get_industry_types_cached"), Json::array());
    // b has the lowest sort_order and must come first. a and c tie at 0, so the checks below look
    // at their sort_order and not at which name comes first.
    exec("INSERT INTO industry_types_cache VALUES ('a', 'A', 0), ('b', 'B', -3), ('c', 'C', 0)");
    auto list = call_ok("get_industry_types_cached");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["name"], "b");
    EXPECT_EQ(list[1]["sort_order"], 0);
    EXPECT_EQ(list[2]["sort_order"], 0);
    // A NULL sort_order is not skipped or read as 0: this one row makes the whole call fail.
    exec("INSERT INTO industry_types_cache VALUES ('d', 'D', NULL)");
    std::string err = call_err("get_industry_types_cached");
    EXPECT_TRUE(err.starts_with("Parse type failed: ")) << err;
}

// The start-up slot runs the same download on its own thread's task; a failure shows nothing.
TEST_F(IndustrySyncTest, TheStartUpTaskDownloadsAndDropsItsFailure) {
    const auto& slot = app::startup_services().threads[2];
    // The slot is picked by position, so this catches a change in the order of the start-up
    // services.
    EXPECT_EQ(slot.service, "industry sync");
    ASSERT_NE(slot.task, nullptr);
    // Two replies for two runs: the first task call gets the 500, the second the catalogue.
    fake_->script(kSyncPath, Json::array({{{"status", 500}}, {{"json", catalogue("boot")}}}));
    testing::internal::CaptureStderr();
    // Called directly on the test's thread, so the task has finished when the checks run.
    slot.task(app_);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // With nothing on stderr, the absent version row is the evidence that the failed run stored
    // nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'industry_config_version'"), 0);
    slot.task(app_);
    EXPECT_EQ(text_of("SELECT value FROM settings WHERE key = 'industry_config_version'"), "boot");
    // The catalogue's three types make two rows, since "nail" is listed twice.
    EXPECT_EQ(count("SELECT COUNT(*) FROM industry_types_cache"), 2);
}

}  // namespace
}  // namespace pos::test
