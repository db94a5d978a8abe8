#include <gtest/gtest.h>

#include <sqlite3.h>

#include <thread>

#include "db/store.hpp"
#include "test_store.hpp"

namespace pos::db {
namespace {

class Pool : public test::EmptyStoreFixture {};

TEST_F(Pool, HandedBackConnectionsAreResetForTheNextCaller) {
    sqlite3* first = nullptr;
    {
        auto c = conn();
        first = c.raw();
        ASSERT_TRUE(c.exec(
            "CREATE TABLE p (id TEXT PRIMARY KEY); CREATE TABLE k (p TEXT REFERENCES p(id));"));
        ASSERT_TRUE(c.exec("PRAGMA foreign_keys = OFF;"));
    }
    auto again = conn();
    EXPECT_EQ(again.raw(), first);  // reused warm
    EXPECT_EQ(*again.query_value<std::int64_t>("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(again.execute("INSERT INTO k VALUES ('none')").error(),
              "FOREIGN KEY constraint failed");
}

TEST_F(Pool, ConnectionLeftInATransactionIsNotReused) {
    {
        auto c = conn();
        ASSERT_TRUE(c.exec("CREATE TABLE t (x); BEGIN; INSERT INTO t VALUES (1);"));
    }
    // Closed, so its open transaction rolled back instead of leaking into the next caller.
    auto c = conn();
    EXPECT_FALSE(c.in_transaction());
    EXPECT_EQ(*c.query_value<std::int64_t>("SELECT COUNT(*) FROM t"), 0);
}

TEST_F(Pool, ReplacedFileGetsFreshConnections) {
    {
        auto c = conn();
        ASSERT_TRUE(c.exec("CREATE TABLE old (x);"));
    }
    std::filesystem::remove(db_file());
    std::filesystem::remove(db_file().string() + "-wal");
    std::filesystem::remove(db_file().string() + "-shm");
    auto c = conn();
    EXPECT_FALSE(*c.has_table("old"));
}

TEST_F(Pool, ConcurrentCallersEachOwnTheirConnection) {
    ASSERT_TRUE(conn().exec("CREATE TABLE n (v INTEGER);"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 25; ++i) {
                auto c = get_connection();
                ASSERT_TRUE(c);
                ASSERT_TRUE(c->execute("INSERT INTO n VALUES (?1)", {i}));
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(*conn().query_value<std::int64_t>("SELECT COUNT(*) FROM n"), 100);
}

}  // namespace
}  // namespace pos::db
