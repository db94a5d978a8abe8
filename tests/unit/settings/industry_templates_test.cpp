/*
 * Tests the built-in industry templates twice over: as plain data returned by
 * get_industry_templates, and as commands that list them or write one into a store. One table of
 * expected sizes drives both the catalogue check and the check of the rows each template adds. The
 * store tests compare row counts taken before and after a command, so rows already present do not
 * matter, and the failure tests also compare a fingerprint of the settings. The last test repeats
 * the main calls through the harness on the same home folder.
 */
#include <gtest/gtest.h>

#include <set>

#include "commands/settings/settings.hpp"
#include "core/clock.hpp"
#include "harness_answer.hpp"
#include "test_store.hpp"

namespace pos::commands::settings {
namespace {

using Texts = std::vector<std::string>;

// id, services, staff entries, head count, goods.
struct Expected {
    const char* id;
    // A staff entry is one role line with a count, so entries and people differ: 美容 has 5 entries
    // but 7 employees, because two of its entries count 2.
    std::size_t services, staff_entries;
    int head_count;
    std::size_t goods;
};
// The order is part of the expectation, since the catalogue test pairs row i with template i. A
// new template needs its row at the same position, and the totals at the end of that test change
// with it.
constexpr Expected kExpected[] = {
    {"美容", 8, 5, 7, 5},     {"医美", 8, 5, 9, 4},         {"皮肤管理", 8, 3, 5, 5},
    {"美发", 8, 5, 9, 5},     {"美甲美睫纹绣", 8, 4, 7, 5}, {"半永久纹绣", 6, 3, 4, 4},
    {"SPA", 8, 3, 6, 5},      {"足浴按摩", 7, 3, 7, 4},     {"瑜伽普拉提", 7, 4, 5, 5},
    {"健身", 7, 3, 5, 5},     {"宠物美容", 7, 4, 6, 6},     {"摄影写真", 7, 5, 5, 4},
    {"综合门店", 8, 6, 8, 5},
};

// Returns a reference into `all`, so the list must outlive the result. An unknown id is recorded
// as a failure and answered with the first template, which keeps the reference valid but requires
// a list that is not empty.
const IndustryTemplate& find(const std::vector<IndustryTemplate>& all, const std::string& id) {
    for (const auto& t : all)
        if (t.id == id) return t;
    ADD_FAILURE() << "no template " << id;
    return all.front();
}

TEST(IndustryCatalogue, HoldsThirteenTemplatesWithTheirExactCounts) {
    auto all = *get_industry_templates();
    // This has to be an ASSERT: the loop below indexes kExpected by position, and a longer
    // catalogue would read past its end.
    ASSERT_EQ(all.size(), 13u);
    std::size_t services = 0, entries = 0, goods = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& t = all[i];
        const auto& e = kExpected[i];
        EXPECT_EQ(t.id, e.id);
        EXPECT_EQ(t.category, t.id);
        EXPECT_EQ(t.services.size(), e.services) << t.id;
        EXPECT_EQ(t.employees.size(), e.staff_entries) << t.id;
        int heads = 0;
        for (const auto& s : t.employees) {
            heads += s.count;
            // The count becomes that many employee rows when the template is applied, so a zero
            // would silently drop the entry.
            EXPECT_TRUE(s.count >= 1 && s.count <= 5) << t.id << " " << s.name;
            EXPECT_TRUE(std::set<std::string>({"manager", "receptionist", "technician", "trainee"})
                            .count(s.role))
                << s.role;
        }
        EXPECT_EQ(heads, e.head_count) << t.id;
        EXPECT_EQ(t.products.size(), e.goods) << t.id;
        // Exactly four settings, together with the four keys looked up below, means that no other
        // key can slip in. `at` throws on a missing key, while `count` only reports it.
        ASSERT_EQ(t.settings.size(), 4u) << t.id;
        EXPECT_EQ(t.settings.at("industry_type"), t.id);
        EXPECT_TRUE(t.settings.count("business_hours_start"));
        EXPECT_TRUE(t.settings.count("business_hours_end"));
        EXPECT_TRUE(t.settings.count("appointment_interval"));
        // No name repeats within one template.
        std::set<std::string> names;
        // The prefixes keep the three kinds apart in one set, so a service and a product may share
        // a name while two services may not.
        for (const auto& s : t.services) EXPECT_TRUE(names.insert("s:" + s.name).second) << s.name;
        for (const auto& s : t.employees) EXPECT_TRUE(names.insert("e:" + s.name).second) << s.name;
        for (const auto& s : t.products) EXPECT_TRUE(names.insert("p:" + s.name).second) << s.name;
        services += t.services.size();
        entries += t.employees.size();
        goods += t.products.size();
    }
    // The sums of the kExpected columns, written out separately so that a row changed together
    // with its template is still noticed.
    EXPECT_EQ(services, 97u);
    EXPECT_EQ(entries, 53u);
    EXPECT_EQ(goods, 62u);
}

TEST(IndustryCatalogue, KeepsEachTemplatesOwnValues) {
    auto all = *get_industry_templates();
    // The id and the displayed name can differ, as with 美容 and 美容院, so both are given.
    struct Head {
        const char* id;
        const char* name;
        const char* start;
        const char* end;
        const char* interval;
    } heads[] = {
        {"美容", "美容院", "09:00", "21:00", "60"},
        {"医美", "医美/轻医美", "09:00", "18:00", "30"},
        {"皮肤管理", "皮肤管理", "10:00", "21:00", "60"},
        {"美甲美睫纹绣", "美甲美睫纹绣", "10:00", "21:00", "30"},
        {"足浴按摩", "足疗/按摩店", "12:00", "02:00", "30"},
        {"综合门店", "综合美业", "09:00", "21:00", "30"},
    };
    // 足浴按摩 runs from 12:00 to 02:00: closing time may be past midnight and so sort before opening
    // time.
    for (const auto& h : heads) {
        const auto& t = find(all, h.id);
        EXPECT_EQ(t.name, h.name);
        EXPECT_EQ(t.settings.at("business_hours_start"), h.start) << h.id;
        EXPECT_EQ(t.settings.at("business_hours_end"), h.end) << h.id;
        EXPECT_EQ(t.settings.at("appointment_interval"), h.interval) << h.id;
    }
    EXPECT_EQ(find(all, "美容").description, "适用于面部护理、身体护理等美容门店");
    EXPECT_EQ(find(all, "美容").services.back().category, "手部护理");
    // 手部护理 is a service name here with category 美甲, while in 美容 it is also a category. Names
    // repeat across templates with different values, as 精油套装 does below with a stock of 15 in one
    // and 10 in the other.
    EXPECT_EQ(find(all, "美甲美睫纹绣").services[2].name, "手部护理");
    EXPECT_EQ(find(all, "美甲美睫纹绣").services[2].category, "美甲");
    EXPECT_EQ(find(all, "SPA").products[0].name, "精油套装");
    EXPECT_EQ(find(all, "SPA").products[0].stock, 15);
    EXPECT_EQ(find(all, "综合门店").products[4].name, "精油套装");
    EXPECT_EQ(find(all, "综合门店").products[4].stock, 10);
    const auto& med = find(all, "医美").services[3];
    EXPECT_EQ(med.name, "热玛吉");
    EXPECT_EQ(med.price, 12800.0);
    EXPECT_EQ(med.duration, 90);
    EXPECT_EQ(find(all, "健身").services[4].name, "小团课（3-5人）");
    EXPECT_EQ(find(all, "宠物美容").products.back().name, "牵引绳");
    // Every call is a fresh, equal list.
    auto again = *get_industry_templates();
    // Comparing through JSON covers each serialised field of the nested lists at once.
    Json a = OJson(all), b = OJson(again);
    EXPECT_EQ(a, b);
}

class TemplateCommands : public test::StoreFixture {
  protected:
    struct Counts {
        std::int64_t services, goods, staff;
        friend bool operator==(const Counts&, const Counts&) = default;
    };
    // Opens its own connection each time, so it sees what is committed in the store, not the state
    // of a command still in progress.
    Counts counts() {
        auto c = conn();
        auto n = [&](const char* sql) { return *c.query_value<std::int64_t>(sql); };
        return {n("SELECT COUNT(*) FROM products WHERE type = 'service'"),
                n("SELECT COUNT(*) FROM products WHERE type = 'product'"),
                n("SELECT COUNT(*) FROM employees")};
    }
    // Joins every settings row with both timestamps, so a row rewritten with its old value but a
    // new stamp still changes the result. The inner ORDER BY key keeps the text from depending on
    // the physical order of the rows.
    std::string settings_fingerprint() {
        return *conn().query_value<std::string>(
            "SELECT group_concat(key || '=' || value || '@' || created_at || '/' || updated_at, "
            "';') FROM (SELECT * FROM settings ORDER BY key)");
    }
    std::string setting(const std::string& key) {
        return *conn().query_value<std::string>("SELECT value FROM settings WHERE key = ?1", {key});
    }
};

TEST_F(TemplateCommands, ListAnswersTemplatesWithMembersInOrder) {
    auto text = call("get_industry_templates");
    ASSERT_TRUE(text) << text.error();
    // Parsed into OJson, which keeps members in the order of the text; the key list and the dumps
    // below depend on that.
    OJson all = OJson::parse(*text);
    ASSERT_EQ(all.size(), 13u);
    Texts ids, keys;
    for (const auto& t : all) ids.push_back(t["id"]);
    EXPECT_EQ(ids, (Texts{"美容", "医美", "皮肤管理", "美发", "美甲美睫纹绣", "半永久纹绣", "SPA",
                          "足浴按摩", "瑜伽普拉提", "健身", "宠物美容", "摄影写真", "综合门店"}));
    for (const auto& [k, _] : all[0].items()) keys.push_back(k);
    EXPECT_EQ(keys, (Texts{"id", "name", "category", "description", "settings", "services",
                           "employees", "products"}));
    // Comparing dumped text also pins the number format: the price stays 198.0, not 198.
    EXPECT_EQ(all[0]["services"][0].dump(),
              R"({"name":"基础面部护理","category":"面部护理","price":198.0,"duration":60})");
    EXPECT_EQ(all[0]["employees"][2].dump(),
              R"({"name":"高级美容师","role":"technician","count":2})");
    EXPECT_EQ(all[0]["products"][1].dump(),
              R"({"name":"美白面膜（盒）","category":"面膜","price":168.0,"stock":30})");
    EXPECT_EQ(all[7]["settings"].size(), 4u);
}

TEST_F(TemplateCommands, ApplyWritesSettingsServicesStaffAndGoodsWithOneStamp) {
    // Read before the template is applied: the row already exists in a new store, and applying
    // must update it in place and keep this created_at.
    std::string seeded_created = *conn().query_value<std::string>(
        "SELECT created_at FROM settings WHERE key = ?1", {"industry_type"});
    Counts before = counts();
    // A moment of its own lets the queries below pick out the new rows by timestamp alone. Its
    // single-digit parts also check the zero padding, giving 2025-03-03 09:05:07.
    set_fixed_now(DateTime{2025, 3, 3, 9, 5, 7});
    EXPECT_TRUE(call_ok("apply_industry_template", R"({"templateId":"美容"})").is_null());
    Counts after = counts();
    EXPECT_EQ(after.services - before.services, 8);
    EXPECT_EQ(after.goods - before.goods, 5);
    EXPECT_EQ(after.staff - before.staff, 7);

    auto c = conn();
    EXPECT_EQ(setting("industry_type"), "美容");
    EXPECT_EQ(setting("business_hours_start"), "09:00");
    EXPECT_EQ(setting("business_hours_end"), "21:00");
    EXPECT_EQ(setting("appointment_interval"), "60");
    EXPECT_EQ(*c.query_value<std::string>("SELECT created_at FROM settings WHERE key = ?1",
                                          {"industry_type"}),
              seeded_created);
    EXPECT_EQ(*c.query_value<std::string>(
                  "SELECT updated_at FROM settings WHERE key = 'appointment_interval'"),
              "2025-03-03 09:05:07");

    // An entry with count 2 becomes two employees numbered from 1, such as 高级美容师1 and 高级美容师2,
    // while an entry with count 1 keeps its bare name. Ordering by rowid checks that they are
    // inserted in template order.
    auto staff = *c.query_list(
        "SELECT name || '|' || role || '|' || status || '|' || skills || '|' || certifications "
        "FROM employees WHERE created_at = '2025-03-03 09:05:07' ORDER BY rowid",
        {}, [](const db::Row& r) { return r.text(0); });
    EXPECT_EQ(staff,
              (Texts{"店长|manager|active|[]|[]", "前台|receptionist|active|[]|[]",
                     "高级美容师1|technician|active|[]|[]", "高级美容师2|technician|active|[]|[]",
                     "美容师1|technician|active|[]|[]", "美容师2|technician|active|[]|[]",
                     "学徒|trainee|active|[]|[]"}));

    // Services and goods share the products table. A service carries its duration and a fixed
    // stock of 999, and goods carry duration 0 and the template's own stock.
    auto services = *c.query_list(
        "SELECT name || '|' || category || '|' || price || '|' || duration || '|' || "
        "stock_quantity || '|' || is_active FROM products WHERE type = 'service' AND created_at = "
        "'2025-03-03 09:05:07' AND updated_at = created_at ORDER BY rowid",
        {}, [](const db::Row& r) { return r.text(0); });
    ASSERT_EQ(services.size(), 8u);
    EXPECT_EQ(services[0], "基础面部护理|面部护理|198.0|60|999|1");
    EXPECT_EQ(services[7], "手部护理|手部护理|128.0|30|999|1");

    auto goods = *c.query_list(
        "SELECT name || '|' || category || '|' || price || '|' || duration || '|' || "
        "stock_quantity || '|' || is_active FROM products WHERE type = 'product' AND created_at = "
        "'2025-03-03 09:05:07' AND updated_at = created_at ORDER BY rowid",
        {}, [](const db::Row& r) { return r.text(0); });
    ASSERT_EQ(goods.size(), 5u);
    EXPECT_EQ(goods[0], "玻尿酸精华液|护肤品|298.0|0|20|1");
    EXPECT_EQ(goods[4], "卸妆水|护肤品|88.0|0|40|1");
    // Equal counts mean that no id occurs twice, across services and goods alike.
    EXPECT_EQ(*c.query_value<std::int64_t>("SELECT COUNT(DISTINCT id) FROM products"),
              *c.query_value<std::int64_t>("SELECT COUNT(*) FROM products"));
}

TEST_F(TemplateCommands, EveryTemplateAddsItsExactRows) {
    // All templates go into the same store one after another, so each is measured by the
    // difference it makes; staff grows by the head count, not by the number of entries.
    for (const auto& e : kExpected) {
        Counts before = counts();
        ASSERT_TRUE(call_ok("apply_industry_template", Json{{"templateId", e.id}}.dump()).is_null())
            << e.id;
        Counts after = counts();
        EXPECT_EQ(after.services - before.services, static_cast<std::int64_t>(e.services)) << e.id;
        EXPECT_EQ(after.goods - before.goods, static_cast<std::int64_t>(e.goods)) << e.id;
        EXPECT_EQ(after.staff - before.staff, e.head_count) << e.id;
        // A later template overwrites the four settings of an earlier one.
        EXPECT_EQ(setting("industry_type"), e.id);
    }
    // 综合门店 is applied last, so its hours and interval are what remains, with nothing left of the
    // 02:00 closing time from 足浴按摩.
    EXPECT_EQ(setting("business_hours_end"), "21:00");
    EXPECT_EQ(setting("appointment_interval"), "30");
}

TEST_F(TemplateCommands, ApplyingTwiceAddsASecondCopyAndTheSameSettings) {
    // Both applications happen at the same fixed instant, so identical timestamps must not keep
    // the second copy from being inserted.
    set_fixed_now(DateTime{2025, 3, 3, 9, 0, 0});
    Counts start = counts();
    call_ok("apply_industry_template", R"({"templateId":"足浴按摩"})");
    Counts once = counts();
    std::string settings_once = setting("business_hours_end");
    call_ok("apply_industry_template", R"({"templateId":"足浴按摩"})");
    Counts twice = counts();
    // Services, goods and staff are added again without looking for existing names, while settings
    // are keyed and simply get the same values once more.
    EXPECT_EQ(twice.services - start.services, 2 * (once.services - start.services));
    EXPECT_EQ(twice.goods - start.goods, 2 * (once.goods - start.goods));
    EXPECT_EQ(twice.staff - start.staff, 2 * (once.staff - start.staff));
    EXPECT_EQ(once.staff - start.staff, 7);
    EXPECT_EQ(settings_once, "02:00");
    EXPECT_EQ(setting("business_hours_start"), "12:00");
    EXPECT_EQ(setting("business_hours_end"), "02:00");
    // 足浴按摩 has 7 people in 3 entries of at most 5 each, so one entry counts 5 and yields 技师1 to
    // 技师5. Two rows named 技师5 are therefore one from each application.
    EXPECT_EQ(
        *conn().query_value<std::int64_t>("SELECT COUNT(*) FROM employees WHERE name = '技师5'"),
        2);
}

TEST_F(TemplateCommands, UnknownIdsChangeNothing) {
    Counts before = counts();
    std::string fp = settings_fingerprint();
    // Ids match exactly: surrounding spaces are not trimmed, case counts, and an empty id is just
    // another unknown one. The message repeats the id as given, spaces included.
    for (const char* id : {"美容 ", " 美容", "spa", "Spa", "", "不存在"}) {
        EXPECT_EQ(call_err("apply_industry_template", Json{{"templateId", id}}.dump()),
                  std::string("模板不存在: ") + id);
    }
    // A missing key is refused while the arguments are being read, with a different message from
    // that of an unknown id.
    EXPECT_EQ(call_err("apply_industry_template", "{}"),
              "invalid args `templateId` for command `apply_industry_template`: command "
              "apply_industry_template missing required key templateId");
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(settings_fingerprint(), fp);
}

TEST_F(TemplateCommands, AFailureInTheLastGoodLeavesNothingBehind) {
    // 卸妆水 is the last of the five goods in 美容, so the four before it have already been inserted
    // when the trigger aborts and must be rolled back.
    ASSERT_TRUE(
        conn().exec("CREATE TRIGGER refuse_last BEFORE INSERT ON products "
                    "WHEN NEW.name = '卸妆水' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // Starts from a value other than 美容, so a settings write that survived the failure would show.
    ASSERT_TRUE(update_setting("industry_type", "SPA"));
    Counts before = counts();
    std::string fp = settings_fingerprint();
    EXPECT_EQ(call_err("apply_industry_template", R"({"templateId":"美容"})"),
              "添加产品失败: refused");
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(settings_fingerprint(), fp);
    EXPECT_EQ(setting("industry_type"), "SPA");

    // The second round fails on 学徒, the last staff entry, and the message prefix now names the
    // staff step. `before` and `fp` are still the right reference because the first failure
    // changed nothing.
    ASSERT_TRUE(
        conn().exec("DROP TRIGGER refuse_last; CREATE TRIGGER refuse_staff BEFORE INSERT "
                    "ON employees WHEN NEW.name = '学徒' BEGIN SELECT RAISE(ABORT, "
                    "'no trainees'); END"));
    EXPECT_EQ(call_err("apply_industry_template", R"({"templateId":"美容"})"),
              "添加员工失败: no trainees");
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(settings_fingerprint(), fp);
    // The store stays usable for the next write.
    EXPECT_TRUE(call_ok("update_setting", R"({"key":"store_name","value":"x"})").is_null());
}

TEST_F(TemplateCommands, ThroughTheHarness) {
    std::string line = test::harness_answer(home(), {"call", "get_industry_templates", "{}"});
    // Checks the start of the answer before parsing, so an error answer stops the test here and is
    // printed whole.
    ASSERT_EQ(line.rfind("{\"ok\":[", 0), 0u) << line;
    Json all = Json::parse(line)["ok"];
    EXPECT_EQ(all.size(), 13u);
    Counts before = counts();
    // The harness works on the fixture's own home folder, which is why counts() can see the rows
    // it adds. Success without a result is answered as a null under "ok".
    EXPECT_EQ(test::harness_answer(
                  home(), {"call", "apply_industry_template", R"({"templateId":"半永久纹绣"})"}),
              "{\"ok\":null}");
    Counts after = counts();
    EXPECT_EQ(after.services - before.services, 6);
    // Four people from three entries: the harness route expands head counts as well.
    EXPECT_EQ(after.staff - before.staff, 4);
    EXPECT_EQ(after.goods - before.goods, 4);
    EXPECT_EQ(
        test::harness_answer(home(), {"call", "apply_industry_template", R"({"templateId":"x"})"}),
        "{\"err\":\"模板不存在: x\"}");
}

}  // namespace
}  // namespace pos::commands::settings
