// The accounts on a shop's shared Wi-Fi, over the real LAN service: the built-in passwords open
// nothing from a device, a manager cannot make itself the owner, the guest road stands beside
// other sessions, and failed logins are throttled per peer so that nobody locks the owner out.
// Every refusal leaves the accounts as they were.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "core/clock.hpp"
#include "lan/bridge_test_support.hpp"
#include "lan/ws_client.hpp"
#include "platform/config.hpp"
#include "security/password.hpp"
#include "security/token.hpp"

namespace pos::test {
namespace {

class AccountSecurity : public BridgeFixture {
  protected:
    // Everything an account change could touch, as one text.
    std::string accounts_state() {
        return text_of(
                   "SELECT COALESCE(group_concat(id || '|' || username || '|' || password_hash || "
                   "'|' || account_type || '|' || COALESCE(role_id, '-') || '|' || "
                   "COALESCE(employee_id, '-') || '|' || is_active || '|' || "
                   "must_change_password, ';'), '') FROM (SELECT * FROM user_accounts ORDER BY "
                   "id)") +
               "\n" +
               text_of(
                   "SELECT COALESCE(group_concat(account_id || '|' || permission_key || '|' || "
                   "granted, ';'), '') FROM (SELECT * FROM account_permissions ORDER BY "
                   "account_id, permission_key)") +
               "\n" +
               text_of(
                   "SELECT COALESCE(group_concat(account_id || '|' || scope_key || '|' || "
                   "scope_value, ';'), '') FROM (SELECT * FROM account_data_scopes ORDER BY "
                   "account_id, scope_key)") +
               "\n" +
               text_of(
                   "SELECT COALESCE(group_concat(role_id || '|' || module_id || '|' || can_view "
                   "|| can_create || can_edit || can_delete, ';'), '') FROM (SELECT * FROM "
                   "role_permissions ORDER BY role_id, module_id)") +
               "\n" +
               text_of(
                   "SELECT COALESCE(group_concat(id || '|' || COALESCE(extra_permissions, ''), "
                   "';'), '') FROM (SELECT * FROM employees ORDER BY id)");
    }
    std::int64_t active_sessions(const std::string& account_id) {
        return count(
            "SELECT COUNT(*) FROM connected_devices WHERE status = 'active' AND "
            "user_account_id = '" +
            account_id + "'");
    }
    // A device login from `source`, with the device key of an earlier login when given.
    HttpResponse login_from(const std::string& source, const std::string& username,
                            const std::string& password,
                            const std::optional<std::string>& device_key = std::nullopt,
                            const std::string& route = "/api/auth/login") {
        Json body = {{"username", username}, {"password", password}};
        if (device_key) body["device_key"] = *device_key;
        return http_request_from(source, port(), "POST", route, {"Content-Type: application/json"},
                                 body.dump());
    }
};

const Json kNotOnTheLan = {{"success", false}, {"error", "请先在门店电脑上修改初始密码"}};

// The built-in administrator password, the same on every install, opens no session on any
// device road; the same account with a password of its own does.
TEST_F(AccountSecurity, TheBuiltInAdministratorPasswordOpensNothingFromTheLan) {
    const std::string initial = config::admin_initial_password();
    const Json credentials = {{"username", "admin"}, {"password", initial}};
    const std::string before = accounts_state();
    for (const char* route : {"/api/auth/login", "/api/tablet/connect"}) {
        auto r = post_json(route, credentials.dump());
        EXPECT_EQ(r.status, 403) << route << r.body;
        EXPECT_EQ(json(r), kNotOnTheLan) << route;
    }
    auto bridged = bridge("", "pc_login", credentials.dump());
    EXPECT_EQ(bridged.status, 403) << bridged.body;
    EXPECT_EQ(json(bridged), kNotOnTheLan);
    // Another account that was given the same password is refused alike.
    add_account("copycat", initial);
    EXPECT_EQ(json(post_json("/api/auth/login",
                             Json{{"username", "copycat"}, {"password", initial}}.dump())),
              kNotOnTheLan);
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pc_sessions"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs WHERE action_type = 'login'"), 0);
    exec("DELETE FROM user_accounts WHERE id = 'acc-copycat'");
    EXPECT_EQ(accounts_state(), before);

    // Reset by an administrator to a password of its own, the change is still due: the
    // account logs in and makes it over the LAN, but never back to the built-in password.
    set_password("admin", "Res3t-pw");
    std::string token = login("admin", "Res3t-pw");
    const std::string reset_state = accounts_state();
    auto back = post_json("/api/auth/change-password",
                          Json{{"old_password", "Res3t-pw"}, {"new_password", initial}}.dump(),
                          {bearer(token)});
    EXPECT_EQ(back.status, 400);
    EXPECT_EQ(json(back)["error"], "新密码不能与初始密码相同");
    EXPECT_EQ(accounts_state(), reset_state);
    auto changed = post_json(
        "/api/auth/change-password",
        Json{{"old_password", "Res3t-pw"}, {"new_password", "Own-pw-1"}}.dump(), {bearer(token)});
    EXPECT_EQ(changed.status, 200) << changed.body;
    EXPECT_EQ(count("SELECT must_change_password FROM user_accounts WHERE id = 'ua-admin'"), 0);
    EXPECT_FALSE(login("admin", "Own-pw-1").empty());
}

