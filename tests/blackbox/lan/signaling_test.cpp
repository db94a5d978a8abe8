// The signaling socket and its registry: admission, entries bound to their session, the
// signature request and the tablet list, and sockets closed when their session ends.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "commands/auth/session.hpp"
#include "commands/settings/devices.hpp"
#include "core/clock.hpp"
#include "core/session_ends.hpp"
#include "lan/lan_fixture.hpp"
#include "lan/ws_client.hpp"

namespace pos::test {
namespace {

class Signaling : public ApiOnlyFixture {
  protected:
    void SetUp() override {
        ApiOnlyFixture::SetUp();
        // A cashier's tablet: only an account that may take a signature is sent requests.
        add_account("tab", "pw-tab", {"mobile.access", "billing.create"});
        exec(
            "INSERT INTO employees (id, name, created_at, updated_at) VALUES "
            "('e-tab', '前台小王', '2025-01-01 09:00:00', '2025-01-01 09:00:00')");
        exec("UPDATE user_accounts SET employee_id = 'e-tab' WHERE id = 'acc-tab'");
        token_ =
            device_login("tab", "pw-tab", {{"device_name", "平板"}, {"device_type", "tablet"}});
    }
    // The device login as the phone pages send it, with the device's own fields.
    std::string device_login(const std::string& username, const std::string& password,
                             Json device) {
        device["username"] = username;
        device["password"] = password;
        auto r = post_json("/api/auth/login", device.dump());
        EXPECT_EQ(r.status, 200) << r.body;
        return json(r).value("token", "");
    }

    std::unique_ptr<WsClient> open(const std::string& query) {
        return std::make_unique<WsClient>(port(), "/api/ws?" + query);
    }
    Json tablets() { return json(get("/api/connected-tablets")); }
    Json request(const Json& body) {
        auto r = post_json("/api/signature/request", body.dump());
        EXPECT_EQ(r.status, 200) << r.body;
        return json(r);
    }
    // The registry changes on the server's threads: asks until the list has n entries. Its
    // bound is a time far beyond any wait, not a count of asks, whose length would depend on
    // how fast the asks are answered while the server's thread waits for a core.
    bool tablets_become(std::size_t n) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            if (tablets().size() == n) return true;
            std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < give_up);
        return false;
    }
    // The roads that end every session of the account "tab", each through its own command;
    // each leaves the account able to log in again with its password.
    using Roads = std::vector<std::pair<std::string, std::function<void()>>>;
    Roads account_roads() {
        return {
            {"a newer login", [&] { login("tab", "pw-tab"); }},
            {"an administrator's password reset",
             [&] {
                 ASSERT_TRUE(
                     call("admin_reset_password", R"({"id":"acc-tab","newPassword":"pw-tab"})"));
                 exec("UPDATE user_accounts SET must_change_password = 0 WHERE id = 'acc-tab'");
             }},
            {"deactivation",
             [&] {
                 ASSERT_TRUE(
                     call("admin_update_user_account", R"({"id":"acc-tab","isActive":false})"));
                 exec("UPDATE user_accounts SET is_active = 1 WHERE id = 'acc-tab'");
             }},
            {"a password change on the LAN",
             [&] {
                 auto r = post_json("/api/auth/change-password",
                                    R"({"old_password":"pw-tab","new_password":"pw-tab"})",
                                    {bearer(token_)});
                 ASSERT_EQ(r.status, 200) << r.body;
             }},
            {"the own password change on the PC",
             [&] {
                 ASSERT_TRUE(call("pc_login", R"({"username":"tab","password":"pw-tab"})"));
                 ASSERT_TRUE(call("pc_change_password",
                                  R"({"oldPassword":"pw-tab","newPassword":"pw-tab"})"));
             }},
        };
    }
    // Writes the store as another program would: through a SQLite connection of its own, with
    // no notice to the service.
    void write_elsewhere(const std::string& sql) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(db_file().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK) sqlite3_busy_timeout(db, 5000);
        char* err = nullptr;
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        std::string why = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << why;
    }
    // The ways another program (or a clock moved back) leaves the session of token_ no longer
    // valid, each as the statement that does it to the session's row, at the clock of
    // kCheckNow.
    static constexpr DateTime kCheckNow{2030, 3, 8, 10, 0, 0};
    struct Ending {
        const char* how;
        const char* set;
    };
    static constexpr Ending kEndings[] = {
        {"ended", "status = 'disconnected'"},
        {"its token replaced", "auth_token = 'another-hash'"},
        {"idle for 8 days", "last_seen = '2030-02-28 09:59:59'"},
        {"logged in 31 days ago", "connected_at = '2030-02-05 10:00:00'"},
        {"used 6 minutes ahead of the clock", "last_seen = '2030-03-08 10:06:00'"},
        {"logged in 6 minutes ahead of the clock",
         "connected_at = '2030-03-08 10:06:00', last_seen = '2030-03-08 10:06:00'"},
    };
    void end_elsewhere(const Ending& e) {
        write_elsewhere(std::string("UPDATE connected_devices SET ") + e.set +
                        " WHERE user_account_id = 'acc-tab' AND status = 'active'");
    }
    std::string token_;
};

