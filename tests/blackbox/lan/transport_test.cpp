// The LAN service's transport rules, from outside: same origin only (no cross-origin grant, no
// preflight, no WebSocket from another site's page, no body a form could send), the page
// headers, the directory redirect, large bodies only for a session, the idle expiry of device
// sessions, the mobile access switch ending them, unlisted bridge names and the fixed text of
// a fault. Each refusal leaves the store as it was.
#include <gtest/gtest.h>

#include <stdexcept>

#include "commands/settings/settings.hpp"
#include "core/clock.hpp"
#include "lan/lan_fixture.hpp"
#include "lan/ws_client.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;

class LanTransport : public LanFixture {
  protected:
    void TearDown() override {
        set_fixed_now(std::nullopt);
        LanFixture::TearDown();
    }
    std::int64_t sessions() {
        return count("SELECT COUNT(*) FROM connected_devices WHERE status = 'active'");
    }
    // A raw WebSocket upgrade of the signaling socket with the given extra header lines.
    std::string upgrade(const std::string& token, const std::string& extra) {
        return "GET /api/ws?device_id=d&auth_token=" + token +
               " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
               extra + "\r\n";
    }
    HttpResponse bridge(const std::string& token, const std::string& command) {
        return post_json("/api/bridge", Json{{"command", command}, {"args", Json::object()}}.dump(),
                         {bearer(token)});
    }
};

void expect_no_cross_origin_grant(const HttpResponse& r, const std::string& what) {
    for (const auto& [name, value] : r.headers)
        EXPECT_FALSE(name.starts_with("access-control-")) << what << ": " << name;
}

TEST_F(LanTransport, NoPageOfAnotherOriginIsGrantedAnything) {
    add_account("ann", "pw");
    std::string token = login("ann", "pw");
    for (const char* target : {"/api/bridge", "/api/auth/login", "/api/health", "/"}) {
        auto pre =
            http_request(port(), "OPTIONS", target,
                         {"Origin: http://evil.example", "Access-Control-Request-Method: POST",
                          "Access-Control-Request-Headers: authorization, content-type"});
        EXPECT_EQ(pre.status, 403) << target;
        expect_no_cross_origin_grant(pre, target);
    }
    expect_no_cross_origin_grant(get("/api/health", {"Origin: http://evil.example"}), "health");
    expect_no_cross_origin_grant(get("/", {"Origin: http://evil.example"}), "page");
    expect_no_cross_origin_grant(post_json("/api/bridge", R"({"command":"pc_get_current_user"})",
                                           {bearer(token), "Origin: http://evil.example"}),
                                 "bridge");

    // The signaling socket opens only from this service's own pages (or from no page).
    const std::string self = "http://127.0.0.1:" + std::to_string(port());
    struct Case {
        std::string origin_line;
        int status;
    } cases[] = {
        {"Origin: http://evil.example\r\n", 403},
        {"Origin: http://127.0.0.1:1\r\n", 403},  // another port is another origin
        {"Origin: null\r\n", 403},
        {"Origin: " + self + "@evil.example\r\n", 403},
        {"Origin: " + self + "\r\n", 101},
        {"Origin: HTTP://127.0.0.1:" + std::to_string(port()) + "\r\n", 101},
        {"", 101},
    };
    for (const auto& c : cases) {
        RawConnection ws(port());
        ASSERT_TRUE(ws.send(upgrade(token, c.origin_line)));
        auto r = ws.read_response(5s);
        EXPECT_EQ(r.status, c.status) << c.origin_line;
        expect_no_cross_origin_grant(r, c.origin_line);
    }
}

