// Device login, guest login and the tablet's connect route, over HTTP.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "lan/lan_fixture.hpp"
#include "security/token.hpp"
#include "shape.hpp"

namespace pos::test {
namespace {

// Sends logins over real HTTP, then reads the store through a connection of its own to check what
// they left there. An answer's plain token goes back as a bearer header, while the rows in
// connected_devices are found by its hash. Accounts come from add_account, whose ids are "acc-"
// plus the user name, and the shared guest account is made by the server itself. Several tests
// break or change the store while the server runs, so the order of logins and changes within a
// test matters.
class LanLogin : public LanFixture {};

TEST_F(LanLogin, SuccessAnswersTheSessionAndStoresOnlyTheTokensHash) {
    auto id = add_account("amy", "pw1", {"mobile.access", "customer.view"});
    // Written straight to the row so that the true expected in the answer further down can only
    // come from the store.
    ASSERT_TRUE(
        conn().execute("UPDATE user_accounts SET must_change_password = 1 WHERE id = ?1", {id}));
    auto r = post_json("/api/auth/login", R"({"username":"amy","password":"pw1"})");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.header("content-type"), "application/json");
    // Fields in their declared order, must_change_password as stored.
    auto token = json(r)["token"].get<std::string>();
    EXPECT_TRUE(test::has_shape(token, test::kUuidShape)) << token;
    // The device's key for its next login: 128 random bits too, another value.
    auto device_key = json(r)["device_key"].get<std::string>();
    EXPECT_TRUE(test::has_shape(device_key, test::kUuidShape)) << device_key;
    EXPECT_NE(device_key, token);
    // Kept as raw JSON text because the order of the fields is part of what is checked. The
    // permissions stand in sorted order, customer.view before mobile.access, to match the sort
    // applied to the answer.
    std::string expected_user =
        R"({"id":"acc-amy","username":"amy","account_type":"employee","employee_id":null,)"
        R"("employee_name":null,"role_id":null,"role_name":null,"must_change_password":true,)"
        R"("permissions":["customer.view","mobile.access"],"data_scopes":{"appointment_scope":)"
        R"("own","customer_scope":"served","employee_scope":"own","order_scope":"own"}})";
    // Keys come in the database's row order, which the query does not fix: compare them sorted.
    auto body = pos::OJson::parse(r.body);
    // A reference into body, not a copy: the sort must change what body.dump() writes below, or
    // the comparison would depend on the order of the rows.
    auto& keys = body["user"]["permissions"];
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(body.dump(), R"({"success":true,"token":")" + token + R"(","device_key":")" +
                               device_key + R"(","user":)" + expected_user +
                               R"(,"message":"登录成功"})");

    // At rest: the SHA-256 of the token, never the token itself.
    auto c = conn();
    // Looked up by account rather than by token, so the test sees whatever was stored. The account
    // has logged in just once here, so there is one row to find.
    auto stored = c.query_value<std::string>(
        "SELECT auth_token FROM connected_devices WHERE user_account_id = ?1", {id});
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, security::hash_token(token));
    // SHA-256 gives 32 bytes, which are 64 characters in hex.
    EXPECT_EQ(stored->size(), 64u);
    EXPECT_EQ(*c.query_value<std::int64_t>(
                  "SELECT COUNT(*) FROM connected_devices WHERE auth_token = ?1", {token}),
              0);
    // The device key likewise: only its hash, with the account.
    EXPECT_EQ(*c.query_value<std::string>("SELECT key_hash || '|' || user_account_id FROM "
                                          "device_keys"),
              security::hash_token(device_key) + "|" + id);
    // The stored hash itself is no token.
    EXPECT_EQ(get("/api/auth/me", {bearer(*stored)}).status, 401);
    // The counterpart of the 401 above: the same route and header form accept the plain token, so
    // it was the hash as a value that was refused.
    EXPECT_EQ(get("/api/auth/me", {bearer(token)}).status, 200);

    auto row = c.query_row(
        "SELECT device_name, device_type, status, connected_at = last_seen, ip_address IS NULL "
        "FROM connected_devices WHERE user_account_id = ?1",
        {id}, [](const db::Row& row) -> Result<std::string> {
            // Joins the five columns into one string for a single comparison. SQLite gives the two
            // conditions as 1 or 0, so the closing "11" means that connected_at equals last_seen
            // and that no ip_address was stored.
            return POS_TRY(row.text(0)) + "|" + POS_TRY(row.text(1)) + "|" + POS_TRY(row.text(2)) +
                   "|" + std::to_string(POS_TRY(row.i64(3))) + std::to_string(POS_TRY(row.i64(4)));
        });
    EXPECT_EQ(*row, "手机 · amy|phone|active|11");  // named by its kind and its account
    EXPECT_TRUE(*c.query_value<bool>(
        "SELECT last_login_at IS NOT NULL FROM user_accounts WHERE id = ?1", {id}));
    EXPECT_EQ(*c.query_value<std::string>(
                  "SELECT description FROM operation_logs WHERE action_type = 'login' AND "
                  "module = 'auth' AND operator_id = ?1",
                  {id}),
              "移动端登录 amy");
}

