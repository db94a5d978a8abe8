#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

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
              "数据库约束检查失败：FOREIGN KEY constraint failed");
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

// Whether a checkpoint that waits for no one can start the log again from its beginning: only
// when no handle holds a snapshot of it.
bool log_can_restart(const std::filesystem::path& file) {
    auto other = Connection::open(file);
    if (!other) return false;
    auto done = checkpoint_log(other->raw(), SQLITE_CHECKPOINT_RESTART, {});
    return done && !done->busy;
}

TEST_F(Pool, AHandedBackConnectionHoldsNoSnapshotOfTheLog) {
    ASSERT_TRUE(
        conn().exec("CREATE TABLE n (v INTEGER);"
                    "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 500) "
                    "INSERT INTO n SELECT i FROM s;"
                    "CREATE VIRTUAL TABLE f USING fts5(t, tokenize='trigram');"
                    "INSERT INTO f SELECT 'row ' || v FROM n;"));
    struct Case {
        const char* how;
        std::function<void(Connection&)> use;
    } cases[] = {
        {"the first of many rows",
         [](Connection& c) { ASSERT_TRUE(c.query_value<std::int64_t>("SELECT v FROM n")); }},
        {"a statement stepped once and dropped",
         [](Connection& c) {
             auto st = c.prepare("SELECT v FROM n ORDER BY v DESC");
             ASSERT_TRUE(st);
             ASSERT_TRUE(*st->step());
         }},
        {"a full-text match read in part",
         [](Connection& c) {
             auto st = c.prepare("SELECT rowid FROM f WHERE f MATCH 'row 1'");
             ASSERT_TRUE(st);
             ASSERT_TRUE(*st->step());
         }},
        {"a write after a read",
         [](Connection& c) {
             ASSERT_TRUE(c.query_value<std::int64_t>("SELECT COUNT(*) FROM n"));
             ASSERT_TRUE(c.execute("UPDATE n SET v = v WHERE v = 1"));
         }},
        {"a read transaction left open",
         [](Connection& c) {
             ASSERT_TRUE(c.exec("BEGIN"));
             ASSERT_TRUE(c.query_value<std::int64_t>("SELECT v FROM n"));
         }},
    };
    for (const auto& k : cases) {
        {
            auto c = conn();
            ASSERT_TRUE(c.execute("UPDATE n SET v = v + 1 WHERE v < 10"));  // frames in the log
            k.use(c);
        }
        EXPECT_TRUE(log_can_restart(db_file())) << k.how;
    }
}

// The log's limit with a reader held open in a read transaction across the commits of others:
// the commit that finds the log past 16 MiB closes the gate and waits for that reader, which
// keeps its snapshot (never a half state) and finishes; whoever comes meanwhile (a new caller,
// a backup taking the store whole) goes on only after it, without a deadlock; and the file
// stays under 64 MiB while far more than that is written.
TEST_F(Pool, ALongLogStartsAgainBehindTheGateWhileAHeldReaderFinishes) {
    ASSERT_TRUE(conn().exec("CREATE TABLE big (id INTEGER PRIMARY KEY, b BLOB);"));
    const std::string wal = db_file().string() + "-wal";
    struct Case {
        const char* who;
        std::function<void()> come;
    } cases[] = {
        {"a new caller",
         [] {
             auto c = get_connection();
             ASSERT_TRUE(c);
             EXPECT_TRUE(c->query_value<std::int64_t>("SELECT COUNT(*) FROM big"));
         }},
        {"a backup taking the store whole", [] { EXPECT_TRUE(ExclusiveStore::acquire()); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.who);
        ASSERT_TRUE(conn().exec("DELETE FROM big; INSERT INTO big (b) VALUES (randomblob(4000));"));
        const auto restarts_before = pool_counts().log_restarts;
        std::atomic<bool> reading{false}, reader_done{false}, came_in_order{false};
        std::thread reader([&] {
            auto c = get_connection();
            ASSERT_TRUE(c);
            ASSERT_TRUE(c->exec("BEGIN"));
            const auto seen = c->query_value<std::string>("SELECT group_concat(id) FROM big");
            ASSERT_TRUE(seen);
            reading = true;
            while (!pool_counts().log_gated) std::this_thread::yield();
            // Behind the gate, with the log long past the snapshot: the rows of its start.
            EXPECT_EQ(*c->query_value<std::string>("SELECT group_concat(id) FROM big"), *seen);
            reader_done = true;
            EXPECT_TRUE(c->exec("COMMIT"));
        });
        while (!reading) std::this_thread::yield();

        std::uintmax_t largest = 0;
        std::int64_t written = 0;
        std::thread writer([&] {
            // About 1 MiB of pages a commit, the table's rows replaced each time.
            for (int i = 0; i < 120; ++i) {
                auto c = get_connection();
                ASSERT_TRUE(c);
                ASSERT_TRUE(
                    c->exec("BEGIN IMMEDIATE; DELETE FROM big; "
                            "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s "
                            "WHERE i < 256) INSERT INTO big (b) SELECT randomblob(4000) "
                            "FROM s; COMMIT;"));
                written += 256 * 4000;
                std::error_code ec;
                largest = std::max(largest, std::filesystem::file_size(wal, ec));
            }
        });
        while (!pool_counts().log_gated && !reader_done) std::this_thread::yield();
        std::thread comer([&] {
            k.come();
            came_in_order = reader_done.load();
        });
        reader.join();
        comer.join();
        writer.join();
        EXPECT_TRUE(came_in_order);
        EXPECT_GT(pool_counts().log_restarts, restarts_before);
        EXPECT_FALSE(pool_counts().log_gated);
        EXPECT_GT(written, std::int64_t{100} << 20);
        EXPECT_LT(largest, std::uintmax_t{64} << 20);
        EXPECT_EQ(count("SELECT COUNT(*) FROM big"), 256);
    }
}

}  // namespace
}  // namespace pos::db