TEST_F(LanTransport, ABodyThatIsNotJsonIsNotRead) {
    add_account("ann", "pw");
    const std::string creds = R"({"username":"ann","password":"pw"})";
    const std::string pc_login =
        R"({"command":"pc_login","args":{"username":"ann","password":"pw"}})";
    struct Case {
        std::string target;
        std::vector<std::string> headers;
        std::string body;
    } cases[] = {
        {"/api/auth/login", {"Content-Type: text/plain"}, creds},
        {"/api/auth/login", {"Content-Type: application/x-www-form-urlencoded"}, creds},
        {"/api/auth/login", {"Content-Type: multipart/form-data; boundary=b"}, creds},
        {"/api/auth/login", {}, creds},  // a body without a type
        {"/api/tablet/connect", {"Content-Type: text/plain;charset=UTF-8"}, creds},
        {"/api/bridge", {"Content-Type: text/plain"}, pc_login},
        {"/api/auth/guest", {"Content-Type: application/x-www-form-urlencoded"}, ""},
        {"/api/signature/request", {"Content-Type: text/plain"}, R"({"order_id":"o"})"},
        {"/api/signatures", {"Content-Type: multipart/form-data; boundary=b"}, "{}"},
        {"/api/photos", {"Content-Type: application/json"}, "{}"},
    };
    const std::int64_t logs = count("SELECT COUNT(*) FROM operation_logs");
    for (int round = 0; round < 2; ++round)  // past the login limit, had they counted
        for (const auto& c : cases) {
            auto r = http_request(port(), "POST", c.target, c.headers, c.body);
            EXPECT_EQ(r.status, 415) << c.target << " " << r.body;
            EXPECT_EQ(json(r), (Json{{"success", false}, {"error", "请求格式不支持"}})) << c.target;
        }
    // Nothing was read: no session, no log line, and the logins were never counted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs"), logs);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(post_json("/api/auth/login", creds).status, 200);
    // A POST without a body needs no type (the guest login of a plain client).
    EXPECT_EQ(http_request(port(), "POST", "/api/auth/guest").status, 200);
}

