// The bridge's frame over loopback HTTP: statuses and texts in their order, the argument forms,
// the reply forms with sorted keys, the initial-password rule and the slow hand-over.
#include <gtest/gtest.h>

#include <thread>

#include "dispatch/registry.hpp"
#include "lan/bridge_test_support.hpp"
#include "platform/config.hpp"

namespace pos::test {
namespace {

class BridgeFrame : public BridgeFixture {};

TEST_F(BridgeFrame, StatusesInTheirOrder) {
    std::string token = plain_token();
    struct Case {
        std::string token;
        std::string name;
        int status;
        std::string error;
    };
    const std::vector<Case> cases{
        // A bad session is judged before the name.
        {"", "get_customers", 401, "缺少认证信息"},
        {"", "no_such_command", 401, "缺少认证信息"},
        {"", "Get_customers", 401, "缺少认证信息"},
        {"not-a-token", "no_such_command", 401, "未登录或会话已过期"},
        // A known name without its key is 403; so is a name the table does not list, which
        // needs a key nobody holds.
        {token, "get_customers", 403, "没有权限执行该操作"},
        {token, "get_orders", 403, "没有权限执行该操作"},
        {token, "no_such_command", 403, "没有权限执行该操作"},
        {token, "get_customers ", 403, "没有权限执行该操作"},
        {token, "GET_CUSTOMERS", 403, "没有权限执行该操作"},
        // "login" passes without a session and is unknown after the connection.
        {"", "login", 404, "Unknown command: login"},
        {token, "login", 404, "Unknown command: login"},
    };
    for (const auto& c : cases) {
        auto r = bridge(c.token, c.name);
        EXPECT_EQ(r.status, c.status) << c.name << " " << r.body;
        EXPECT_EQ(json(r), (Json{{"success", false}, {"error", c.error}})) << c.name;
    }
    // The framework's own refusals of the body: another media type, then (in plain text) a
    // body that does not read as the record.
    EXPECT_EQ(
        http_request(port(), "POST", "/api/bridge", {"Content-Type: text/plain"}, "{}").status,
        415);
    EXPECT_EQ(post_json("/api/bridge", "{not json").status, 400);
    EXPECT_EQ(post_json("/api/bridge", R"({"args":{}})").status, 422);

    // A disconnected device and a deactivated account are no sessions.
    exec("UPDATE connected_devices SET status = 'disconnected'");
    EXPECT_EQ(bridge(token, "pc_get_current_user").status, 401);
    std::string other = login_role("mgr", "role-manager");
    exec("UPDATE user_accounts SET is_active = 0 WHERE username = 'mgr'");
    EXPECT_EQ(json(bridge(other, "get_customers"))["error"], "未登录或会话已过期");
}

TEST_F(BridgeFrame, NamesWithoutSessionIgnoreTheToken) {
    for (const auto& h : {std::string(""), std::string("garbage")}) {
        auto r = bridge(h, "is_admin_default_password");
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(json(r), (Json{{"data", true}, {"success", true}}));
    }
}

TEST_F(BridgeFrame, ArgumentForms) {
    std::string token = login_role("mgr", "role-manager");
    add_small_store();
    // Absent, null and non-object args are an empty argument object.
    for (std::optional<std::string> args :
         {std::optional<std::string>(), std::optional<std::string>("null"),
          std::optional<std::string>(R"(["c1"])"), std::optional<std::string>("\"c1\"")}) {
        auto r = bridge(token, "get_customer", args);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "null") << args.value_or("<absent>");
    }
    // The first key present wins; with the wrong type it refuses the call (no default, no
    // later key).
    auto mistyped = bridge_json(token, "admin_create_user_account",
                                R"({"username":"x1","password":"p-long-1","account_type":1,)"
                                R"("accountType":"admin"})");
    EXPECT_EQ(mistyped, (Json{{"success", false}, {"error", "参数类型无效: account_type"}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_accounts WHERE username = 'x1'"), 0);
    auto made = bridge_json(token, "admin_create_user_account",
                            R"({"username":"x1","password":"p-long-1","account_type":"employee",)"
                            R"("accountType":"admin"})");
    ASSERT_EQ(made["success"], true) << made;
    EXPECT_EQ(text_of("SELECT account_type FROM user_accounts WHERE username = 'x1'"), "employee");
    // A record that does not convert answers {"error"} and writes nothing.
    auto bad = bridge_json(token, "create_customer", R"({"data":{"name":5}})");
    ASSERT_TRUE(bad.contains("error"));
    EXPECT_FALSE(bad.contains("success"));
    EXPECT_TRUE(bad["error"].get<std::string>().starts_with("参数解析失败: ")) << bad;
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 3);
    // Fields at the top level stand for "data".
    auto top = bridge_json(token, "create_customer", R"({"name":"顾客甲"})");
    EXPECT_EQ(top["name"], "顾客甲");
    // A text map with a member that is no text is refused whole; one of texts is kept. (On the
    // account just made: nobody sets their own keys.)
    const std::string x1 = made["id"];
    auto scopes_of = [&] {
        return text_of(
            "SELECT COALESCE(group_concat(scope_key || '=' || scope_value), '') FROM "
            "account_data_scopes WHERE account_id = '" +
            x1 + "'");
    };
    const std::string scopes_before = scopes_of();
    auto refused = bridge_json(token, "admin_set_account_permissions",
                               R"({"account_id":")" + x1 +
                                   R"(","permissionKeys":["customer.view"],)"
                                   R"("dataScopes":{"customer_scope":"all","order_scope":1}})");
    EXPECT_EQ(refused.value("error", ""), "参数类型无效: data_scopes") << refused;
    EXPECT_EQ(scopes_of(), scopes_before);
    auto perms = bridge_json(token, "admin_set_account_permissions",
                             R"({"account_id":")" + x1 +
                                 R"(","permissionKeys":["customer.view"],)"
                                 R"("dataScopes":{"customer_scope":"all"}})");
    EXPECT_EQ(perms, (Json{{"success", true}}));
    EXPECT_EQ(text_of("SELECT group_concat(scope_key || '=' || scope_value) FROM "
                      "account_data_scopes WHERE account_id = '" +
                      x1 + "' AND scope_key = 'customer_scope'"),
              "customer_scope=all");
}

