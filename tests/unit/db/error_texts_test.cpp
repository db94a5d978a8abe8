// SQLite's own failures reach the user inside the commands' texts: each comes with the Chinese
// text of its kind first, the engine's message after it, and carries its kind (db::Fault)
// through the contexts its callers put around it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <functional>

#include "db/store.hpp"
#include "test_store.hpp"

namespace pos::db {
namespace {

class ErrorTexts : public test::EmptyStoreFixture {};

// Raises the page limit again, so that the pooled handle writes as any other.
void lift_page_limit(Connection& c) {
    // The limit is a setting of the connection, not of the file, so it would stay on the handle
    // after the test that lowered it.
    ASSERT_TRUE(c.exec("PRAGMA max_page_count = 4294967294"));
}

TEST_F(ErrorTexts, EachKindOfFailureLeadsWithItsChineseText) {
    auto c = conn();
    // The one row stored here is what the unique case collides with and what the final count
    // expects.
    ASSERT_TRUE(c.exec(
        "CREATE TABLE t (k TEXT UNIQUE, n INTEGER CHECK (n >= 0)); INSERT INTO t VALUES ('a', 1);"
        "CREATE TABLE big (b BLOB);"));
    // Read after the tables are made, so a limit of this many pages leaves the file no room to
    // grow.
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
    // The order of the cases matters: the page limit and query_only set by the last two stay on
    // the connection, and query_only would turn any later write into a read-only failure.
    for (const auto& k : cases) {
        auto r = c.exec(k.sql);
        ASSERT_FALSE(r) << k.what;
        EXPECT_EQ(r.error(), k.text) << k.what;
        // The same text through a prepared statement.
        std::string last =
            k.sql.substr(k.sql.rfind(';') == std::string::npos ? 0 : k.sql.rfind(';') + 2);
        EXPECT_EQ(c.execute(last).error(), k.text) << k.what;
    }
    // Both settings are undone before the handle is given back.
    ASSERT_TRUE(c.exec("PRAGMA query_only = 0"));
    lift_page_limit(c);
    // Just the first row is left, so none of the failed inserts, on either path, stored anything.
    EXPECT_EQ(*c.query_value<std::int64_t>("SELECT COUNT(*) FROM t"), 1);
}

TEST_F(ErrorTexts, DamagedFilesNameTheDamage) {
    auto dir = data_dir();
    std::filesystem::create_directories(dir);
    {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the file is opened.
        std::ofstream(dir / "text.db")
            << "this is a page of notes, not a database, and long enough "
               "to be read as a header of one";
    }
    auto notes = Connection::open(dir / "text.db");
    // Opening succeeds even on a file of plain text, because SQLite reads the header when a
    // statement first needs it; the failure shows at the exec below.
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->exec("SELECT * FROM sqlite_master").error(),
              "数据库文件损坏：file is not a database");

