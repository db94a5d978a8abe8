// The listener's list of connections waiting in a read: the longest waiter is closed first, a
// connection that stopped waiting is never closed, and a closer may use the list again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lan/waiting_list.hpp"

namespace pos::lan {
namespace {

TEST(WaitingList, ClosesTheLongestWaiterFirstAndNeverOneThatLeft) {
    WaitingList list;
    std::vector<std::string> closed;
    auto closer = [&](std::string name) { return [&closed, name] { closed.push_back(name); }; };
    auto a = list.add(closer("a"));
    auto b = list.add(closer("b"));
    list.add(closer("c"));
    EXPECT_EQ(list.size(), 3u);
    // "a" is served again: it waits no more, so "b" is now the longest waiter.
    list.remove(a);
    EXPECT_TRUE(list.close_oldest());
    // Waiting again makes a connection the newest, behind "c".
    list.add(closer("a2"));
    EXPECT_TRUE(list.close_oldest());
    list.remove(b);  // already closed: nothing happens
    EXPECT_TRUE(list.close_oldest());
    EXPECT_FALSE(list.close_oldest());
    EXPECT_EQ(closed, (std::vector<std::string>{"b", "c", "a2"}));
    EXPECT_EQ(list.size(), 0u);
}

TEST(WaitingList, ACloserRunsOutsideTheLockAndMayUseTheList) {
    WaitingList list;
    int runs = 0;
    // A closer that finds its connection no longer reading puts it back, as the server's does
    // when it only wakes the listener.
    list.add([&] {
        ++runs;
        list.add([&] { ++runs; });
    });
    EXPECT_TRUE(list.close_oldest());
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(list.close_oldest());
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(list.close_oldest());
}

}  // namespace
}  // namespace pos::lan
