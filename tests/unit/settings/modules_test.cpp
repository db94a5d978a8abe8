/*
 * Runs the module, phone access, onboarding and address commands by name and checks them against
 * the settings table they share. A test first brings that table to a chosen state, with put or
 * remove, raw SQL or a command, and then compares the JSON answer or the raw row. Tests that look
 * at time stamps fix the clock before they write, since the stamps come from it. Dropping the
 * table shows which readers still answer and which writers report an error. The functions that
 * split ids and build the list are also called directly, without a store.
 */
#include <gtest/gtest.h>

#include "commands/settings/settings.hpp"
#include "core/clock.hpp"
#include "test_store.hpp"

namespace pos::commands::settings {
namespace {

class Modules : public test::StoreFixture {
  protected:
    // Reads the row by SQL and not through a command, so a test sees the exact text that was
    // written. No value becomes nullopt, which keeps an absent row apart from one holding the
    // empty text.
    std::optional<std::string> stored(const std::string& key) {
        auto v =
            conn().query_value<std::string>("SELECT value FROM settings WHERE key = ?1", {key});
        if (!v) return std::nullopt;
        return *v;
    }
    // The result is dereferenced without a check, so call this only for a key that has a row.
    std::string created_at(const std::string& key) {
        return *conn().query_value<std::string>("SELECT created_at FROM settings WHERE key = ?1",
                                                {key});
    }
    std::string updated_at(const std::string& key) {
        return *conn().query_value<std::string>("SELECT updated_at FROM settings WHERE key = ?1",
                                                {key});
    }
    // Stored as an older store may hold it: the readers here must cope with any text.
    void put(const std::string& key, const std::string& value) {
        // Both stamps of a new row come from ?3. On a repeated key only value and updated_at
        // change and created_at stays. A fatal assertion in a helper returns from the helper
        // alone, so the calling test would go on.
        ASSERT_TRUE(conn().execute(
            "INSERT INTO settings (key, value, created_at, updated_at) VALUES (?1, ?2, ?3, ?3) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = "
            "excluded.updated_at",
            {key, value, now_text()}));
    }
    void remove(const std::string& key) {
        ASSERT_TRUE(conn().execute("DELETE FROM settings WHERE key = ?1", {key}));
    }
    // The ids come out in the order of the command's list, not in the order they were stored, so
    // expected lists must follow the catalogue.
    std::vector<std::string> enabled_ids() {
        Json cfg = call_ok("get_module_config");
        std::vector<std::string> out;
        for (const auto& m : cfg["modules"])
            if (m["enabled"].get<bool>()) out.push_back(m["id"]);
        return out;
    }
};

using Ids = std::vector<std::string>;

// The stored text starts with the two core ids, followed by the given ids in their order. A given
// id that equals a core id is dropped: customer, settings, billing is stored as
// dashboard,settings,customer,billing.
TEST_F(Modules, UpdateModulesStoresCoreIdsFirstThenTheGivenOnes) {
    struct Case {
        const char* args;
        const char* stored;
    } cases[] = {
        {R"({"moduleIds":[]})", "dashboard,settings"},
        {R"({"moduleIds":["customer","settings","billing"]})",
         "dashboard,settings,customer,billing"},
        {R"({"moduleIds":["customer","customer"]})", "dashboard,settings,customer,customer"},
        {R"({"moduleIds":[""]})", "dashboard,settings,"},
        {R"({"moduleIds":["Settings","dashboard","nope"]})", "dashboard,settings,Settings,nope"},
    };
    // Nothing else is tidied on writing: a repeated customer stays twice, an empty id leaves a
    // trailing comma, and Settings and nope are kept because they equal no core id. Cleaning up is
    // left to the reading side.
    for (const auto& c : cases) {
        EXPECT_TRUE(call_ok("update_modules", c.args).is_null()) << c.args;
        EXPECT_EQ(stored("enabled_modules"), c.stored) << c.args;
    }
    // A missing key and a value of the wrong type are both refused, each with its own text after
    // the same prefix naming the argument and the command.
    EXPECT_EQ(call_err("update_modules", "{}"),
              "invalid args `moduleIds` for command `update_modules`: command update_modules "
              "missing required key moduleIds");
    EXPECT_EQ(call_err("update_modules", R"({"moduleIds":"customer"})"),
              "invalid args `moduleIds` for command `update_modules`: invalid type: string "
              "\"customer\", expected a sequence");
}

TEST_F(Modules, EnabledModulesFollowTheStoredListExactly) {
    // Core modules are on whatever is stored. Ids must match exactly, so " customer" with its
    // leading space and Customer with a capital enable nothing. The last case stores tablet_access
    // before ai_advanced and gets them back in catalogue order.
    struct Case {
        std::optional<std::string> stored;
        Ids enabled;
    } cases[] = {
        {std::nullopt, {"dashboard", "settings"}},
        {"", {"dashboard", "settings"}},
        {"customer,billing", {"dashboard", "settings", "customer", "billing"}},
        {"customer,,billing,", {"dashboard", "settings", "customer", "billing"}},
        {"customer,customer", {"dashboard", "settings", "customer"}},
        {"dashboard, customer", {"dashboard", "settings"}},
        {"Customer,unknown_module", {"dashboard", "settings"}},
        {"tablet_access,ai_advanced", {"dashboard", "settings", "ai_advanced", "tablet_access"}},
    };
    for (const auto& c : cases) {
        if (c.stored)
            put("enabled_modules", *c.stored);
        else
            remove("enabled_modules");
        EXPECT_EQ(enabled_ids(), c.enabled) << c.stored.value_or("(absent)");
    }
}

TEST_F(Modules, ConfigListsTheWholeCatalogueInOrderWithItsFields) {
    call_ok("update_modules", R"({"moduleIds":["customer"]})");
    put("store_name", "悦颜美学");
    // The raw text is parsed into OJson because it keeps the order of the keys, which this test
    // checks. Json sorts its keys and would hide a change of order.
    auto text = call("get_module_config");
    ASSERT_TRUE(text) << text.error();
    OJson cfg = OJson::parse(*text);
    std::vector<std::string> keys;
    for (const auto& [k, _] : cfg.items()) keys.push_back(k);
    EXPECT_EQ(keys, (Ids{"modules", "store_name", "mobile_access_enabled", "mobile_phone_modules",
                         "mobile_tablet_modules", "mobile_theme"}));
    ASSERT_EQ(cfg["modules"].size(), 14u);
    EXPECT_EQ(cfg["modules"][0].dump(),
              R"({"id":"dashboard","label":"首页仪表盘","category":"core","enabled":true})");
    // Index 2 is on because customer was stored above, while the optional and mobile entries
    // checked below were not stored and stay off.
    EXPECT_EQ(cfg["modules"][2].dump(),
              R"({"id":"customer","label":"客户管理","category":"optional","enabled":true})");
    // The raw string needs the delimiter x because the label ends in a bracket followed by a
    // quote, which would close a plain raw string too early.
    EXPECT_EQ(
        cfg["modules"][8].dump(),
        R"x({"id":"ai_basic","label":"AI助手(基础)","category":"optional","enabled":false})x");
    EXPECT_EQ(cfg["modules"][13].dump(),
              R"({"id":"tablet_access","label":"平板端访问","category":"mobile","enabled":false})");
    Ids ids;
    for (const auto& m : cfg["modules"]) ids.push_back(m["id"]);
    EXPECT_EQ(ids, (Ids{"dashboard", "settings", "customer", "appointment", "billing", "inventory",
                        "analytics", "employee", "ai_basic", "ai_advanced", "backup", "multi_store",
                        "phone_access", "tablet_access"}));
    EXPECT_EQ(cfg["store_name"], "悦颜美学");
    // The seeded phone settings.
    EXPECT_EQ(cfg["mobile_access_enabled"], true);
    EXPECT_EQ(cfg["mobile_phone_modules"],
              OJson({"dashboard", "customer", "appointment", "billing"}));
    EXPECT_EQ(cfg["mobile_theme"], "rose-gold");
}

TEST_F(Modules, PhoneSettingsReadStrictlyAndFallBackToEmpty) {
    // Only the exact text true switches access on. Other spellings, the empty text and an absent
    // row all read as off.
    struct Case {
        std::optional<std::string> value;
        bool on;
    } switches[] = {{"true", true}, {"TRUE", false},  {"1", false},
                    {"", false},    {"false", false}, {std::nullopt, false}};
    for (const auto& c : switches) {
        if (c.value)
            put("mobile_access_enabled", *c.value);
        else
            remove("mobile_access_enabled");
        EXPECT_EQ(call_ok("get_module_config")["mobile_access_enabled"], c.on)
            << c.value.value_or("(absent)");
    }

    // Empty items are dropped from these lists, but spaces and repeats stay. The tablet text
    // therefore gives four items, with " inventory" keeping its space and customer listed twice.
    put("mobile_phone_modules", ",dashboard,,customer,");
    put("mobile_tablet_modules", "customer,billing, inventory,customer");
    // With their rows gone, both fields are still in the answer as empty text, not as null.
    remove("mobile_theme");
    remove("store_name");
    Json cfg = call_ok("get_module_config");
    EXPECT_EQ(cfg["mobile_phone_modules"], Json({"dashboard", "customer"}));
    EXPECT_EQ(cfg["mobile_tablet_modules"],
              Json({"customer", "billing", " inventory", "customer"}));
    EXPECT_EQ(cfg["mobile_theme"], "");
    EXPECT_EQ(cfg["store_name"], "");

    // A damaged settings table still yields the full list with the core modules on.
    ASSERT_TRUE(conn().exec("DROP TABLE settings"));
    EXPECT_EQ(enabled_ids(), (Ids{"dashboard", "settings"}));
}

// An absent row means open here, although get_module_config reports the same state as false. Every
// stored text other than true closes access in both, so only the absent case differs between the
// two readers.
TEST_F(Modules, LanAccessSwitchCountsAnAbsentKeyAsOpen) {
    auto c = conn();
    struct Case {
        std::optional<std::string> value;
        bool open;
    } cases[] = {
        {std::nullopt, true}, {"true", true}, {"false", false}, {"TRUE", false}, {"", false}};
    for (const auto& k : cases) {
        if (k.value)
            put("mobile_access_enabled", *k.value);
        else
            remove("mobile_access_enabled");
        EXPECT_EQ(mobile_access_open(c), k.open) << k.value.value_or("(absent)");
    }
}

TEST_F(Modules, UpdateMobileConfigWritesOnlyWhatIsGiven) {
    set_fixed_now(DateTime{2025, 3, 1, 9, 0, 0});
    EXPECT_EQ(call_ok("update_mobile_config", "{}"), true);
    // A null argument counts as not given, just like a missing one, so the seeded values must
    // survive both calls.
    EXPECT_EQ(call_ok("update_mobile_config", R"({"accessEnabled":null,"mobileTheme":null})"),
              true);
    EXPECT_EQ(stored("mobile_access_enabled"), "true");
    EXPECT_EQ(stored("mobile_theme"), "rose-gold");

    EXPECT_EQ(call_ok("update_mobile_config", R"({"mobileTheme":"ocean"})"), true);
    EXPECT_EQ(stored("mobile_theme"), "ocean");
    EXPECT_EQ(stored("mobile_access_enabled"), "true");

    // False and the empty text are real values, not missing ones, so both rows are written.
    EXPECT_EQ(call_ok("update_mobile_config", R"({"accessEnabled":false,"mobileTheme":""})"), true);
    EXPECT_EQ(stored("mobile_access_enabled"), "false");
    EXPECT_EQ(stored("mobile_theme"), "");
    Json cfg = call_ok("get_module_config");
    EXPECT_EQ(cfg["mobile_access_enabled"], false);
    auto c = conn();
    EXPECT_FALSE(mobile_access_open(c));

    // The row is replaced whole: its created_at moves with the second write.
    EXPECT_EQ(created_at("mobile_access_enabled"), "2025-03-01 09:00:00");
    // The clock must move before the second write. With the same fixed time, a replaced row and an
    // updated one would show equal stamps.
    set_fixed_now(DateTime{2025, 3, 4, 10, 0, 0});
    call_ok("update_mobile_config", R"({"accessEnabled":true})");
    EXPECT_EQ(created_at("mobile_access_enabled"), "2025-03-04 10:00:00");
    EXPECT_EQ(updated_at("mobile_access_enabled"), "2025-03-04 10:00:00");

    // The text "true" is not converted to a boolean. Both refused calls leave the switch at the
    // value written just before them.
    EXPECT_EQ(call_err("update_mobile_config", R"({"accessEnabled":"true"})"),
              "invalid args `accessEnabled` for command `update_mobile_config`: invalid type: "
              "string \"true\", expected a boolean");
    EXPECT_EQ(call_err("update_mobile_config", R"({"mobileTheme":3})"),
              "invalid args `mobileTheme` for command `update_mobile_config`: invalid type: "
              "integer `3`, expected a string");
    EXPECT_EQ(stored("mobile_access_enabled"), "true");
}

TEST_F(Modules, OnboardingFlagReadsTrueOnlyForTheExactTextAndCompletesInLocalTime) {
    EXPECT_EQ(call_ok("check_onboarding"), false);  // seeded "false"
    for (const char* v : {"TRUE", "yes", ""}) {
        put("onboarding_completed", v);
        EXPECT_EQ(call_ok("check_onboarding"), false) << v;
    }
    remove("onboarding_completed");
    EXPECT_EQ(call_ok("check_onboarding"), false);

    // The time has one-digit parts on purpose: 9, 5 and 7 must be stored as 09:05:07.
    set_fixed_now(DateTime{2025, 3, 3, 9, 5, 7});
    EXPECT_TRUE(call_ok("complete_onboarding").is_null());
    EXPECT_EQ(call_ok("check_onboarding"), true);
    EXPECT_EQ(created_at("onboarding_completed"), "2025-03-03 09:05:07");
    EXPECT_EQ(updated_at("onboarding_completed"), "2025-03-03 09:05:07");

    // Completing a second time keeps the first created_at and moves only updated_at, unlike the
    // mobile switch, whose row is replaced.
    set_fixed_now(DateTime{2025, 3, 5, 20, 0, 0});
    call_ok("complete_onboarding");
    EXPECT_EQ(created_at("onboarding_completed"), "2025-03-03 09:05:07");
    EXPECT_EQ(updated_at("onboarding_completed"), "2025-03-05 20:00:00");
    EXPECT_EQ(stored("onboarding_completed"), "true");
}

TEST_F(Modules, FailuresCarryTheirTexts) {
    // Without the table the onboarding check still answers false, while each writer fails with its
    // own prefix before the shared database text.
    ASSERT_TRUE(conn().exec("DROP TABLE settings"));
    EXPECT_EQ(call_ok("check_onboarding"), false);
    EXPECT_EQ(call_err("complete_onboarding"),
              "Failed to save onboarding status: 数据库操作失败：no such table: settings");
    // When both values are given, the error names the access setting and not the theme. The next
    // call leaves the switch out to reach the theme's own text.
    EXPECT_EQ(call_err("update_mobile_config", R"({"accessEnabled":true,"mobileTheme":"x"})"),
              "更新移动端访问设置失败: 数据库操作失败：no such table: settings");
    EXPECT_EQ(call_err("update_mobile_config", R"({"mobileTheme":"x"})"),
              "更新移动端主题失败: 数据库操作失败：no such table: settings");
    EXPECT_EQ(call_err("update_modules", R"({"moduleIds":[]})"),
              "Failed to update setting: 数据库操作失败：no such table: settings");
}

TEST(ModuleList, CoreIdsAreAlwaysOnAndUnknownIdsAddNothing) {
    // The repeated backup counts once and zzz matches no entry, so three modules are on: the two
    // core ones and backup. The size stays at 14.
    auto list = build_module_list(module_catalogue(), kCoreModules, {"backup", "zzz", "backup"});
    ASSERT_EQ(list.size(), 14u);
    int on = 0;
    for (const auto& m : list) on += m.enabled;
    EXPECT_EQ(on, 3);
    EXPECT_TRUE(list[10].enabled);
    EXPECT_EQ(list[10].id, "backup");
    EXPECT_EQ(list[10].label, "数据安全");
    // Text with nothing between its commas gives an empty list, not a list of empty ids. Spaces
    // are kept, so "a, b," gives "a" and " b".
    EXPECT_EQ(split_id_list(""), Ids{});
    EXPECT_EQ(split_id_list(",,"), Ids{});
    EXPECT_EQ(split_id_list("a, b,"), (Ids{"a", " b"}));
}

// The address phones open: each network address of this PC with the port the service binds.
TEST_F(Modules, MobileAccessAddressNamesEachAddressWithTheServicePort) {
    struct Case {
        const char* setting;  // nullptr: no setting
        // A leading plus sign is accepted, so +8080 gives 8080. The value 70000 is above 65535,
        // the highest port number, and falls back to 5000, as do x and an absent row.
        std::int64_t port;
    } cases[] = {{nullptr, 5000}, {"5001", 5001}, {"+8080", 8080}, {"70000", 5000}, {"x", 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "none");
        // The row of the round before must go first, because the plain INSERT below has no
        // conflict clause and would fail on a repeated key.
        remove("api_port");
        // Stored as it stands: the service reads whatever the file holds.
        if (c.setting) {
            ASSERT_TRUE(conn().execute(
                "INSERT INTO settings (key, value, created_at, updated_at) VALUES ('api_port', ?1, "
                "'2024-01-01', '2024-01-01')",
                {std::string(c.setting)}));
        }
        Json a = call_ok("get_mobile_access_address");
        EXPECT_EQ(a["port"], c.port);
        // The loop pairs both lists by index, so their sizes must agree first. On a machine
        // without a network address both may be empty, and then the loop checks nothing.
        ASSERT_EQ(a["urls"].size(), a["addresses"].size());
        for (std::size_t i = 0; i < a["urls"].size(); ++i) {
            std::string address = a["addresses"][i];
            // A search that may only match at position 0 acts as a prefix test: the result 0 would
            // mean an address starting with 127.
            EXPECT_NE(address.rfind("127.", 0), 0u) << "no loopback";
            EXPECT_EQ(a["urls"][i], "http://" + address + ":" + std::to_string(c.port) + "/m");
        }
    }
}

}  // namespace
}  // namespace pos::commands::settings
