// The login rate limits: failed device logins per peer and user name, guest logins per TCP peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/clock.hpp"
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

// Sends the same login from each address at once; the statuses in the order of the addresses.
std::vector<int> logins_at_once(std::uint16_t port, const std::vector<std::string>& sources,
                                const std::vector<std::string>& usernames,
                                const std::string& password) {
    std::vector<int> statuses(sources.size() * usernames.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < sources.size(); ++i)
        for (std::size_t j = 0; j < usernames.size(); ++j)
            threads.emplace_back([&, i, j] {
                Json body = {{"username", usernames[j]}, {"password", password}};
                statuses[i * usernames.size() + j] =
                    http_request_from(sources[i], port, "POST", "/api/auth/login",
                                      {"Content-Type: application/json"}, body.dump())
                        .status;
            });
    for (auto& t : threads) t.join();
    return statuses;
}

// The attempts whose password was checked (and found wrong).
long checks_among(const std::vector<int>& statuses) {
    return std::count_if(statuses.begin(), statuses.end(), [](int s) { return s == 401; });
}

// Many addresses guessing one name are slowed together: past 10 failures within 300 s the
// name's password is checked at most once every 3 s (on the store's clock, moved here), in turn
// among the addresses asking, and the owner's right password logs in once its turn comes.
// Nobody is locked out.
class LanNameSlowdown : public LanFixture {
  protected:
    void SetUp() override {
        set_fixed_now(DateTime{2026, 3, 10, 10, 0, 0});
        LanFixture::SetUp();
    }
    void TearDown() override {
        LanFixture::TearDown();
        set_fixed_now(std::nullopt);
    }
};

TEST_F(LanNameSlowdown, ABurstFromNewAddressesGetsOneCheckAndTheOwnerStillLogsIn) {
    add_account("owner", "owner-pass");
    // Ten failures, each from an address of its own: every one is checked.
    for (const auto& source : loopback_addresses(2, 10)) {
        auto r = http_request_from(source, port(), "POST", "/api/auth/login",
                                   {"Content-Type: application/json"},
                                   R"({"username":"owner","password":"guess"})");
        EXPECT_EQ(r.status, 401) << source;
    }
    // A burst from five new addresses at once: at most one password check gets through.
    auto burst = logins_at_once(port(), loopback_addresses(20, 5), {"owner"}, "guess");
    EXPECT_EQ(checks_among(burst), 1);
    for (int s : burst) EXPECT_TRUE(s == 401 || s == 429) << s;
    // Within the 3 s the owner's right password is not checked either.
    auto early = post_json("/api/auth/login", R"({"username":"owner","password":"owner-pass"})");
    EXPECT_EQ(early.status, 429);
    EXPECT_EQ(early.body, kTooMany);
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices"), 0);
    // Another name is not slowed.
    add_account("other", "other-pass");
    EXPECT_EQ(
        post_json("/api/auth/login", R"({"username":"other","password":"other-pass"})").status,
        200);

    // The checks go in turn: the burst's four refused addresses asked before the owner, and
    // hold their places while they might still ask (10 s); then the owner's turn comes.
    set_fixed_now(DateTime{2026, 3, 10, 10, 0, 3});
    EXPECT_EQ(
        post_json("/api/auth/login", R"({"username":"owner","password":"owner-pass"})").status,
        429);
    set_fixed_now(DateTime{2026, 3, 10, 10, 0, 7});
    EXPECT_EQ(
        post_json("/api/auth/login", R"({"username":"owner","password":"owner-pass"})").status,
        429);
    set_fixed_now(DateTime{2026, 3, 10, 10, 0, 11});
    auto owner = post_json("/api/auth/login", R"({"username":"owner","password":"owner-pass"})");
    EXPECT_EQ(owner.status, 200) << owner.body;
    // The next guess waits its own 3 s.
    EXPECT_EQ(http_request_from("127.0.0.30", port(), "POST", "/api/auth/login",
                                {"Content-Type: application/json"},
                                R"({"username":"owner","password":"guess"})")
                  .status,
              429);
}

// The counts are taken before the password check: guesses at one name sent at the same
// moment from one address cannot slip past its limit of 10 in the time the checks take.
TEST_F(LanNameSlowdown, GuessesAtOnceFromOneAddressStayWithinItsCount) {
    add_account("ann", "ann-pass");
    // 15: under the service's cap of 16 connections from one address.
    auto statuses =
        logins_at_once(port(), {"127.0.0.40"}, std::vector<std::string>(15, "ann"), "guess");
    EXPECT_LE(checks_among(statuses), 10);
    EXPECT_GE(checks_among(statuses), 1);
    for (int s : statuses) EXPECT_TRUE(s == 401 || s == 429) << s;
}