TEST_F(BridgeFrame, ReplyFormsKeepSortedKeys) {
    std::string token = login_role("mgr", "role-manager");
    auto created =
        bridge(token, "create_customer", R"({"data":{"name":"甲","phone":"13800000001"}})");
    // The value form: the record itself, with its keys in byte order.
    ASSERT_EQ(created.status, 200);
    EXPECT_LT(created.body.find("\"allergy_history\""), created.body.find("\"id\""));
    std::string id = json(created)["id"];
    EXPECT_EQ(bridge_json(token, "delete_customer", R"({"id":")" + id + "\"}"),
              (Json{{"success", true}}));  // ok
    EXPECT_EQ(bridge_json(token, "admin_delete_role", R"({"id":"role-admin"})")["success"],
              false);  // fail: {"error", "success"}
    auto err = bridge_json(token, "update_member_level", R"({"config":{"level":5}})");
    EXPECT_EQ(err.size(), 1u);  // err: {"error"} alone
    auto data_only = bridge_json(token, "list_industry_ai_configs");
    EXPECT_EQ(data_only.size(), 1u);
    EXPECT_TRUE(data_only["data"].is_array());
    EXPECT_EQ(bridge_json(token, "check_onboarding"), Json(false));  // a bare value
    auto login = bridge(token, "pc_login", R"({"username":"mgr","password":"pw-mgr"})");
    const std::string key = json(login)["device_key"];
    EXPECT_TRUE(login.body.starts_with(R"({"device_key":")" + key +
                                       R"(","message":"登录成功","success":true,"user":{)"))
        << login.body;
    // Nested objects are sorted too: "account_type" before "id" in the user.
    EXPECT_LT(login.body.find("\"account_type\""), login.body.find("\"id\""));
    EXPECT_EQ(bridge_json(token, "pc_login", R"({"username":"mgr","password":"wrong"})"),
              (Json{{"message", "用户名或密码错误"}, {"success", false}}));
}