// An account without `mobile.access` gets no session on the device login and neither a success
// nor a device key from the bridge's login: both answer the same refusal, and nothing is
// stored.
TEST_F(AccountSecurity, NoRoadAnswersAnAccountWithoutMobileAccess) {
    add_account("desk", "pw-desk", {"customer.view"});
    const Json credentials = {{"username", "desk"}, {"password", "pw-desk"}};
    const Json refused = {{"success", false},
                          {"error", "该账号未开通移动端登录权限，请联系管理员"}};
    auto routed = post_json("/api/auth/login", credentials.dump());
    EXPECT_EQ(routed.status, 403);
    EXPECT_EQ(json(routed), refused);
    auto bridged = bridge("", "pc_login", credentials.dump());
    EXPECT_EQ(bridged.status, 403) << bridged.body;
    EXPECT_EQ(json(bridged), refused);
    EXPECT_EQ(count("SELECT COUNT(*) FROM device_keys"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices"), 0);
    // With the key, the bridge answers the success and a key.
    exec(
        "INSERT INTO account_permissions (id, account_id, permission_key, granted) VALUES "
        "('p-desk', 'acc-desk', 'mobile.access', 1)");
    auto granted = bridge_json("", "pc_login", credentials.dump());
    EXPECT_EQ(granted["success"], true) << granted;
    EXPECT_TRUE(granted.contains("device_key"));
}

// The shared guest account opens sessions only through the guest login: a password login of it
// is answered as a wrong password on every device road, its built-in password and a wrong one
// alike to the byte, so that a phone learns nothing of the password; a deactivated account
// closes the guest road too.
TEST_F(AccountSecurity, TheSharedAccountIsNoPasswordLogin) {
    const std::string before = accounts_state();
    for (const std::string& password : {config::public_initial_password(), std::string("nope")}) {
        SCOPED_TRACE(password);
        const std::string credentials = Json{{"username", "public"}, {"password", password}}.dump();
        for (const char* route : {"/api/auth/login", "/api/tablet/connect"}) {
            auto r = post_json(route, credentials);
            EXPECT_EQ(r.status, 401) << route;
            EXPECT_EQ(r.body, R"({"success":false,"error":"用户名或密码错误"})") << route;
        }
        auto bridged = bridge("", "pc_login", credentials);
        EXPECT_EQ(bridged.status, 200);
        EXPECT_EQ(bridged.body, R"({"message":"用户名或密码错误","success":false})");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM device_keys"), 0);
    EXPECT_EQ(accounts_state(), before);

    // The owner's switch on the store PC deactivates the account, which ends its sessions.
    auto guest = http_request(port(), "POST", "/api/auth/guest");
    ASSERT_EQ(guest.status, 200);
    call_ok("admin_update_user_account", R"({"id":"ua-public","isActive":false})");
    EXPECT_EQ(bridge(json(guest)["token"], "get_customers").status, 401);
    auto off = http_request(port(), "POST", "/api/auth/guest");
    EXPECT_EQ(off.status, 403);
    EXPECT_EQ(json(off)["error"], "该账号未开通移动端登录权限，请联系管理员");
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices WHERE status = 'active'"), 0);
}

// A guest login ends no other session: guests stand side by side and beside staff.
TEST_F(AccountSecurity, GuestSessionsCoexist) {
    add_account("amy", "pw");
    std::string staff = login("amy", "pw");
    std::vector<std::string> guests;
    for (int i = 0; i < 3; ++i) {
        auto r = http_request(port(), "POST", "/api/auth/guest");
        ASSERT_EQ(r.status, 200) << r.body;
        guests.push_back(json(r)["token"]);
    }
    // (A guest holds no mobile key for /api/auth/me: its sessions answer on the bridge.)
    for (const auto& t : guests) EXPECT_EQ(bridge(t, "get_customers").status, 200);
    EXPECT_EQ(get("/api/auth/me", {bearer(staff)}).status, 200);
    EXPECT_EQ(active_sessions("ua-public"), 3);
    // A staff login still ends that account's own earlier session.
    std::string again = login("amy", "pw");
    EXPECT_EQ(get("/api/auth/me", {bearer(staff)}).status, 401);
    EXPECT_EQ(get("/api/auth/me", {bearer(again)}).status, 200);
    for (const auto& t : guests) EXPECT_EQ(bridge(t, "get_customers").status, 200);
}

// An attacker's peer is locked out of a name after 10 failures and out of every name after 30;
// the owner's phone on another address logs in all the while.
TEST_F(AccountSecurity, ThrottlingIsPerPeerAndNeverLocksTheOwnerOut) {
    set_password("admin", "Own3r-pw");
    const std::string attacker = "127.0.0.2", phone = "127.0.0.3";
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(login_from(attacker, "admin", "guess-" + std::to_string(i)).status, 401) << i;
    auto locked = login_from(attacker, "admin", "Own3r-pw");
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(json(locked)["error"], "请求过于频繁，请稍后再试");
    EXPECT_EQ(active_sessions("ua-admin"), 0);
    auto owner = login_from(phone, "admin", "Own3r-pw");
    EXPECT_EQ(owner.status, 200) << owner.body;
    EXPECT_EQ(active_sessions("ua-admin"), 1);

    // Across names: 30 failures from one peer (an unknown name counts too) lock that peer out.
    const std::string sprayer = "127.0.0.4";
    add_account("bea", "pw-bea");
    int failures = 0;
    for (const char* name : {"n1", "n2", "n3"}) {
        add_account(name, "pw");
        for (int i = 0; i < (name == std::string("n3") ? 9 : 10); ++i, ++failures)
            EXPECT_EQ(login_from(sprayer, name, "x").status, 401) << name << i;
    }
    EXPECT_EQ(login_from(sprayer, "nobody", "x").status, 401);
    EXPECT_EQ(++failures, 30);
    EXPECT_EQ(login_from(sprayer, "bea", "pw-bea").status, 429);
    EXPECT_EQ(http_request_from(
                  sprayer, port(), "POST", "/api/bridge", {"Content-Type: application/json"},
                  R"({"command":"pc_login","args":{"username":"bea","password":"pw-bea"}})")
                  .status,
              429);
    EXPECT_EQ(login_from(phone, "bea", "pw-bea").status, 200);
    // The bridge's login counts on the same books: ten failures there lock the name on the route.
    const std::string other = "127.0.0.5";
    for (int i = 0; i < 10; ++i) {
        auto r = http_request_from(
            other, port(), "POST", "/api/bridge", {"Content-Type: application/json"},
            R"({"command":"pc_login","args":{"username":"bea","password":"no"}})");
        EXPECT_EQ(r.status, 200) << r.body;
    }
    EXPECT_EQ(login_from(other, "bea", "pw-bea").status, 429);
}

// A manager's attempts to become the owner, on the bridge with its own session: each is
// refused in the row's failure form and changes nothing.
TEST_F(AccountSecurity, AManagerCannotEscalate) {
    add_small_store();
    const std::string mgr_id = add_role_account("mgr", "role-manager", "e1");
    const std::string clerk_id = add_role_account("clerk", "role-receptionist", "e2");
    std::string mgr = login("mgr", "pw-mgr");
    const std::string admin_only = "只有管理员可以修改管理员账号";
    const std::string not_own = "不能修改自己的账号类型或权限";
    const std::string not_held = "不能授予自己没有的权限";
    struct Case {
        std::string command;
        Json args;
        std::string error;
    };
    const std::vector<Case> cases{
        {"admin_create_user_account",
         {{"username", "boss2"}, {"password", "pw-boss2"}, {"account_type", "admin"}},
         admin_only},
        {"admin_update_user_account", {{"id", "ua-admin"}, {"username", "old-boss"}}, admin_only},
        {"admin_update_user_account", {{"id", "ua-admin"}, {"is_active", false}}, admin_only},
        {"admin_reset_password", {{"id", "ua-admin"}, {"new_password", "taken-over"}}, admin_only},
        {"admin_set_account_permissions",
         {{"account_id", "ua-admin"}, {"permission_keys", {"customer.view"}}},
         admin_only},
        {"admin_update_user_account", {{"id", mgr_id}, {"account_type", "admin"}}, admin_only},
        {"admin_update_user_account", {{"id", clerk_id}, {"account_type", "admin"}}, admin_only},
        {"admin_update_user_account", {{"id", mgr_id}, {"role_id", "role-admin"}}, not_own},
        {"admin_set_account_permissions",
         {{"account_id", mgr_id}, {"permission_keys", {"customer.view"}}},
         not_own},
        {"admin_apply_role_template", {{"account_id", mgr_id}, {"role_id", "role-admin"}}, not_own},
        {"admin_set_employee_overrides", {{"employee_id", "e1"}, {"permissions", {"*"}}}, not_own},
        {"admin_set_account_permissions",
         {{"account_id", clerk_id}, {"permission_keys", {"customer.view", "settings.backup"}}},
         not_held},
        {"admin_set_account_permissions",
         {{"account_id", clerk_id}, {"permission_keys", {"*"}}},
         not_held},
        {"admin_set_account_permissions",
         {{"account_id", clerk_id}, {"permission_keys", {"customer.*"}}},
         not_held},
        {"admin_apply_role_template",
         {{"account_id", clerk_id}, {"role_id", "role-admin"}},
         not_held},
        {"admin_update_user_account", {{"id", clerk_id}, {"role_id", "role-admin"}}, not_held},
        {"admin_create_user_account",
         {{"username", "helper"}, {"password", "pw-helper"}, {"role_id", "role-admin"}},
         not_held},
        {"admin_set_role_template_permissions",
         {{"role_id", "role-receptionist"}, {"permission_keys", {"system.update"}}},
         not_held},
        {"admin_set_role_permissions",
         {{"role_id", "role-receptionist"},
          {"permissions", {{"system.update", {{"can_view", true}}}}}},
         not_held},
        {"admin_set_employee_overrides",
         {{"employee_id", "e2"}, {"permissions", {"settings.backup"}}},
         not_held},
    };
    const std::string before = accounts_state();
    for (const auto& c : cases) {
        auto r = bridge(mgr, c.command, c.args.dump());
        EXPECT_EQ(r.status, 200) << c.command << " " << c.args.dump() << " -> " << r.body;
        EXPECT_EQ(json(r), (Json{{"success", false}, {"error", c.error}}))
            << c.command << " " << c.args.dump();
        EXPECT_EQ(accounts_state(), before) << c.command << " " << c.args.dump();
    }
    // The manager's session survived every refusal; the administrator's password is its own.
    EXPECT_EQ(get("/api/auth/me", {bearer(mgr)}).status, 200);
    EXPECT_EQ(count("SELECT must_change_password FROM user_accounts WHERE id = 'ua-admin'"), 1);

    // What the manager holds it may grant, and it runs the accounts it may run.
    EXPECT_EQ(bridge_json(mgr, "admin_set_account_permissions",
                          Json{{"account_id", clerk_id},
                               {"permission_keys", {"customer.view", "billing.create"}}}
                              .dump()),
              (Json{{"success", true}}));
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM account_permissions WHERE account_id = '" + clerk_id + "'"), 2);
    EXPECT_EQ(bridge_json(mgr, "admin_update_user_account",
                          Json{{"id", clerk_id}, {"is_active", false}}.dump()),
              (Json{{"success", true}}));

    // A family wildcard counts for the keys of its family, and for no other.
    add_account("lead", "pw-lead",
                {"mobile.access", "auth.manage_accounts", "auth.set_permissions", "customer.*"});
    std::string lead = login("lead", "pw-lead");
    EXPECT_EQ(bridge_json(lead, "admin_set_account_permissions",
                          Json{{"account_id", clerk_id},
                               {"permission_keys", {"customer.delete", "customer.*"}}}
                              .dump()),
              (Json{{"success", true}}));
    EXPECT_EQ(
        bridge_json(lead, "admin_set_account_permissions",
                    Json{{"account_id", clerk_id}, {"permission_keys", {"billing.view"}}}.dump()),
        (Json{{"success", false}, {"error", not_held}}));
}

// An administrator's device runs administrator accounts, yet not its own type or keys.
TEST_F(AccountSecurity, AnAdministratorRunsAdministratorsButNotItsOwnAccess) {
    set_password("admin", "Own3r-pw");
    exec("UPDATE user_accounts SET must_change_password = 0 WHERE id = 'ua-admin'");
    std::string owner = login("admin", "Own3r-pw");
    auto made = bridge_json(owner, "admin_create_user_account",
                            R"({"username":"boss2","password":"pw-boss2","account_type":"admin"})");
    ASSERT_EQ(made["success"], true) << made.dump();
    const std::string boss2 = made["id"];
    EXPECT_EQ(bridge_json(owner, "admin_reset_password",
                          Json{{"id", boss2}, {"new_password", "pw-new"}}.dump()),
              (Json{{"success", true}}));
    const std::string before = accounts_state();
    EXPECT_EQ(bridge_json(owner, "admin_update_user_account",
                          R"({"id":"ua-admin","account_type":"employee"})"),
              (Json{{"success", false}, {"error", "不能修改自己的账号类型或权限"}}));
    EXPECT_EQ(
        bridge_json(owner, "admin_reset_password",
                    Json{{"id", boss2}, {"new_password", config::admin_initial_password()}}.dump()),
        (Json{{"success", false}, {"error", "新密码不能与初始密码相同"}}));
    EXPECT_EQ(accounts_state(), before);
}

// An account whose employee has left is refused on the desktop, the bridge and the device
// login alike, with the same text, and only once its password is right; deleting the employee
// ends the device session it had and closes that session's socket.
TEST_F(AccountSecurity, AResignedEmployeeIsRefusedOnEveryRoadAndItsSessionEnds) {
    exec(
        "INSERT INTO employees (id, name, phone, created_at, updated_at) VALUES ('e9', '离职者', "
        "'13900000009', 't', 't')");
    std::string id = add_account("leaver", "pw-leaver", {"mobile.access", "billing.create"});
    exec("UPDATE user_accounts SET employee_id = 'e9' WHERE id = ?1", {id});
    std::string token = login("leaver", "pw-leaver");
    WsClient socket(port(), "/api/ws?device_id=leaver-phone&auth_token=" + token);
    ASSERT_EQ(socket.status(), 101) << socket.refusal_body();

    call_ok("delete_employee", R"({"id":"e9"})");
    EXPECT_EQ(active_sessions(id), 0);
    EXPECT_TRUE(socket.ends());
    EXPECT_EQ(get("/api/auth/me", {bearer(token)}).status, 401);

    const std::string before = accounts_state();
    const std::string gone = "该员工已离职，账号已被禁用";
    const Json credentials = {{"username", "leaver"}, {"password", "pw-leaver"}};
    auto device = post_json("/api/auth/login", credentials.dump());
    EXPECT_EQ(device.status, 403);
    EXPECT_EQ(json(device), (Json{{"success", false}, {"error", gone}}));
    EXPECT_EQ(bridge_json("", "pc_login", credentials.dump()),
              (Json{{"success", false}, {"message", gone}}));
    EXPECT_EQ(call_ok("pc_login", credentials.dump()),
              (Json{{"success", false}, {"message", gone}, {"user", nullptr}}));
    // A wrong password learns nothing of the employee.
    auto guess = post_json("/api/auth/login", R"({"username":"leaver","password":"nope"})");
    EXPECT_EQ(guess.status, 401);
    EXPECT_EQ(json(guess)["error"], "用户名或密码错误");
    EXPECT_EQ(accounts_state(), before);
    EXPECT_EQ(active_sessions(id), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pc_sessions"), 0);

    // Back at work (an update of the status), the account logs in again; leaving by an update
    // ends its session as the delete does.
    call_ok("update_employee", R"({"id":"e9","data":{"name":"离职者","status":"active"}})");
    std::string again = login("leaver", "pw-leaver");
    call_ok("update_employee", R"({"id":"e9","data":{"name":"离职者","status":"resigned"}})");
    EXPECT_EQ(get("/api/auth/me", {bearer(again)}).status, 401);
    EXPECT_EQ(active_sessions(id), 0);
}

// The shared guest account only reads: its password never changes, on any road, and the
// store's notifications and the feedback are for the staff.
TEST_F(AccountSecurity, TheGuestChangesNoPasswordAndWritesNoNotification) {
    exec(
        "INSERT INTO notifications (id, type, title, message, is_read, created_at) VALUES "
        "('n1', 'system', '提醒', '内容', 0, 't')");
    std::string guest = json(http_request(port(), "POST", "/api/auth/guest"))["token"];
    const std::string accounts = accounts_state();
    const std::string fixed = "该账号不能修改密码";
    const std::string initial = config::public_initial_password();
    auto route = post_json("/api/auth/change-password",
                           Json{{"old_password", initial}, {"new_password", "guest-pass-1"}}.dump(),
                           {bearer(guest)});
    EXPECT_EQ(route.status, 403);
    EXPECT_EQ(json(route), (Json{{"success", false}, {"error", fixed}}));
    EXPECT_EQ(bridge_json(guest, "pc_change_password",
                          Json{{"old_password", initial}, {"new_password", "guest-pass-1"}}.dump()),
              (Json{{"success", false}, {"error", fixed}}));
    // The administrator's reset on the PC is refused too.
    EXPECT_EQ(
        call_err("admin_reset_password", R"({"id":"ua-public","newPassword":"guest-pass-1"})"),
        fixed);
    EXPECT_EQ(accounts_state(), accounts);
    EXPECT_EQ(active_sessions("ua-public"), 1);

    const std::string notes =
        text_of("SELECT group_concat(id || CAST(is_read AS TEXT)) FROM notifications");
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"mark_notification_read", R"({"id":"n1"})"},
             {"mark_all_notifications_read", "{}"},
             {"submit_feedback", R"({"content":"好","contact":""})"}}) {
        SCOPED_TRACE(name);
        auto r = bridge(guest, name, args);
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(json(r), (Json{{"error", "没有权限执行该操作"}, {"success", false}}));
    }
    EXPECT_EQ(text_of("SELECT group_concat(id || CAST(is_read AS TEXT)) FROM notifications"),
              notes);
    // The guest still reads them; a staff session marks them.
    EXPECT_EQ(bridge(guest, "get_notifications").status, 200);
    std::string staff = login_role("desk", "role-receptionist");
    EXPECT_EQ(bridge(staff, "mark_all_notifications_read").status, 200);
    EXPECT_EQ(count("SELECT is_read FROM notifications WHERE id = 'n1'"), 1);
}

// Guests stand at most 3 to an address beside the 50 in all: a fourth guest login from one
// address ends that address's oldest guest session only, fifty from ten addresses leave
// every other guest's session standing, and past the 50 in all a login ends the oldest session
// of an address holding the most, never the one guest of another.
TEST_F(AccountSecurity, GuestSessionsAreCappedPerAddress) {
    auto guest_from = [&](const std::string& source) {
        auto r = http_request_from(source, port(), "POST", "/api/auth/guest");
        EXPECT_EQ(r.status, 200) << source << r.body;
        return json(r)["token"].get<std::string>();
    };
    auto live = [&](const std::string& token) {
        return bridge(token, "get_customers").status == 200;
    };
    const std::string other = guest_from("127.0.0.80");
    const std::string accounts = accounts_state();
    std::vector<std::string> mine;
    for (int i = 0; i < 4; ++i) mine.push_back(guest_from("127.0.0.81"));
    EXPECT_FALSE(live(mine[0]));
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(live(mine[i])) << i;
    EXPECT_TRUE(live(other));
    EXPECT_EQ(active_sessions("ua-public"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices WHERE status = 'active' AND "
                    "ip_address = '127.0.0.81'"),
              3);

    // Ten addresses, five guest logins each (their limit in a minute).
    for (const auto& source : loopback_addresses(2, 10))
        for (int i = 0; i < 5; ++i) guest_from(source);
    EXPECT_TRUE(live(other));
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(live(mine[i])) << i;
    EXPECT_EQ(active_sessions("ua-public"), 1 + 3 + 10 * 3);

    // Seventeen addresses more, three guest logins each: 85 in all would stand.
    for (const auto& source : loopback_addresses(20, 17))
        for (int i = 0; i < 3; ++i) guest_from(source);
    EXPECT_TRUE(live(other));
    EXPECT_EQ(active_sessions("ua-public"), 50);
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices WHERE status = 'active' AND "
                    "ip_address = '127.0.0.80'"),
              1);
    EXPECT_EQ(accounts_state(), accounts);
}

