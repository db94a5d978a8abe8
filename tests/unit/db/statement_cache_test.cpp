#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

#include "db/store.hpp"
#include "test_store.hpp"

namespace pos::db {
namespace {

// Rows of column 0 as integers (-1 for a value that does not read), all of them.
std::vector<std::int64_t> numbers(Statement& st) {
    auto rows = st.collect([](const Row& r) -> Result<std::int64_t> {
        auto v = POS_TRY(r.opt_i64(0));
        return v.value_or(-1);
    });
    EXPECT_TRUE(rows) << rows.error();
    return rows ? *rows : std::vector<std::int64_t>{};
}

class StatementCacheTest : public test::EmptyStoreFixture {
  protected:
    void SetUp() override {
        EmptyStoreFixture::SetUp();
        exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2), (3);");
    }
    std::filesystem::path wal() const { return db_file().string() + "-wal"; }
};

TEST_F(StatementCacheTest, AKeptStatementComesBackResetWithItsBindingsCleared) {
    sqlite3* handle = nullptr;
    sqlite3_stmt* kept = nullptr;
    {
        auto c = conn();
        handle = c.raw();
        auto st = c.prepare("SELECT x FROM t WHERE x >= ?1 ORDER BY x");
        ASSERT_TRUE(st) << st.error();
        kept = st->raw();
        ASSERT_TRUE(st->bind({2}));
        ASSERT_TRUE(*st->step());  // dropped in the middle of its rows
        EXPECT_EQ(*st->row().i64(0), 2);
    }
    // The next borrowing gets the same handle (the kept statement does not stop it from being
    // pooled) and the same statement, from its first row and with nothing bound.
    auto c = conn();
    ASSERT_EQ(c.raw(), handle);
    auto st = c.prepare("SELECT x FROM t WHERE x >= ?1 ORDER BY x");
    ASSERT_TRUE(st) << st.error();
    EXPECT_EQ(st->raw(), kept);
    EXPECT_TRUE(numbers(*st).empty());  // NULL bound: no row
    st->reset();
    ASSERT_TRUE(st->bind({1}));
    EXPECT_EQ(numbers(*st), (std::vector<std::int64_t>{1, 2, 3}));
    // Not left holding a read transaction: a writer on another connection goes on.
    EXPECT_FALSE(c.in_transaction());
}

TEST_F(StatementCacheTest, NestedUseOfTheSameTextGetsAStatementOfItsOwn) {
    const char* sql = "SELECT x FROM t ORDER BY x";
    auto c = conn();
    auto outer = c.prepare(sql);
    ASSERT_TRUE(outer) << outer.error();
    ASSERT_TRUE(*outer->step());
    EXPECT_EQ(*outer->row().i64(0), 1);
    {
        auto inner = c.prepare(sql);
        ASSERT_TRUE(inner) << inner.error();
        EXPECT_NE(inner->raw(), outer->raw());
        EXPECT_EQ(numbers(*inner), (std::vector<std::int64_t>{1, 2, 3}));
        // The one-shot helpers nest the same way.
        EXPECT_EQ(*c.query_value<std::int64_t>(sql), 1);
    }
    EXPECT_EQ(numbers(*outer), (std::vector<std::int64_t>{2, 3}));
    sqlite3* handle = c.raw();
    sqlite3_stmt* first = outer->raw();
    outer = Statement();
    c = Connection();
    // Only the kept statement is left, idle: the handle is pooled and the kept one reused.
    auto again = conn();
    EXPECT_EQ(again.raw(), handle);
    EXPECT_EQ(again.prepare(sql)->raw(), first);
}

TEST_F(StatementCacheTest, AHandleGoesBackToThePoolUnlessAStatementIsStillOut) {
    // The engine keeps statements of its own for a full-text table; they must not make every
    // search close its handle (and the next caller parse the schema again).
    exec(
        "CREATE VIRTUAL TABLE f USING fts5(v, tokenize = 'trigram'); "
        "INSERT INTO f VALUES ('13800001380'), ('王小明');");
    enum class Left { nothing, full_text, statement, running };
    for (Left left : {Left::full_text, Left::nothing, Left::statement, Left::running}) {
        std::size_t idle = 0;
        Statement kept_out;
        sqlite3_stmt* running = nullptr;
        {
            auto c = conn();
            idle = pool_counts().idle;
            if (left == Left::full_text) {
                EXPECT_EQ(*c.query_value<std::int64_t>("SELECT COUNT(*) FROM f WHERE f MATCH ?1",
                                                       {"\"1380\""}),
                          1);
            }
            if (left == Left::statement) kept_out = std::move(*c.prepare("SELECT x FROM t"));
            if (left == Left::running) {
                // In the middle of its rows, through the raw handle.
                ASSERT_EQ(sqlite3_prepare_v2(c.raw(), "SELECT x FROM t", -1, &running, nullptr),
                          SQLITE_OK);
                ASSERT_EQ(sqlite3_step(running), SQLITE_ROW);
            }
        }
        bool pooled = left == Left::nothing || left == Left::full_text;
        EXPECT_EQ(pool_counts().idle, idle + (pooled ? 1 : 0)) << static_cast<int>(left);
        if (left == Left::statement) {
            EXPECT_EQ(numbers(kept_out), (std::vector<std::int64_t>{1, 2, 3}));
        }
        sqlite3_finalize(running);
    }
}

TEST_F(StatementCacheTest, AKeptStatementFollowsSchemaChanges) {
    const char* sql = "SELECT * FROM t";
    auto reader = conn();
    auto columns = [&] {
        auto st = reader.prepare(sql);
        EXPECT_TRUE(st) << st.error();
        return st && *st->step() ? st->row().column_count() : -1;
    };
    EXPECT_EQ(columns(), 1);
    // Changed by this connection and by another one.
    exec(reader, "ALTER TABLE t ADD COLUMN y TEXT");
    EXPECT_EQ(columns(), 2);
    {
        auto writer = conn();
        ASSERT_NE(writer.raw(), reader.raw());
        exec(writer, "DROP TABLE t; CREATE TABLE t (a, b, c); INSERT INTO t VALUES (1, 2, 3);");
    }
    EXPECT_EQ(columns(), 3);
    exec(reader, "DROP TABLE t");
    auto gone = reader.prepare(sql);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "数据库操作失败：no such table: t");
}