// Reserved counts: a full key refuses the next reservation at once; a released one is free.
// The pace of a key over its count lets one call through per gap.
TEST(LanRateLimiter, ReservationsAndThePaceOfAKey) {
    lan::RateLimiter rl;
    auto t0 = lan::RateLimiter::Clock::time_point{} + 1000s;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(rl.reserve("k", 3, 300s, t0));
    EXPECT_FALSE(rl.reserve("k", 3, 300s, t0));
    rl.release("k");
    EXPECT_TRUE(rl.reserve("k", 3, 300s, t0));
    EXPECT_TRUE(rl.reserve("k", 3, 300s, t0 + 301s));  // a new window

    // Under the count always; each call let through counts at once, and a call that was no
    // failure gives its count back.
    const lan::RateLimiter::Pace pace{.after = 3, .window = 300s, .gap = 3s, .keep = 6s};
    for (int i = 0; i < 2; ++i) rl.count("name", 300s, t0);
    EXPECT_TRUE(rl.paced("name", "p", pace, t0));
    rl.release("name");
    EXPECT_TRUE(rl.paced("name", "p", pace, t0));  // the third failure
    EXPECT_TRUE(rl.paced("name", "p", pace, t0 + 1s));
    auto refused = rl.paced("name", "p", pace, t0 + 1s);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.wait, 3s);  // the next free check is its own
    EXPECT_FALSE(rl.paced("name", "p", pace, t0 + 3s));
    EXPECT_TRUE(rl.paced("name", "p", pace, t0 + 4s));
    EXPECT_TRUE(rl.paced("name", "p", pace, t0 + 301s));  // the window ended
}

// The paced checks of a key go in turn: an asker refused waits in line and the next free check
// is its own, not the first caller's after the gap; one who stops asking for longer than it may
// (6 s here), or is withdrawn, gives its place up.
TEST(LanRateLimiter, PacedChecksGoInTurn) {
    lan::RateLimiter rl;
    auto t = [](int s) {
        return lan::RateLimiter::Clock::time_point{} + 1000s + std::chrono::seconds(s);
    };
    for (int i = 0; i < 3; ++i) rl.count("name", 300s, t(0));
    auto paced = [&](const char* asker, int at) {
        return static_cast<bool>(rl.paced("name", asker, {3, 300s, 3s, 6s}, t(at)));
    };
    EXPECT_TRUE(paced("a", 0));
    EXPECT_FALSE(paced("b", 1));  // b waits in line
    EXPECT_FALSE(paced("c", 3));  // free, but b's turn; c waits behind b
    EXPECT_FALSE(paced("a", 3));
    EXPECT_TRUE(paced("b", 4));
    EXPECT_FALSE(paced("a", 7));  // c is first now
    EXPECT_TRUE(paced("c", 7));
    EXPECT_TRUE(paced("a", 10));
    // d asks once and stops: after 6 s it has lost its place.
    EXPECT_FALSE(paced("d", 11));
    EXPECT_FALSE(paced("e", 13));
    EXPECT_FALSE(paced("e", 17));  // d asked 6 s ago: still its turn
    EXPECT_TRUE(paced("e", 18));
    // A withdrawn asker leaves the line at once.
    EXPECT_FALSE(paced("f", 19));
    rl.withdraw("name", "f");
    EXPECT_TRUE(paced("g", 21));
}

// An asker that had no check of the key within its window goes before those taking their turns
// again, whatever their places; a check is noted for one window, through the window's restart.
// A refusal says how long to wait: until its turn as the line stands, at most half the time an
// asker may stay away.
TEST(LanRateLimiter, ANewcomerGoesBeforeAskersCheckedAlready) {
    lan::RateLimiter rl;
    auto t = [](int s) {
        return lan::RateLimiter::Clock::time_point{} + 1000s + std::chrono::seconds(s);
    };
    const lan::RateLimiter::Pace pace{.after = 2, .window = 300s, .gap = 3s, .keep = 10s};
    auto paced = [&](const char* asker, int at) { return rl.paced("name", asker, pace, t(at)); };
    EXPECT_TRUE(paced("a", 0));  // under the count: checked, and noted as such
    EXPECT_TRUE(paced("b", 0));
    EXPECT_TRUE(paced("a", 1));  // the first paced check
    auto a = paced("a", 2), b = paced("b", 2);
    EXPECT_EQ(std::pair(a.through, a.wait), std::pair(false, 2s));  // free at 4, a first in line
    EXPECT_EQ(std::pair(b.through, b.wait), std::pair(false, 5s));  // behind a
    auto n = paced("n", 3);
    EXPECT_EQ(std::pair(n.through, n.wait), std::pair(false, 1s));  // unchecked: before a and b
    EXPECT_EQ(paced("b", 3).wait, 5s);  // 1 s, then two turns: at most 5 s
    EXPECT_FALSE(paced("a", 4));
    EXPECT_TRUE(paced("n", 4));
    EXPECT_FALSE(paced("b", 7));  // a asked first among the checked
    EXPECT_TRUE(paced("a", 7));
    EXPECT_TRUE(paced("b", 10));

    // Past the window the count starts again, but the checks are still noted: a newcomer is
    // first in line once the pace holds again.
    EXPECT_TRUE(paced("a", 302));
    EXPECT_TRUE(paced("b", 302));
    EXPECT_TRUE(paced("a", 303));
    EXPECT_FALSE(paced("a", 304));
    EXPECT_FALSE(paced("m", 305));
    EXPECT_FALSE(paced("a", 306));
    EXPECT_TRUE(paced("m", 306));
    // A check is noted for one window: n, checked at 4, counts as new again at 308.
    EXPECT_FALSE(paced("b", 308));
    EXPECT_EQ(paced("n", 308).wait, 1s);
    EXPECT_FALSE(paced("a", 309));
    EXPECT_TRUE(paced("n", 309));
}

}  // namespace
}  // namespace pos::test