// Device keys and the pace of a name, on the store's clock, fixed here and moved by hand: a
// turn of the pace is 3 s.
class KnownDevices : public AccountSecurity {
  protected:
    static constexpr DateTime kStart{2026, 3, 10, 10, 0, 0};
    void SetUp() override {
        set_fixed_now(kStart);
        AccountSecurity::SetUp();
        set_password("admin", "Own3r-pw");
    }
    void TearDown() override {
        AccountSecurity::TearDown();
        set_fixed_now(std::nullopt);
    }
    static void at(std::int64_t seconds) { set_fixed_now(kStart.plus_seconds(seconds)); }
    // Every attacker guesses `guesses` times at admin; the guesses whose password was checked.
    int hammer(const std::vector<std::string>& attackers, int guesses) {
        int checked = 0;
        for (const auto& a : attackers)
            for (int i = 0; i < guesses; ++i) {
                auto r = login_from(a, "admin", "guess-" + std::to_string(i));
                EXPECT_TRUE(r.status == 401 || r.status == 429) << a << " " << r.status;
                checked += r.status == 401;
            }
        return checked;
    }
    std::int64_t logins_logged() {
        return count("SELECT COUNT(*) FROM operation_logs WHERE action_type = 'login'");
    }
};

// The owner's phone logged in before: with its key it is paced by that key alone, so ten
// addresses failing on admin keep it out of nothing, on every road and from any address; the
// key's own failures pace it as a name's do.
TEST_F(KnownDevices, AKnownDeviceIsNeverLockedOutByOthers) {
    const std::string phone = "127.0.0.50";
    auto first = login_from(phone, "admin", "Own3r-pw");
    ASSERT_EQ(first.status, 200) << first.body;
    const std::string key = json(first)["device_key"];
    const std::string accounts = accounts_state();

    const auto attackers = loopback_addresses(2, 10);
    // Ten checked guesses put admin under the pace, then one paced check; the rest are refused.
    EXPECT_EQ(hammer(attackers, 12), 11);
    EXPECT_EQ(accounts_state(), accounts);
    EXPECT_EQ(active_sessions("ua-admin"), 1);
    EXPECT_EQ(logins_logged(), 1);
    // Without its key the owner's right password waits its turn like anyone's.
    EXPECT_EQ(login_from(phone, "admin", "Own3r-pw").status, 429);

    for (int i = 0; i < 10; ++i) {
        auto r = login_from(phone, "admin", "Own3r-pw", key);
        ASSERT_EQ(r.status, 200) << i << " " << r.body;
        EXPECT_EQ(json(r)["device_key"], key);  // the same device keeps its key
    }
    EXPECT_EQ(login_from("127.0.0.51", "admin", "Own3r-pw", key, "/api/tablet/connect").status,
              200);
    auto bridged = http_request_from(
        attackers[0], port(), "POST", "/api/bridge", {"Content-Type: application/json"},
        Json{{"command", "pc_login"},
             {"args", {{"username", "admin"}, {"password", "Own3r-pw"}, {"device_key", key}}}}
            .dump());
    EXPECT_EQ(json(bridged)["success"], true) << bridged.body;
    EXPECT_EQ(json(bridged)["device_key"], key);

    // Its own failures: ten wrong passwords with the key, then one check per 3 s for it (the
    // eleventh is the first such check).
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(login_from(phone, "admin", "wrong", key).status, 401) << i;
    EXPECT_EQ(login_from(phone, "admin", "Own3r-pw", key).status, 429);
    at(3);
    EXPECT_EQ(login_from(phone, "admin", "Own3r-pw", key).status, 200);
    EXPECT_EQ(accounts_state(), accounts);

    // A key is its own account's: under another name it is no key, and that login gets its own.
    add_account("bob", "pw-bob");
    auto bob = login_from(phone, "bob", "pw-bob", key);
    ASSERT_EQ(bob.status, 200);
    EXPECT_NE(json(bob)["device_key"], key);
    EXPECT_EQ(count("SELECT COUNT(*) FROM device_keys WHERE user_account_id = 'ua-admin'"), 1);
}