TEST_F(StatementCacheTest, TheSchemaVersionIsReadAgainAfterAWriteOfThisProcess) {
    const char* sql = "SELECT x FROM t";
    auto reader = conn();
    ASSERT_TRUE(reader.prepare(sql));
    // Another process drops the table: nothing of ours wrote, so the kept statement is lent
    // again and the engine's own check fails it at its step.
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(db_file().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "DROP TABLE t", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }
    {
        auto st = reader.prepare(sql);
        ASSERT_TRUE(st) << "lent from the cache";
        auto stepped = st->step();
        ASSERT_FALSE(stepped);
        EXPECT_EQ(stepped.error(), "数据库操作失败：no such table: t");
    }
    // A write of this process, on another connection, in the middle of the loan: the version
    // is read again and the statement fails where it is prepared, as a fresh one would.
    {
        auto writer = conn();
        exec(writer, "CREATE TABLE w (y INTEGER)");
    }
    auto gone = reader.prepare(sql);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "数据库操作失败：no such table: t");
    // So does this handle's own statement that writes, whatever its form.
    ASSERT_TRUE(reader.execute("CREATE TABLE u (y INTEGER)"));
    ASSERT_TRUE(reader.prepare("SELECT y FROM u"));
    ASSERT_TRUE(reader.execute("DROP TABLE u"));
    auto dropped = reader.prepare("SELECT y FROM u");
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error(), "数据库操作失败：no such table: u");
}