TEST_F(LanTransport, PagesCarryTheContentPolicyAndAntiFramingHeaders) {
    for (const char* target :
         {"/", "/m/login", "/assets/index-abc.js", "/api/health", "/api/discovery", "/api/nope"}) {
        const std::string host = "127.0.0.1:" + std::to_string(port());
        auto r = http_raw(port(), std::string("GET ") + target + " HTTP/1.1\r\nHost: " + host +
                                      "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(r.header("x-frame-options"), "DENY") << target;
        EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << target;
        std::string policy = r.header("content-security-policy");
        for (const char* part : {"default-src 'self'", "script-src 'self'",
                                 "frame-ancestors 'none'", "object-src 'none'"})
            EXPECT_NE(policy.find(part), std::string::npos) << target << ": " << policy;
        EXPECT_NE(policy.find("connect-src 'self' ws://" + host), std::string::npos) << policy;
    }
    // A Host that is no plain host name is not written into the policy.
    auto odd =
        http_raw(port(), "GET / HTTP/1.1\r\nHost: a;script-src *\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(odd.status, 200);
    EXPECT_EQ(odd.header("content-security-policy").find("script-src *"), std::string::npos);
}

// A request whose framing two readers could take two ways is refused 400 and its connection
// closed, so that nothing it carries is read as a request of its own: a length beside a
// chunked body, two lengths, two hosts, and every Transfer-Encoding but chunked alone.
TEST_F(LanTransport, AmbiguousFramingIsRefusedAndClosesTheConnection) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n";
    const std::string smuggled = "GET /api/health HTTP/1.1\r\n" + host + "\r\n";
    const std::string length = "Content-Length: " + std::to_string(smuggled.size()) + "\r\n";
    struct Case {
        const char* what;
        std::string headers;
    };
    const std::vector<Case> cases = {
        {"a length beside chunked", length + "Transfer-Encoding: chunked\r\n"},
        {"two lengths", length + "Content-Length: 0\r\n"},
        {"two hosts", host},
        {"a length, then xchunked", length + "Transfer-Encoding: xchunked\r\n"},
        {"xchunked, then a length", "Transfer-Encoding: xchunked\r\n" + length},
        {"chunked, identity", "Transfer-Encoding: chunked, identity\r\n"},
        {"identity", "Transfer-Encoding: identity\r\n"},
        {"chunked twice", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"},
    };
    const auto before = sessions();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection conn(port());
        ASSERT_TRUE(
            conn.send("POST /api/auth/guest HTTP/1.1\r\n" + host + c.headers + "\r\n" + smuggled));
        auto r = conn.read_response(10s);
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_TRUE(conn.closed_within(10s));
    }
    EXPECT_EQ(sessions(), before);
    // Chunked alone, in any case, is read as chunked.
    RawConnection plain(port());
    ASSERT_TRUE(plain.send("POST /api/auth/guest HTTP/1.1\r\n" + host +
                           "Content-Type: application/json\r\nTransfer-Encoding: "
                           "Chunked\r\n\r\n0\r\n\r\n"));
    EXPECT_EQ(plain.read_response(10s).status, 200);
}

TEST_F(LanTransport, ADirectoryRedirectNamesTheResolvedPath) {
    struct Case {
        std::string target, location;
    } cases[] = {
        {"//assets", "/assets/"},      {"//docs", "/docs/"}, {"/./docs", "/docs/"},
        {"///docs?x=1", "/docs/?x=1"}, {"/docs", "/docs/"},
    };
    for (const auto& c : cases) {
        auto r = get(c.target);
        EXPECT_EQ(r.status, 307) << c.target;
        EXPECT_EQ(r.header("location"), c.location) << c.target;
    }
}

TEST_F(LanTransport, ALargeBodyIsReadOnlyForAnUploadersSession) {
    add_account("ann", "pw", {"mobile.access", "customer.edit"});
    std::string token = login("ann", "pw");
    const std::string head =
        "POST /api/bridge HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    const std::string large = "Content-Length: 1048576\r\n";
    // Refused from the headers, before a byte of the body: no token, or an unknown one.
    for (const std::string& auth : {std::string(), std::string("Authorization: Bearer nope\r\n"),
                                    std::string("Cookie: session_token=nope\r\n")}) {
        RawConnection c(port());
        ASSERT_TRUE(c.send(head + auth + large + "\r\n"));
        EXPECT_EQ(c.read_response(5s).status, 413) << auth;
    }
    // Chunked without a session: refused once the small limit is passed.
    RawConnection chunked(port());
    ASSERT_TRUE(chunked.send(head + "Transfer-Encoding: chunked\r\n\r\n"));
    (void)chunked.send("10001\r\n" + std::string(0x10001, ' ') + "\r\n");
    EXPECT_EQ(chunked.read_response(5s).status, 413);
    // An uploader's large body is read and reaches the bridge.
    std::string body = R"({"command":"pc_get_current_user","args":{"pad":")" +
                       std::string(200 * 1024, 'x') + R"("}})";
    auto r = post_json("/api/bridge", body, {bearer(token)});
    EXPECT_EQ(r.status, 200) << r.body.substr(0, 200);
    EXPECT_EQ(sessions(), 1);
}

TEST_F(LanTransport, ADeviceSessionIdleForSevenDaysExpires) {
    add_account("ann", "pw");
    DateTime start = now_local();
    std::string token = login("ann", "pw");
    auto me = [&] { return get("/api/auth/me", {bearer(token)}).status; };
    // Used on the sixth day: the week starts again from there.
    set_fixed_now(start.plus_days(6));
    EXPECT_EQ(me(), 200);
    set_fixed_now(start.plus_days(12));
    EXPECT_EQ(me(), 200);
    WsClient ws(port(), "/api/ws?device_id=d&auth_token=" + token);
    ASSERT_EQ(ws.status(), 101);
    // A week and a minute without use: the session has ended, and so has its socket.
    set_fixed_now(start.plus_days(19).plus_minutes(1));
    auto expired = get("/api/auth/me", {bearer(token)});
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(json(expired)["error"], "未登录或会话已过期");
    EXPECT_TRUE(ws.ends());
    EXPECT_EQ(sessions(), 0);
    set_fixed_now(start.plus_days(12));
    EXPECT_EQ(me(), 401) << "an ended session stays ended";
}

