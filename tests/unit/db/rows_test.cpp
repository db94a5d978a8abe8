/*
 * Checks how SQL results become C++ values or error texts, and how the data directory is chosen
 * from the environment. The database tests share a small table whose stored types often differ
 * from the declared ones, and they compare exact messages because the texts are part of what is
 * tested. Reads pass through a mapper that takes a Row, and a failure inside it comes out as the
 * error of the whole query. Later tests step statements by hand, change the schema under them, and
 * check rollback and connection settings. The last test uses no table, only environment variables
 * and a temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "db/store.hpp"
#include "platform/data_dir.hpp"
#include "test_store.hpp"

namespace pos::db {
namespace {

class Rows : public test::EmptyStoreFixture {
  protected:
    void SetUp() override {
        EmptyStoreFixture::SetUp();
        c = conn();
        // SQLite column types are affinities, not constraints: 12.5 and 'x' stay real and text in
        // the INTEGER column, and x'ff' stays a blob in the TEXT one. The wrong-type cases depend
        // on this, and on the insertion order that gives rowids 1 to 3.
        ASSERT_TRUE(
            c.exec("CREATE TABLE t (id TEXT, n INTEGER, r REAL, b BLOB, o TEXT);"
                   "INSERT INTO t VALUES ('a', 1, 2.5, x'00', NULL);"
                   "INSERT INTO t VALUES (NULL, 12.5, 100, 'txt', '');"
                   "INSERT INTO t VALUES (x'ff', 'x', 'y', NULL, 'z');"));
    }
    // Reduces a read to one comparable string, "OK" or the error text. SELECT * fixes the indexes
    // the messages name: id 0, n 1, r 2, b 3, o 4. The condition is pasted into the SQL, so it
    // must be a literal written in the test.
    template <class F>
    std::string read(const char* where, F f) {
        auto r = c.query_row(std::string("SELECT * FROM t WHERE ") + where, {}, f);
        return r ? "OK" : r.error();
    }
    Connection c;
};

TEST_F(Rows, TypedReadsGiveTheDatabaseLayerTexts) {
    // Each lambda passes its result through status_of, so reads of different value types fit one
    // signature. The case asking for "N" finds the column regardless of letter case, while its
    // message gives the column's own spelling, n.
    struct Case {
        const char* where;
        std::function<Status(const Row&)> read;
        const char* expected;
    } cases[] = {
        {"rowid=1", [](const Row& r) { return status_of(r.text("id")); }, "OK"},
        {"rowid=2", [](const Row& r) { return status_of(r.text("id")); },
         "Invalid column type Null at index: 0, name: id"},
        {"rowid=2", [](const Row& r) { return status_of(r.i64("n")); },
         "Invalid column type Real at index: 1, name: n"},
        {"rowid=3", [](const Row& r) { return status_of(r.i64("N")); },
         "Invalid column type Text at index: 1, name: n"},
        {"rowid=2", [](const Row& r) { return status_of(r.real("r")); }, "OK"},
        {"rowid=3", [](const Row& r) { return status_of(r.real("r")); },
         "Invalid column type Text at index: 2, name: r"},
        {"rowid=1", [](const Row& r) { return status_of(r.opt_text("b")); },
         "Invalid column type Blob at index: 3, name: b"},
        {"rowid=1", [](const Row& r) { return status_of(r.opt_text("o")); }, "OK"},
        {"rowid=1", [](const Row& r) { return status_of(r.text("missing")); },
         "Invalid column name: missing"},
        {"rowid=1", [](const Row& r) { return status_of(r.text(9)); }, "Invalid column index: 9"},
    };
    for (const auto& cs : cases)
        EXPECT_EQ(read(cs.where, cs.read), cs.expected) << cs.where << " " << cs.expected;
    auto bad = read("rowid=3", [](const Row& r) { return status_of(r.text("id")); });
    EXPECT_EQ(bad, "Invalid column type Blob at index: 0, name: id");
    // Casting a blob to TEXT relabels the bytes without checking them. The value then has the
    // right type, but byte ff can't occur in UTF-8, so the read gets past the type check and fails
    // in conversion.
    ASSERT_TRUE(c.exec("UPDATE t SET o = CAST(x'61ff' AS TEXT) WHERE rowid = 3"));
    EXPECT_TRUE(read("rowid=3", [](const Row& r) {
                    return status_of(r.text("o"));
                }).starts_with("Conversion error from type Text at index: 4, "));
}

TEST_F(Rows, ValuesAndAbsence) {
    auto r =
        c.query_row("SELECT * FROM t WHERE rowid = 2", {},
                    [](const Row& row) -> Result<std::pair<double, std::optional<std::string>>> {
                        auto real = POS_TRY(row.real("r"));
                        auto o = POS_TRY(row.opt_text("o"));
                        return std::pair{real, o};
                    });
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->first, 100.0);  // an INTEGER read as a real
    ASSERT_TRUE(r->second.has_value());
    EXPECT_EQ(*r->second, "");  // empty text is present, not absent
    // Row 1 holds NULL in o. Asking for an optional makes that a successful read of nothing, where
    // a plain string would give a type error.
    EXPECT_FALSE(
        c.query_value<std::optional<std::string>>("SELECT o FROM t WHERE rowid = 1")->has_value());
    EXPECT_EQ(c.query_value<std::string>("SELECT id FROM t WHERE rowid = 99").error(),
              "Query returned no rows");
}

TEST_F(Rows, ParameterCountAndStatementErrors) {
    EXPECT_EQ(c.query_value<std::int64_t>("SELECT COUNT(*) FROM t", {"x"}).error(),
              "Wrong number of parameters passed to query. Got 1, needed 0");
    EXPECT_EQ(c.query_value<std::int64_t>("SELECT COUNT(*) FROM t WHERE id = ?1", {}).error(),
              "Wrong number of parameters passed to query. Got 0, needed 1");
    // Three values are given but the message says 2: the reported count is one past what the
    // statement needs, not the length of the list.
    EXPECT_EQ(c.query_value<std::int64_t>("SELECT COUNT(*) FROM t WHERE id = ?1", {"a", "b", "c"})
                  .error(),
              "Wrong number of parameters passed to query. Got 2, needed 1");
    EXPECT_EQ(c.prepare("SELEC 1").error(), "数据库操作失败：near \"SELEC\": syntax error");
    EXPECT_EQ(*c.query_value<std::int64_t>("SELECT n FROM t WHERE id = ?1", {"a"}), 1);
}

// The optional reads answer "no row" as nothing, and every real failure (prepare, bind, step,
// a column read or the mapper's own) as the same failure the plain reads give.
TEST_F(Rows, OptionalReadsTellNoRowFromFailure) {
    struct Case {
        const char* sql;
        std::vector<Param> params;
        const char* value;  // query_optional<std::string>: "none", the text, or "ERR ..."
    } cases[] = {
        {"SELECT o FROM t WHERE rowid = 3", {}, "z"},
        {"SELECT o FROM t WHERE rowid = 99", {}, "none"},
        {"SELECT o FROM t WHERE id = ?1", {"nobody"}, "none"},
        {"SELECT o FROM t WHERE rowid = 1",
         {},
         "ERR Invalid column type Null at index: 0, name: o"},
        {"SELEC o FROM t", {}, "ERR 数据库操作失败：near \"SELEC\": syntax error"},
        {"SELECT o FROM t WHERE id = ?1",
         {},
         "ERR Wrong number of parameters passed to query. Got 0, needed 1"},
    };
    // Folds the three outcomes into one string so that both optional reads can be compared with
    // the same table column. This works because no case stores a text equal to "none" or starting
    // with "ERR ".
    auto shown = [](const Result<std::optional<std::string>>& r) -> std::string {
        if (!r) return "ERR " + r.error();
        return r->value_or("none");
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.sql);
        EXPECT_EQ(shown(c.query_optional<std::string>(cs.sql, cs.params)), cs.value);
        auto row = c.query_row_optional(cs.sql, cs.params, [](const Row& r) { return r.text(0); });
        EXPECT_EQ(shown(row), cs.value);
        // The plain reads give the same failures, and db::kNoRows where the optional is nothing.
        auto plain = c.query_value<std::string>(cs.sql, cs.params);
        std::string expected = cs.value;
        if (expected == "none") expected = std::string("ERR ") + kNoRows;
        EXPECT_EQ(plain ? *plain : "ERR " + plain.error(), expected);
    }
    // A column that may be NULL: a row with NULL is a present row with no value.
    auto null_row = c.query_optional<std::optional<std::string>>("SELECT o FROM t WHERE rowid = 1");
    // Three layers are opened in turn: the query succeeded, a row was found, and that row's value
    // is NULL.
    ASSERT_TRUE(null_row);
    ASSERT_TRUE(null_row->has_value());
    EXPECT_FALSE(null_row->value().has_value());
    // The mapper's own failure is not taken for a missing row.
    auto refused = c.query_row_optional("SELECT * FROM t WHERE rowid = 1", {},
                                        [](const Row&) -> Result<int> { return fail("mine"); });
    EXPECT_EQ(refused.error(), "mine");
    // Pins the literal text, since the loop above compares with the constant itself and would
    // still pass if its wording changed.
    EXPECT_EQ(std::string(kNoRows), "Query returned no rows");
}

TEST_F(Rows, ListsAreAllOrNothingOrSkipFailed) {
    auto all = c.query_list("SELECT * FROM t ORDER BY rowid", {},
                            [](const Row& r) { return r.text("o"); });
    // Column o holds NULL, '' and 'z' in rowid order, so the first row already fails the whole
    // list. Skipping failed rows, as below, leaves the other two.
    EXPECT_EQ(all.error(), "Invalid column type Null at index: 4, name: o");
    auto st = c.prepare("SELECT * FROM t ORDER BY rowid");
    ASSERT_TRUE(st);
    auto some = st->collect_skip([](const Row& r) { return r.text("o"); });
    EXPECT_EQ(some, (std::vector<std::string>{"", "z"}));
    auto none =
        c.query_list("SELECT * FROM t WHERE 0", {}, [](const Row& r) { return r.text("o"); });
    // No matching row is a success with an empty list here, unlike query_value, which reports it
    // as an error.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(Rows, NamesReadOnceFollowAStatementTheEnginePreparedAfresh) {
    auto st = c.prepare("SELECT * FROM t WHERE rowid = 1");
    ASSERT_TRUE(st);
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(*st->row().text("ID"), "a");
    EXPECT_EQ(*st->row().opt_text_view("id"), std::optional<std::string_view>("a"));
    // Looked up before the column exists, so the later success also shows that a failed lookup is
    // not remembered.
    EXPECT_EQ(st->row().text("extra").error(), "Invalid column name: extra");
    // Another connection adds a column: the same statement, stepped again, has six.
    auto other = conn();
    ASSERT_TRUE(other.exec("ALTER TABLE t ADD COLUMN extra TEXT DEFAULT 'x'"));
    // Without the reset the next step would move past the single row and find the end. Starting
    // over lets SQLite prepare the statement again for the new schema, which expands the star to
    // six columns.
    st->reset();
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(*st->row().text("extra"), "x");
    EXPECT_EQ(*st->row().i64("n"), 1);
}

TEST_F(Rows, NamesAreFoundInAnyOrderAndARepeatedOneAtItsFirstColumn) {
    auto st = c.prepare("SELECT 1 AS a, 2 AS b, 3 AS c");
    ASSERT_TRUE(st);
    ASSERT_TRUE(*st->step());
    Row r = st->row();
    // The order goes forward, backward and back to names already read, so a lookup can't rely on
    // columns being asked for from left to right.
    for (auto [name, value] : {std::pair{"c", 3}, {"a", 1}, {"b", 2}, {"c", 3}, {"b", 2}})
        EXPECT_EQ(*r.i64(name), value) << name;
    auto joined = c.prepare("SELECT 'first' AS k, 'm' AS m, 'later' AS K");
    ASSERT_TRUE(joined);
    ASSERT_TRUE(*joined->step());
    Row j = joined->row();
    // Reading m first puts the lookup past the first k; the next reads must still find column 0
    // and not the later K, which matches when case is ignored.
    EXPECT_EQ(*j.text("m"), "m");
    EXPECT_EQ(*j.text("k"), "first");
    EXPECT_EQ(*j.text("K"), "first");
}

TEST_F(Rows, TransactionsRollBackUnlessCommitted) {
    {
        // Leaving the block without a commit undoes the delete, so all three rows are back for the
        // count.
        auto tx = Transaction::immediate(c);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(c.execute("DELETE FROM t"));
    }
    EXPECT_EQ(*c.query_value<std::int64_t>("SELECT COUNT(*) FROM t"), 3);
    {
        // Begins on the same connection, and SQLite does not nest BEGIN, so the earlier
        // transaction must have ended by now. One of three rows is deleted, leaving two.
        auto tx = Transaction::immediate(c);
        ASSERT_TRUE(c.execute("DELETE FROM t WHERE rowid = ?1", {1}));
        ASSERT_TRUE(tx->commit());
    }
    EXPECT_EQ(*c.query_value<std::int64_t>("SELECT COUNT(*) FROM t"), 2);
}

TEST_F(Rows, ConnectionSettings) {
    EXPECT_EQ(*c.query_value<std::int64_t>("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(*c.query_value<std::string>("PRAGMA journal_mode"), "wal");
    ASSERT_TRUE(
        c.exec("CREATE TABLE p (id TEXT PRIMARY KEY); CREATE TABLE k (p TEXT REFERENCES p(id));"));
    // SQLite keeps foreign key enforcement per connection, not in the file, so a second connection
    // has to enforce it as well.
    auto second = conn();
    EXPECT_EQ(second.execute("INSERT INTO k VALUES ('none')").error(),
              "数据库约束检查失败：FOREIGN KEY constraint failed");
}

TEST(DataDir, EnvironmentRules) {
    test::TempDir tmp;
    ::setenv("USERPROFILE", (tmp.path() / "a" / "b").c_str(), 1);
    ::setenv("HOME", "/nonexistent", 1);
    // Both variables are set, and USERPROFILE wins. Folders a and b don't exist yet, so the
    // parents must be created too.
    auto p = platform::ensure_data_dir();
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(*p, tmp.path() / "a" / "b" / ".harlun-pos");
    EXPECT_TRUE(std::filesystem::is_directory(*p));
    ::unsetenv("USERPROFILE");
    EXPECT_EQ(*platform::user_data_dir(), std::filesystem::path("/nonexistent/.harlun-pos"));
    ::unsetenv("HOME");
    EXPECT_EQ(platform::user_data_dir().error(), "无法获取用户目录");
    // Opening a connection passes on the directory error unchanged.
    EXPECT_EQ(get_connection().error(), "无法获取用户目录");
    // The temporary stream closes at the end of this statement, so the file exists before HOME
    // points to it. A directory can't be created beneath a regular file, which forces the failure
    // below.
    std::ofstream(tmp.path() / "file") << "x";
    ::setenv("HOME", (tmp.path() / "file").c_str(), 1);
    EXPECT_TRUE(platform::ensure_data_dir().error().starts_with("创建数据目录失败: "));
}

}  // namespace
}  // namespace pos::db