TEST_F(Signaling, AdmissionNeedsAnActiveSessionToken) {
    EXPECT_EQ(open("device_id=a")->status(), 401);
    auto unknown = open("device_id=a&auth_token=nope");
    EXPECT_EQ(unknown->status(), 401);
    EXPECT_EQ(Json::parse(unknown->refusal_body())["error"], "未登录或会话已过期");
    EXPECT_EQ(Json::parse(open("device_id=a")->refusal_body())["error"], "缺少认证信息");
    // A session whose account still holds its initial password opens no channel.
    exec("UPDATE user_accounts SET must_change_password = 1 WHERE id = 'acc-tab'");
    auto initial = open("device_id=a&auth_token=" + token_);
    EXPECT_EQ(initial->status(), 403);
    EXPECT_EQ(Json::parse(initial->refusal_body())["error"], "请先修改初始密码");
    EXPECT_EQ(tablets(), Json::array());
}

// The list names each device as its login named the session, by kind and holder: the socket's
// own name ("手机" from every phone page, tablets included) names no kind.
TEST_F(Signaling, DefaultsAndRegistration) {
    add_account("tab2", "pw-tab2", {"mobile.access", "billing.create"});
    auto a = open("auth_token=" + token_);
    auto b = open("device_name=%E6%89%8B%E6%9C%BA&auth_token=" + token_);
    auto named =
        open("device_id=&device_name=%E5%B9%B3%E6%9D%BF&auth_token=" + login("tab2", "pw-tab2"));
    ASSERT_EQ(a->status(), 101);
    ASSERT_EQ(b->status(), 101);
    ASSERT_EQ(named->status(), 101);
    ASSERT_TRUE(tablets_become(3));
    int tablet = 0;
    for (const auto& t : tablets()) {
        if (t["user_account_id"] == "acc-tab") {
            ++tablet;
            EXPECT_EQ(t["device_name"], "平板 · 前台小王");
            EXPECT_EQ(t["device_id"].get<std::string>().size(), 36u);
        } else {
            EXPECT_EQ(t["user_account_id"], "acc-tab2");
            EXPECT_EQ(t["device_name"], "手机 · tab2");  // its login named no kind
            EXPECT_EQ(t["device_id"], "");               // an empty id is used as given
        }
    }
    EXPECT_EQ(tablet, 2);
}

// A device's own words reach the log escaped: no name can forge a line.
TEST_F(Signaling, TheDeviceNameIsLoggedEscaped) {
    testing::internal::CaptureStdout();
    auto dev =
        open("device_id=a%0Db&device_name=Pad%0A%5BSignaling%5D%20forged&auth_token=" + token_);
    ASSERT_EQ(dev->status(), 101);
    ASSERT_TRUE(tablets_become(1));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Device connected: Pad\\x0a[Signaling] forged (a\\x0db) user=acc-tab\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("\n[Signaling] forged"), std::string::npos) << log;
}

// A signaling message is a short JSON object: one over 64 KiB ends the channel.
TEST_F(Signaling, AMessageOverTheLimitEndsTheChannel) {
    auto dev = open("device_id=d&auth_token=" + token_);
    ASSERT_EQ(dev->status(), 101);
    ASSERT_TRUE(tablets_become(1));
    dev->send(std::string(64 * 1024, 'x'));
    EXPECT_EQ(request({{"order_id", "o"}, {"device_id", "d"}})["success"], true);
    EXPECT_EQ(dev->read(), R"({"type":"signature_request","order_id":"o","order_no":null,)"
                           R"("customer_name":null,"amount":null})");
    dev->send(std::string(64 * 1024 + 1, 'x'));
    EXPECT_TRUE(dev->ends());
    EXPECT_TRUE(tablets_become(0));
}