// The same with the attack running at once: ten addresses, two connections each, guessing
// while the phone logs in with its key; each of its ten tries gets in.
TEST_F(KnownDevices, AKnownDeviceLogsInWhileTenAddressesHammerAtOnce) {
    const std::string phone = "127.0.0.50";
    auto first = login_from(phone, "admin", "Own3r-pw");
    ASSERT_EQ(first.status, 200) << first.body;
    const std::string key = json(first)["device_key"];
    const std::string accounts = accounts_state();
    std::atomic<int> checked{0}, other{0};  // guesses checked; answers neither 401 nor 429
    std::vector<std::thread> attack;
    for (const auto& a : loopback_addresses(2, 10))
        for (int t = 0; t < 2; ++t)
            attack.emplace_back([&, a] {
                for (int i = 0; i < 8; ++i) {
                    int status = login_from(a, "admin", "guess").status;
                    if (status == 401) ++checked;
                    if (status != 401 && status != 429) ++other;
                }
            });
    std::vector<int> owner;
    for (int i = 0; i < 10; ++i)
        owner.push_back(login_from(phone, "admin", "Own3r-pw", key).status);
    for (auto& t : attack) t.join();
    EXPECT_EQ(owner, std::vector<int>(10, 200));
    // However the guesses interleave, the name had its ten checks and one paced check at most.
    EXPECT_GE(checked.load(), 10);
    EXPECT_LE(checked.load(), 11);
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(accounts_state(), accounts);
    EXPECT_EQ(active_sessions("ua-admin"), 1);
}

