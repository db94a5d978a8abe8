/*
 * Checks which host commands a page may call, and the fixed values of the host configuration. A
 * grant table is built for a release or a development build, then asked to admit a command key
 * together with a window label and a page URL; all three must fit for the call to pass. The origin
 * parser is tested directly as well, since a page is judged by scheme, host and port. The last
 * test builds the configuration from an empty file table and compares it field by field.
 */
#include <gtest/gtest.h>

#include "host/grants.hpp"
#include "host/host_config.hpp"

namespace pos::host {
namespace {

const std::string kSettingsPage = "harlun://localhost/settings";

// The key list is compared as a whole vector, so a new grant, a dropped one or a changed order
// fails here. Granting another command means editing this list on purpose.
TEST(Grants, OnlyWhatTheBuiltInPagesUseIsGranted) {
    auto t = GrantTable::build(false);
    EXPECT_EQ(t.keys(), (std::vector<std::string>{"plugin:dialog|confirm", "plugin:dialog|message",
                                                  "plugin:dialog|open", "plugin:dialog|save",
                                                  "plugin:event|listen", "plugin:event|unlisten",
                                                  "plugin:fs|read_text_file"}));
    for (const auto& k : t.keys()) EXPECT_TRUE(t.admit(k, "main", kSettingsPage)) << k;
    // Writes, removals, window changes, the SQL group and host queries are refused everywhere.
    for (std::string k :
         {"plugin:fs|write_file", "plugin:fs|remove", "plugin:fs|write", "plugin:window|set_title",
          "plugin:window|close", "plugin:sql|execute", "plugin:sql|select", "plugin:sql|load",
          "plugin:event|emit", "plugin:app|version", "plugin:dialog|Open", "plugin:nothing|x",
          "get_customers"}) {
        // Each refused key is tried from the window and page that pass above, so the key itself is
        // the reason for the refusal. "plugin:dialog|Open" differs from a granted key by one
        // capital, which shows that keys match by exact case.
        auto r = t.admit(k, "main", kSettingsPage);
        ASSERT_FALSE(r) << k;
        EXPECT_EQ(r.error(), "Command " + k + " not allowed by ACL");
    }
}

TEST(Grants, OnlyTheWindowMainOnTheBuiltInOrigin) {
    struct Case {
        std::string window, url;
        bool release, development;
    } cases[] = {
        {"main", "harlun://localhost/", true, true},
        {"main", "harlun://localhost/m/dashboard?x=1#top", true, true},
        {"main", "HARLUN://LOCALHOST/", true, true},
        {"other", "harlun://localhost/", false, false},
        {"main-2", "harlun://localhost/", false, false},
        {"main", "harlun://127.0.0.1/", false, false},
        {"main", "http://localhost/", false, false},
        // The LAN service's pages are never shown in the window: not granted.
        {"main", "http://127.0.0.1:5000/m/dashboard?x=1#top", false, false},
        {"main", "http://localhost:5000/", false, false},
        // The web build's development server: only in a development build.
        {"main", "http://localhost:1420/", false, true},
        {"main", "http://127.0.0.1:1420/customer/1", false, true},
        {"main", "https://127.0.0.1:1420/", false, false},
        {"main", "http://127.0.0.1:1421/", false, false},
        {"main", "http://[::1]:1420/", false, false},
        {"main", "http://192.168.1.10:1420/", false, false},
        {"main", "about:blank", false, false},
        {"main", "", false, false},
    };
    auto release = GrantTable::build(false);
    auto development = GrantTable::build(true);
    for (const auto& c : cases) {
        // One granted command is used for every row, so the outcome depends on window and URL
        // alone.
        EXPECT_EQ(release.admit("plugin:dialog|open", c.window, c.url).has_value(), c.release)
            << c.window << " " << c.url;
        EXPECT_EQ(development.admit("plugin:dialog|open", c.window, c.url).has_value(),
                  c.development)
            << c.window << " " << c.url;
    }
}

TEST(Grants, PageOrigins) {
    // The user part before "@" is dropped, the IPv6 brackets stay in the host, and the path, query
    // and fragment take no part in the origin.
    auto o = parse_origin("http://user@[::1]:5000/m?x#y");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->host, "[::1]");
    EXPECT_EQ(o->port, 5000);
    EXPECT_FALSE(o->local);
    // Without a port in the URL the scheme's default is filled in: 443 for https, 80 for http.
    EXPECT_EQ(parse_origin("https://Example.com/")->port, 443);
    EXPECT_EQ(parse_origin("http://example.com")->port, 80);
    EXPECT_TRUE(parse_origin("harlun://localhost")->local);
    // 99999 is above 65535, the highest port, so the whole URL is rejected and not cut down to a
    // valid number.
    EXPECT_FALSE(parse_origin("http://x:99999/"));
    EXPECT_FALSE(parse_origin("http://x:5a/"));
    EXPECT_FALSE(parse_origin("not a url"));
}

TEST(HostConfig, TheRecord) {
    WebFileTable empty{};
    auto c = build_app_context(empty);
    EXPECT_EQ(c.product_name, "禾伦AI智慧门店");
    EXPECT_EQ(c.window.title, "禾伦AI智慧门店");
    EXPECT_EQ(c.version, "3.0.2");
    EXPECT_EQ(c.identifier, "com.harlunai.app");
    EXPECT_EQ(c.window.label, "main");
    EXPECT_EQ(c.window.width, 1440);
    EXPECT_EQ(c.window.height, 900);
    EXPECT_EQ(c.window.min_width, 1200);
    EXPECT_EQ(c.window.min_height, 700);
    EXPECT_TRUE(c.window.centred);
    EXPECT_FALSE(c.development);
    EXPECT_EQ(c.plugins["sql"]["preload"], Json::array({"sqlite:harlunai.db"}));
    // The configuration keeps the address of the table it was given, so the table has to outlive
    // it.
    EXPECT_EQ(c.web_files, &empty);
    EXPECT_EQ(c.csp.find("unsafe-eval"), std::string::npos);
}

}  // namespace
}  // namespace pos::host