TEST_F(Signaling, AnIdOfAnotherSessionIsRefusedAndTheSameSessionReplaces) {
    add_account("other", "pw-other");
    std::string other = login("other", "pw-other");
    auto first = open("device_id=d1&auth_token=" + token_);
    ASSERT_EQ(first->status(), 101);
    ASSERT_TRUE(tablets_become(1));
    auto thief = open("device_id=d1&auth_token=" + other);
    EXPECT_EQ(thief->status(), 409);
    EXPECT_EQ(Json::parse(thief->refusal_body())["error"], "该设备ID已被其他会话使用");

    auto second = open("device_id=d1&device_name=new&auth_token=" + token_);
    ASSERT_EQ(second->status(), 101);
    ASSERT_EQ(tablets()[0]["device_name"], "平板 · 前台小王");
    // The replaced connection gets nothing more; when its device leaves the newer entry stays.
    first->close();
    EXPECT_EQ(request({{"order_id", "o1"}, {"device_id", "d1"}})["success"], true);
    EXPECT_EQ(Json::parse(second->read().value_or("null"))["order_id"], "o1");
    EXPECT_EQ(tablets().size(), 1u);
}

// Each login names its session by the device's kind and the account's holder, so that the
// device list and the signature answer tell a tablet from a phone and one person from another.
TEST_F(Signaling, ALoginNamesItsSessionByKindAndHolder) {
    add_account("li", "pw-li");
    struct Case {
        Json device;
        const char* name;
    } cases[] = {
        {Json{{"device_name", "平板"}, {"device_type", "tablet"}}, "平板 · li"},
        {Json{{"device_name", "手机"}, {"device_type", "phone"}}, "手机 · li"},
        {Json{{"device_name", "Pad"}, {"device_type", "tablet"}}, "平板 · li"},
        {Json{{"device_name", "收银台"}}, "收银台 · li"},
        {Json::object(), "手机 · li"},
    };
    for (const auto& c : cases) {
        device_login("li", "pw-li", c.device);
        EXPECT_EQ(
            conn()
                .query_value<std::string>(
                    "SELECT device_name FROM connected_devices WHERE user_account_id = 'acc-li' "
                    "AND status = 'active'")
                .value_or(""),
            c.name)
            << c.device.dump();
    }
    // The employee's name stands for an account that has one.
    EXPECT_EQ(conn()
                  .query_value<std::string>(
                      "SELECT device_name FROM connected_devices WHERE user_account_id = 'acc-tab'")
                  .value_or(""),
              "平板 · 前台小王");
}

TEST_F(Signaling, SignatureRequestAnswers) {
    EXPECT_EQ(request({{"order_id", "o"}}), (Json{{"success", false},
                                                  {"message", "没有已连接的移动设备"},
                                                  {"target_device", nullptr}}));
    EXPECT_EQ(request({{"order_id", "o"}, {"device_id", "x"}})["message"], "指定的设备未连接");
    auto dev = open("device_id=t1&device_name=Pad&auth_token=" + token_);
    ASSERT_TRUE(tablets_become(1));
    dev->send(R"({"type":"ping"})");  // read and dropped
    EXPECT_EQ(request({{"order_id", "o"}, {"device_id", ""}})["message"], "指定的设备未连接");
    EXPECT_EQ(request({{"order_id", "o1"}, {"user_account_id", "nobody"}}),
              (Json{{"success", true},
                    {"message", "签字请求已发送"},
                    {"target_device", "平板 · 前台小王"}}));
    request({{"order_id", "o2"},
             {"order_no", "N2"},
             {"customer_name", "王丽"},
             {"amount", 12.5},
             {"device_id", "t1"},
             {"user_account_id", "nobody"}});
    EXPECT_EQ(dev->read(), R"({"type":"signature_request","order_id":"o1","order_no":null,)"
                           R"("customer_name":null,"amount":null})");
    EXPECT_EQ(dev->read(), R"({"type":"signature_request","order_id":"o2","order_no":"N2",)"
                           R"("customer_name":"王丽","amount":12.5})");
    // Not JSON, or without order_id: the body reader refuses.
    EXPECT_EQ(post_json("/api/signature/request", R"({"amount":1})").status, 422);
    // The device closes: its entry goes.
    dev->close();
    EXPECT_TRUE(tablets_become(0));
}

