// The day filter as a range selects the rows that "LIKE prefix%" selects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/prefix_filter.hpp"
#include "db/sqlite.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {

// The condition goes into the SQL as text while its values are bound. Ordering by id keeps a
// comparison of two results independent of the plan SQLite picks, since a range may walk the index
// where a LIKE scans the table.
std::vector<std::string> ids(db::Connection& c, const std::string& where, const db::Params& p) {
    auto st = c.prepare("SELECT id FROM t WHERE " + where + " ORDER BY id");
    EXPECT_TRUE(st) << st.error();
    EXPECT_TRUE(st->bind(p));
    auto rows = st->collect([](const db::Row& r) { return r.text(0); });
    EXPECT_TRUE(rows) << rows.error();
    return rows ? *rows : std::vector<std::string>{};
}

TEST(PrefixFilter, SelectsTheRowsOfTheLikeForEveryKindOfPrefix) {
    TempDir dir;
    auto c = db::Connection::open(dir.path() / "t.db");
    ASSERT_TRUE(c) << c.error();
    ASSERT_TRUE(c->exec("CREATE TABLE t (id TEXT, at TEXT); CREATE INDEX t_at ON t(at);"));
    // The texts crowd around 2025-03-15: neighbouring days, a bare day, an extra digit, both cases
    // of a letter, a literal underscore and an empty text.
    const char* texts[] = {"2025-03-14 23:59:59",
                           "2025-03-15 00:00:00",
                           "2025-03-15 12:30",
                           "2025-03-15",
                           "2025-03-150",
                           "2025-03-16 00:00:00",
                           "2025-03-1a",
                           "2025-03-1A 10:00",
                           "2025-03-15T08:00",
                           "2025-03-15t09:00",
                           "2025-03",
                           "2025-04-01 00:00:00",
                           "2025-02-28 23:59:59",
                           "",
                           "2025-03-1_"};
    int n = 0;
    for (const char* t : texts)
        ASSERT_TRUE(c->execute("INSERT INTO t VALUES (?1, ?2)", {std::to_string(n++), t}));
    // NULL LIKE '%' is not true, so even the empty prefix must leave this row out while keeping
    // the row with the empty text.
    ASSERT_TRUE(c->execute("INSERT INTO t VALUES ('null', NULL)"));

    struct Case {
        const char* prefix;
        // True where the filter must avoid LIKE. Letters stay with LIKE because it ignores ASCII
        // case ('T' also finds 't'), and so do its wildcards _ and %.
        bool range;
    };
    const Case cases[] = {
        {"", true},
        {"2025-03", true},
        {"2025-03-15", true},
        {"2025-03-15 ", true},
        {"2025-03-1_", false},
        {"2025-03-15T", false},
        {"2025-03-1a", false},
        {"2025-03-1%", false},
        {"2025-03-15 12:30", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string("prefix '") + k.prefix + "'");
        auto f = db::prefix_filter("at", k.prefix);
        // Equal rows alone would also pass if the filter were a LIKE every time, so its form is
        // checked too.
        EXPECT_EQ(f.sql.find("LIKE") == std::string::npos, k.range) << f.sql;
        // For "2025-03-15" both sides give the ids 1, 2, 3, 4, 8 and 9, which includes
        // "2025-03-150" and both spellings of the T.
        EXPECT_EQ(ids(*c, f.sql, f.params), ids(*c, "at LIKE ?1", {std::string(k.prefix) + "%"}));
    }
    // With 3 as the first parameter number, the lower bound takes ?3 and the upper ?4, leaving ?1
    // and ?2 to the surrounding query.
    auto later = db::prefix_filter("o.at", "2025-03-15", 3);
    EXPECT_EQ(later.sql, "o.at >= ?3 AND o.at < ?4");
    EXPECT_EQ(db::prefix_successor("2025-03-15"), "2025-03-16");
    // The last byte is raised without a carry: ':' follows '9' in ASCII, so the bound still lies
    // above every text that starts with "2025-03-19".
    EXPECT_EQ(db::prefix_successor("2025-03-19"), "2025-03-1:");
    EXPECT_EQ(db::prefix_successor(""), std::nullopt);
}

}  // namespace
}  // namespace pos::test