// Unknown user, wrong or absent password, wrong letter case and a switched-off account share one
// 401 text, so the answer does not tell which it was. Only a correct password on an account
// without mobile access gets the 403 that names the reason.
TEST_F(LanLogin, FailureTexts) {
    add_account("ben", "right");
    add_account("nokey", "pw", {"customer.view"});
    // A wildcard key has to count as mobile.access: this account is the one expected to log in
    // without holding the exact key.
    add_account("wild", "pw", {"mobile.*"});
    auto off = add_account("gone", "pw");
    ASSERT_TRUE(conn().execute("UPDATE user_accounts SET is_active = 0 WHERE id = ?1", {off}));
    auto bad = add_account("broken", "pw");
    // Not a bcrypt string, so the check of the password cannot be carried out at all. That is
    // expected as a 500 with its own text, not as a wrong password.
    ASSERT_TRUE(
        conn().execute("UPDATE user_accounts SET password_hash = 'plain' WHERE id = ?1", {bad}));
    // An absent or null user name is a malformed request (400), while an empty one counts as a
    // name that matches nobody (401). The two successes come last and show that the accounts'
    // right passwords do work.
    struct Case {
        std::string body;
        int status;
        std::string error;  // empty: success
    } cases[] = {
        {R"({"password":"x"})", 400, "请输入用户名"},
        {R"({"username":null,"password":"x"})", 400, "请输入用户名"},
        {R"({"username":"","password":"x"})", 401, "用户名或密码错误"},
        {R"({"username":"nobody","password":"x"})", 401, "用户名或密码错误"},
        {R"({"username":"ben","password":"wrong"})", 401, "用户名或密码错误"},
        {R"({"username":"ben"})", 401, "用户名或密码错误"},
        {R"({"username":"BEN","password":"right"})", 401, "用户名或密码错误"},
        {R"({"username":"gone","password":"pw"})", 401, "用户名或密码错误"},
        {R"({"username":"nokey","password":"pw"})", 403,
         "该账号未开通移动端登录权限，请联系管理员"},
        {R"({"username":"broken","password":"pw"})", 500, "密码验证失败: invalid bcrypt hash"},
        {R"({"username":"wild","password":"pw"})", 200, ""},
        {R"({"username":"ben","password":"right"})", 200, ""},
    };
    // Error bodies are compared as whole text, so an added field or another field order fails the
    // test. For a success only the status is checked.
    for (const auto& c : cases) {
        auto r = post_json("/api/auth/login", c.body);
        EXPECT_EQ(r.status, c.status) << c.body << " -> " << r.body;
        if (!c.error.empty()) {
            EXPECT_EQ(r.body, R"({"success":false,"error":")" + c.error + "\"}") << c.body;
        }
    }
    // A refused login opens no session.
    EXPECT_EQ(*conn().query_value<std::int64_t>(
                  "SELECT COUNT(*) FROM connected_devices WHERE user_account_id IN "
                  "('acc-nokey','acc-gone','acc-broken')"),
              0);
}

