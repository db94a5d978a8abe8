// Signaling sockets have their own budget: at most two open sockets per session, four per peer
// address and 64 in all (beyond: 429), none for the shared guest account, and an open socket
// holds no place under the HTTP connection cap.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "lan/lan_fixture.hpp"
#include "lan/ws_client.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;

const Json kTooMany = Json::parse(R"({"success": false, "error": "连接过多，请稍后再试"})");

class LanSocketBudget : public ApiOnlyFixture {
  protected:
    // A fresh staff session of its own account.
    std::string staff(const std::string& name) {
        add_account(name, "pw", {"mobile.access", "billing.create"});
        return login(name, "pw");
    }
    std::unique_ptr<WsClient> open(const std::string& token, const std::string& from = "") {
        return std::make_unique<WsClient>(port(), "/api/ws?auth_token=" + token, from);
    }
    static void expect_too_many(const WsClient& ws) {
        EXPECT_EQ(ws.status(), 429);
        EXPECT_EQ(Json::parse(ws.refusal_body()), kTooMany);
    }
    std::size_t tablets() { return json(get("/api/connected-tablets")).size(); }
};

TEST_F(LanSocketBudget, TwoPerSessionAndFourPerPeer) {
    const std::string a = staff("a"), b = staff("b"), c = staff("c");
    std::vector<std::unique_ptr<WsClient>> open_sockets;
    for (const auto* token : {&a, &a, &b, &b}) {
        open_sockets.push_back(open(*token, "127.0.0.5"));
        ASSERT_EQ(open_sockets.back()->status(), 101);
    }
    // A third of one session, from anywhere.
    expect_too_many(*open(a, "127.0.0.6"));
    // A fifth from one address, whatever its session.
    expect_too_many(*open(c, "127.0.0.5"));
    // The same session from another address is within both.
    auto elsewhere = open(c, "127.0.0.6");
    EXPECT_EQ(elsewhere->status(), 101);
    // A socket that closes gives its share back once the server has seen it go.
    open_sockets.front()->close();
    bool reopened = false;
    for (int i = 0; i < 200 && !reopened; ++i) reopened = open(a, "127.0.0.7")->status() == 101;
    EXPECT_TRUE(reopened);
}

TEST_F(LanSocketBudget, SixtyFourInAll) {
    std::vector<std::unique_ptr<WsClient>> open_sockets;
    for (int i = 0; i < 32; ++i) {
        const std::string token = staff("s" + std::to_string(i));
        const std::string from = "127.0.1." + std::to_string(1 + i / 2);
        for (int k = 0; k < 2; ++k) {
            open_sockets.push_back(open(token, from));
            ASSERT_EQ(open_sockets.back()->status(), 101) << i;
        }
    }
    expect_too_many(*open(staff("late"), "127.0.2.1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices WHERE status = 'active'"), 33);
}

TEST_F(LanSocketBudget, AGuestGetsNoSocket) {
    auto r = http_request(port(), "POST", "/api/auth/guest");
    ASSERT_EQ(r.status, 200) << r.body;
    auto ws = open(json(r).value("token", ""));
    EXPECT_EQ(ws->status(), 403);
    EXPECT_EQ(Json::parse(ws->refusal_body()),
              Json::parse(R"({"success": false, "error": "该账号不能接收签名请求"})"));
    EXPECT_EQ(tablets(), 0u);
}

TEST_F(LanSocketBudget, OpenSocketsHoldNoPlaceUnderTheConnectionCap) {
    options_.max_connections = 2;
    restart_server();
    const std::string a = staff("a"), b = staff("b");
    std::vector<std::unique_ptr<WsClient>> open_sockets;
    for (const auto* token : {&a, &a, &b, &b}) {
        open_sockets.push_back(open(*token));
        ASSERT_EQ(open_sockets.back()->status(), 101);
    }
    // Both places are free for requests: two kept-alive clients are served side by side.
    RawConnection first(port()), second(port());
    for (auto* c : {&first, &second}) {
        ASSERT_TRUE(c->send("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        EXPECT_EQ(c->read_response(5s).status, 200);
    }
    EXPECT_EQ(tablets(), 4u);
}

}  // namespace
}  // namespace pos::test
