#include <gtest/gtest.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "lan/server.hpp"

namespace pos::lan {
namespace {

// The default pools follow the processors the process may run on: held to one or two of them
// it makes no more threads (each database thread holds a connection and its page cache).
TEST(DefaultThreadCount, FollowsTheProcessorsTheProcessMayRunOn) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) cpus.push_back(c);
    ASSERT_FALSE(cpus.empty());
    const auto n = static_cast<unsigned>(cpus.size());
    EXPECT_EQ(default_thread_count(1), n);
    EXPECT_EQ(default_thread_count(n + 3), n + 3);

    struct Case {
        std::size_t held_to;
        unsigned minimum;
        unsigned expected;
    };
    const Case cases[] = {{1, 1, 1}, {1, 4, 4}, {2, 1, 2}, {2, 4, 4}};
    for (const Case& c : cases) {
        if (c.held_to > cpus.size()) continue;
        unsigned got = 0;
        bool held_ok = false;
        // Affinity is a thread's own: a fresh thread is held, the test's stays as it was.
        std::thread([&] {
            cpu_set_t held;
            CPU_ZERO(&held);
            for (std::size_t i = 0; i < c.held_to; ++i) CPU_SET(cpus[i], &held);
            held_ok = sched_setaffinity(0, sizeof held, &held) == 0;
            if (held_ok) got = default_thread_count(c.minimum);
        }).join();
        if (!held_ok) continue;  // a sandbox that may not narrow a thread's processors
        EXPECT_EQ(got, c.expected) << "held to " << c.held_to << ", at least " << c.minimum;
    }
}

}  // namespace
}  // namespace pos::lan