// Only the exact value "true" opens the switch: "True", "1" and the empty string refuse just as
// "false" does. The server sees each new value without a restart.
TEST_F(LanLogin, MobileAccessSwitchGuardsOnlyNewSessions) {
    add_account("cat", "pw");
    std::string token = login("cat", "pw");
    int guest_calls = 0;
    for (const char* value : {"false", "True", "", "1"}) {
        set_setting("mobile_access_enabled", value);
        auto r = post_json("/api/auth/login", R"({"username":"cat","password":"pw"})");
        EXPECT_EQ(r.status, 403) << value;
        EXPECT_EQ(json(r)["error"], "移动端访问已关闭，请联系管理员开启");
        // (Guest calls from this one peer stay under their own limit of 5 a minute.)
        if (guest_calls < 4) {
            EXPECT_EQ(http_request(port(), "POST", "/api/auth/guest").status, 403);
            EXPECT_EQ(post_json("/api/tablet/connect", "{}").status, 403);
            // Two guest calls were made in this round, so the counter goes 0, 2, 4 and the third
            // and fourth values skip them. A third round would bring the calls to 6, past the
            // limit of 5, and the refusals could then have another cause than the switch.
            guest_calls += 2;
        }
        // The session opened before keeps working.
        EXPECT_EQ(get("/api/auth/me", {bearer(token)}).status, 200) << value;
    }
    // Same account and password as in the loop, so the setting alone accounts for the refusals
    // there.
    set_setting("mobile_access_enabled", "true");
    EXPECT_EQ(post_json("/api/auth/login", R"({"username":"cat","password":"pw"})").status, 200);
}

TEST_F(LanLogin, ANewLoginEndsTheAccountsEarlierSession) {
    add_account("dan", "pw");
    std::string first = login("dan", "pw");
    // Sends an empty device name along with the tablet type, to show below that the stored name is
    // built from the type and the account.
    auto second_r =
        post_json("/api/auth/login", R"({"username":"dan","password":"pw","device_name":"",)"
                                     R"("device_type":"tablet"})");
    ASSERT_EQ(second_r.status, 200);
    std::string second = json(second_r)["token"];
    // The first device learns why it was ended, on every road.
    auto r = get("/api/auth/me", {bearer(first)});
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body, R"({"success":false,"error":"账号已在其他设备登录"})");
    // The command comes without args, yet the answer is still the one about the ended session.
    EXPECT_EQ(post_json("/api/bridge", R"({"command":"get_customers"})", {bearer(first)}).body,
              R"({"success":false,"error":"账号已在其他设备登录"})");
    EXPECT_EQ(get("/api/auth/me", {bearer(second)}).status, 200);
    auto c = conn();
    // The ended session's row is kept and marked, not deleted, so it can still be found by the old
    // token's hash.
    EXPECT_EQ(
        *c.query_value<std::string>("SELECT status FROM connected_devices WHERE auth_token = ?1",
                                    {security::hash_token(first)}),
        "disconnected");
    EXPECT_EQ(*c.query_value<std::string>(
                  "SELECT device_name || '|' || device_type FROM connected_devices WHERE "
                  "auth_token = ?1",
                  {security::hash_token(second)}),
              "平板 · dan|tablet");  // a tablet is named so, whatever name it sent
}

