// Clients that hold the service's connections: bodies trickled byte by byte or stalled, headers
// stalled half-way, as many idle connections as the descriptor limit allows (each peer address
// within its share of places), and clients that never read their answers. While they hang, a
// fresh client's GET /api/health is answered (within 100 ms where the speed is checked).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "lan/lan_fixture.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;

class LanSlowClients : public ApiOnlyFixture {
  protected:
    // The login of account "slow{n}" (made on first use: logins are limited per account),
    // split into its header and its body.
    std::pair<std::string, std::string> login(int n = 0) {
        std::string name = "slow" + std::to_string(n);
        if (count("SELECT COUNT(*) FROM user_accounts WHERE username = ?1", {name}) == 0)
            add_account(name, "pw");
        std::string body = R"({"username":")" + name + R"(","password":"pw"})";
        return {
            "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
                std::to_string(body.size()) + "\r\n\r\n",
            body};
    }

    // One GET /api/health on a new connection, answered; how long it took.
    std::chrono::milliseconds health() {
        auto started = std::chrono::steady_clock::now();
        auto r = http_request(port(), "GET", "/api/health");
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "OK");
        return std::chrono::duration_cast<std::chrono::milliseconds>(took);
    }
};

TEST_F(LanSlowClients, TrickledAndStalledRequestsDoNotHoldBackAFreshClient) {
    auto [head, body] = login();
    std::vector<std::unique_ptr<RawConnection>> trickled, stalled_bodies, stalled_headers;
    std::vector<std::string> bodies;
    for (int i = 0; i < 20; ++i) {
        auto [own_head, own_body] = login(i + 1);
        const std::string n = std::to_string(i + 1);
        trickled.push_back(std::make_unique<RawConnection>(port(), "127.0.1." + n));
        ASSERT_TRUE(trickled.back()->send(own_head));
        bodies.push_back(own_body);
        stalled_bodies.push_back(std::make_unique<RawConnection>(port(), "127.0.2." + n));
        ASSERT_TRUE(stalled_bodies.back()->send(head + body.substr(0, 7)));
        stalled_headers.push_back(std::make_unique<RawConnection>(port(), "127.0.3." + n));
        ASSERT_TRUE(stalled_headers.back()->send(head.substr(0, 30)));
    }
    // The bodies come one byte a round, and a fresh client is served between the bytes.
    for (std::size_t at = 0; at < bodies.back().size(); ++at) {
        for (std::size_t i = 0; i < trickled.size(); ++i) {
            if (at < bodies[i].size()) {
                ASSERT_TRUE(trickled[i]->send(bodies[i].substr(at, 1)));
            }
        }
        if (at % 8 == 0) {
            within_target(health(), 100ms, "health after byte " + std::to_string(at));
        }
    }
    // The trickled logins arrive whole and are served.
    for (auto& c : trickled) EXPECT_EQ(c->read_response(10s).status, 200);
    within_target(health(), 100ms, "health once the trickled logins are served");
    // The stalled ones are still waiting, neither answered nor closed.
    for (auto& c : stalled_bodies) EXPECT_FALSE(c->closed_within(0ms));
    for (auto& c : stalled_headers) EXPECT_FALSE(c->closed_within(0ms));
}

TEST_F(LanSlowClients, ABodyGetsItsTimeOutInAllHoweverSlowlyItComes) {
    options_.request_timeout = 300ms;
    restart_server();
    auto [head, body] = login();
    // Stalled: closed without an answer, and the login never ran.
    RawConnection stalled(port());
    ASSERT_TRUE(stalled.send(head + body.substr(0, 7)));
    EXPECT_TRUE(stalled.closed_within(5s));
    // Trickled with pauses: each byte resets nothing, so the body's time runs out before its
    // end (one byte every 50 ms for a 300 ms budget).
    RawConnection trickled(port());
    ASSERT_TRUE(trickled.send(head));
    bool closed = false;
    for (std::size_t at = 0; at + 1 < body.size() && !closed; ++at) {
        (void)trickled.send(body.substr(at, 1));
        closed = trickled.closed_within(50ms);
    }
    EXPECT_TRUE(closed) << "the trickled body outlived its time-out";
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices"), 0);
    within_target(health(), 100ms, "health after the timed-out bodies");
}

