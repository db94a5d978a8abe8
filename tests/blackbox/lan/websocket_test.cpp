// The WebSocket hook of the router: a row with an upgrade function takes the connection over
// once its checks pass; a refusal is an ordinary reply and nothing is upgraded.
#include <gtest/gtest.h>

#include <chrono>

#include "lan/lan_fixture.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;

// A client's text frame: final, masked (the mask is all zero bytes, so the payload is sent
// as it is), short.
std::string client_text_frame(const std::string& text) {
    std::string f;
    f += static_cast<char>(0x81);
    f += static_cast<char>(0x80 | text.size());
    f += std::string(4, '\0');
    return f + text;
}

// One short unmasked server frame: its opcode and payload.
std::pair<int, std::string> read_frame(RawConnection& c) {
    std::string head = c.read_bytes(2, 5s);
    if (head.size() < 2) return {-1, ""};
    auto len = static_cast<std::size_t>(static_cast<unsigned char>(head[1]) & 0x7F);
    return {static_cast<unsigned char>(head[0]) & 0x0F, c.read_bytes(len, 5s)};
}

std::string upgrade_request(const std::string& query) {
    return "GET /api/ws?" + query +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

class LanWebSocket : public ApiOnlyFixture {
  protected:
    void SetUp() override {
        ApiOnlyFixture::SetUp();
        lan::Route ws{.method = "GET", .path = "/api/ws"};
        ws.upgrade = [](lan::RouteCtx& ctx,
                        std::shared_ptr<lan::WsChannel> channel) -> lan::ApiResult<lan::WsSession> {
            if (ctx.req.query != "auth_token=good") return lan::api_fail(401, "未登录或会话已过期");
            channel->send("hello");
            return lan::WsSession{.on_message = [channel](const std::string& m) {
                channel->send("echo:" + m);
                if (m == "bye") channel->close();
            }};
        };
        routes_ = std::vector<lan::Route>{std::move(ws)};
        restart_server();
    }
};

TEST_F(LanWebSocket, AnAcceptedUpgradeCarriesMessagesBothWays) {
    RawConnection c(port());
    ASSERT_TRUE(c.send(upgrade_request("auth_token=good")));
    auto r = c.read_response(5s);
    ASSERT_EQ(r.status, 101);
    EXPECT_EQ(r.header("sec-websocket-accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_EQ(read_frame(c), (std::pair<int, std::string>{1, "hello"}));
    ASSERT_TRUE(c.send(client_text_frame("ping")));
    EXPECT_EQ(read_frame(c), (std::pair<int, std::string>{1, "echo:ping"}));
    ASSERT_TRUE(c.send(client_text_frame("bye")));
    EXPECT_EQ(read_frame(c), (std::pair<int, std::string>{1, "echo:bye"}));
    EXPECT_EQ(read_frame(c).first, 8);  // the server's close frame
}

TEST_F(LanWebSocket, ARefusedUpgradeIsAnOrdinaryReply) {
    RawConnection c(port());
    ASSERT_TRUE(c.send(upgrade_request("auth_token=bad")));
    auto r = c.read_response(5s);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(json(r)["error"], "未登录或会话已过期");
    EXPECT_FALSE(r.has_header("access-control-allow-origin"));
    // A plain GET of the row is no upgrade: it has no handler.
    EXPECT_EQ(get("/api/ws?auth_token=good").status, 404);
}

}  // namespace
}  // namespace pos::test