// The first guest login has to create both role and account, the second has to find them. Unlike a
// staff login, the second one leaves the earlier session active.
TEST_F(LanLogin, GuestLoginCreatesTheSharedAccountOnceAndServesOneDevice) {
    auto c = conn();
    // Start from a store without the shared role and account.
    ASSERT_TRUE(
        c.exec("DELETE FROM user_accounts WHERE username = 'public'; "
               "DELETE FROM roles WHERE name = '公共账号';"));
    auto r1 = http_request(port(), "POST", "/api/auth/guest");
    ASSERT_EQ(r1.status, 200) << r1.body;
    auto j = json(r1);
    EXPECT_EQ(j["message"], "公共账号登录成功");
    EXPECT_EQ(j["user"]["id"], "ua-public");
    EXPECT_EQ(j["user"]["username"], "public");
    EXPECT_EQ(j["user"]["account_type"], "guest");
    EXPECT_EQ(j["user"]["employee_name"], "公共用户");
    EXPECT_EQ(j["user"]["role_id"], "role-guest");
    EXPECT_EQ(j["user"]["role_name"], "公共账号");
    EXPECT_EQ(j["user"]["must_change_password"], false);
    // Sorted before comparing, since the order in which the keys arrive is not part of the check.
    auto keys = j["user"]["permissions"].get<std::vector<std::string>>();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"ai_basic.view", "analytics.view", "appointment.view",
                                              "billing.view", "customer.view", "employee.view",
                                              "inventory.view", "settings.view"}));
    // Eight rows for the eight keys listed above, each with the view flag alone: the sum is 0 only
    // when create, edit and delete are all off.
    EXPECT_EQ(*c.query_value<std::int64_t>(
                  "SELECT COUNT(*) FROM role_permissions WHERE role_id = 'role-guest' AND "
                  "can_view = 1 AND can_create + can_edit + can_delete = 0"),
              8);
    // No usable password: the account's hash is bcrypt of a secret kept nowhere.
    auto hash = *c.query_value<std::string>(
        "SELECT password_hash FROM user_accounts WHERE id = 'ua-public'");
    // A bcrypt string is 60 characters: 7 for "$2b$" with the cost and its "$", 22 of salt and 31
    // of hash.
    EXPECT_TRUE(hash.starts_with("$2b$") && hash.size() == 60) << hash;
    EXPECT_EQ(post_json("/api/auth/login", R"({"username":"public","password":""})").status, 401);

    // The tablet route without a user name is the guest login; the first guest device stays.
    auto r2 = post_json("/api/tablet/connect", R"({"username":null,"password":"x"})");
    // The password "x" sent along plays no part: without a user name it is not checked.
    ASSERT_EQ(r2.status, 200);
    EXPECT_EQ(json(r2)["user"]["id"], "ua-public");
    EXPECT_EQ(
        *c.query_value<std::string>("SELECT status FROM connected_devices WHERE auth_token = ?1",
                                    {security::hash_token(j["token"].get<std::string>())}),
        "active");
    EXPECT_EQ(*c.query_value<std::int64_t>("SELECT COUNT(*) FROM user_accounts WHERE "
                                           "username = 'public'"),
              1);
    EXPECT_EQ(*c.query_value<std::string>(
                  "SELECT device_name || '|' || device_type FROM connected_devices WHERE "
                  "auth_token = ?1",
                  {security::hash_token(json(r2)["token"].get<std::string>())}),
              "公共用户|guest");
    // One entry for each guest login, the direct one and the one through the tablet route. The
    // refused password login in between adds none.
    EXPECT_EQ(*c.query_value<std::int64_t>(
                  "SELECT COUNT(*) FROM operation_logs WHERE module = 'api' AND description = "
                  "'公共账号登录'"),
              2);
}

// One condition is wrong at a time: first an active account of type admin, which even the key "*"
// does not help, then a guest account that is switched off.
TEST_F(LanLogin, GuestLoginRefusesASharedAccountThatIsNotAnActiveGuest) {
    auto c = conn();
    ASSERT_TRUE(c.exec("DELETE FROM user_accounts WHERE username = 'public';"));
    add_account("public", "pw", {"*"}, "admin");
    auto r = http_request(port(), "POST", "/api/auth/guest");
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(json(r)["error"], "该账号未开通移动端登录权限，请联系管理员");
    ASSERT_TRUE(
        c.exec("UPDATE user_accounts SET account_type = 'guest', is_active = 0 WHERE "
               "username = 'public';"));
    EXPECT_EQ(http_request(port(), "POST", "/api/auth/guest").status, 403);
    // Counts the whole table, which works because nobody has logged in during this test.
    EXPECT_EQ(*c.query_value<std::int64_t>("SELECT COUNT(*) FROM connected_devices"), 0);
}

TEST_F(LanLogin, TabletConnectWithAUserNameIsTheDeviceLogin) {
    add_account("eve", "pw");
    auto r = post_json("/api/tablet/connect", R"({"username":"eve","password":"pw"})");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json(r)["message"], "登录成功");
    // An empty user name is still a user name and takes the device login, where it fails. Only an
    // absent or null one leads to the guest login.
    auto empty = post_json("/api/tablet/connect", R"({"username":"","password":"pw"})");
    EXPECT_EQ(empty.status, 401);
    EXPECT_EQ(json(empty)["error"], "用户名或密码错误");
    auto guest = post_json("/api/tablet/connect", R"({"password":"pw"})");
    EXPECT_EQ(guest.status, 200);
    EXPECT_EQ(json(guest)["message"], "公共账号登录成功");
}

