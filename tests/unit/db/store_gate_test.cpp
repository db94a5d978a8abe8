#include <gtest/gtest.h>

#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "db/store.hpp"
#include "test_store.hpp"

namespace pos::db {
namespace {

namespace fs = std::filesystem;

// A flag threads wait on without sleeping.
class Signal {
  public:
    void set() {
        std::lock_guard lock(m_);
        on_ = true;
        cv_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return on_; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool on_ = false;
};

// Spins (yielding) until the pool shows a gate, for a test that must release a handle while
// the gate is waiting for it.
bool wait_for_gate() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pool_counts().gated) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

class StoreGate : public test::EmptyStoreFixture {
  protected:
    void SetUp() override {
        EmptyStoreFixture::SetUp();
        ASSERT_TRUE(conn().exec("CREATE TABLE n (v INTEGER);"));
    }
    std::int64_t count(Connection& c) {
        return *c.query_value<std::int64_t>("SELECT COUNT(*) FROM n");
    }
    bool beside(const char* suffix) { return fs::exists(db_file().string() + suffix); }
};

TEST_F(StoreGate, TwoCallersNeverHoldOneHandle) {
    // Every caller's every write must land; how long a loaded machine makes one wait for the
    // lock is not what is tested.
    test::LongLockWait patient;
    constexpr int kCallers = 12, kCalls = 40;
    std::mutex m;
    std::set<sqlite3*> held;
    std::atomic<int> shared{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kCallers; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                auto c = get_connection();
                if (!c) {
                    ++failed;
                    continue;
                }
                {
                    std::lock_guard lock(m);
                    if (!held.insert(c->raw()).second) ++shared;
                }
                if (!c->execute("INSERT INTO n VALUES (?1)", {t * 1000 + i})) ++failed;
                if ((t + i) % 7 == 0) c->taint();
                std::lock_guard lock(m);
                held.erase(c->raw());
            }
        });
    }
    // A gate in the middle of it all.
    {
        auto gate = ExclusiveStore::acquire();
        ASSERT_TRUE(gate) << gate.error();
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(shared, 0);
    EXPECT_EQ(failed, 0);
    auto c = conn();
    EXPECT_EQ(count(c), kCallers * kCalls);
    // Each caller's calls all landed, once each.
    EXPECT_EQ(*c.query_value<std::int64_t>(
                  "SELECT COUNT(*) FROM (SELECT v / 1000 FROM n GROUP BY v / 1000 HAVING "
                  "COUNT(*) = ?1 AND COUNT(DISTINCT v) = ?1)",
                  {kCalls}),
              kCallers);
    EXPECT_LE(pool_counts().idle, pool_size());
}

TEST_F(StoreGate, TaintedHandlesAreClosedOnRelease) {
    for (bool taint : {false, true}) {
        {
            auto c = conn();
            ASSERT_TRUE(c.exec("PRAGMA cache_size = 17;"));
            if (taint) c.taint();
        }
        auto again = conn();
        // Untainted, the next caller inherits the setting: the reason for taint(). Tainted, a
        // fresh handle comes with the store's own size.
        EXPECT_EQ(*again.query_value<std::int64_t>("PRAGMA cache_size"), taint ? -16384 : 17)
            << "taint " << taint;
        again.taint();
    }
}

TEST_F(StoreGate, IdleHandlesOfOtherDataFoldersAreClosed) {
    std::string home = getenv("HOME");
    std::vector<std::unique_ptr<test::TempDir>> homes;
    for (int i = 0; i < 6; ++i) {
        homes.push_back(std::make_unique<test::TempDir>());
        ::setenv("HOME", homes.back()->path().c_str(), 1);
        sqlite3* first = nullptr;
        {
            auto c = conn();
            first = c.raw();
        }
        // Still pooled in the sixth folder; the other folders' handles are gone.
        EXPECT_EQ(conn().raw(), first) << "folder " << i;
        EXPECT_EQ(pool_counts().idle, 1u);
    }
    ::setenv("HOME", home.c_str(), 1);
}

TEST_F(StoreGate, ABorrowedHandleIsWaitedForAndClosed) {
    Signal borrowed, give_back;
    std::thread holder([&] {
        auto c = get_connection();
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->exec("CREATE TEMP TABLE mark (x); INSERT INTO n VALUES (1);"));
        borrowed.set();
        give_back.wait();
    });
    ASSERT_TRUE(borrowed.wait());
    // While it is out, a gate cannot be had; one that gives up lets callers go on.
    std::optional<Result<ExclusiveStore>> early;
    std::thread([&] {
        early.emplace(ExclusiveStore::acquire(std::chrono::milliseconds(50)));
    }).join();
    EXPECT_EQ(*early ? std::string("acquired") : early->error(), "the database is busy");
    early.reset();
    EXPECT_FALSE(pool_counts().gated);
    EXPECT_TRUE(conn().exec("INSERT INTO n VALUES (2);"));

    std::optional<Result<ExclusiveStore>> gate;
    std::size_t borrowed_at_gate = 99;
    std::thread gater([&] {
        gate.emplace(ExclusiveStore::acquire());
        borrowed_at_gate = pool_counts().borrowed;
    });
    ASSERT_TRUE(wait_for_gate());
    give_back.set();  // handed back while the gate waits for it
    gater.join();
    holder.join();
    ASSERT_TRUE(*gate) << gate->error();
    EXPECT_EQ(borrowed_at_gate, 0u);  // the gate waited for the handle
    EXPECT_EQ(pool_counts().idle, 0u);
    EXPECT_EQ(pool_counts().borrowed, 0u);
    EXPECT_FALSE(beside("-wal"));
    EXPECT_FALSE(beside("-shm"));
    gate.reset();  // released on the test's thread: the gate is not tied to its thread

    auto c = conn();
    EXPECT_EQ(
        *c.query_value<std::int64_t>("SELECT COUNT(*) FROM sqlite_temp_master WHERE name = 'mark'"),
        0);
    EXPECT_EQ(count(c), 2);
}

