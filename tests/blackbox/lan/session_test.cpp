// The device session: how a request carries its token, the current-session route, and the
// events that end a session (deactivation, password change, a restart of the service).
#include <gtest/gtest.h>

#include <functional>

#include "commands/auth/passwords.hpp"
#include "core/clock.hpp"
#include "db/sqlite.hpp"
#include "lan/lan_fixture.hpp"
#include "security/token.hpp"

namespace pos::test {
namespace {

class LanSession : public LanFixture {};

std::string error_body(const std::string& text) {
    return R"({"success":false,"error":")" + text + "\"}";
}

TEST_F(LanSession, TokenFromHeaderOrCookie) {
    add_account("fay", "pw");
    std::string t = login("fay", "pw");
    struct Case {
        std::vector<std::string> headers;
        int status;
        std::string error;
    } cases[] = {
        {{bearer(t)}, 200, ""},
        {{"Cookie: session_token=" + t}, 200, ""},
        {{"Cookie: theme=dark;  session_token=" + t + " ; x=1"}, 200, ""},
        {{"Cookie: session_token=; session_token=" + t}, 200, ""},
        // Without the exact prefix the whole value is the token.
        {{"Authorization: bearer " + t}, 401, "未登录或会话已过期"},
        {{"Authorization: " + t}, 200, ""},
        // A header with a byte outside visible ASCII is ignored; the cookie is used.
        {{"Authorization: Bearer \xc3\xa9" + t, "Cookie: session_token=" + t}, 200, ""},
        // The header wins over the cookie.
        {{"Authorization: Bearer nope", "Cookie: session_token=" + t}, 401, "未登录或会话已过期"},
        {{"Cookie: session_token="}, 401, "缺少认证信息"},
        {{}, 401, "缺少认证信息"},
    };
    for (const auto& c : cases) {
        auto r = get("/api/auth/me", c.headers);
        EXPECT_EQ(r.status, c.status) << (c.headers.empty() ? "" : c.headers[0]);
        if (!c.error.empty()) {
            EXPECT_EQ(r.body, error_body(c.error));
        }
    }
}

TEST_F(LanSession, CurrentSessionAnswersTheOwnTokenAndChecksTheKey) {
    auto id = add_account("gus", "pw");
    std::string t = login("gus", "pw");
    auto r = get("/api/auth/me", {bearer(t)});
    ASSERT_EQ(r.status, 200);
    auto j = json(r);
    EXPECT_EQ(j["token"], t);
    EXPECT_EQ(j["message"], "");
    EXPECT_EQ(j["user"]["username"], "gus");
    // The key taken away after login: refused, while the session row stays active.
    ASSERT_TRUE(
        conn().execute("DELETE FROM account_permissions WHERE account_id = ?1 AND "
                       "permission_key = 'mobile.access'",
                       {id}));
    ASSERT_TRUE(
        conn().execute("INSERT INTO account_permissions (id, account_id, "
                       "permission_key, granted) VALUES ('k1', ?1, 'customer.view', 1)",
                       {id}));
    r = get("/api/auth/me", {bearer(t)});
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, error_body("该账号未开通移动端登录权限，请联系管理员"));
    EXPECT_EQ(*conn().query_value<std::string>(
                  "SELECT status FROM connected_devices WHERE auth_token = ?1",
                  {security::hash_token(t)}),
              "active");
}

TEST_F(LanSession, DeactivatingTheAccountEndsItsSessions) {
    auto id = add_account("hal", "pw");
    std::string t = login("hal", "pw");
    ASSERT_EQ(get("/api/auth/me", {bearer(t)}).status, 200);
    ASSERT_TRUE(conn().execute("UPDATE user_accounts SET is_active = 0 WHERE id = ?1", {id}));
    auto r = get("/api/auth/me", {bearer(t)});
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body, error_body("未登录或会话已过期"));
    EXPECT_EQ(*conn().query_value<std::string>(
                  "SELECT status FROM connected_devices WHERE auth_token = ?1",
                  {security::hash_token(t)}),
              "disconnected");
    // Reactivation does not bring the old session back.
    ASSERT_TRUE(conn().execute("UPDATE user_accounts SET is_active = 1 WHERE id = ?1", {id}));
    EXPECT_EQ(get("/api/auth/me", {bearer(t)}).status, 401);
    // Nor can the old token change the password.
    EXPECT_EQ(post_json("/api/auth/change-password",
                        R"({"old_password":"pw","new_password":"new-pass-1"})", {bearer(t)})
                  .status,
              401);
}

