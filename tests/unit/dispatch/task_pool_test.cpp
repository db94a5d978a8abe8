/*
 * Checks how the pool adds threads under load, stops at its bound, sheds the added ones and drains
 * its jobs on destruction. Jobs park in a Gate, so the thread count is read while the load is
 * known to be in place. A gate has to be opened before its pool goes out of scope, because the
 * destructor finishes the posted jobs and would wait for a parked one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "dispatch/task_pool.hpp"

namespace pos::dispatch {
namespace {

// Jobs that block until the test lets them go.
class Gate {
  public:
    void block() {
        std::unique_lock lock(m_);
        ++blocked_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return open_; });
    }
    // blocked_ counts arrivals and never falls, so n is a running total; false means the 20
    // seconds ran out.
    bool wait_blocked(int n) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return blocked_ >= n; });
    }
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    int blocked_ = 0;
    bool open_ = false;
};

TEST(TaskPool, ANewTaskRunsAtOnceWhileEveryThreadIsBlocked) {
    Gate gate;
    Gate done;
    {
        TaskPool pool(2, 64);
        for (int i = 0; i < 5; ++i) pool.post([&] { gate.block(); });
        ASSERT_TRUE(gate.wait_blocked(5));  // the two threads and three added ones
        pool.post([&] { done.block(); });
        EXPECT_TRUE(done.wait_blocked(1));
        // Five jobs at the first gate and one at the second.
        EXPECT_EQ(pool.threads(), 6u);
        gate.open();
        done.open();
    }
}

TEST(TaskPool, GrowthIsBoundedAndAddedThreadsEndWhenIdle) {
    Gate gate;
    std::atomic<int> ran{0};
    // One base thread, at most three in all, and no idle time before the two added ones may end.
    TaskPool pool(1, 3, std::chrono::milliseconds(0));
    for (int i = 0; i < 3; ++i) pool.post([&] { gate.block(); });
    ASSERT_TRUE(gate.wait_blocked(3));
    pool.post([&] { ++ran; });  // waits: the pool is at its bound
    EXPECT_EQ(pool.threads(), 3u);
    EXPECT_EQ(ran, 0);
    gate.open();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((ran == 0 || pool.threads() > 1) && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(pool.threads(), 1u);  // the base thread stays
    pool.post([&] { ++ran; });      // and still works
    end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ran < 2 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    EXPECT_EQ(ran, 2);
}

TEST(TaskPool, OneThreadRunsItsJobsInOrderAndFinishesThemOnDestruction) {
    std::vector<int> seen;
    {
        TaskPool pool(1);
        // The jobs push without a lock because one thread runs them all, and seen is read after
        // the destructor.
        for (int i = 0; i < 100; ++i) pool.post([&seen, i] { seen.push_back(i); });
    }
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

}  // namespace
}  // namespace pos::dispatch