// A login treats the two tables differently: without the scopes it still succeeds and reports an
// empty object, without the permissions it fails with 500.
TEST_F(LanLogin, UnreadableScopesAndKeys) {
    add_account("una", "pw");
    std::string t = login("una", "pw");
    auto c = conn();
    ASSERT_TRUE(c.exec("DROP TABLE account_data_scopes;"));
    auto r = post_json("/api/auth/login", R"({"username":"una","password":"pw"})");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json(r)["user"]["data_scopes"], Json::object());
    // The login just made ended the session of the first token. Keeping the old one would make
    // /api/auth/me answer 401 below instead of the 500 under test.
    t = json(r)["token"].get<std::string>();
    ASSERT_TRUE(c.exec("DROP TABLE account_permissions;"));
    for (auto resp : {post_json("/api/auth/login", R"({"username":"una","password":"pw"})"),
                      get("/api/auth/me", {bearer(t)})}) {
        EXPECT_EQ(resp.status, 500);
        EXPECT_TRUE(json(resp)["error"].get<std::string>().starts_with(
            "Failed to query account permissions: "))
            << resp.body;
    }
}

// Keys or scopes that cannot be read refuse every session road alike, with the reading's text:
// a route that asks no key, a route that asks one and the bridge. Nothing runs with less known
// about its caller than the store holds.
TEST_F(LanLogin, UnreadableKeysOrScopesRefuseRoutesAndBridgeAlike) {
    add_account("ura", "pw", {"mobile.access", "customer.view"});
    std::string t = login("ura", "pw");
    auto c = conn();
    auto bridge = [&] {
        return post_json("/api/bridge", R"({"command":"get_customers","args":{}})", {bearer(t)});
    };
    // Shows that the bridge call works while both tables are in place, so the later 500s come from
    // the renames.
    ASSERT_EQ(bridge().status, 200);
    struct Case {
        const char* breaks;
        const char* text;
    };
    // The order matters because the renames add up. With the scopes gone alone their text appears;
    // with both gone the permissions' text is expected, so the keys are read first. Starting with
    // the permissions would hide the scopes' error.
    for (const Case& k : {Case{"ALTER TABLE account_data_scopes RENAME TO scopes_gone",
                               "Failed to query data scopes: "},
                          Case{"ALTER TABLE account_permissions RENAME TO keys_gone",
                               "Failed to query account permissions: "}}) {
        ASSERT_TRUE(c.exec(k.breaks));
        for (auto resp : {get("/api/store/brand", {bearer(t)}),
                          get("/api/phone/customers", {bearer(t)}), bridge()}) {
            EXPECT_EQ(resp.status, 500) << k.breaks << resp.body;
            // Only the start of the text is fixed; what follows the colon is left open.
            EXPECT_TRUE(json(resp)["error"].get<std::string>().starts_with(k.text))
                << k.breaks << resp.body;
        }
    }
}

// Eight logins race for one account. Each must be answered with 200, even though its session may
// be ended at once by another, and whatever the order, one active row has to remain.
TEST_F(LanLogin, SimultaneousLoginsOfOneAccountLeaveOneActiveSession) {
    auto id = add_account("sam", "pw");
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            auto r =
                http_request(port(), "POST", "/api/auth/login", {"Content-Type: application/json"},
                             R"({"username":"sam","password":"pw"})");
            // Counted in an atomic and checked after the joins, so the threads share no other
            // result.
            if (r.status == 200) ++ok;
        });
    // The active rows may be counted only once every login has been answered; before that the
    // number could still change.
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 8);
    EXPECT_EQ(*conn().query_value<std::int64_t>(
                  "SELECT COUNT(*) FROM connected_devices WHERE user_account_id = ?1 AND "
                  "status = 'active'",
                  {id}),
              1);
}

}  // namespace
}  // namespace pos::test
