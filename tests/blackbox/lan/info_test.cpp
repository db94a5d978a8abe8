// The open routes (health, discovery, module configuration), the route table's answers for
// unknown methods and later routes, the same-origin rule, and the listening port.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "lan/lan_fixture.hpp"
#include "lan/router.hpp"

namespace pos::test {
namespace {

// These subclasses add nothing and only name the suites. The running server that get() and port()
// reach is started by the fixture before each test body.
class LanInfo : public LanFixture {};
class LanInfoApiOnly : public ApiOnlyFixture {};

TEST_F(LanInfo, HealthIsPlainOkWithoutTheDatabase) {
    auto r = get("/api/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "OK");
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(r.has_header("cache-control"));
    EXPECT_FALSE(r.has_header("access-control-allow-origin"));
    // No data directory can be made: HOME names a file.
    std::filesystem::remove_all(data_dir());
    // The data folder is removed before HOME is turned to a plain file, so the store the fixture
    // made is gone and no new one can be created under that path. A health answer that touched the
    // database would fail from here on.
    auto blocked = home() / "not-a-folder";
    { std::ofstream(blocked) << "x"; }
    ::setenv("HOME", blocked.c_str(), 1);
    EXPECT_EQ(get("/api/health").body, "OK");
    // Discovery still answers, with the default store name.
    auto d = get("/api/discovery");
    EXPECT_EQ(d.status, 200);
    EXPECT_EQ(json(d)["store_name"], "美业门店");
}

TEST_F(LanInfo, DiscoveryStatesTheRealPort) {
    // A stored empty name is an answer of its own and stays "". The default name seen in the
    // health test stands in only when no setting can be read.
    set_setting("store_name", "");
    auto r = get("/api/discovery");
    ASSERT_EQ(r.status, 200);
    // No version: it would only tell anyone on the shop's Wi-Fi what to try.
    EXPECT_EQ(r.body, R"({"service":"HarlunAI","store_name":"","api_port":)" +
                          std::to_string(port()) +
                          R"(,"features":["signature","photo","order_query","sync"]})");
    set_setting("store_name", "丽人坊");
    EXPECT_EQ(json(get("/api/discovery"))["store_name"], "丽人坊");
}

TEST_F(LanInfo, ModuleConfiguration) {
    // Entries are matched exactly: " billing" with its leading space, "Inventory" with its capital
    // and the unknown "ghost" enable nothing, which leaves three enabled modules out of the 14
    // listed.
    set_setting("enabled_modules", "dashboard,settings,customer, billing,Inventory,ghost");
    set_setting("store_name", "丽人坊");
    // The capital letter matters: "True" does not count as true, so the flag is expected to be
    // false below.
    set_setting("mobile_access_enabled", "True");
    // Empty entries between, before and after commas are dropped, so this yields two modules and
    // not five.
    set_setting("mobile_phone_modules", ",dashboard,,customer,");
    set_setting("mobile_tablet_modules", "billing");
    set_setting("mobile_theme", "rose-gold");
    auto r = get("/api/config/modules");
    ASSERT_EQ(r.status, 200) << r.body;
    auto j = json(r);
    ASSERT_EQ(j["modules"].size(), 14u);
    // The parsed value dumps its keys in alphabetical order, while the body sends id and label
    // first. The order on the wire can therefore be checked only on r.body, as done further down.
    EXPECT_EQ(j["modules"][0].dump(),
              R"({"category":"core","enabled":true,"id":"dashboard","label":"首页仪表盘"})");
    std::vector<std::string> enabled;
    for (const auto& m : j["modules"])
        if (m["enabled"]) enabled.push_back(m["id"]);
    EXPECT_EQ(enabled, (std::vector<std::string>{"dashboard", "settings", "customer"}));
    EXPECT_EQ(j["store_name"], "丽人坊");
    EXPECT_EQ(j["mobile_access_enabled"], false);
    EXPECT_EQ(j["mobile_phone_modules"], Json({"dashboard", "customer"}));
    EXPECT_EQ(j["mobile_tablet_modules"], Json({"billing"}));
    EXPECT_EQ(j["mobile_theme"], "rose-gold");
    // Field order of the record.
    EXPECT_TRUE(r.body.starts_with(R"({"success":true,"modules":[{"id":"dashboard","label":)"))
        << r.body;
    EXPECT_NE(r.body.find(R"("mobile_tablet_modules":["billing"],"mobile_theme":"rose-gold"})"),
              std::string::npos);
}

TEST_F(LanInfo, MethodsLaterRoutesAndPreflight) {
    // Both paths exist under another method, hence 405 and not 404. In the second one, E1 fills
    // the route's parameter.
    EXPECT_EQ(get("/api/auth/login").status, 405);
    EXPECT_EQ(http_request(port(), "DELETE", "/api/commissions/E1").status, 405);
    // The socket's route answers a plain GET, which is no upgrade, with 404.
    auto ws = http_request(port(), "GET", "/api/ws", {"Content-Type: text/plain"}, "x");
    EXPECT_EQ(ws.status, 404);
    EXPECT_EQ(ws.body, "");
    auto pre =
        http_request(port(), "OPTIONS", "/api/bridge",
                     {"Origin: http://192.168.1.20:5173", "Access-Control-Request-Method: POST",
                      "Access-Control-Request-Headers: x-custom, authorization"});
    // Same origin only: no page of another origin is granted anything.
    EXPECT_EQ(pre.status, 403);
    // The client stores header names in lower case, so one lower-case prefix covers every spelling
    // the server might send.
    for (const auto& [name, value] : pre.headers)
        EXPECT_FALSE(name.starts_with("access-control-")) << name;
    EXPECT_FALSE(
        get("/api/discovery", {"Origin: http://phone"}).has_header("access-control-allow-origin"));
}

TEST_F(LanInfoApiOnly, UnknownPathsAre404) {
    EXPECT_EQ(get("/api/nope").status, 404);
    EXPECT_EQ(json(get("/api/nope"))["error"], "接口不存在");
    EXPECT_EQ(http_request(port(), "POST", "/api/nope").status, 404);
    // Outside /api there is no page to fall back on in this mode, so the 404 has an empty body,
    // unlike the JSON error of an unknown API path.
    auto r = get("/m/login");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(get("/api/health").body, "OK");
    EXPECT_FALSE(get("/api/health").has_header("cache-control"));
}

TEST_F(LanInfoApiOnly, StartLine) {
    // The start lines are printed while the server starts, and the fixture's own start is already
    // over, so the capture has to begin before a second start.
    testing::internal::CaptureStdout();
    restart_server();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("No dist/ directory found, running in API-only mode\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("(API + static)"), std::string::npos) << out;
}

// One leading plus and leading zeros are accepted, and the value must fit 16 bits: "005001" gives
// 5001, "70000" gives nothing. Spaces, a minus sign or any other character refuse the whole text,
// so "5e3" is neither 5 nor 5000.
TEST(LanPort, ParseRule) {
    struct Case {
        std::string text;
        std::optional<std::uint16_t> port;
    } cases[] = {{"5001", 5001}, {"+5001", 5001}, {"0", 0},    {"65535", 65535}, {"005001", 5001},
                 {" 5001", {}},  {"5001 ", {}},   {"-1", {}},  {"70000", {}},    {"abc", {}},
                 {"", {}},       {"+", {}},       {"++1", {}}, {"5e3", {}}};
    for (const auto& c : cases) EXPECT_EQ(lan::parse_api_port(c.text), c.port) << c.text;
}

class LanPortSetting : public LanFixture {};

TEST_F(LanPortSetting, ReadFromTheSettingWithFallback) {
    EXPECT_EQ(lan::read_api_port(), 5000) << "seeded or missing: 5000";
    set_setting("api_port", "+5001");
    EXPECT_EQ(lan::read_api_port(), 5001);
    // The trailing space makes the text unparsable, so the result is the fallback 5000 and neither
    // 5001 nor the value read before.
    set_setting("api_port", "5001 ");
    EXPECT_EQ(lan::read_api_port(), 5000);
}

TEST_F(LanPortSetting, APortInUseEndsTheTaskWithTheErrorLine) {
    lan::ServerOptions o;
    o.address = "127.0.0.1";
    o.port = port();  // the fixture's server holds it
    o.web_dir = web_dir();
    auto second = lan::LanServer::start(app_, o);
    ASSERT_FALSE(second);
    testing::internal::CaptureStderr();
    // run_server has to come back by itself when the port cannot be bound, since the captured text
    // is read only after it returns.
    lan::run_server(app_, o);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("REST API server error: ")) << err;
    // The first server still serves.
    EXPECT_EQ(get("/api/health").body, "OK");
}

TEST_F(LanPortSetting, StartLines) {
    testing::internal::CaptureStdout();
    restart_server();
    std::string out = testing::internal::GetCapturedStdout();
    // port() is read after the restart because each start takes a new port; a number saved earlier
    // would not match the line.
    EXPECT_NE(out.find("Serving static files from " + web_dir().string() + " (SPA mode)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Server started on http://127.0.0.1:" + std::to_string(port()) +
                       " (API + static)\n"),
              std::string::npos)
        << out;
}

}  // namespace
}  // namespace pos::test

namespace pos::test {
namespace {

TEST(LanRouter, LiteralSegmentsWinAndMethodsAreTold) {
    lan::Router router(lan::api_routes());
    // Every route is reached at its own path and method, a parameter standing for any segment.
    ASSERT_FALSE(router.routes().empty());
    // The reference matters: the match is compared by address with the router's own entry, and a
    // copy would have another address.
    for (const auto& r : router.routes()) {
        std::string path;
        std::size_t from = 1;
        // Starting at 1 skips the leading slash. For "/api/commissions/{employee_id}", 30
        // characters long, the segments start at 1, 5 and 17. The last find gives npos, which
        // min() turns into 30, so the next start is 31 and the loop ends with
        // "/api/commissions/p1".
        for (std::size_t to; from <= r.path.size(); from = to + 1) {
            to = std::min(r.path.find('/', from), r.path.size());
            std::string seg = r.path.substr(from, to - from);
            path += "/" + (seg.starts_with('{') ? std::string("p1") : seg);
        }
        auto found = router.match(r.method, path);
        EXPECT_EQ(found.route, &r) << r.method << " " << r.path;
    }
    // This path also fits "/api/commissions/{employee_id}" with "rates" as the employee; the
    // literal segment has to win.
    auto rates = router.match("GET", "/api/commissions/rates");
    ASSERT_TRUE(rates.route);
    EXPECT_EQ(rates.route->path, "/api/commissions/rates");
    // Parameters arrive percent-decoded: "%20" becomes a space and the "1" after it is ordinary
    // text.
    auto e1 = router.match("GET", "/api/commissions/E%201");
    ASSERT_TRUE(e1.route);
    EXPECT_EQ(e1.route->path, "/api/commissions/{employee_id}");
    EXPECT_EQ(e1.params.at("employee_id"), "E 1");
    // No route takes PUT here, but path_known lets the caller tell a wrong method (405) from an
    // unknown path (404), and allow names the methods that would do.
    auto put = router.match("PUT", "/api/commissions/rates");
    EXPECT_FALSE(put.route);
    EXPECT_TRUE(put.path_known);
    EXPECT_EQ(put.allow, "GET,POST");
    EXPECT_TRUE(router.match("HEAD", "/api/health").route);
    // The trailing slash leaves an empty last segment, and an empty segment does not fill a
    // parameter.
    EXPECT_FALSE(router.match("GET", "/api/commissions/").path_known);
    EXPECT_FALSE(router.match("GET", "/api/health/x").path_known);
    // A path of more segments than any pattern fits nothing, however long.
    std::string deep = "/api";
    for (int i = 0; i < 40; ++i) deep += "/x";
    EXPECT_FALSE(router.match("GET", deep).path_known);
    // The method of a path known by one route only.
    auto login = router.match("GET", "/api/auth/login");
    EXPECT_FALSE(login.route);
    EXPECT_EQ(login.allow, "POST");
}

}  // namespace
}  // namespace pos::test