TEST_F(LanSession, PasswordChangeEndsEverySessionOfTheAccount) {
    auto id = add_account("ivy", "old");
    ASSERT_TRUE(
        conn().execute("UPDATE user_accounts SET must_change_password = 1 WHERE id = ?1", {id}));
    std::string t = login("ivy", "old");
    auto other = add_account("jon", "pw");
    std::string other_token = login("jon", "pw");

    struct Case {
        std::string body;
        int status;
        std::string error;
    } refusals[] = {
        {R"({"old_password":"wrong","new_password":"new-pass-1"})", 400, "旧密码不正确"},
        {R"({"old_password":"old","new_password":""})", 400, "新密码不能为空"},
    };
    for (const auto& c : refusals) {
        auto r = post_json("/api/auth/change-password", c.body, {bearer(t)});
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.body, error_body(c.error));
    }
    ASSERT_EQ(get("/api/auth/me", {bearer(t)}).status, 200) << "a refusal changes nothing";

    auto r = post_json("/api/auth/change-password",
                       R"({"old_password":"old","new_password":"new-pass-1"})",
                       {"Cookie: session_token=" + t});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, R"({"message":"密码修改成功","success":true})");
    auto c = conn();
    EXPECT_EQ(*c.query_value<std::int64_t>(
                  "SELECT must_change_password FROM user_accounts WHERE id = ?1", {id}),
              0);
    EXPECT_EQ(get("/api/auth/me", {bearer(t)}).status, 401);
    EXPECT_EQ(*c.query_value<std::int64_t>(
                  "SELECT COUNT(*) FROM connected_devices WHERE user_account_id = ?1 AND "
                  "status = 'active'",
                  {id}),
              0);
    EXPECT_EQ(get("/api/auth/me", {bearer(other_token)}).status, 200) << "other accounts stay";
    EXPECT_EQ(
        *c.query_value<std::string>("SELECT description FROM operation_logs WHERE action_type = "
                                    "'change_password' AND operator_id = ?1",
                                    {id}),
        "移动端修改密码 ivy");
    EXPECT_EQ(post_json("/api/auth/login", R"({"username":"ivy","password":"old"})").status, 401);
    EXPECT_EQ(json(post_json(
                  "/api/auth/login",
                  R"({"username":"ivy","password":"new-pass-1"})"))["user"]["must_change_password"],
              false);
    (void)other;
}

TEST_F(LanSession, PasswordChangeRefusals) {
    auto id = add_account("kim", "pw");
    std::string t = login("kim", "pw");
    EXPECT_EQ(post_json("/api/auth/change-password",
                        R"({"old_password":"pw","new_password":"new-pass-1"})")
                  .body,
              error_body("缺少认证信息"));
    EXPECT_EQ(post_json("/api/auth/change-password",
                        R"({"old_password":"pw","new_password":"new-pass-1"})", {bearer("unknown")})
                  .body,
              error_body("未登录或会话已过期"));
    ASSERT_TRUE(
        conn().execute("UPDATE user_accounts SET password_hash = 'damaged' WHERE id = ?1", {id}));
    auto r = post_json("/api/auth/change-password",
                       R"({"old_password":"pw","new_password":"new-pass-1"})", {bearer(t)});
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, error_body("验证失败"));
}

TEST_F(LanSession, PasswordChangeIsRateLimitedPerAccount) {
    add_account("lee", "pw");
    std::string t = login("lee", "pw");
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(post_json("/api/auth/change-password",
                            R"({"old_password":"guess","new_password":"new-pass-1"})", {bearer(t)})
                      .status,
                  400)
            << i;
    auto r = post_json("/api/auth/change-password",
                       R"({"old_password":"pw","new_password":"new-pass-1"})", {bearer(t)});
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r.body, error_body("请求过于频繁，请稍后再试"));
}

TEST_F(LanSession, ARestartOfTheServiceEndsEverySession) {
    add_account("max", "pw");
    std::string t = login("max", "pw");
    ASSERT_EQ(get("/api/auth/me", {bearer(t)}).status, 200);
    restart_server();
    EXPECT_EQ(get("/api/auth/me", {bearer(t)}).status, 401);
    EXPECT_EQ(*conn().query_value<std::int64_t>(
                  "SELECT COUNT(*) FROM connected_devices WHERE status = 'active'"),
              0);
}

