// SQLite's own failures reach the user inside the commands' texts: each comes with the Chinese
// text of its kind first, the engine's message after it.
#include <gtest/gtest.h>

#include <fstream>

#include "db/store.hpp"
#include "test_store.hpp"

namespace pos::db {
namespace {

class ErrorTexts : public test::EmptyStoreFixture {};

// Raises the page limit again, so that the pooled handle writes as any other.
void lift_page_limit(Connection& c) {
    ASSERT_TRUE(c.exec("PRAGMA max_page_count = 4294967294"));
}

TEST_F(ErrorTexts, EachKindOfFailureLeadsWithItsChineseText) {
    auto c = conn();
    ASSERT_TRUE(c.exec(
        "CREATE TABLE t (k TEXT UNIQUE, n INTEGER CHECK (n >= 0)); INSERT INTO t VALUES ('a', 1);"
        "CREATE TABLE big (b BLOB);"));
    auto pages = *c.query_value<std::int64_t>("PRAGMA page_count");
    struct Case {
        const char* what;
        std::string sql;
        const char* text;
    } cases[] = {
        {"unique", "INSERT INTO t VALUES ('a', 2)",
         "数据库约束检查失败：UNIQUE constraint failed: t.k"},
        {"check", "INSERT INTO t VALUES ('b', -1)",
         "数据库约束检查失败：CHECK constraint failed: n >= 0"},
        {"no table", "SELECT * FROM nowhere", "数据库操作失败：no such table: nowhere"},
        {"syntax", "SELEC 1", "数据库操作失败：near \"SELEC\": syntax error"},
        // A file that may not grow fails the write as a full disk does.
        {"full",
         "PRAGMA max_page_count = " + std::to_string(pages) +
             "; INSERT INTO big VALUES (zeroblob(1000000))",
         "数据库写入失败：磁盘空间不足"},
        {"read only", "PRAGMA query_only = 1; INSERT INTO t VALUES ('c', 3)",
         "数据库只读，无法写入：attempt to write a readonly database"},
    };
    for (const auto& k : cases) {
        auto r = c.exec(k.sql);
        ASSERT_FALSE(r) << k.what;
        EXPECT_EQ(r.error(), k.text) << k.what;
        // The same text through a prepared statement.
        std::string last =
            k.sql.substr(k.sql.rfind(';') == std::string::npos ? 0 : k.sql.rfind(';') + 2);
        EXPECT_EQ(c.execute(last).error(), k.text) << k.what;
    }
    ASSERT_TRUE(c.exec("PRAGMA query_only = 0"));
    lift_page_limit(c);
    EXPECT_EQ(*c.query_value<std::int64_t>("SELECT COUNT(*) FROM t"), 1);
}

TEST_F(ErrorTexts, DamagedFilesNameTheDamage) {
    auto dir = data_dir();
    std::filesystem::create_directories(dir);
    {
        std::ofstream(dir / "text.db")
            << "this is a page of notes, not a database, and long enough "
               "to be read as a header of one";
    }
    auto notes = Connection::open(dir / "text.db");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->exec("SELECT * FROM sqlite_master").error(),
              "数据库文件损坏：file is not a database");

    // Rows over several pages, then the table's pages overwritten in the middle of the file.
    auto made = Connection::open(dir / "damaged.db");
    ASSERT_TRUE(made);
    ASSERT_TRUE(
        made->exec("PRAGMA page_size = 4096; CREATE TABLE t (v TEXT);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                   "INSERT INTO t SELECT printf('%0200d', i) FROM n;"));
    *made = Connection();
    {
        std::fstream f(dir / "damaged.db", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096 * 3);
        std::string junk(4096 * 4, '\xA5');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    auto damaged = Connection::open(dir / "damaged.db");
    ASSERT_TRUE(damaged);
    auto read = damaged->query_value<std::int64_t>("SELECT COUNT(*) FROM t WHERE v LIKE '%9%'");
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().starts_with("数据库文件损坏：database disk image is malformed"))
        << read.error();
}

class FullStore : public test::StoreFixture {};

TEST_F(FullStore, ACommandOnAFullStoreSaysSoInChineseAndStoresNothing) {
    const std::vector<std::string> tables{"customers", "operation_logs"};
    const std::string before = snapshot(tables);
    {
        // The pooled handle the command takes next may not grow the file any more.
        auto c = conn();
        auto pages = *c.query_value<std::int64_t>("PRAGMA page_count");
        ASSERT_TRUE(c.exec("PRAGMA max_page_count = " + std::to_string(pages)));
    }
    std::string notes(15000, 'n');  // pages more than the file may take
    EXPECT_EQ(
        call_err(
            "create_customer",
            Json{{"data", {{"name", "满盘"}, {"phone", "13900000000"}, {"notes", notes}}}}.dump()),
        "Failed to create customer: 数据库写入失败：磁盘空间不足");
    EXPECT_EQ(snapshot(tables), before);
    auto c = conn();
    lift_page_limit(c);
}

}  // namespace
}  // namespace pos::db