// A new device without a key gets the name's paced checks in turn with the attackers asking:
// within a bounded number of turns, never behind whoever is first after each gap.
TEST_F(KnownDevices, ANewDeviceGetsItsTurn) {
    const auto attackers = loopback_addresses(2, 10);
    struct Case {
        std::string pattern;
        bool everyone_each_turn;  // else one attacker asks each turn, a new one every time
        int within_turns;
    };
    const std::vector<Case> cases = {
        // One attacker was ahead of the phone in line.
        {"one attacker a turn", false, 2},
        // Nine attackers ahead; their refusals spend their budgets of 10 meanwhile.
        {"every attacker every turn", true, 10},
    };
    std::int64_t clock = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        exec("DELETE FROM connected_devices");
        // The pace of a name lasts 300 s: each row starts on a clock past the last one's.
        at(clock += 1000);
        const std::string accounts = accounts_state();
        const std::string phone = c.everyone_each_turn ? "127.0.0.61" : "127.0.0.60";
        const auto crowd = c.everyone_each_turn ? loopback_addresses(30, 10) : attackers;
        EXPECT_EQ(hammer(crowd, 1), 10);  // admin is now paced
        int turn = 0;
        bool in = false;
        while (!in && turn < 12) {
            at(clock + 3 * ++turn);
            if (c.everyone_each_turn)
                hammer(crowd, 1);
            else
                hammer({crowd[turn % crowd.size()]}, 1);
            auto r = login_from(phone, "admin", "Own3r-pw");
            in = r.status == 200;
            if (!in) {
                EXPECT_EQ(r.status, 429) << turn;
            }
        }
        EXPECT_TRUE(in);
        EXPECT_LE(turn, c.within_turns);
        EXPECT_EQ(accounts_state(), accounts);
        EXPECT_EQ(active_sessions("ua-admin"), in ? 1 : 0);
    }
}