// An account whose first change is still due (an administrator's reset) opens nothing but
// the change on the LAN until it is made.
TEST_F(BridgeFrame, InitialPasswordOpensNothing) {
    const std::string initial = "Res3t-by-admin";
    set_password("admin", initial);
    std::string token = login("admin", initial);
    ASSERT_FALSE(token.empty());
    auto refused = bridge(token, "get_customers");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(json(refused), (Json{{"error", "请先修改初始密码"}, {"success", false}}));
    EXPECT_EQ(bridge(token, "update_setting", R"({"key":"store_name","value":"x"})").status, 403);
    EXPECT_EQ(text_of("SELECT value FROM settings WHERE key = 'store_name'") == "x", false);
    EXPECT_EQ(get("/api/auth/me", {bearer(token)}).status, 200);
    EXPECT_EQ(json(bridge(token, "pc_get_current_user"))["must_change_password"], true);
    auto changed =
        bridge_json(token, "pc_change_password",
                    R"({"old_password":")" + initial + R"(","new_password":"N3w!-pass"})");
    EXPECT_EQ(changed, (Json{{"success", true}}));
    // The change ended the session; the new one is open.
    EXPECT_EQ(bridge(token, "get_customers").status, 401);
    std::string fresh = login("admin", "N3w!-pass");
    EXPECT_EQ(bridge(fresh, "get_customers").status, 200);
}

// A handler that finds long work hands it to the slow pool: the database thread is free at
// once and the answer is the work's.
class SlowHandOver : public ApiOnlyFixture {
  protected:
    SlowHandOver() {
        routes_ = std::vector<lan::Route>{
            {.method = "GET", .path = "/api/slow", .handler = [](lan::RouteCtx&) {
                 auto found_on = std::this_thread::get_id();
                 return lan::RouteAnswer(lan::SlowWork{[found_on] {
                     return lan::json_reply(
                         Json{{"moved", std::this_thread::get_id() != found_on}});
                 }});
             }}};
    }
};

// Tables that disagree keep the LAN service from starting, with a clear line on standard
// error; the program itself goes on.
TEST_F(ApiOnlyFixture, TablesThatDisagreeKeepTheServiceDown) {
    // A row without a permission rule (the bridge's own queries then also lack their rows).
    dispatch::Registry stray;
    stray.add_lan("not_in_table", [] { return ok(); }).lan();
    lan::ServerOptions o = options_;
    o.address = "127.0.0.1";
    o.port = 0;
    o.bridge_rows = &stray;
    const std::string problem = "not_in_table has a LAN face but no permission rule";
    auto started = lan::LanServer::start(app_, o);
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().starts_with("the command bridge's tables disagree: " + problem))
        << started.error();
    testing::internal::CaptureStderr();
    lan::run_server(app_, o);
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged, "REST API server error: " + started.error() + "\n");

    // A row that names a customer id with no scope rule, nor saying it needs none.
    dispatch::Registry unscoped;
    unscoped
        .add(
            "ai_upsell_recommend", [](std::string) { return ok(); }, dispatch::text("customerId"))
        .lan();
    o.bridge_rows = &unscoped;
    started = lan::LanServer::start(app_, o);
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find(
                  "ai_upsell_recommend reads customer_id, customerId but names no customer "
                  "scope rule"),
              std::string::npos)
        << started.error();
    // The program's own tables agree: the fixture's service answers.
    EXPECT_EQ(get("/api/health").status, 200);
}

TEST_F(SlowHandOver, RunsTheWorkOnTheSlowPool) {
    auto r = get("/api/slow");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(json(r), (Json{{"moved", true}}));
}

}  // namespace
}  // namespace pos::test
