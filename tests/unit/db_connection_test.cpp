// The data directory and the store connection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/store.hpp"
#include "db_test_support.hpp"
#include "platform/data_dir.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

// Sets or unsets one environment variable for the life of the object.
class EnvVar {
  public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(DataDir, ProfileFolderComesFromUserprofileThenHome) {
    struct Case {
        std::optional<std::string> userprofile, home;
        std::optional<std::string> expected;  // nullopt: the lookup fails
    };
    const Case cases[] = {
        {"/users/a", "/home/b", "/users/a/.harlun-pos"},
        {std::nullopt, "/home/b", "/home/b/.harlun-pos"},
        // An empty value is used as it is: the folder is relative and HOME is not consulted.
        {"", "/home/b", ".harlun-pos"},
        {std::nullopt, "/home/b/", "/home/b/.harlun-pos"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EnvVar up("USERPROFILE", c.userprofile);
        EnvVar home("HOME", c.home);
        auto dir = platform::user_data_dir();
        if (!c.expected) {
            ASSERT_FALSE(dir);
            EXPECT_EQ(dir.error(), "无法获取用户目录");
            EXPECT_EQ(db::get_connection().error(), "无法获取用户目录");
            continue;
        }
        ASSERT_TRUE(dir) << dir.error();
        EXPECT_EQ(dir->string(), *c.expected);
    }
}

TEST(DataDir, EnsureCreatesMissingParentsAndAcceptsAnExistingFolder) {
    TempDir tmp;
    EnvVar up("USERPROFILE", std::nullopt);
    EnvVar home("HOME", (tmp.path() / "a" / "b").string());
    auto dir = platform::ensure_data_dir();
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_TRUE(fs::is_directory(tmp.path() / "a" / "b" / ".harlun-pos"));
    std::ofstream(*dir / "keep") << "x";
    auto again = platform::ensure_data_dir();
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(fs::exists(*dir / "keep"));
}

TEST(DataDir, AFileInTheWayIsReportedAndPassedOnByTheConnection) {
    TempDir tmp;
    EnvVar up("USERPROFILE", std::nullopt);
    EnvVar home("HOME", tmp.path().string());
    std::ofstream(tmp.path() / ".harlun-pos") << "not a folder";
    auto dir = platform::ensure_data_dir();
    ASSERT_FALSE(dir);
    EXPECT_TRUE(dir.error().starts_with("创建数据目录失败: ")) << dir.error();
    EXPECT_GT(dir.error().size(), std::string("创建数据目录失败: ").size());
    // The connection passes the text on without its own prefix.
    auto c = db::get_connection();
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error(), dir.error());
}

class Connection : public EmptyStoreFixture {};

TEST_F(Connection, FirstCallCreatesTheFileWithWalForeignKeysAndTheCacheOnEveryConnection) {
    ASSERT_FALSE(fs::exists(db_file()));
    {
        auto c = db::get_connection();
        ASSERT_TRUE(c) << c.error();
        EXPECT_TRUE(fs::exists(db_file()));
        exec_ok(*c,
                "CREATE TABLE parent (id TEXT PRIMARY KEY);"
                "CREATE TABLE child (id TEXT PRIMARY KEY, p TEXT REFERENCES parent(id));");
    }
    for (int i = 0; i < 2; ++i) {
        auto c = db::get_connection();
        ASSERT_TRUE(c) << c.error();
        EXPECT_EQ(text_of(*c, "PRAGMA journal_mode"), "wal");
        EXPECT_EQ(count_of(*c, "PRAGMA foreign_keys"), 1);
        EXPECT_EQ(count_of(*c, "PRAGMA cache_size"), -16384);  // 16 MB, fresh and warm
        auto r = c->execute("INSERT INTO child (id, p) VALUES ('c', 'missing')");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "数据库约束检查失败：FOREIGN KEY constraint failed");
    }
}

TEST_F(Connection, AFileThatIsNotADatabaseFailsWithTheJournalModeText) {
    fs::create_directories(data_dir());
    std::ofstream(db_file()) << std::string(4096, 'x');
    auto c = db::get_connection();
    ASSERT_FALSE(c);
    // Opening is lazy in SQLite: the first statement finds the damage.
    EXPECT_TRUE(c.error().starts_with("Failed to enable foreign keys: ") ||
                c.error().starts_with("Failed to set journal mode: "))
        << c.error();
}