// Waiting one's turn costs nothing: the phone's refused asks spend none of its budget of
// checks, and its turn comes however often it was refused. A flood is stopped by the address's
// budget of asks (120 in 300 s), counted before anything is checked: past it even the right
// password is refused, with no wait to come back after, while the owner's new phone still gets
// the next check.
TEST_F(KnownDevices, WaitingCostsNothingAndAFloodSpendsItsAddressesAsks) {
    const auto attackers = loopback_addresses(2, 10);
    const std::string phone = "127.0.0.60", flood = "127.0.0.61";
    EXPECT_EQ(hammer(attackers, 1), 10);  // admin is now paced
    // One check a turn goes to an attacker; the phone's twelve refusals within the turn cost
    // it nothing (with each ask counted, its tenth would have spent its budget).
    EXPECT_EQ(hammer({attackers[0]}, 1), 1);
    for (int i = 0; i < 12; ++i) {
        auto r = login_from(phone, "admin", "Own3r-pw");
        EXPECT_EQ(r.status, 429) << i;
        EXPECT_EQ(r.header("retry-after"), "3") << i;
    }
    at(3);
    auto in = login_from(phone, "admin", "Own3r-pw");
    EXPECT_EQ(in.status, 200) << in.body;
    EXPECT_FALSE(in.has_header("retry-after"));
    EXPECT_EQ(active_sessions("ua-admin"), 1);

    // 120 asks of one address within 300 s, every one refused by the pace, and then nothing of
    // that address is checked, not even the right password once its turn would have come.
    exec("DELETE FROM connected_devices");
    for (int i = 0; i < 120; ++i) EXPECT_EQ(login_from(flood, "admin", "guess").status, 429) << i;
    at(30);
    auto spent = login_from(flood, "admin", "Own3r-pw");
    EXPECT_EQ(spent.status, 429);
    EXPECT_EQ(json(spent)["error"], "请求过于频繁，请稍后再试");
    EXPECT_FALSE(spent.has_header("retry-after"));
    EXPECT_EQ(active_sessions("ua-admin"), 0);
    EXPECT_EQ(login_from("127.0.0.62", "admin", "Own3r-pw").status, 200);
    // Past the 300 s the address is asked again.
    at(3 + 301);
    EXPECT_EQ(login_from(flood, "admin", "Own3r-pw").status, 200);
    EXPECT_EQ(logins_logged(), 3);
    // A login let in gives its ask back: a device that logs in again and again is no flood.
    add_account("bob", "pw-bob");
    for (int i = 0; i < 125; ++i) ASSERT_EQ(login_from(flood, "bob", "pw-bob").status, 200) << i;
}