TEST_F(StoreGate, TheHolderWorksAloneAndCannotWaitForItself) {
    {
        auto mine = conn();
        auto gate = ExclusiveStore::acquire();
        ASSERT_FALSE(gate);
        EXPECT_EQ(gate.error(), "the database is in use by this thread");
        EXPECT_FALSE(pool_counts().gated);
    }
    auto gate = ExclusiveStore::acquire();
    ASSERT_TRUE(gate);
    {
        auto own = get_connection();  // the holder's thread passes the gate
        ASSERT_TRUE(own);
        EXPECT_TRUE(own->execute("INSERT INTO n VALUES (5)"));
    }
    EXPECT_EQ(pool_counts().idle, 0u);  // not pooled
    EXPECT_EQ(pool_counts().borrowed, 0u);

    // A second gate elsewhere waits for the first and gives up.
    std::optional<Result<ExclusiveStore>> second;
    std::thread([&] {
        second.emplace(ExclusiveStore::acquire(std::chrono::milliseconds(1)));
    }).join();
    ASSERT_FALSE(*second);
    EXPECT_EQ(second->error(), "the database is busy");
}

// A restore while LAN-like threads read and write: under the gate the file alone holds every
// committed write (a copy of it is a full backup), no reader gets a connection, and after
// the swap every caller sees the restored file.
TEST_F(StoreGate, RestoreUnderTheGateLosesNothing) {
    test::TempDir other;
    fs::path replacement = other.path() / "other.db";
    {
        auto c = Connection::open(replacement);
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->exec("CREATE TABLE n (v INTEGER); CREATE TABLE restored (x);"));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(c->execute("INSERT INTO n VALUES (-1)"));
    }
    ASSERT_FALSE(fs::exists(replacement.string() + "-wal"));

    std::atomic<bool> under_gate{false}, stop{false};
    std::atomic<int> committed{0}, errors{0}, through_gate{0}, restored_seen{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            while (!stop) {
                auto c = get_connection();
                if (under_gate) ++through_gate;
                if (!c) {
                    ++errors;
                    continue;
                }
                if (t % 2 == 0) {
                    if (c->execute("INSERT INTO n VALUES (1)"))
                        ++committed;  // counted before the handle goes back
                    else
                        ++errors;
                } else {
                    auto r = c->has_table("restored");
                    if (!r) ++errors;
                    if (r && *r) ++restored_seen;
                }
            }
        });
    }
    auto wait_for = [](std::atomic<int>& n, int at_least) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (n < at_least && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        return n >= at_least;
    };
    ASSERT_TRUE(wait_for(committed, 50));
    int before;
    {
        auto gate = ExclusiveStore::acquire();
        ASSERT_TRUE(gate) << gate.error();
        under_gate = true;
        before = committed;
        EXPECT_FALSE(beside("-wal"));
        EXPECT_FALSE(beside("-shm"));
        // The file alone is a full copy.
        fs::path backup = other.path() / "backup.db";
        fs::copy_file(db_file(), backup);
        {
            auto b = Connection::open(backup);
            ASSERT_TRUE(b);
            EXPECT_EQ(count(*b), before);
        }
        fs::path staged = db_file().string() + ".restoring";
        fs::copy_file(replacement, staged);
        fs::rename(staged, db_file());
        under_gate = false;
    }
    int after_gate = committed;
    ASSERT_TRUE(wait_for(restored_seen, 20));
    ASSERT_TRUE(wait_for(committed, after_gate + 20));
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(through_gate, 0);
    auto c = conn();
    EXPECT_TRUE(*c.has_table("restored"));
    // The restored rows plus exactly the writes made after the release.
    EXPECT_EQ(count(c), 3 + (committed - before));
}

TEST_F(StoreGate, ClosingTheStoreFoldsTheLogAndRefusesLaterCalls) {
    {
        auto c = conn();
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(c.execute("INSERT INTO n VALUES (?1)", {i}));
    }
    EXPECT_TRUE(beside("-wal"));
    close_store();
    EXPECT_FALSE(beside("-wal"));
    EXPECT_FALSE(beside("-shm"));
    auto refused = get_connection();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Failed to open database: the store is closed");
    auto plain = Connection::open(db_file());
    ASSERT_TRUE(plain);
    EXPECT_EQ(count(*plain), 10);
}

}  // namespace
}  // namespace pos::db