TEST_F(Connection, AWriterWaitsForALockHeldBrieflyByAnother) {
    {
        auto c = db::get_connection();
        ASSERT_TRUE(c) << c.error();
        exec_ok(*c, "CREATE TABLE t (v INTEGER)");
    }
    auto holder = db::get_connection();
    ASSERT_TRUE(holder) << holder.error();
    exec_ok(*holder, "BEGIN IMMEDIATE; INSERT INTO t (v) VALUES (1);");
    const auto before = db::last_lock_retry();

    std::promise<void> started;
    auto waiting = std::async(std::launch::async, [&]() -> std::string {
        auto c = db::get_connection();
        if (!c) return c.error();
        started.set_value();
        auto r = c->execute("INSERT INTO t (v) VALUES (2)");
        return r ? std::string("ok") : r.error();
    });
    started.get_future().wait();
    // The second writer is blocked on the lock; releasing it within the busy timeout lets it
    // finish instead of failing.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    exec_ok(*holder, "COMMIT");
    EXPECT_EQ(waiting.get(), "ok");
    EXPECT_EQ(count_of(*holder, "SELECT COUNT(*) FROM t"), 2);
    // The wait was seen: the fill of the summaries gives way to a writer while it retries.
    EXPECT_GT(db::last_lock_retry(), before);
}

TEST_F(Connection, WritersQueuedOnTheLockEachGetTheirTurn) {
    {
        auto c = db::get_connection();
        ASSERT_TRUE(c) << c.error();
        exec_ok(*c,
                "CREATE TABLE turns (seq INTEGER PRIMARY KEY, w INTEGER, r INTEGER);"
                "CREATE TABLE t (turn INTEGER, v INTEGER)");
    }
    // Many writers that take the lock again as soon as they let it go: one that has waited
    // a while must not keep losing it to those that just started waiting. What is checked is
    // that every writer had all its turns, each whole and in its own order; how long the turns
    // took is the machine's business, so the wait for the lock is long here.
    LongLockWait patient;
    constexpr int kWriters = 16, kRounds = 60, kRows = 2000;
    std::vector<std::future<std::string>> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.push_back(std::async(std::launch::async, [w]() -> std::string {
            auto c = db::get_connection();
            if (!c) return c.error();
            for (int r = 0; r < kRounds; ++r) {
                auto tx = db::Transaction::immediate(*c);
                if (!tx) return tx.error();
                auto turn = c->execute("INSERT INTO turns (w, r) VALUES (?1, ?2)", {w, r});
                if (!turn) return turn.error();
                auto rows = c->execute(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
                    "INSERT INTO t (turn, v) SELECT ?1, i FROM n",
                    {c->last_insert_rowid(), kRows});
                if (!rows) return rows.error();
                if (auto done = tx->commit(); !done) return done.error();
            }
            return std::string("ok");
        }));
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(writers[w].get(), "ok") << "writer " << w;
    auto c = db::get_connection();
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(count_of(*c, "SELECT COUNT(*) FROM turns"), kWriters * kRounds);
    EXPECT_EQ(count_of(*c,
                       "SELECT COUNT(*) FROM (SELECT w FROM turns GROUP BY w HAVING "
                       "COUNT(*) = ?1 AND COUNT(DISTINCT r) = ?1)",
                       {kRounds}),
              kWriters);
    // A writer's turns follow one another in the order it took them.
    EXPECT_EQ(count_of(*c,
                       "SELECT COUNT(*) FROM turns a JOIN turns b ON a.w = b.w AND "
                       "a.r < b.r AND a.seq > b.seq"),
              0);
    // Each turn's rows all landed, side by side: no other writer wrote inside a turn.
    EXPECT_EQ(count_of(*c, "SELECT COUNT(*) FROM t"), kWriters * kRounds * kRows);
    EXPECT_EQ(count_of(*c,
                       "SELECT COUNT(*) FROM (SELECT turn FROM t GROUP BY turn HAVING "
                       "COUNT(*) = ?1 AND MAX(rowid) - MIN(rowid) = ?1 - 1)",
                       {kRows}),
              kWriters * kRounds);
}

}  // namespace
}  // namespace pos::test