// A paced attack as a probe ran it: addresses each sending a wrong password for admin every
// 5.5 s, and the owner's new phone coming while it is under way and asking every 2 s with the
// right one (times in tenths of a second; the store's clock keeps whole seconds). The phone is
// in within 60 s, with 10 addresses and with 40 (which have all had their first turns by
// then); the name is still checked at most once per 3 s beyond its first ten; and the owner's
// tablet, which logged in before, gets in at its first ask in the middle of it.
TEST_F(KnownDevices, ANewDeviceGetsInUnderAPacedAttack) {
    const std::string tablet = "127.0.0.250", phone = "127.0.0.251";
    auto before = login_from(tablet, "admin", "Own3r-pw");
    ASSERT_EQ(before.status, 200) << before.body;
    const std::string key = json(before)["device_key"];
    const std::string accounts = accounts_state();
    constexpr int kAttackerEvery = 55, kPhoneEvery = 20, kWithin = 600;
    struct Row {
        int addresses;
        int phone_comes;  // tenths of a second into the attack
    };
    std::int64_t clock = 0;
    for (const auto& [addresses, phone_comes] : {Row{10, 300}, Row{40, 1800}}) {
        SCOPED_TRACE(std::to_string(addresses) + " addresses");
        // Each row on a clock well past the last one's windows.
        clock += 10000;
        const auto attackers = loopback_addresses(2, addresses);
        int checked = 0;
        std::optional<int> phone_in;
        for (int t = 0; t <= phone_comes + kWithin && !phone_in; ++t) {
            at(clock + t / 10);
            for (int i = 0; i < addresses; ++i) {
                const int offset = kAttackerEvery * i / addresses;
                if (t < offset || (t - offset) % kAttackerEvery != 0) continue;
                auto r = login_from(attackers[i], "admin", "guess");
                ASSERT_TRUE(r.status == 401 || r.status == 429) << r.status << " " << r.body;
                checked += r.status == 401;
            }
            if (t == phone_comes / 2) {
                auto known = login_from(tablet, "admin", "Own3r-pw", key);
                EXPECT_EQ(known.status, 200) << known.body;
            }
            if (t < phone_comes || (t - phone_comes) % kPhoneEvery != 0) continue;
            auto r = login_from(phone, "admin", "Own3r-pw");
            if (r.status == 200) {
                phone_in = t;
            } else {
                ASSERT_EQ(r.status, 429) << r.body;
                const int wait = std::stoi(r.header("retry-after"));
                EXPECT_TRUE(wait >= 1 && wait <= 5) << wait;
            }
        }
        ASSERT_TRUE(phone_in.has_value());
        EXPECT_LE(*phone_in - phone_comes, kWithin);
        // Ten checks before the pace, then one per 3 s at most (the store's clock moved by
        // whole seconds).
        EXPECT_LE(checked, 10 + *phone_in / 30 + 1);
        EXPECT_EQ(active_sessions("ua-admin"), 1);
        EXPECT_EQ(accounts_state(), accounts);
        std::printf("%d addresses: the phone was in %.1f s after it came\n", addresses,
                    (*phone_in - phone_comes) / 10.0);
    }
}