// Signature requests go only to devices whose account holds billing.create, whatever the
// request names; the fallback without a device id picks among those. A guest gets no socket at
// all, even one given the key.
TEST_F(Signaling, OnlyASigningAccountsDeviceIsSentARequest) {
    add_account("viewer", "pw-v", {"mobile.access", "billing.view"});
    std::string viewer = login("viewer", "pw-v");
    auto guest_login = post_json("/api/auth/guest", "");
    ASSERT_EQ(guest_login.status, 200) << guest_login.body;
    std::string guest = json(guest_login).value("token", "");
    // Even a guest account given the key is no signer.
    exec(
        "INSERT INTO account_permissions (id, account_id, permission_key, granted) SELECT "
        "'gp', user_account_id, 'billing.create', 1 FROM connected_devices WHERE status = "
        "'active' AND user_account_id NOT IN ('acc-tab', 'acc-viewer')");
    auto v = open("device_id=v&device_name=V&auth_token=" + viewer);
    auto g = open("device_id=g&device_name=G&auth_token=" + guest);
    ASSERT_EQ(v->status(), 101);
    EXPECT_EQ(g->status(), 403);
    EXPECT_EQ(Json::parse(g->refusal_body()),
              Json::parse(R"({"success": false, "error": "该账号不能接收签名请求"})"));
    ASSERT_TRUE(tablets_become(1));
    for (const Json& body :
         {Json{{"order_id", "o"}}, Json{{"order_id", "o"}, {"user_account_id", "acc-viewer"}}})
        EXPECT_EQ(request(body)["message"], "没有已连接的移动设备") << body.dump();
    for (const char* id : {"v", "g"})
        EXPECT_EQ(request({{"order_id", "o"}, {"device_id", id}})["message"], "指定的设备未连接")
            << id;
    // The signer's tablet connects: the fallback and the account's own name find it.
    auto t = open("device_id=t&device_name=T&auth_token=" + token_);
    ASSERT_TRUE(tablets_become(2));
    EXPECT_EQ(request({{"order_id", "o1"}})["target_device"], "平板 · 前台小王");
    EXPECT_EQ(request({{"order_id", "o2"}, {"user_account_id", "acc-viewer"}})["target_device"],
              "平板 · 前台小王");
    EXPECT_EQ(t->read(), R"({"type":"signature_request","order_id":"o1","order_no":null,)"
                         R"("customer_name":null,"amount":null})");
    // Every socket closes after what was queued for it: nothing had been queued for the others.
    post_sessions_ended({.account_id = std::nullopt, .device_row = std::nullopt, .all = true});
    EXPECT_EQ(v->read(), std::nullopt);
    EXPECT_EQ(g->read(), std::nullopt);
    EXPECT_EQ(t->read(), R"({"type":"signature_request","order_id":"o2","order_no":null,)"
                         R"("customer_name":null,"amount":null})");
}

// Every road that ends a session closes its socket and drops its entry.
TEST_F(Signaling, EndingTheSessionClosesTheSocket) {
    auto row = [&] {
        return conn().query_value<std::string>(
            "SELECT id FROM connected_devices WHERE status = 'active' LIMIT 1");
    };
    Roads roads = account_roads();
    roads.emplace_back("disconnect_device",
                       [&] { ASSERT_TRUE(commands::settings::disconnect_device(*row())); });
    for (auto& [name, end] : roads) {
        SCOPED_TRACE(name);
        token_ = login("tab", "pw-tab");
        auto dev = open("device_id=t&auth_token=" + token_);
        ASSERT_EQ(dev->status(), 101);
        ASSERT_TRUE(tablets_become(1));
        end();
        EXPECT_TRUE(dev->ends());
        EXPECT_TRUE(tablets_become(0));
        EXPECT_EQ(request({{"order_id", "o"}})["message"], "没有已连接的移动设备");
    }
}

// A session ended where the service hears no notice (another program on the store, or a clock
// moved back) is checked before each request: its socket is closed with 1008 and sent nothing,
// and the request goes to a device whose session holds, or to none.
TEST_F(Signaling, ASessionEndedElsewhereIsClosedBeforeItIsSentARequest) {
    set_fixed_now(kCheckNow);
    add_account("tab2", "pw-tab2", {"mobile.access", "billing.create"});
    for (const auto& e : kEndings) {
        for (bool named : {true, false}) {
            SCOPED_TRACE(std::string(e.how) + (named ? ", named" : ", any device"));
            token_ = login("tab", "pw-tab");
            auto dev = open("device_id=t&auth_token=" + token_);
            ASSERT_EQ(dev->status(), 101);
            ASSERT_TRUE(tablets_become(1));
            end_elsewhere(e);
            Json body = {{"order_id", "o"}};
            if (named) body["device_id"] = "t";
            EXPECT_EQ(request(body)["message"],
                      named ? "指定的设备未连接" : "没有已连接的移动设备");
            EXPECT_EQ(dev->read(), std::nullopt);
            EXPECT_EQ(dev->close_code(), 1008);
            EXPECT_TRUE(tablets_become(0));
        }
    }
    // With a live device beside it, a request meant for the ended session's account goes to the
    // live one instead.
    token_ = login("tab", "pw-tab");
    auto ended = open("device_id=t&auth_token=" + token_);
    auto live = open("device_id=u&auth_token=" + login("tab2", "pw-tab2"));
    ASSERT_TRUE(tablets_become(2));
    end_elsewhere(kEndings[0]);
    EXPECT_EQ(request({{"order_id", "o"}, {"user_account_id", "acc-tab"}})["target_device"],
              "手机 · tab2");
    EXPECT_EQ(ended->read(), std::nullopt);
    EXPECT_EQ(ended->close_code(), 1008);
    EXPECT_EQ(Json::parse(live->read().value_or("{}")).value("order_id", ""), "o");
}