    // Rows over several pages, then the table's pages overwritten in the middle of the file.
    auto made = Connection::open(dir / "damaged.db");
    ASSERT_TRUE(made);
    // 2000 rows of 200 characters are about 400,000 bytes, or close to 100 pages of 4096, so the
    // table reaches well past the part overwritten below.
    ASSERT_TRUE(
        made->exec("PRAGMA page_size = 4096; CREATE TABLE t (v TEXT);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                   "INSERT INTO t SELECT printf('%0200d', i) FROM n;"));
    *made = Connection();
    {
        // Opening for both in and out keeps the rest of the file; out alone would truncate it.
        std::fstream f(dir / "damaged.db", std::ios::in | std::ios::out | std::ios::binary);
        // Offset 12288 is the start of page 4, and the 16384 bytes of junk cover pages 4 to 7.
        // Page 1, with the header and the schema, stays whole, so the query can still be prepared
        // and fails while reading rows.
        f.seekp(4096 * 3);
        std::string junk(4096 * 4, '\xA5');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    // A new connection has no pages cached from before the damage.
    auto damaged = Connection::open(dir / "damaged.db");
    ASSERT_TRUE(damaged);
    // The leading wildcard makes the scan look at the text of the rows, so it has to walk through
    // the damaged pages.
    auto read = damaged->query_value<std::int64_t>("SELECT COUNT(*) FROM t WHERE v LIKE '%9%'");
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().starts_with("数据库文件损坏：database disk image is malformed"))
        << read.error();
}

// Overwrites the middle of a file of rows with junk, so that reading the rows meets the damage.
void damage_pages(const std::filesystem::path& file) {
    // A failed ASSERT here returns from this helper alone: the failure is recorded, but the
    // calling test goes on.
    auto made = Connection::open(file);
    ASSERT_TRUE(made);
    ASSERT_TRUE(
        made->exec("PRAGMA page_size = 4096; CREATE TABLE t (v TEXT);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                   "INSERT INTO t SELECT printf('%0200d', i) FROM n;"));
    *made = Connection();
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096 * 3);
    std::string junk(4096 * 4, '\xA5');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

TEST_F(ErrorTexts, EachFailureCarriesItsKindThroughItsCallersTexts) {
    auto c = conn();
    // Each constraint kind has a column to break, and the parent row is referenced by t so that
    // deleting it fails too. The trigger refuses inserts into guarded with a text of its own.
    ASSERT_TRUE(c.exec(
        "CREATE TABLE parent (id TEXT PRIMARY KEY);"
        "CREATE TABLE t (id INTEGER PRIMARY KEY, k TEXT UNIQUE, n INTEGER NOT NULL CHECK (n >= 0),"
        " p TEXT REFERENCES parent(id));"
        "INSERT INTO parent VALUES ('p1'); INSERT INTO t VALUES (1, 'a', 1, 'p1');"
        "CREATE TABLE big (b BLOB);"
        "CREATE TABLE guarded (v INTEGER);"
        "CREATE TRIGGER guard BEFORE INSERT ON guarded BEGIN SELECT RAISE(ABORT, '不可写入'); "
        "END;"));
    const auto dir = data_dir();
    {
        std::ofstream(dir / "notes.db")
            << "this is a page of notes, not a database, and long enough "
               "to be read as a header of one";
    }
    damage_pages(dir / "damaged.db");
    auto pages = *c.query_value<std::int64_t>("PRAGMA page_count");
    // Turns an unexpected success into an Error as well, so each case yields something to compare.
    auto run = [&](const std::string& sql) -> Error {
        auto r = c.execute(sql);
        return r ? Error("no failure") : r.error();
    };
    auto other_file = [&](const char* name, const char* sql) -> Error {
        auto other = Connection::open(dir / name);
        if (!other) return other.error();
        auto r = other->query_value<std::int64_t>(sql);
        return r ? Error("no failure") : r.error();
    };
    struct Case {
        const char* what;
        // Called in the loop, not while the table is built, so each failure happens in its turn
        // and sees the state the earlier cases left.
        std::function<Error()> provoke;
        Fault::Kind kind;
    } cases[] = {
        {"unique", [&] { return run("INSERT INTO t (k, n) VALUES ('a', 2)"); }, Fault::unique},
        {"primary key", [&] { return run("INSERT INTO t (id, k, n) VALUES (1, 'b', 2)"); },
         Fault::unique},
        {"text primary key", [&] { return run("INSERT INTO parent VALUES ('p1')"); },
         Fault::unique},
        {"check", [&] { return run("INSERT INTO t (k, n) VALUES ('b', -1)"); }, Fault::check},
        {"not null", [&] { return run("INSERT INTO t (k, n) VALUES ('b', NULL)"); },
         Fault::not_null},
        {"foreign key", [&] { return run("INSERT INTO t (k, n, p) VALUES ('b', 1, 'nobody')"); },
         Fault::foreign_key},
        {"foreign key on delete", [&] { return run("DELETE FROM parent"); }, Fault::foreign_key},
        {"busy",
         [&]() -> Error {
             // The holder keeps the write lock until the lambda returns; closing it then ends its
             // transaction, so later cases can write again.
             auto holder = Connection::open(db_file());
             if (!holder) return holder.error();
             if (auto held = holder->exec("BEGIN IMMEDIATE"); !held) return held.error();
             auto other = Connection::open(db_file());
             if (!other) return other.error();
             // Without this the insert could wait for a lock that is held for as long as this
             // lambda runs.
             other->wait_for_locks(false);
             auto r = other->execute("INSERT INTO guarded VALUES (1)");
             return r ? Error("no failure") : r.error();
         },
         Fault::busy},
        {"table locked",
         [&]() -> Error {
             // A table read by a statement still running cannot be dropped by its connection.
             auto reading = c.prepare("SELECT id FROM t");
             if (!reading) return reading.error();
             // One step leaves the statement in the middle of its read, which is what blocks the
             // DROP; t survives for the cases and the count that follow.
             if (auto stepped = reading->step(); !stepped) return stepped.error();
             auto r = c.exec("DROP TABLE t");
             return r ? Error("no failure") : r.error();
         },
         Fault::busy},
        {"full",
         [&]() -> Error {
             auto r = c.exec("PRAGMA max_page_count = " + std::to_string(pages) +
                             "; INSERT INTO big VALUES (zeroblob(1000000))");
             // Lifted before the result is looked at, so the limit is gone for the next cases
             // whatever the outcome.
             lift_page_limit(c);
             return r ? Error("no failure") : r.error();
         },
         Fault::full},
        {"damaged page",
         [&] { return other_file("damaged.db", "SELECT COUNT(*) FROM t WHERE v LIKE '%9%'"); },
         Fault::corrupt},
        {"not a database",
         [&] { return other_file("notes.db", "SELECT COUNT(*) FROM sqlite_master"); },
         Fault::not_a_database},
        {"no table", [&] { return run("SELECT * FROM nowhere"); }, Fault::other},
        {"syntax", [&] { return run("SELEC 1"); }, Fault::other},
        {"a trigger's refusal", [&] { return run("INSERT INTO guarded VALUES (1)"); },
         Fault::other},
        {"read only",
         [&]() -> Error {
             auto r = c.exec("PRAGMA query_only = 1; INSERT INTO guarded VALUES (2)");
             // Reset at once for the same reason. A read-only refusal has no kind of its own and
             // counts as other.
             EXPECT_TRUE(c.exec("PRAGMA query_only = 0"));
             return r ? Error("no failure") : r.error();
         },
         Fault::other},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const Error e = k.provoke();
        const Fault f = fault_of(e);
        EXPECT_EQ(f.kind, k.kind) << e;
        EXPECT_EQ(f.text, e);
        // The kind stays with the text whatever its callers put around it, and leaves it only
        // when a caller writes a text of its own without its cause.
        auto wrapped = [&]() -> Status {
            // Two levels of callers: the inner one puts a context before the text, the outer one
            // passes the error on unchanged.
            auto inner = [&]() -> Status {
                POS_TRY_CTX(Status(fail(e)), "读取失败: ");
                return ok();
            };
            POS_TRY(inner());
            return ok();
        }();
        ASSERT_FALSE(wrapped);
        // For the unique case this is "读取失败: 数据库约束检查失败：UNIQUE constraint failed: t.k".
        EXPECT_EQ(wrapped.error(), "读取失败: " + static_cast<const std::string&>(e));
        EXPECT_EQ(fault_of(wrapped.error()).kind, k.kind);
        // Joining text on either side of an Error with + keeps the kind.
        EXPECT_EQ(fault_of("删除失败: " + e + "。").kind, k.kind);
        // fmt::format returns a plain string, which has no kind, so the cause is handed to fail
        // beside it.
        EXPECT_EQ(fault_of(fail(fmt::format("第 {} 行: {}", 2, e), e).error()).kind, k.kind);
        // The same words without the cause give other: the kind travels with the Error and is not
        // read back out of its text.
        EXPECT_EQ(fault_of(fmt::format("第 {} 行: {}", 2, e)).kind, Fault::other);
    }
    EXPECT_EQ(*c.query_value<std::int64_t>("SELECT COUNT(*) FROM t"), 1);
    EXPECT_EQ(*c.query_value<std::int64_t>("SELECT COUNT(*) FROM guarded"), 0);
}

// Unlike the tests above, this one runs a real command, which needs the customers and
// operation_logs tables.
class FullStore : public test::StoreFixture {};

TEST_F(FullStore, ACommandOnAFullStoreSaysSoInChineseAndStoresNothing) {
    const std::vector<std::string> tables{"customers", "operation_logs"};
    // Taken before the limit is set, to compare with the tables after the failed command.
    const std::string before = snapshot(tables);
    {
        // The pooled handle the command takes next may not grow the file any more.
        auto c = conn();
        auto pages = *c.query_value<std::int64_t>("PRAGMA page_count");
        // The limit equals the present size, and the handle carries it back to the pool when this
        // scope ends.
        ASSERT_TRUE(c.exec("PRAGMA max_page_count = " + std::to_string(pages)));
    }
    std::string notes(15000, 'n');  // pages more than the file may take
    // The command puts its English context first; the Chinese text of the kind follows it
    // unchanged.
    EXPECT_EQ(
        call_err(
            "create_customer",
            Json{{"data", {{"name", "满盘"}, {"phone", "13900000000"}, {"notes", notes}}}}.dump()),
        "Failed to create customer: 数据库写入失败：磁盘空间不足");
    // Neither a customer nor a log entry may remain from the failed command.
    EXPECT_EQ(snapshot(tables), before);
    auto c = conn();
    // Takes the handle from the pool once more to undo the limit set above.
    lift_page_limit(c);
}

}  // namespace
}  // namespace pos::db
