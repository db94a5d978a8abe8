#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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

// About 1 MiB of pages a commit: the rows of table big replaced by 256 of 4000 bytes.
constexpr const char* kReplaceBig =
    "BEGIN IMMEDIATE; DELETE FROM big; WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
    "FROM s WHERE i < 256) INSERT INTO big (b) SELECT randomblob(4000) FROM s; COMMIT;";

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
            for (int i = 0; i < 120; ++i) {
                auto c = get_connection();
                ASSERT_TRUE(c);
                ASSERT_TRUE(c->exec(kReplaceBig));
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

// A reader that keeps its snapshot far longer than the gate waits (a backup's stream, a long
// report, another process) holds no writer: a writer that took its connection before the gate
// closed commits while the gate is closed without waiting for a lock at all, new callers come in
// and write more than 64 MiB of log past the reader, whose snapshot stays whole, and the log is
// not started again under it. Once the reader hands its connection back the log is cut back,
// and it stays under 64 MiB at the next commit.
TEST_F(Pool, AReaderThatOutlastsTheGateHoldsNoWriterAndTheLogIsCutBackWhenItEnds) {
    ASSERT_TRUE(
        conn().exec("CREATE TABLE big (id INTEGER PRIMARY KEY, b BLOB); CREATE TABLE side (n);"
                    "INSERT INTO big (b) VALUES (randomblob(4000));"));
    const std::string wal = db_file().string() + "-wal";
    auto wal_size = [&] {
        std::error_code ec;
        auto size = std::filesystem::file_size(wal, ec);
        return ec ? std::uintmax_t{0} : size;
    };
    const auto restarts_before = pool_counts().log_restarts;

    std::optional<Connection> reader, other;
    for (auto* c : {&reader, &other}) {
        auto taken = get_connection();
        ASSERT_TRUE(taken);
        c->emplace(std::move(*taken));
    }
    ASSERT_TRUE(reader->exec("BEGIN"));
    const auto seen = reader->query_value<std::string>("SELECT group_concat(id) FROM big");
    ASSERT_TRUE(seen);

    // The other writer: its connection taken before any gate, and never waiting for a lock, so
    // that a writers' lock held by the gate fails its commit at once.
    std::atomic<bool> writing_done{false}, other_writing{false};
    std::atomic<int> other_commits{0};
    std::vector<std::string> other_failures;
    other->wait_for_locks(false);
    std::thread other_writer([&] {
        while (!writing_done) {
            other_writing = true;
            if (pool_counts().log_gated) {
                if (auto done =
                        other->exec("BEGIN IMMEDIATE; INSERT INTO side VALUES (1); COMMIT;"))
                    ++other_commits;
                else
                    other_failures.push_back(done.error());
                if (other->in_transaction()) (void)other->exec("ROLLBACK");
            }
            other_writing = false;
            std::this_thread::yield();
        }
    });

    // New callers, 80 commits of about 1 MiB while the reader reads.
    std::uintmax_t largest = 0;
    for (int i = 0; i < 80; ++i) {
        auto c = get_connection();
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->exec(kReplaceBig));
        largest = std::max(largest, wal_size());
        // The other writer's commit under way ends before the next of these begins.
        while (other_writing) std::this_thread::yield();
    }
    writing_done = true;
    other_writer.join();
    other.reset();

    EXPECT_TRUE(other_failures.empty()) << other_failures.front();
    EXPECT_GE(other_commits, 1);  // it did commit while the gate was closed
    EXPECT_EQ(pool_counts().log_restarts, restarts_before);
    EXPECT_FALSE(pool_counts().log_gated);
    EXPECT_TRUE(pool_counts().log_pinned);
    EXPECT_GT(largest, std::uintmax_t{64} << 20);  // the reader's snapshot pins the log
    EXPECT_EQ(*reader->query_value<std::string>("SELECT group_concat(id) FROM big"), *seen);

    ASSERT_TRUE(reader->exec("COMMIT"));
    reader.reset();
    EXPECT_EQ(pool_counts().log_restarts, restarts_before + 1);
    EXPECT_FALSE(pool_counts().log_pinned);
    EXPECT_LT(wal_size(), std::uintmax_t{64} << 20);
    ASSERT_TRUE(conn().exec("INSERT INTO side VALUES (2);"));
    EXPECT_LT(wal_size(), std::uintmax_t{64} << 20);
    EXPECT_EQ(count("SELECT COUNT(*) FROM side"), other_commits + 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM big"), 256);
}

}  // namespace
}  // namespace pos::db