// As many idle connections as the descriptor limit allows, up to 10,000, far beyond the cap,
// sixteen from each of many peer addresses: those waiting longest make room (a request whose
// body is still on its way among them) and a fresh client is served at once.
TEST_F(LanSlowClients, TenThousandIdleConnections) {
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = files.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    // The server shares the process: its places, the store and the rest keep a reserve.
    const rlim_t reserve = options_.max_connections + 512;
    ASSERT_GT(files.rlim_cur, reserve + 2 * options_.max_connections)
        << "too few descriptors for the probe";
    const std::size_t idle_count =
        std::min<std::size_t>(10000, static_cast<std::size_t>(files.rlim_cur - reserve));
    std::cout << "idle connections: " << idle_count << " (descriptor limit " << files.rlim_cur
              << ")\n";

    auto [head, body] = login();
    RawConnection in_progress(port());
    ASSERT_TRUE(in_progress.send(head + body.substr(0, 7)));
    std::vector<std::unique_ptr<RawConnection>> idle;
    idle.reserve(idle_count);
    for (std::size_t i = 0; i < idle_count; ++i) {
        std::size_t peer = i / 16;
        idle.push_back(std::make_unique<RawConnection>(
            port(), "127.1." + std::to_string(peer / 250) + "." + std::to_string(1 + peer % 250)));
    }
    // Once the service has taken the crowd in (the older idle connections made room), a fresh
    // client is served at once although every place is taken.
    ASSERT_TRUE(idle[idle_count - 2 * options_.max_connections]->closed_within(30s));
    within_target(health(), 100ms, "health beside the idle crowd");
    within_target(health(), 100ms, "health beside the idle crowd, again");
    // The half-sent body had waited longest of all.
    EXPECT_TRUE(in_progress.closed_within(5s));
    // The newest idle connections still hold their places.
    EXPECT_FALSE(idle.back()->closed_within(0ms));
}

// A web asset larger than the loopback socket's buffers can hold, so that a client that does
// not read stalls its reply.
class LanSlowReaders : public LanFixture {
  protected:
    void SetUp() override {
        LanFixture::SetUp();
        write_web_file("assets/big.bin", noise(32 * 1024 * 1024));
        restart_server();
    }
    // A client that asks for the asset and never reads; returned once the reply has begun,
    // with bytes sent after it that the server leaves unread while it writes (so that its
    // close resets the connection, which the client sees without reading).
    std::unique_ptr<RawConnection> stalled_reader(const std::string& then = "") {
        auto c = std::make_unique<RawConnection>(port());
        EXPECT_TRUE(c->send("GET /assets/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + then));
        EXPECT_TRUE(c->readable_within(5s));
        EXPECT_TRUE(c->send("\r\n"));
        return c;
    }
};

TEST_F(LanSlowReaders, AReplyThatMakesNoProgressEndsItsConnection) {
    options_.write_stall_timeout = 300ms;
    restart_server();
    auto c = stalled_reader();
    EXPECT_TRUE(c->ended_unread_within(10s));
    EXPECT_EQ(http_request(port(), "GET", "/api/health").status, 200);
}

TEST_F(LanSlowReaders, AtTheCapAStalledWriteMakesRoom) {
    options_.max_connections = 2;
    restart_server();
    auto first = stalled_reader();
    auto second = stalled_reader();
    // Both places hold replies that go nowhere; a fresh client gets one of them, long before a
    // stalled write would end by itself (10 s).
    RawConnection fresh(port());
    ASSERT_TRUE(fresh.send("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(fresh.read_response(5s).status, 200);
    bool made_room = false;
    for (int i = 0; i < 500 && !made_room; ++i)
        made_room = first->ended_unread_within(10ms) || second->ended_unread_within(0ms);
    EXPECT_TRUE(made_room);
}

TEST_F(LanSlowReaders, APipelinedRequestWaitsForTheReplyBeforeIt) {
    add_account("u", "pw");
    const std::string body = R"({"username":"u","password":"pw"})";
    auto c = stalled_reader(
        "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);
    // While the asset is unsent the login behind it is not read, so it has not run.
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices"), 0);
    // The client reads: both answers come, in order.
    auto asset = c->read_response(30s);
    EXPECT_EQ(asset.status, 200);
    EXPECT_EQ(asset.body.size(), 32u * 1024 * 1024);
    EXPECT_EQ(c->read_response(5s).status, 200);
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices"), 1);
}

}  // namespace
}  // namespace pos::test
