// A client without an account cannot stall the service: a crowd of clients announcing 16 MiB
// bodies and sending them slowly, from one address and from sixteen; 300 slow readers from 30
// addresses pipelining requests for a large asset and never reading; 256 signaling sockets
// asked for with staff and guest tokens. Meanwhile another address's GET /api/health is
// answered (within a second where the speed is checked) and the program stays small. And a large body of a client with an
// account gets the time its size needs at the least rate, not more.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "lan/lan_fixture.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;

// This process's resident size in bytes (the server runs in it).
std::size_t resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

class LanResilience : public LanFixture {
  protected:
    bool web_mode() const override { return false; }
    void SetUp() override {
        rlimit files{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
        files.rlim_cur = files.rlim_max;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
        ASSERT_GT(files.rlim_cur, 4096u) << "too few descriptors for the crowd";
        LanFixture::SetUp();
    }

    // Twelve tries of health from their own address; how many were answered.
    int health_answered() {
        int answered = 0;
        for (int round = 0; round < 12; ++round)
            if (health("127.0.0.100", "health beside the crowd, try " + std::to_string(round)))
                ++answered;
        return answered;
    }

    // One GET /api/health from its own address; whether it was answered. The wait's bound only
    // keeps a wedged service from hanging the test; the second is the target.
    bool health(const std::string& from, const std::string& what) {
        auto started = std::chrono::steady_clock::now();
        RawConnection c(port(), from);
        EXPECT_TRUE(
            c.send("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
        auto r = c.read_response(20s);
        within_target(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started),
                      1000ms, what);
        return r.status == 200 && r.body == "OK";
    }
};

const std::string kUpload =
    "POST /api/bridge HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
    "Content-Length: 16777216\r\n\r\n{\"command\":\"pc_login\",\"args\":{\"pad\":\"";

TEST_F(LanResilience, SlowLargeBodiesFromOneAndFromSixteenAddresses) {
    std::vector<std::unique_ptr<RawConnection>> crowd;
    // 256 from one address, then 16 from each of 16 more: more than the 256 places.
    for (int i = 0; i < 256; ++i)
        crowd.push_back(std::make_unique<RawConnection>(port(), "127.0.0.2"));
    for (int peer = 3; peer < 19; ++peer)
        for (int i = 0; i < 16; ++i)
            crowd.push_back(
                std::make_unique<RawConnection>(port(), "127.0.0." + std::to_string(peer)));
    for (auto& c : crowd) (void)c->send(kUpload);
    const std::string dribble(1024, 'x');
    for (int round = 0; round < 8; ++round) {
        EXPECT_TRUE(health("127.0.0.100", "health beside the slow bodies, round " +
                                              std::to_string(round)));
        // The crowd goes on sending, slowly.
        for (auto& c : crowd) (void)c->send(dribble);
    }
    EXPECT_LT(resident_bytes(), 200u * 1024 * 1024);
    // No account, no large body: each was refused from its headers, or never let in (the
    // address beyond its share, the place given to a newer client).
    int refused = 0, closed = 0;
    for (auto& c : crowd) {
        auto r = c->read_response(0ms);
        if (r.status == 413)
            ++refused;
        else if (c->closed_within(0ms))
            ++closed;
    }
    EXPECT_EQ(refused + closed, static_cast<int>(crowd.size()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices"), 0);
}

// The web pages' largest asset is about this size (the charts' script).
constexpr std::size_t kAssetSize = 575 * 1024;

class LanReadersCrowd : public LanResilience {
  protected:
    bool web_mode() const override { return true; }
    void SetUp() override {
        LanResilience::SetUp();
        write_web_file("assets/charts.bin", noise(kAssetSize));
        restart_server();
    }
};

TEST_F(LanReadersCrowd, ThreeHundredSlowReadersFromThirtyAddresses) {
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += "GET /assets/charts.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // 300 readers, ten from each of 30 addresses, each asking for the asset eight times at
    // once and never reading: more than the places, each reply stalled in its write.
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (int i = 0; i < 300; ++i) {
        crowd.push_back(
            std::make_unique<RawConnection>(port(), "127.0.0." + std::to_string(2 + i % 30)));
        (void)crowd.back()->send(eight);
    }
    // The crowd holds what places it can once the newest reader's reply has begun.
    (void)crowd.back()->readable_within(5s);
    EXPECT_GE(health_answered(), 11);
    EXPECT_LT(resident_bytes(), 300u * 1024 * 1024);
}

TEST_F(LanResilience, TwoHundredFiftySixSocketsOfStaffAndGuests) {
    std::vector<std::string> tokens;
    for (int i = 0; i < 8; ++i) {
        add_account("staff" + std::to_string(i), "pw", {"mobile.access", "billing.create"});
        tokens.push_back(login("staff" + std::to_string(i), "pw"));
    }
    // Guest sessions are limited per address: as many as one address keeps.
    for (int i = 0; i < 3; ++i) {
        auto r = http_request(port(), "POST", "/api/auth/guest");
        ASSERT_EQ(r.status, 200) << r.body;
        tokens.push_back(json(r).value("token", ""));
    }
    // 256 upgrades from 30 addresses, none ever closed by the client; those refused are kept
    // open too.
    std::vector<std::unique_ptr<RawConnection>> sockets;
    int opened = 0;
    for (int i = 0; i < 256; ++i) {
        sockets.push_back(
            std::make_unique<RawConnection>(port(), "127.0.0." + std::to_string(2 + i % 30)));
        ASSERT_TRUE(sockets.back()->send(
            "GET /api/ws?auth_token=" + tokens[static_cast<std::size_t>(i) % tokens.size()] +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
    }
    for (auto& s : sockets) {
        int status = s->read_response(5s).status;
        EXPECT_TRUE(status == 101 || status == 403 || status == 429) << status;
        if (status == 101) ++opened;
    }
    // Two for each staff session at most; no guest's.
    EXPECT_LE(opened, 16);
    EXPECT_GT(opened, 0);
    EXPECT_GE(health_answered(), 11);
    EXPECT_LT(resident_bytes(), 300u * 1024 * 1024);
}

// The rate is the test's (1 MiB/s over 64 KiB), so the deadline of a 1 MiB body is a second.
class LanLargeBodyRate : public ApiOnlyFixture {
  protected:
    void SetUp() override {
        options_.request_timeout = 200ms;
        options_.timed_body_size = 64 * 1024;
        options_.min_body_rate = 1024 * 1024;
        ApiOnlyFixture::SetUp();
    }
};

TEST_F(LanLargeBodyRate, ASessionsLargeBodyGetsTheTimeItsSizeNeeds) {
    add_account("ann", "pw", {"mobile.access", "customer.edit"});
    std::string token = login("ann", "pw");
    std::string body = R"({"command":"pc_get_current_user","args":{"pad":")" +
                       std::string(1024 * 1024 - 60, 'x') + R"("}})";
    std::string head =
        "POST /api/bridge HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
        bearer(token) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // Longer than the plain time-out, within the body's own deadline: served.
    RawConnection steady(port());
    ASSERT_TRUE(steady.send(head + body.substr(0, body.size() / 2)));
    EXPECT_EQ(steady.read_response(400ms).status, 0);
    ASSERT_TRUE(steady.send(body.substr(body.size() / 2)));
    EXPECT_EQ(steady.read_response(5s).status, 200);
    // Stalled half-way: closed at the deadline, unanswered.
    RawConnection stalled(port());
    ASSERT_TRUE(stalled.send(head + body.substr(0, body.size() / 2)));
    EXPECT_TRUE(stalled.closed_within(5s));
}

}  // namespace
}  // namespace pos::test
