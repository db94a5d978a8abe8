// The data directory and the store connection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <optional>
#include <stdexcept>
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

// Many writers that take the lock again as soon as they let it go, each for kRounds turns of
// kRows rows. Each turn records itself in `turns`: its rowid is the order the turns took the
// lock in, and `asked` how many turns had been committed when its writer asked for it. The
// writers' outcomes, "ok" unless one failed.
constexpr int kWriters = 16, kRounds = 60, kRows = 2000;

std::vector<std::string> run_writers() {
    {
        auto c = db::get_connection();
        if (!c) return {c.error()};
        exec_ok(*c,
                "CREATE TABLE turns (seq INTEGER PRIMARY KEY, w INTEGER, r INTEGER, asked "
                "INTEGER);"
                "CREATE TABLE t (turn INTEGER, v INTEGER)");
    }
    std::atomic<int> committed{0};
    std::latch ready(kWriters);
    std::vector<std::future<std::string>> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.push_back(std::async(std::launch::async, [w, &committed, &ready]() -> std::string {
            auto c = db::get_connection();
            ready.count_down();
            if (!c) return c.error();
            ready.wait();
            for (int r = 0; r < kRounds; ++r) {
                const int asked = committed.load();
                auto tx = db::Transaction::immediate(*c);
                if (!tx) return tx.error();
                auto turn = c->execute("INSERT INTO turns (w, r, asked) VALUES (?1, ?2, ?3)",
                                       {w, r, asked});
                if (!turn) return turn.error();
                auto rows = c->execute(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
                    "INSERT INTO t (turn, v) SELECT ?1, i FROM n",
                    {c->last_insert_rowid(), kRows});
                if (!rows) return rows.error();
                if (auto done = tx->commit(); !done) return done.error();
                committed.fetch_add(1);
            }
            return std::string("ok");
        }));
    std::vector<std::string> outcomes;
    for (auto& w : writers) outcomes.push_back(w.get());
    return outcomes;
}

// The most turns of other writers that one writer waited from asking for a turn to taking it:
// the turns before its own less those committed when it asked (a count that lags a commit by
// at most the writers' own few steps after it).
std::int64_t longest_wait_in_turns(db::Connection& c) {
    return count_of(c, "SELECT MAX(seq - 1 - asked) FROM turns");
}

// In the writers' line a writer waits for the one writing and those ahead of it: one turn of
// each other writer. The slack is one more round, for a writer the machine stopped between
// asking (counting the turns) and taking its place in the line.
constexpr std::int64_t kFairWait = 2 * (kWriters - 1);

TEST_F(Connection, WritersQueuedOnTheLockEachGetTheirTurn) {
    // Many writers that take the lock again as soon as they let it go: one that has waited
    // a while must not keep losing it to those that just started waiting. The turns are
    // checked by their order, not by time, so the wait for the lock is long here: a loaded
    // machine that runs the others slowly fails no one.
    LongLockWait patient;
    auto outcomes = run_writers();
    ASSERT_EQ(outcomes.size(), std::size_t{kWriters});
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(outcomes[w], "ok") << "writer " << w;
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
    // Fair by order: no writer waited more than about one turn of each other writer.
    const auto longest = longest_wait_in_turns(*c);
    RecordProperty("longest_wait_in_turns", static_cast<int>(longest));
    EXPECT_LE(longest, kFairWait);
}

// The same writers without the line, waiting with SQLite's own busy timeout: whoever just
// committed takes the lock again at once and the others back off, so some writer waits many
// rounds of the others. The fairness check above sees it.
TEST_F(Connection, WithoutTheLineAPlainBusyTimeoutLetsAWriterWaitManyRounds) {
    LongLockWait patient;
    struct PlainTimeout {
        PlainTimeout() { db::set_lock_waiting(db::LockWaiting::plain_timeout); }
        ~PlainTimeout() { db::set_lock_waiting(db::LockWaiting::line); }
    } plain;
    auto outcomes = run_writers();
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(outcomes[w], "ok") << "writer " << w;
    auto c = db::get_connection();
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(count_of(*c, "SELECT COUNT(*) FROM turns"), kWriters * kRounds);
    const auto longest = longest_wait_in_turns(*c);
    RecordProperty("longest_wait_in_turns", static_cast<int>(longest));
    EXPECT_GT(longest, kFairWait);
}

// A writer waiting in the line behind another's turn: the fill of the summaries sees it as a
// writer waiting for the lock, and it writes once the turn before it ends. One whose wait runs
// out fails as a locked store does; one that fails or is dropped by an exception leaves the
// line, so that the next writer is not held behind a place nobody will take.
TEST_F(Connection, WritersLeaveTheLineHoweverTheirWaitOrTurnEnds) {
    {
        auto c = db::get_connection();
        ASSERT_TRUE(c) << c.error();
        exec_ok(*c, "CREATE TABLE t (v INTEGER)");
    }
    auto write = [](int v) -> std::string {
        auto c = db::get_connection();
        if (!c) return c.error();
        auto tx = db::Transaction::immediate(*c);
        if (!tx) return tx.error();
        if (auto r = c->execute("INSERT INTO t (v) VALUES (?1)", {v}); !r) return r.error();
        auto done = tx->commit();
        return done ? std::string("ok") : done.error();
    };
    auto holder = db::get_connection();
    ASSERT_TRUE(holder) << holder.error();
    std::optional<db::Transaction> turn;
    {
        auto tx = db::Transaction::immediate(*holder);
        ASSERT_TRUE(tx) << tx.error();
        turn.emplace(std::move(*tx));
    }
    {
        const auto asked = std::chrono::steady_clock::now();
        auto waiting = std::async(std::launch::async, write, 1);
        while (db::last_lock_retry() < asked) std::this_thread::yield();
        ASSERT_TRUE(turn->commit());
        EXPECT_EQ(waiting.get(), "ok");
    }
    {
        auto tx = db::Transaction::immediate(*holder);
        ASSERT_TRUE(tx) << tx.error();
        turn.emplace(std::move(*tx));
    }
    {
        LongLockWait brief(std::chrono::milliseconds(50));
        auto c = db::get_connection();
        ASSERT_TRUE(c) << c.error();
        auto late = db::Transaction::immediate(*c);
        ASSERT_FALSE(late);
        EXPECT_EQ(late.error(), "数据库正忙：database is locked");
        EXPECT_EQ(db::fault_of(late.error()).kind, db::Fault::busy);
    }
    // The turn's holder is dropped by an exception on its way out.
    try {
        auto dropped = std::move(*turn);
        turn.reset();
        throw std::runtime_error("the command failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(holder->in_transaction());
    // Within the program's own wait: nobody is left ahead of it.
    EXPECT_EQ(std::async(std::launch::async, write, 2).get(), "ok");
    EXPECT_EQ(count_of(*holder, "SELECT COUNT(*) FROM t"), 2);
}

}  // namespace
}  // namespace pos::test