// A tablet's session is kept in memory after a request, as a phone's is: whatever ends it or
// takes its signing key away, in this process or another, takes effect on the next request.
TEST_F(Signaling, AKeptTabletSessionFollowsEveryChangeOfTheStore) {
    set_fixed_now(kCheckNow);
    Roads roads = account_roads();
    for (const auto& e : kEndings) roads.emplace_back(e.how, [&] { end_elsewhere(e); });
    const std::size_t ends = roads.size();
    roads.emplace_back("its key taken away", [&] {
        exec(
            "UPDATE account_permissions SET granted = 0 WHERE account_id = 'acc-tab' AND "
            "permission_key = 'billing.create'");
    });
    roads.emplace_back("its key taken away elsewhere", [&] {
        write_elsewhere(
            "DELETE FROM account_permissions WHERE account_id = 'acc-tab' AND permission_key = "
            "'billing.create'");
    });
    roads.emplace_back("a password change required elsewhere", [&] {
        write_elsewhere("UPDATE user_accounts SET must_change_password = 1 WHERE id = 'acc-tab'");
    });
    for (std::size_t i = 0; i < roads.size(); ++i) {
        SCOPED_TRACE(roads[i].first);
        exec("DELETE FROM account_permissions WHERE account_id = 'acc-tab'");
        exec(
            "INSERT INTO account_permissions (id, account_id, permission_key, granted) VALUES "
            "('k1', 'acc-tab', 'mobile.access', 1), ('k2', 'acc-tab', 'billing.create', 1)");
        exec("UPDATE user_accounts SET must_change_password = 0 WHERE id = 'acc-tab'");
        token_ = login("tab", "pw-tab");
        auto dev = open("device_id=t&auth_token=" + token_);
        ASSERT_EQ(dev->status(), 101);
        ASSERT_TRUE(tablets_become(1));
        // The first request reads the session and keeps it; the second finds it kept.
        for (const char* order : {"o1", "o2"}) {
            EXPECT_EQ(request({{"order_id", order}})["success"], true);
            EXPECT_EQ(Json::parse(dev->read().value_or("{}")).value("order_id", ""), order);
        }
        roads[i].second();
        EXPECT_EQ(request({{"order_id", "o3"}})["message"], "没有已连接的移动设备");
        if (i < ends) {
            EXPECT_EQ(dev->read(), std::nullopt);
            EXPECT_EQ(dev->close_code(), 1008);
        } else {
            // Still open, and offered nothing more: the close shows nothing was queued.
            post_sessions_ended(
                {.account_id = std::nullopt, .device_row = std::nullopt, .all = true});
            EXPECT_EQ(dev->read(), std::nullopt);
        }
        EXPECT_TRUE(tablets_become(0));
    }
}

// A session that ends in this process closes its sockets with the same code.
TEST_F(Signaling, ASocketClosedForItsSessionsEndSays1008) {
    auto dev = open("device_id=t&auth_token=" + token_);
    ASSERT_TRUE(tablets_become(1));
    ASSERT_TRUE(commands::settings::disconnect_device(*conn().query_value<std::string>(
        "SELECT id FROM connected_devices WHERE status = 'active'")));
    EXPECT_TRUE(dev->ends());
    EXPECT_EQ(dev->close_code(), 1008);
}