TEST_F(StatementCacheTest, AKeptStatementChecksForeignKeysAgainOnTheNextLoan) {
    exec("CREATE TABLE p (id TEXT PRIMARY KEY); CREATE TABLE k (p TEXT REFERENCES p(id));");
    const char* insert = "INSERT INTO k VALUES (?1)";
    {
        // A rebuild switches the checks off and keeps the statement compiled without them.
        auto c = conn();
        ASSERT_TRUE(c.exec("PRAGMA foreign_keys = OFF;"));
        ASSERT_TRUE(c.execute(insert, {"none"}));
    }
    auto c = conn();
    EXPECT_EQ(c.execute(insert, {"none"}).error(),
              "数据库约束检查失败：FOREIGN KEY constraint failed");
    EXPECT_EQ(count("SELECT COUNT(*) FROM k"), 1);
}

TEST_F(StatementCacheTest, ClosingAHandleFinalizesItsStatements) {
    // The last connection to close folds the log and removes it, which SQLite does only once
    // every statement of the handle is finalized. Closed by the pool, by a taint, and after a
    // statement that outlived its connection.
    std::size_t size = pool_size();
    for (int way = 0; way < 3; ++way) {
        {
            auto c = conn();
            ASSERT_TRUE(c.execute("INSERT INTO t VALUES (?1)", {way}));
            ASSERT_TRUE(c.query_value<std::int64_t>("SELECT COUNT(*) FROM t"));
            if (way == 1) c.taint();
        }
        if (way == 2) {
            auto st = conn().prepare("SELECT x FROM t ORDER BY x LIMIT 2");
            ASSERT_TRUE(st) << st.error();
            EXPECT_EQ(numbers(*st), (std::vector<std::int64_t>{0, 1}));  // still usable
        }
        set_pool_size(0);
        EXPECT_FALSE(std::filesystem::exists(wal())) << "way " << way;
        EXPECT_EQ(pool_counts().idle, 0u);
        set_pool_size(size);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM t"), 6);
}

TEST_F(StatementCacheTest, TheCacheIsBoundedAndKeepsNoPragma) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_file().c_str(), &db), SQLITE_OK);
    auto* cache = new StatementCache(db, 2);
    Connection c(db, nullptr, cache);
    // Live statements besides the cache's own reader of the schema version.
    auto live = [&] {
        int n = -1;
        for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) ++n;
        return n;
    };
    for (const char* sql : {"SELECT 1", "SELECT 2", "SELECT 3", "SELECT 2"}) {
        auto st = c.prepare(sql);
        ASSERT_TRUE(st) << st.error();
        EXPECT_EQ(numbers(*st).size(), 1u) << sql;
    }
    EXPECT_EQ(cache->size(), 2u);
    EXPECT_EQ(live(), 2);
    {
        // More at once than it keeps: the rest are one-shot statements, finalized on drop.
        auto a = c.prepare("SELECT 4");
        auto b = c.prepare("SELECT 5");
        auto d = c.prepare("SELECT 6");
        ASSERT_TRUE(a && b && d);
        EXPECT_EQ(numbers(*d).size(), 1u);
        EXPECT_EQ(live(), 3);
        EXPECT_FALSE(cache->holds_every_statement());
    }
    EXPECT_EQ(cache->size(), 2u);
    EXPECT_EQ(live(), 2);
    EXPECT_TRUE(cache->holds_every_statement());

    // Some pragmas act while they are prepared: one run again must act again, and none is
    // kept (on a cache with room for all of them).
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(db_file().c_str(), &other), SQLITE_OK);
        auto* roomy = new StatementCache(other);
        Connection p(other, nullptr, roomy);
        for (int i = 0; i < 2; ++i) {
            for (const char* sql : {"PRAGMA busy_timeout = 1234", "  pragma busy_timeout = 1234"}) {
                sqlite3_busy_timeout(other, 5);
                ASSERT_TRUE(p.execute(sql));
                EXPECT_EQ(*p.query_value<std::int64_t>("PRAGMA busy_timeout"), 1234)
                    << sql << ", run " << i;
            }
        }
        EXPECT_EQ(roomy->size(), 0u);
    }
    // Blank text prepares to nothing and is not kept; a failed text is not kept either.
    EXPECT_TRUE(c.prepare("  -- nothing"));
    EXPECT_EQ(c.prepare("SELECT FROM").error(), "数据库操作失败：near \"FROM\": syntax error");
    EXPECT_EQ(cache->size(), 2u);
}

}  // namespace
}  // namespace pos::db