// What a service keeps in memory is its own: a session another service (or the same one before
// its restart) kept is unknown to it, and so is a request key another holds in flight. Both
// start empty with each service.
TEST_F(LanSession, EachServiceKeepsItsOwnSessionsAndRequestKeys) {
    const std::string id = add_account("ivy", "pw");
    const std::string t = login("ivy", "pw");
    lan::Request req;
    req.method = "GET";
    req.path = "/api/auth/me";
    req.peer = "127.0.0.1";
    req.headers.emplace_back("authorization", "Bearer " + t);
    lan::LanState first, second;
    lan::RouteCtx ctx{first, req};
    ASSERT_FALSE(lan::resolve_session(ctx));
    ASSERT_EQ(ctx.account().account_id, id);
    EXPECT_TRUE(first.sessions.find(ctx.db(), t, false)) << "the service that read it keeps it";
    EXPECT_FALSE(second.sessions.find(ctx.db(), t, false)) << "another service reads it itself";

    auto held = first.request_keys.claim("acc", "k");
    ASSERT_TRUE(held);
    EXPECT_FALSE(first.request_keys.claim("acc", "k"));
    EXPECT_TRUE(second.request_keys.claim("acc", "k"));
}

// However much it is used, a device session ends 30 days after its login.
TEST_F(LanSession, ASessionEndsThirtyDaysAfterItsLogin) {
    const DateTime start{2026, 3, 1, 9, 0, 0};
    set_fixed_now(start);
    add_account("uma", "pw-uma");
    std::string t = login("uma", "pw-uma");
    for (int day : {6, 12, 18, 24, 29}) {
        set_fixed_now(start.plus_days(day));
        EXPECT_EQ(get("/api/auth/me", {bearer(t)}).status, 200) << day;
    }
    set_fixed_now(start.plus_days(30).plus_seconds(1));
    auto r = get("/api/auth/me", {bearer(t)});
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body, error_body("未登录或会话已过期"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices WHERE status = 'active'"), 0);
    // A new login opens a new month.
    EXPECT_EQ(get("/api/auth/me", {bearer(login("uma", "pw-uma"))}).status, 200);
    set_fixed_now(std::nullopt);
}

// A session whose times lie more than 5 minutes ahead of the clock was used before the clock
// moved back: it is expired and ends, instead of living on until the clock catches up.
TEST_F(LanSession, ASessionAheadOfTheClockIsExpired) {
    const DateTime now{2026, 3, 1, 9, 0, 0};
    set_fixed_now(now);
    add_account("uma", "pw-uma");
    struct Case {
        const char* column;
        std::int64_t ahead;
        int status;
    } cases[] = {
        {"last_seen", 6 * 60, 401}, {"connected_at", 6 * 60, 401}, {"last_seen", 5 * 60 + 1, 401},
        {"last_seen", 5 * 60, 200}, {"connected_at", 4 * 60, 200},
    };
    for (const auto& c : cases) {
        std::string t = login("uma", "pw-uma");
        exec(std::string("UPDATE connected_devices SET ") + c.column +
                 " = ?1 WHERE user_account_id = 'acc-uma' AND status = 'active'",
             {now.plus_seconds(c.ahead).text()});
        auto r = get("/api/auth/me", {bearer(t)});
        EXPECT_EQ(r.status, c.status) << c.column << " +" << c.ahead;
        if (c.status == 401) {
            EXPECT_EQ(r.body, error_body("未登录或会话已过期"));
            EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices WHERE status = 'active'"), 0);
        }
    }
    set_fixed_now(std::nullopt);
}

// A session the service has already answered (and so may know without reading it) is refused
// on the very next request once it ended, whichever road ended it: this service's own routes,
// a command on the store PC, a statement on a handle of its own (as another process writes),
// or the clock alone with nothing written.
TEST_F(LanSession, AnEndedSessionIsRefusedOnTheNextRequestWhicheverRoadEndedIt) {
    const DateTime start{2026, 3, 1, 9, 0, 0};
    constexpr const char* kEnded = "未登录或会话已过期";
    struct Road {
        const char* name;
        std::function<void(const std::string& id, const std::string& token)> end;
        int status = 401;
        const char* error = kEnded;
    } roads[] = {
        {"logout",
         [&](const std::string&, const std::string& t) {
             ASSERT_EQ(post_json("/api/bridge", R"({"command":"pc_logout"})", {bearer(t)}).status,
                       200);
         }},
        {"own password change",
         [&](const std::string&, const std::string& t) {
             ASSERT_EQ(
                 post_json("/api/auth/change-password",
                           R"({"old_password":"pw-road","new_password":"new-pass-1"})", {bearer(t)})
                     .status,
                 200);
         }},
        {"reset on the store PC",
         [&](const std::string& id, const std::string&) {
             auto reset = commands::auth::admin_reset_password(dispatch::Caller{}, id, "reset-1");
             ASSERT_TRUE(reset) << reset.error();
         }},
        {"deactivation",
         [&](const std::string& id, const std::string&) {
             exec("UPDATE user_accounts SET is_active = 0 WHERE id = ?1", {id});
         }},
        {"a handle of its own",
         [&](const std::string&, const std::string& t) {
             auto other = db::Connection::open(db_file());
             ASSERT_TRUE(other);
             ASSERT_TRUE(other->execute(
                 "UPDATE connected_devices SET status = 'disconnected' WHERE auth_token = ?1",
                 {security::hash_token(t)}));
         }},
        {"a key taken away",
         [&](const std::string& id, const std::string&) {
             exec(
                 "DELETE FROM account_permissions WHERE account_id = ?1 AND permission_key = "
                 "'customer.view'",
                 {id});
         },
         403, "没有权限执行该操作"},
        {"login on another device",
         [&](const std::string& id, const std::string&) { (void)login(id.substr(4), "pw-road"); },
         401, "账号已在其他设备登录"},
        {"idle for a week",
         [&](const std::string&, const std::string&) {
             set_fixed_now(start.plus_days(7).plus_seconds(1));
         }},
    };
    auto page = [&](const std::string& t) {
        return post_json("/api/bridge", R"({"command":"get_customers","args":{}})", {bearer(t)});
    };
    int n = 0;
    for (const auto& road : roads) {
        set_fixed_now(start);
        std::string user = "road" + std::to_string(++n);
        std::string id = add_account(user, "pw-road", {"mobile.access", "customer.view"});
        std::string t = login(user, "pw-road");
        // Answered twice: the second may come from what the first kept.
        for (int i = 0; i < 2; ++i) ASSERT_EQ(page(t).status, 200) << road.name;
        ASSERT_EQ(get("/api/auth/me", {bearer(t)}).status, 200) << road.name;
        road.end(id, t);
        auto r = page(t);
        EXPECT_EQ(r.status, road.status) << road.name;
        EXPECT_EQ(r.body, error_body(road.error)) << road.name;
    }
    set_fixed_now(std::nullopt);
}

// A session used again an hour after its last noted use has the use noted, known or not.
TEST_F(LanSession, AKnownSessionStillHasItsUseNotedHourly) {
    const DateTime start{2026, 3, 1, 9, 0, 0};
    set_fixed_now(start);
    add_account("una", "pw-una", {"mobile.access", "customer.view"});
    std::string t = login("una", "pw-una");
    auto seen = [&] {
        return text_of("SELECT last_seen FROM connected_devices WHERE auth_token = ?1",
                       {security::hash_token(t)});
    };
    for (int i = 0; i < 2; ++i) ASSERT_EQ(get("/api/auth/me", {bearer(t)}).status, 200);
    set_fixed_now(start.plus_seconds(3599));
    ASSERT_EQ(get("/api/auth/me", {bearer(t)}).status, 200);
    EXPECT_EQ(seen(), start.text()) << "within the hour nothing is written";
    set_fixed_now(start.plus_seconds(3601));
    ASSERT_EQ(get("/api/auth/me", {bearer(t)}).status, 200);
    EXPECT_EQ(seen(), start.plus_seconds(3601).text());
    set_fixed_now(std::nullopt);
}

// At most 50 guest sessions are active: each one past that ends the oldest session of an
// address holding the most (of two alike, the one whose session is older).
TEST_F(LanSession, GuestSessionsAreCappedOldestFirst) {
    const DateTime start{2026, 3, 1, 9, 0, 0};
    std::vector<std::string> tokens;
    for (int i = 0; i < 52; ++i) {
        // One second apart, and three per address (an address's own share of guests).
        set_fixed_now(start.plus_seconds(i));
        auto r = http_request_from("127.0.1." + std::to_string(1 + i / 3), port(), "POST",
                                   "/api/auth/guest");
        ASSERT_EQ(r.status, 200) << i << r.body;
        tokens.push_back(json(r)["token"]);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices WHERE status = 'active'"), 50);
    auto bridge_status = [&](const std::string& token) {
        return post_json("/api/bridge", R"({"command":"get_customers"})", {bearer(token)}).status;
    };
    // The 51st ended the first address's oldest; the 52nd the second's, which then held more.
    EXPECT_EQ(bridge_status(tokens[0]), 401);
    EXPECT_EQ(bridge_status(tokens[1]), 200);
    EXPECT_EQ(bridge_status(tokens[2]), 200);
    EXPECT_EQ(bridge_status(tokens[3]), 401);
    EXPECT_EQ(bridge_status(tokens[51]), 200);
    // Staff sessions are not counted against the guests'.
    add_account("vic", "pw-vic");
    std::string staff = login("vic", "pw-vic");
    EXPECT_EQ(get("/api/auth/me", {bearer(staff)}).status, 200);
    EXPECT_EQ(bridge_status(tokens[2]), 200);
    set_fixed_now(std::nullopt);
}

}  // namespace
}  // namespace pos::test