// The sheet shows the stored order: its number, customer and amount, whatever the request's
// body says; an order not stored yet keeps the body's values.
TEST_F(Signaling, AStoredOrderIsSentAsStored) {
    std::string customer = call_ok("create_customer", R"({"data":{"name":"王丽"}})")["id"];
    exec(
        "INSERT INTO orders (id, order_no, customer_id, total_amount, final_amount, created_at) "
        "VALUES ('o-1', 'ORD20300308001', ?1, 100, 88.5, '2030-03-08 10:00:00'), "
        "('o-walk', 'ORD20300308002', NULL, 20, 20, '2030-03-08 10:05:00')",
        {customer});
    auto dev = open("device_id=t&auth_token=" + token_);
    ASSERT_TRUE(tablets_become(1));
    struct Case {
        Json body;
        const char* sent;
    } cases[] = {
        {{{"order_id", "o-1"}, {"order_no", "o-1"}, {"customer_name", "冒名"}, {"amount", 0.01}},
         R"({"type":"signature_request","order_id":"o-1","order_no":"ORD20300308001",)"
         R"("customer_name":"王丽","amount":88.5})"},
        {{{"order_id", "o-1"}},
         R"({"type":"signature_request","order_id":"o-1","order_no":"ORD20300308001",)"
         R"("customer_name":"王丽","amount":88.5})"},
        {{{"order_id", "o-walk"}, {"customer_name", "冒名"}, {"amount", 1}},
         R"({"type":"signature_request","order_id":"o-walk","order_no":"ORD20300308002",)"
         R"("customer_name":null,"amount":20.0})"},
        {{{"order_id", "o-new"}, {"order_no", "N1"}, {"customer_name", "张三"}, {"amount", 5}},
         R"({"type":"signature_request","order_id":"o-new","order_no":"N1",)"
         R"("customer_name":"张三","amount":5.0})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(request(c.body)["success"], true) << c.body.dump();
        EXPECT_EQ(dev->read(), c.sent) << c.body.dump();
    }
}

// A dropped tablet's id stays its session's for 10 minutes by the store's clock: another
// session's claim is refused, its own session takes it back, and it is free once the time has
// passed or its session has ended.
TEST_F(Signaling, ADroppedDevicesIdStaysItsSessionsForTenMinutes) {
    const DateTime start{2030, 3, 8, 10, 0, 0};
    set_fixed_now(start);
    token_ = login("tab", "pw-tab");
    add_account("tab2", "pw-tab2", {"mobile.access", "billing.create"});
    const std::string other = login("tab2", "pw-tab2");
    auto drop = [&] {
        auto dev = open("device_id=d1&auth_token=" + token_);
        ASSERT_EQ(dev->status(), 101);
        ASSERT_TRUE(tablets_become(1));
        dev->close();
        ASSERT_TRUE(tablets_become(0));
    };
    auto claim_by_other = [&] { return open("device_id=d1&auth_token=" + other); };

    drop();
    for (std::int64_t s : {0, 60, 599}) {
        set_fixed_now(start.plus_seconds(s));
        auto thief = claim_by_other();
        EXPECT_EQ(thief->status(), 409) << s;
        EXPECT_EQ(Json::parse(thief->refusal_body()).value("error", ""),
                  "该设备ID为其上次连接的会话保留，请10分钟后再试")
            << s;
    }
    EXPECT_EQ(request({{"order_id", "o"}, {"device_id", "d1"}})["message"], "指定的设备未连接");
    // Its own session comes back within the time, and leaves again.
    drop();
    set_fixed_now(start.plus_seconds(599 + 599));
    EXPECT_EQ(claim_by_other()->status(), 409);
    set_fixed_now(start.plus_seconds(599 + 600));
    {
        auto now_free = claim_by_other();
        EXPECT_EQ(now_free->status(), 101);
        ASSERT_TRUE(tablets_become(1));
        now_free->close();
        ASSERT_TRUE(tablets_become(0));
    }
    // The other session dropped it now, and then ended: its reservation goes with it.
    EXPECT_EQ(open("device_id=d1&auth_token=" + token_)->status(), 409);
    login("tab2", "pw-tab2");
    EXPECT_EQ(open("device_id=d1&auth_token=" + token_)->status(), 101);
}

// The notice that closes the sockets comes only once the session's end is committed: a socket
// admitted in between would otherwise see the session still active and stay open.
TEST_F(Signaling, TheSessionEndNoticeFollowsTheCommit) {
    std::vector<std::string> seen;  // the account's active device rows, as others see them
    auto id = subscribe_session_ends([&](const SessionsEnded& ended) {
        if (ended.account_id != "acc-tab") return;
        auto c = conn();
        seen.push_back(std::to_string(
            *c.query_value<std::int64_t>("SELECT COUNT(*) FROM connected_devices WHERE "
                                         "user_account_id = 'acc-tab' AND status = 'active'")));
    });
    Roads roads = account_roads();
    for (auto& [name, end] : roads) {
        SCOPED_TRACE(name);
        token_ = login("tab", "pw-tab");
        seen.clear();
        end();
        // A newer login leaves its own new session active; the old one is ended.
        std::string left = name == "a newer login" ? "1" : "0";
        EXPECT_EQ(seen, std::vector<std::string>{left});
    }
    unsubscribe_session_ends(id);
}

class SignalingIdle : public Signaling {
  protected:
    void SetUp() override {
        options_.ws_idle_timeout = std::chrono::milliseconds(300);
        Signaling::SetUp();
        restart_server();
        token_ = login("tab", "pw-tab");
    }
};

TEST_F(SignalingIdle, ASilentSocketIsClosed) {
    // A raw socket never answers the server's pings: a vanished device.
    RawConnection c(port());
    ASSERT_TRUE(c.send("GET /api/ws?device_id=t&auth_token=" + token_ +
                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: "
                       "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                       "Sec-WebSocket-Version: 13\r\n\r\n"));
    ASSERT_EQ(c.read_response(std::chrono::seconds(5)).status, 101);
    ASSERT_TRUE(tablets_become(1));
    EXPECT_TRUE(c.closed_within(std::chrono::seconds(5)));
    EXPECT_TRUE(tablets_become(0));
    // A client that reads answers the pings and stays.
    auto dev = open("device_id=u&auth_token=" + token_);
    ASSERT_EQ(dev->status(), 101);
    EXPECT_EQ(request({{"order_id", "o"}, {"device_id", "u"}})["success"], true);
    EXPECT_TRUE(dev->read().has_value());
}

// The sessions of open sockets are checked at the server's period as well, with no request in
// sight: a session another program ended closes its socket with 1008 within a period, and a
// live one stays.
class SignalingChecked : public Signaling {
  protected:
    void SetUp() override {
        options_.session_check_period = std::chrono::milliseconds(20);
        Signaling::SetUp();
        restart_server();
    }
};

TEST_F(SignalingChecked, ASessionEndedElsewhereIsClosedWithinAPeriod) {
    set_fixed_now(kCheckNow);
    add_account("tab2", "pw-tab2", {"mobile.access", "billing.create"});
    auto live = open("device_id=u&auth_token=" + login("tab2", "pw-tab2"));
    ASSERT_EQ(live->status(), 101);
    for (const auto& e : kEndings) {
        SCOPED_TRACE(e.how);
        token_ = login("tab", "pw-tab");
        auto dev = open("device_id=t&auth_token=" + token_);
        ASSERT_EQ(dev->status(), 101);
        ASSERT_TRUE(tablets_become(2));
        end_elsewhere(e);
        EXPECT_TRUE(dev->ends());
        EXPECT_EQ(dev->close_code(), 1008);
        EXPECT_TRUE(tablets_become(1));
    }
    EXPECT_EQ(request({{"order_id", "o"}})["target_device"], "手机 · tab2");
    EXPECT_EQ(Json::parse(live->read().value_or("{}")).value("order_id", ""), "o");
}

class SignalingFromTheLan : public Signaling {
  protected:
    void SetUp() override {
        options_.loopback_is_lan = true;
        Signaling::SetUp();
        restart_server();
    }
};

TEST_F(SignalingFromTheLan, ALanPeerNeedsTheKeys) {
    EXPECT_EQ(get("/api/connected-tablets").status, 401);
    EXPECT_EQ(post_json("/api/signature/request", R"({"order_id":"o"})").status, 401);
    add_account("cashier", "pw-c", {"mobile.access", "billing.create"});
    add_account("manager", "pw-m", {"mobile.access", "settings.*"});
    std::string cashier = login("cashier", "pw-c");
    std::string manager = login("manager", "pw-m");
    auto denied = get("/api/connected-tablets", {bearer(cashier)});
    EXPECT_EQ(denied.status, 403);
    EXPECT_EQ(json(denied)["error"], "没有权限执行该操作");
    EXPECT_EQ(get("/api/connected-tablets", {bearer(manager)}).status, 200);
    EXPECT_EQ(post_json("/api/signature/request", R"({"order_id":"o"})", {bearer(manager)}).status,
              403);
    auto ok = post_json("/api/signature/request", R"({"order_id":"o"})", {bearer(cashier)});
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(json(ok)["message"], "没有已连接的移动设备");
}

// A device's request shows the tablet only what its caller may see: a stored order outside the
// caller's order scope is one not stored yet (the request's own values, no number of the
// store's); its own order is sent as stored.
TEST_F(SignalingFromTheLan, AnOrderOutsideTheCallersScopeIsSentAsNotStored) {
    add_account("tech", "pw-tech", {"mobile.access", "billing.create"});
    exec(
        "INSERT INTO employees (id, name, created_at, updated_at) VALUES ('e-tech', '技师小李', "
        "'2025-01-01 09:00:00', '2025-01-01 09:00:00')");
    exec("UPDATE user_accounts SET employee_id = 'e-tech' WHERE id = 'acc-tech'");
    std::string customer = call_ok("create_customer", R"({"data":{"name":"王丽"}})")["id"];
    exec(
        "INSERT INTO orders (id, order_no, customer_id, total_amount, final_amount, created_by, "
        "created_at) VALUES ('o-other', 'ORD20300308001', ?1, 168, 168, 'e-someone', "
        "'2030-03-08 10:00:00'), ('o-own', 'ORD20300308002', ?1, 98, 98, 'e-tech', "
        "'2030-03-08 10:05:00')",
        {customer});
    const std::string tech = login("tech", "pw-tech");
    token_ = device_login("tab", "pw-tab", {{"device_name", "平板"}, {"device_type", "tablet"}});
    auto dev = open("device_id=t&auth_token=" + token_);
    ASSERT_EQ(dev->status(), 101) << dev->refusal_body();
    // The registry changes on the server's threads: the list, as a manager reads it from here.
    add_account("manager", "pw-m", {"mobile.access", "settings.*"});
    const std::string manager = login("manager", "pw-m");
    bool listed = false;
    for (int i = 0; i < 500 && !listed; ++i)
        listed = json(get("/api/connected-tablets", {bearer(manager)})).size() == 1;
    ASSERT_TRUE(listed);
    struct Case {
        Json body;
        const char* sent;
    } cases[] = {
        {{{"order_id", "o-other"},
          {"order_no", "ORD-FAKE"},
          {"customer_name", "张三"},
          {"amount", 1}},
         R"({"type":"signature_request","order_id":"o-other","order_no":null,)"
         R"("customer_name":"张三","amount":1.0})"},
        {{{"order_id", "o-other"}},
         R"({"type":"signature_request","order_id":"o-other","order_no":null,)"
         R"("customer_name":null,"amount":null})"},
        {{{"order_id", "o-own"}, {"customer_name", "冒名"}},
         R"({"type":"signature_request","order_id":"o-own","order_no":"ORD20300308002",)"
         R"("customer_name":"王丽","amount":98.0})"},
    };
    for (const auto& c : cases) {
        auto r = post_json("/api/signature/request", c.body.dump(), {bearer(tech)});
        EXPECT_EQ(json(r)["success"], true) << c.body.dump() << r.body;
        EXPECT_EQ(dev->read(), c.sent) << c.body.dump();
    }
}

// The desktop's signature request needs neither a session nor the database: it is answered
// while every database thread is taken.
class SignalingWithBusyPool : public Signaling {
  protected:
    SignalingWithBusyPool() {
        auto routes = lan::api_routes();
        routes.push_back({.method = "GET", .path = "/api/hold", .handler = [this](lan::RouteCtx&) {
                              std::unique_lock lock(m_);
                              ++held_;
                              cv_.notify_all();
                              cv_.wait(lock, [&] { return released_; });
                              return lan::text_reply(200, "held");
                          }});
        routes_ = std::move(routes);
    }
    void TearDown() override {
        release();
        for (auto& h : holders_) h.join();
        Signaling::TearDown();
    }
    // Takes every database thread (the fixture starts two).
    bool hold_pool() {
        for (int i = 0; i < 2; ++i) holders_.emplace_back([this] { (void)get("/api/hold"); });
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ == 2; });
    }
    void release() {
        std::lock_guard lock(m_);
        released_ = true;
        cv_.notify_all();
    }
    std::future<HttpResponse> post_later() {
        return std::async(std::launch::async, [this] {
            return post_json("/api/signature/request", R"({"order_id":"o"})");
        });
    }

    std::mutex m_;
    std::condition_variable cv_;
    int held_ = 0;
    bool released_ = false;
    std::vector<std::thread> holders_;
};

TEST_F(SignalingWithBusyPool, TheDesktopsRequestDoesNotWaitForTheDatabase) {
    ASSERT_TRUE(hold_pool());
    auto desktop = post_later();
    bool answered = desktop.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release();
    ASSERT_TRUE(answered);
    auto r = desktop.get();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(json(r)["message"], "没有已连接的移动设备");
}

// The desktop commands through the harness, on the store the server uses.
TEST_F(Signaling, DeviceCommandsThroughTheHarness) {
    std::istringstream out(run_harness(home(), {"lines"},
                                       R"({"cmd":"get_connected_devices","args":{}})"
                                       "\n"));
    std::string line;
    std::getline(out, line);
    Json list = Json::parse(line)["ok"];
    ASSERT_EQ(list.size(), 1u) << line;
    EXPECT_EQ(list[0]["username"], "tab");
    EXPECT_EQ(list[0]["status"], "active");
    EXPECT_FALSE(list[0].contains("auth_token"));
    std::vector<std::string> keys;
    for (auto& [k, v] : list[0].items()) keys.push_back(k);
    EXPECT_EQ(keys.size(), 11u);

    std::string id = list[0]["id"];
    EXPECT_EQ(Json::parse(run_harness(
                  home(), {"call", "disconnect_device", Json{{"deviceId", id}}.dump()}))["ok"],
              true);
    EXPECT_EQ(get("/api/auth/me", {bearer(token_)}).status, 401);
    Json missing = Json::parse(run_harness(home(), {"call", "disconnect_device", "{}"}));
    EXPECT_TRUE(missing.contains("err")) << missing;
}

}  // namespace
}  // namespace pos::test