TEST_F(LanTransport, SwitchingMobileAccessOffEndsEveryDeviceSession) {
    struct Road {
        const char* name;
        std::function<void()> off;
    } roads[] = {
        {"update_setting",
         [] { ASSERT_TRUE(commands::settings::update_setting("mobile_access_enabled", "false")); }},
        {"update_mobile_config",
         [] { ASSERT_TRUE(commands::settings::update_mobile_config(false, std::nullopt)); }},
    };
    add_account("ann", "pw");
    add_account("bob", "pw");
    for (const auto& road : roads) {
        set_setting("mobile_access_enabled", "true");
        std::string ann = login("ann", "pw"), bob = login("bob", "pw");
        WsClient ws(port(), "/api/ws?device_id=d&auth_token=" + ann);
        ASSERT_EQ(ws.status(), 101);
        // Switching it on again (or writing another setting) ends nothing.
        ASSERT_TRUE(commands::settings::update_setting("mobile_access_enabled", "true"));
        ASSERT_TRUE(commands::settings::update_setting("store_name", "x"));
        EXPECT_EQ(sessions(), 2) << road.name;
        road.off();
        EXPECT_TRUE(ws.ends()) << road.name;
        EXPECT_EQ(sessions(), 0) << road.name;
        set_setting("mobile_access_enabled", "true");
        for (const auto& t : {ann, bob})
            EXPECT_EQ(get("/api/auth/me", {bearer(t)}).status, 401) << road.name;
    }
}

TEST_F(LanTransport, AnUnlistedBridgeNameNeedsAKeyNobodyHolds) {
    add_account("boss", "pw",
                {"mobile.access", "settings.*", "customer.*", "billing.*", "employee.*"});
    std::string token = login("boss", "pw");
    for (const char* name : {"no_such_command", "get_customers ", "GET_CUSTOMERS"}) {
        auto r = bridge(token, name);
        EXPECT_EQ(r.status, 403) << name;
        EXPECT_EQ(json(r)["error"], "没有权限执行该操作") << name;
        // Without a session it is the session that is missing.
        EXPECT_EQ(post_json("/api/bridge", Json{{"command", name}}.dump()).status, 401) << name;
    }
}

TEST_F(LanTransport, ALoginWhoseSessionIsNotWrittenAnswersNoToken) {
    add_account("ann", "pw");
    exec(
        "CREATE TRIGGER refuse_sessions BEFORE INSERT ON connected_devices BEGIN SELECT "
        "RAISE(ABORT, 'disk I/O error'); END");
    const std::string creds = R"({"username":"ann","password":"pw"})";
    for (const auto& [target, body] :
         std::vector<std::pair<std::string, std::string>>{{"/api/auth/login", creds},
                                                          {"/api/tablet/connect", creds},
                                                          {"/api/tablet/connect", "{}"},
                                                          {"/api/auth/guest", ""}}) {
        auto r = post_json(target, body);
        EXPECT_EQ(r.status, 500) << target << " " << body;
        EXPECT_EQ(json(r), (Json{{"success", false}, {"error", "服务暂时不可用"}})) << target;
    }
    exec("DROP TRIGGER refuse_sessions");
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices"), 0);
    EXPECT_EQ(post_json("/api/auth/login", creds).status, 200);
}

class LanFaults : public ApiOnlyFixture {
  protected:
    void SetUp() override {
        routes_ = std::vector<lan::Route>{
            {.method = "GET",
             .path = "/api/fault",
             .handler = [](lan::RouteCtx&) -> lan::HttpReply {
                 throw std::runtime_error("disk full at /home/owner/.local\r\nforged line");
             }},
        };
        ApiOnlyFixture::SetUp();
    }
};

TEST_F(LanFaults, ADeviceGetsAFixedTextAndTheDetailStaysInTheLog) {
    testing::internal::CaptureStderr();
    auto r = get("/api/fault");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(json(r), (Json{{"success", false}, {"error", "服务暂时不可用"}}));
    EXPECT_EQ(r.body.find("disk"), std::string::npos);
    // The detail is logged on one line, its control characters escaped.
    EXPECT_NE(log.find("disk full at /home/owner/.local\\x0d\\x0aforged line\n"), std::string::npos)
        << log;
}

}  // namespace
}  // namespace pos::test
