// The pace of a large body: every window must bring rate x window bytes, however they are
// spread, and a shares budget keeps its reserve for keys that hold none.
#include <gtest/gtest.h>

#include "lan/body_pace.hpp"
#include "lan/shares.hpp"

namespace pos::lan {
namespace {

using namespace std::chrono_literals;
using Clock = BodyPace::Clock;

TEST(BodyPace, EveryWindowMustBringItsBytes) {
    const auto t0 = Clock::time_point{} + 1h;
    // 100 bytes a second over 10 s: 1000 bytes a window.
    BodyPace pace(100, 10s, t0);
    EXPECT_EQ(pace.deadline(), t0 + 10s);
    // Too little in the first window: the deadline stays at its end.
    pace.received(999, t0 + 1s);
    EXPECT_EQ(pace.deadline(), t0 + 10s);
    // Enough: the window may slide until that last byte leaves it.
    pace.received(1, t0 + 2s);
    EXPECT_EQ(pace.deadline(), t0 + 11s);
    // A burst that alone fills a window moves the deadline to a window after it.
    pace.received(1000, t0 + 5s);
    EXPECT_EQ(pace.deadline(), t0 + 15s);
    // Bytes spread out: the oldest arrival still needed decides.
    pace.received(600, t0 + 14s);
    pace.received(600, t0 + 16s);
    EXPECT_EQ(pace.deadline(), t0 + 24s);
    // A trickle of single bytes never holds a window.
    BodyPace trickle(100, 10s, t0);
    for (int i = 1; i <= 9; ++i) trickle.received(1, t0 + std::chrono::seconds(i));
    EXPECT_EQ(trickle.deadline(), t0 + 10s);
}

TEST(BodyPace, NoRateSetsNoPace) {
    const auto t0 = Clock::time_point{} + 1h;
    EXPECT_EQ(BodyPace(0, 10s, t0).deadline(), Clock::time_point::max());
    EXPECT_EQ(BodyPace(100, 0s, t0).deadline(), Clock::time_point::max());
}

TEST(Shares, AHolderLeavesTheReserveToKeysHoldingNone) {
    Shares s(100);
    auto a1 = s.take({{"a", 2}}, 40, 25);
    ASSERT_TRUE(a1);
    // a holds one: it may go up to 75 in all, not beyond.
    EXPECT_FALSE(s.take({{"a", 2}}, 40, 25));
    auto a2 = s.take({{"a", 2}}, 35, 25);
    ASSERT_TRUE(a2);
    // b holds none: the reserve is its.
    auto b1 = s.take({{"b", 2}}, 25, 25);
    EXPECT_TRUE(b1);
    EXPECT_EQ(s.held(), 100u);
    // Every share given back frees its part.
    a1.reset();
    a2.reset();
    b1.reset();
    EXPECT_EQ(s.held(), 0u);
    // The second key's own cap holds too.
    auto p1 = s.take({{"x", 2}, {"peer", 1}}, 1);
    EXPECT_TRUE(p1);
    EXPECT_FALSE(s.take({{"y", 2}, {"peer", 1}}, 1));
}

}  // namespace
}  // namespace pos::lan
