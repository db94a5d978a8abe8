// The login rate limits: failed device logins per peer and user name, guest logins per TCP peer.
#include <gtest/gtest.h>

#include "lan/lan_fixture.hpp"
#include "lan/rate_limit.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;

class LanRateLimit : public LanFixture {};

const char* kTooMany = R"({"success":false,"error":"请求过于频繁，请稍后再试"})";

TEST_F(LanRateLimit, TheEleventhFailedLoginOfOneNameFromOnePeerIsRefused) {
    add_account("ann", "pw");
    add_account("bob", "pw");
    // Successes do not count; the ten failures do.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(post_json("/api/auth/login", R"({"username":"ann","password":"pw"})").status, 200)
            << i;
        EXPECT_EQ(post_json("/api/auth/login", R"({"username":"ann","password":"bad"})").status,
                  401)
            << i;
    }
    auto r = post_json("/api/auth/login", R"({"username":"ann","password":"pw"})");
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r.body, kTooMany);
    // Another user name has its own count; forwarding headers change nothing.
    EXPECT_EQ(post_json("/api/auth/login", R"({"username":"bob","password":"pw"})").status, 200);
    EXPECT_EQ(post_json("/api/auth/login", R"({"username":"ann","password":"pw"})",
                        {"X-Forwarded-For: 10.9.9.9"})
                  .status,
              429);
    // The tablet route shares the count of the device login.
    EXPECT_EQ(post_json("/api/tablet/connect", R"({"username":"ann","password":"pw"})").status,
              429);
}

TEST_F(LanRateLimit, GuestLoginsCountPerPeerWhateverTheForwardingHeadersSay) {
    for (int i = 1; i <= 5; ++i) {
        // A client that invents a new address for every call still counts as one peer.
        std::vector<std::string> spoof = {"X-Forwarded-For: 10.0.0." + std::to_string(i),
                                          "X-Real-IP: 10.1.0." + std::to_string(i)};
        auto r = http_request(port(), "POST", "/api/auth/guest", spoof);
        EXPECT_EQ(r.status, 200) << i << r.body;
    }
    auto r = http_request(port(), "POST", "/api/auth/guest", {"X-Forwarded-For: 192.168.7.7"});
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r.body, kTooMany);
    EXPECT_EQ(http_request(port(), "POST", "/api/auth/guest", {"X-Real-IP: 172.16.0.1"}).status,
              429);
    EXPECT_EQ(post_json("/api/tablet/connect", "{}").status, 429);
    // The user-name limit is a separate count.
    add_account("cy", "pw");
    EXPECT_EQ(post_json("/api/auth/login", R"({"username":"cy","password":"pw"})").status, 200);
}

TEST_F(LanRateLimit, RefusedBodiesNeverCountAsAttempts) {
    add_account("dee", "pw");
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(post_json("/api/auth/login", R"({"username":"dee","username":"dee"})").status,
                  422);
    EXPECT_EQ(post_json("/api/auth/login", R"({"username":"dee","password":"pw"})").status, 200);
}

// The window rules, on the limiter itself with a chosen clock.
TEST(LanRateLimiter, FixedWindowFromTheFirstCall) {
    lan::RateLimiter rl;
    auto t0 = lan::RateLimiter::Clock::time_point{} + 1000s;
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(rl.allow("login:a", 10, 300s, t0 + 1s * i));
    EXPECT_FALSE(rl.allow("login:a", 10, 300s, t0 + 20s));
    // Exactly the window is still the old window; refusals do not move it.
    EXPECT_FALSE(rl.allow("login:a", 10, 300s, t0 + 300s));
    EXPECT_TRUE(rl.allow("login:a", 10, 300s, t0 + 301s));
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(rl.allow("login:a", 10, 300s, t0 + 302s));
    EXPECT_FALSE(rl.allow("login:a", 10, 300s, t0 + 303s));
}

// The failure books of the logins: looking counts nothing, a window ends strictly after it.
TEST(LanRateLimiter, FailuresAreCountedApartFromTheLook) {
    lan::RateLimiter rl;
    auto t0 = lan::RateLimiter::Clock::time_point{} + 1000s;
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(rl.blocked("k", 3, 300s, t0));
    for (int i = 0; i < 2; ++i) rl.count("k", 300s, t0 + 1s * i);
    EXPECT_FALSE(rl.blocked("k", 3, 300s, t0 + 10s));
    rl.count("k", 300s, t0 + 11s);
    EXPECT_TRUE(rl.blocked("k", 3, 300s, t0 + 12s));
    EXPECT_TRUE(rl.blocked("k", 3, 300s, t0 + 300s));
    EXPECT_FALSE(rl.blocked("k", 3, 300s, t0 + 301s));
    EXPECT_FALSE(rl.blocked("other", 3, 300s, t0 + 12s));
    // A count after the window starts a new one.
    rl.count("k", 300s, t0 + 302s);
    EXPECT_FALSE(rl.blocked("k", 3, 300s, t0 + 303s));
}

TEST(LanRateLimiter, AGuestCallCannotResetAUserNamesLockout) {
    lan::RateLimiter rl;
    auto t0 = lan::RateLimiter::Clock::time_point{} + 1000s;
    for (int i = 0; i < 11; ++i) rl.allow("login:victim", 10, 300s, t0);
    // 121 s later a guest call prunes only entries older than twice their own window.
    EXPECT_TRUE(rl.allow("guest:127.0.0.1", 5, 60s, t0 + 121s));
    EXPECT_FALSE(rl.allow("login:victim", 10, 300s, t0 + 122s));
    // Old guest keys are pruned by any later allowed call.
    EXPECT_TRUE(rl.allow("login:other", 10, 300s, t0 + 121s + 121s));
    EXPECT_EQ(rl.size(), 2u);  // login:victim and login:other
}

}  // namespace
}  // namespace pos::test