// A device key ends with its account's password change (on the device, on the PC, by an
// administrator's reset), the account's deactivation and its holder's departure: the stored
// key is gone and presenting it again is a device like any other.
TEST_F(KnownDevices, ADeviceKeyEndsWithThePasswordTheAccountAndTheHolder) {
    exec(
        "INSERT INTO employees (id, name, phone, created_at, updated_at) VALUES ('e7', '店员', "
        "'13900000007', 't', 't'), ('e8', '店员二', '13900000008', 't', 't')");
    struct Case {
        std::string what, username;
        std::function<void(const std::string& account, const std::string& token)> end;
    };
    const std::vector<Case> cases = {
        {"own change on the device", "k1",
         [&](const std::string&, const std::string& token) {
             auto r = post_json("/api/auth/change-password",
                                R"({"old_password":"pw-k1","new_password":"pw-k1-new"})",
                                {bearer(token)});
             EXPECT_EQ(r.status, 200) << r.body;
         }},
        {"own change on the PC", "k2",
         [&](const std::string&, const std::string&) {
             call_ok("pc_login", R"({"username":"k2","password":"pw-k2"})");
             call_ok("pc_change_password", R"({"oldPassword":"pw-k2","newPassword":"pw-k2-new"})");
             call_ok("pc_logout");
         }},
        {"administrator's reset", "k3",
         [&](const std::string& account, const std::string&) {
             call_ok("admin_reset_password",
                     Json{{"id", account}, {"newPassword", "pw-k3-new"}}.dump());
         }},
        {"deactivation", "k4",
         [&](const std::string& account, const std::string&) {
             call_ok("admin_update_user_account",
                     Json{{"id", account}, {"isActive", false}}.dump());
         }},
        {"the holder leaves", "k5",
         [&](const std::string& account, const std::string&) {
             exec("UPDATE user_accounts SET employee_id = 'e7' WHERE id = ?1", {account});
             call_ok("update_employee",
                     R"({"id":"e7","data":{"name":"店员","status":"resigned"}})");
         }},
        {"the holder is deleted", "k6",
         [&](const std::string& account, const std::string&) {
             exec("UPDATE user_accounts SET employee_id = 'e8' WHERE id = ?1", {account});
             call_ok("delete_employee", R"({"id":"e8"})");
         }},
    };
    ASSERT_EQ(login_from("127.0.0.70", "admin", "Own3r-pw").status, 200);
    const std::string keys_of = "SELECT COUNT(*) FROM device_keys WHERE user_account_id = ";
    std::string ended_key;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string account = add_account(c.username, "pw-" + c.username);
        auto r = login_from("127.0.0.70", c.username, "pw-" + c.username);
        ASSERT_EQ(r.status, 200) << r.body;
        if (ended_key.empty()) ended_key = json(r)["device_key"];
        EXPECT_EQ(count(keys_of + "'" + account + "'"), 1);
        c.end(account, json(r)["token"]);
        EXPECT_EQ(count(keys_of + "'" + account + "'"), 0);
        // Another account's key stays through this one's end.
        EXPECT_EQ(count(keys_of + "'ua-admin'"), 1);
    }

    // The ended key of the device's own change is no key: while ten addresses' failures pace
    // k1, the phone presenting it waits its turn like a stranger.
    for (const auto& a : loopback_addresses(2, 10))
        EXPECT_EQ(login_from(a, "k1", "guess").status, 401);
    EXPECT_EQ(login_from("127.0.0.71", "k1", "guess").status, 401);  // the paced check
    EXPECT_EQ(login_from("127.0.0.70", "k1", "pw-k1-new", ended_key).status, 429);
}

}  // namespace
}  // namespace pos::test
