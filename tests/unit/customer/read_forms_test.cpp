// The indexed forms of the customer list, the search and the birthday reminders return the
// rows of the plain statements (a scan and a sort), in their order, and the set-up gives an
// older store the indexes, the search rows and the planner statistics.
#include <gtest/gtest.h>

#include <limits>

#include <fmt/format.h>

#include "commands/customer/customer.hpp"
#include "core/text.hpp"
#include "customer_fixture.hpp"
#include "db/init.hpp"
#include "db/migrations.hpp"
#include "security/password.hpp"

namespace pos::test {
namespace {

// The helpers turn both sides of a comparison, a statement's rows and a command's JSON list, into
// the same text: ids in order, joined by spaces. One string comparison then checks membership,
// order and duplicates together. This relies on ids that hold no spaces.
class ReadForms : public CustomerStore {
  protected:
    // The ids a statement returns, in order, joined by spaces.
    std::string ids_of(const std::string& query, const db::Params& params) {
        auto c = conn();
        auto st = c.prepare(query);
        EXPECT_TRUE(st) << st.error();
        // A failed EXPECT does not leave the function, and ASSERT cannot be used in one that
        // returns a value, so this return keeps the dereferences below off a failed statement. The
        // empty text could equal an expected empty list, but the test has already been marked as
        // failed.
        if (!st) return "";
        EXPECT_TRUE(st->bind(params));
        auto rows = st->collect([](const db::Row& r) { return r.text(0); });
        EXPECT_TRUE(rows) << rows.error();
        std::string out;
        if (rows)
            for (const auto& id : *rows) out += (out.empty() ? "" : " ") + id;
        return out;
    }

    // The same text form for the "data" array of a command's answer. get<std::string>() throws
    // when an id is not a string, so a badly typed id cannot pass as a match.
    static std::string ids_of(const Json& list) {
        std::string out;
        for (const auto& c : list) out += (out.empty() ? "" : " ") + c["id"].get<std::string>();
        return out;
    }

    // Column 3 of EXPLAIN QUERY PLAN is the readable detail of a step. Each detail ends with a
    // newline, so a caller can look for "SCAN c\n" and find a bare table scan without also
    // matching "SCAN c USING INDEX ...".
    std::string plan(const std::string& query, const db::Params& params = {}) {
        auto c = conn();
        auto st = c.prepare("EXPLAIN QUERY PLAN " + query);
        EXPECT_TRUE(st) << st.error();
        if (!st) return "";
        EXPECT_TRUE(st->bind(params));
        auto rows = st->collect([](const db::Row& r) { return r.text(3); });
        std::string out;
        if (rows)
            for (const auto& d : *rows) out += d + "\n";
        return out;
    }

    // The list as first written: every row scanned and sorted on created_at alone, with the
    // search's LIKE test ("%", "_" and "\" of the term escaped).
    std::string scanned(const std::string& term, std::int64_t limit, std::int64_t offset,
                        const std::string& level = "") {
        // A condition that is always true, so the optional ones can be appended with AND in any
        // combination. The placeholders are numbered from the size of params: with a term and a
        // level they are ?1 and ?2, then ?3 for the limit and ?4 for the offset; with neither, the
        // limit is ?1 and the offset ?2.
        std::string where = "WHERE 1";
        db::Params params;
        // The term has to be pushed before anything else, because its two LIKE tests share the
        // fixed number ?1.
        if (!term.empty()) {
            where += " AND (c.name LIKE ?1 ESCAPE '\\' OR c.phone LIKE ?1 ESCAPE '\\')";
            params.emplace_back(like_contains_pattern(term));
        }
        if (!level.empty()) {
            where += fmt::format(" AND c.member_level = ?{}", params.size() + 1);
            params.emplace_back(level);
        }
        params.emplace_back(limit);
        params.emplace_back(offset);
        // NOT INDEXED keeps SQLite from using the created_at index here, so the reference stays
        // independent of the index that the command's own statements are tested on.
        return ids_of(fmt::format("SELECT c.id FROM customers c NOT INDEXED {} ORDER BY "
                                  "c.created_at DESC LIMIT ?{} OFFSET ?{}",
                                  where, params.size() - 1, params.size()),
                      params);
    }

    // Counts the ids in a joined list: "p08 p05" has one space and gives 2. The empty list needs
    // its own case, or it would count as 1.
    static std::int64_t words(const std::string& ids) {
        return ids.empty() ? 0 : std::count(ids.begin(), ids.end(), ' ') + 1;
    }
};

// Runs get_customers against scanned() over one set of rows: first each search term on a single
// large page, then several filters page by page. The query plans are checked last, since equal
// rows alone would not show that an index was used.
TEST_F(ReadForms, CustomerListAndSearchMatchTheScanningStatement) {
    struct Person {
        const char* id;
        const char* name;
        const char* phone;
        const char* created_at;
    } people[] = {
        {"p01", "张三丰", "13812345678", "2026-02-28 23:59:59"},
        {"p02", "张三", "13900001111", "2026-03-01 00:00:00"},
        {"p03", "三丰张", nullptr, "2025-12-31 23:59:59"},
        {"p04", "Anna_B", "15000000001", "2026-01-01 00:00:00"},
        {"p05", "AnnaXB", "100%", "2024-02-29 12:00:00"},
        {"p06", "annab", "138", "2026-03-01 00:00:01"},
        {"p07", "李\"娜\"", "18611112222", "2026-01-31 23:59:59"},
        {"p08", "50%折扣客", "13812340000", "2026-02-01 00:00:00"},
        {"p09", "王 丽 华", "1381234", "2026-02-01 00:00:01"},
        {"p10", "back\\slash", "", "2023-06-30 08:00:00"},
        // Equal created_at texts: the plain sort keeps them in the order they were written.
        {"t3", "同刻丙", "13800000003", "2026-03-01 00:00:00"},
        {"t1", "同刻甲", "13800000001", "2026-03-01 00:00:00"},
        {"t2", "同刻乙", "13800000002", "2026-03-01 00:00:00"},
    };
    // A null phone passes no phone assignment at all, while the empty phone of p10 is a non-null
    // pointer and is written as ''. The two stay separate cases for the LIKE test on phone.
    for (const auto& p : people) {
        add_customer(p.id, p.name, p.created_at,
                     p.phone ? fmt::format("phone = '{}'", p.phone) : std::string());
    }
    // Enough holders of one number block that a first page walks the created_at index.
    for (int i = 0; i < 45; ++i) {
        // The date depends on i % 3 and i % 2, so the 45 rows share six created_at values, seven
        // or eight rows to each. Small pages therefore often end inside a group of equal times,
        // where a wrong tie order would repeat or lose a row. Odd numbers are gold, which gives 22
        // gold rows and 23 normal ones.
        add_customer(fmt::format("m{:02}", i), fmt::format("批量{}", i),
                     fmt::format("2025-0{}-0{} 10:00:00", 1 + i % 3, 1 + i % 2),
                     fmt::format("phone = '1390000{:04}', member_level = '{}'", i,
                                 i % 2 ? "gold" : "normal"));
    }
    // An update and a delete go through the search triggers too.
    exec(
        "INSERT INTO customers (id, name, join_date, created_at, updated_at) VALUES "
        "('gone', '张三丰二', '2026-01-01', '2026-01-05 00:00:00', '2026-01-05 00:00:00')");
    // After this delete no row holds "张三丰二", which is among the terms below and so must come back
    // empty with a total of 0.
    exec("DELETE FROM customers WHERE id = 'gone'");
    // Writes the name p09 already has; the row must still be found by " 丽 " afterwards.
    exec("UPDATE customers SET name = '王 丽 华' WHERE id = 'p09'");
    // Takes the phone from NULL to a number, so p03 has to turn up under "139", where it had no
    // phone to match before.
    exec("UPDATE customers SET phone = '13912340000' WHERE id = 'p03'");

    // Terms of one or two characters are mixed with longer ones because a trigram index can look
    // up nothing shorter than three characters, so both ways of searching are needed. Case matters
    // too: LIKE ignores it for ASCII letters, so "ANNAB" finds "annab". In "a_b" the underscore is
    // literal: it finds "Anna_B" but not "AnnaXB", which an unescaped "_" would also match.
    const char* terms[] = {"张",          "三丰", "张三丰",  "三丰张", "138",  "1381234",
                           "13812345678", "%",    "_",       "a_b",    "anna", "ANNAB",
                           "50%",         "0%",   "\"娜\"",  " 丽 ",   "\\",   "slash",
                           "不存在的人",  "丰张", "1390000", "139",    "同刻", "张三丰二"};
    for (const char* term : terms) {
        // The store holds 58 customers at this point, so a page of 100 takes all matches and the
        // total can be compared with the number of ids on it.
        Json page = call_ok("get_customers", Json({{"search", term}, {"perPage", 100}}).dump());
        std::string expected = scanned(term, 100, 0);
        EXPECT_EQ(ids_of(page["data"]), expected) << term;
        EXPECT_EQ(page["total"], words(expected)) << term;
    }
    // Fixed answers for the reference itself. If scanned() and the command both failed to escape
    // the wildcards they would still agree with each other, and these two lines would show it.
    EXPECT_EQ(scanned("%", 100, 0), "p08 p05");
    EXPECT_EQ(scanned("_", 100, 0), "p04");

    // Small pages: the first pages of many matches walk the index, later ones sort the
    // candidates, and a level filter joins the search; every page is the plain one.
    struct Paged {
        const char* term;
        const char* level;
        int per_page;
    } paged[] = {{"1390000", "", 2}, {"139", "", 1},  {"1390000", "gold", 1},
                 {"", "", 7},        {"", "gold", 4}, {"同刻", "", 2}};
    // The limit of 1000 is far above the row count, so total is the full number of matches. The
    // loop runs while the page's offset does not exceed the total, which adds an empty page when
    // the total is a multiple of the page size. "1390000" matches 46 rows, the 45 numbered ones
    // and p02, so with 2 per page the last page is 24, at offset 46, and must be empty.
    for (const auto& p : paged) {
        const std::int64_t total = words(scanned(p.term, 1000, 0, p.level));
        for (std::int64_t n = 1; (n - 1) * p.per_page <= total; ++n) {
            Json args = {{"page", n}, {"perPage", p.per_page}};
            // An empty term or level is left out of the arguments, so these cases take the route
            // of a filter that was not given and not that of an empty one.
            if (*p.term) args["search"] = p.term;
            if (*p.level) args["memberLevel"] = p.level;
            Json page = call_ok("get_customers", args.dump());
            EXPECT_EQ(ids_of(page["data"]),
                      scanned(p.term, p.per_page, (n - 1) * p.per_page, p.level))
                << args.dump();
            EXPECT_EQ(page["total"], total) << args.dump();
        }
    }

    // Pages walk the created_at index instead of sorting the table; a search of three
    // characters or more counts through the trigram index.
    std::string list_plan =
        plan("SELECT c.* FROM customers c ORDER BY c.created_at DESC, c.rowid LIMIT 20");
    // The plan must name the index and must not sort. The second check also covers the rowid in
    // the ORDER BY, since SQLite reports a temporary B-tree even when it sorts nothing but the
    // last term. An index entry ends with its rowid, so an index with created_at descending can
    // supply both terms in one walk.
    EXPECT_NE(list_plan.find("idx_customers_created_at"), std::string::npos) << list_plan;
    EXPECT_EQ(list_plan.find("TEMP B-TREE"), std::string::npos) << list_plan;
    std::string count_plan = plan(
        "SELECT COUNT(*) FROM customers c WHERE (c.name LIKE ?1 ESCAPE '\\' OR c.phone LIKE "
        "?1 ESCAPE '\\') AND c.rowid IN (SELECT rowid FROM customers_search WHERE "
        "customers_search MATCH ?2)",
        {std::string("%138%"), std::string("\"138\"")});
    // The MATCH subquery shows up as a virtual table step and supplies the candidate rowids, on
    // which the LIKE tests still decide. A bare "SCAN c" would mean that the whole customers table
    // is read for the count.
    EXPECT_NE(count_plan.find("VIRTUAL TABLE"), std::string::npos) << count_plan;
    EXPECT_EQ(count_plan.find("SCAN c\n"), std::string::npos) << count_plan;
}

// Compares the command with a statement that works out every birthday's month and day while
// scanning. The rows cover leap days, both ends of the year, birthdays with a time of day, and
// texts that are no date, such as "abc", for which strftime gives NULL.
TEST_F(ReadForms, BirthdayRemindersMatchTheDateFunctionStatement) {
    struct Person {
        const char* id;
        const char* birthday;
    } people[] = {
        {"b01", "2000-02-29"},
        {"b02", "1990-02-28"},
        {"b03", "1985-03-01"},
        {"b04", "1999-12-31"},
        {"b05", "2001-01-01"},
        {"b06", "1970-12-28"},
        {"b07", "1996-02-29"},
        {"b08", "1992-03-01 00:00:00"},
        {"b09", "1980-01-04"},
        {"b10", ""},
        {"b11", "abc"},
        {"b12", "1975-06-15"},
        {"b13", "1988-01-31"},
        {"b14", "1988-02-01"},
        {"b15", "1991-12-31 23:59:59"},
        {"b16", "2451545"},  // a Julian day number: 2000-01-01
        {"b17", "1990-02-30"},
        {"b18", "now"},
        {"b19", "NOW"},
    };
    for (const auto& p : people) {
        add_customer(p.id, std::string("寿星") + p.id, "2026-01-01 10:00:00",
                     fmt::format("birthday = '{}'", p.birthday));
    }
    add_customer("b20", "无生日");
    // The statement with the date functions in its WHERE clause, which scans every row.
    const std::string original =
        "SELECT id FROM customers NOT INDEXED WHERE birthday IS NOT NULL AND birthday != '' "
        "AND strftime('%m-%d', birthday) IS NOT NULL "
        "AND CASE WHEN ?1 > CAST(strftime('%j', date(?2, '+' || ?1 || ' days')) AS INTEGER) "
        "- CAST(strftime('%j', ?2) AS INTEGER) "
        "THEN (strftime('%m-%d', birthday) >= strftime('%m-%d', ?2) "
        "OR strftime('%m-%d', birthday) <= strftime('%m-%d', date(?2, '+' || ?1 || ' days'))) "
        "ELSE (strftime('%m-%d', birthday) >= strftime('%m-%d', ?2) "
        "AND strftime('%m-%d', birthday) <= strftime('%m-%d', date(?2, '+' || ?1 || ' days'))) "
        "END ORDER BY strftime('%m-%d', birthday)";
    // The plain statement treats the window as crossing New Year when the day count exceeds the
    // difference between the two days of the year. From 2026-12-28 for 7 days that difference is 4
    // - 362 = -358, so it takes dates from "12-28" on or up to "01-04". From 2026-02-25 it is 63 -
    // 56 = 7, no crossing, and "02-29" falls between "02-25" and "03-04" although 2026 has no such
    // day. 365 and 400 days take in the whole year; -1 takes in nothing.
    struct Case {
        const char* now;
        std::int64_t days;
    } cases[] = {
        {"2026-02-25 00:00:00", 7},  {"2028-02-29 23:59:59", 0},   {"2028-02-28 12:00:00", 1},
        {"2026-12-28 08:00:00", 7},  {"2026-12-31 23:59:59", 1},   {"2026-01-01 00:00:00", 0},
        {"2026-12-15 10:00:00", 30}, {"2026-03-01 10:00:00", 400}, {"2026-06-15 10:00:00", 365},
        {"2026-06-15 10:00:00", -1}, {"2026-01-31 10:00:00", 1},   {"2026-12-01 10:00:00", 31},
        {"2026-02-27 10:00:00", 3},
    };
    for (const auto& cs : cases) {
        // The command reads the fixed clock, while the plain statement is given the first ten
        // characters of the same time as its date. Both must start from the same day or the
        // windows would differ.
        fix_now(cs.now);
        std::string expected = ids_of(original, {cs.days, std::string(cs.now).substr(0, 10)});
        // The text "now" is no birthday: the plain statement took it for today's date.
        std::string kept;
        for (const auto& id : split(expected, ' '))
            if (id != "b18" && id != "b19") kept += (kept.empty() ? "" : " ") + id;
        expected = kept;
        Json args = {{"daysAhead", cs.days}};
        EXPECT_EQ(ids_of(call_ok("get_birthday_reminders", args.dump())), expected)
            << cs.now << " +" << cs.days;
    }
    // Takes the fixed time off again, so that nothing after the loop is dated by its last case.
    set_fixed_now(std::nullopt);
    // SQLite uses an index on an expression when the query repeats that expression, so the text
    // comes from the shared constant. A copy typed here could drift from the indexed one and lose
    // the index.
    EXPECT_NE(plan(fmt::format("SELECT * FROM customers WHERE ({0}) >= '02-01' AND ({0}) <= "
                               "'02-07' ORDER BY ({0}), rowid",
                               db::kBirthdayMonthDay))
                  .find("idx_customers_birthday_md"),
              std::string::npos);
    // A birthday written as "now" later is stored like any text.
    exec("UPDATE customers SET birthday = 'Now' WHERE id = 'b20'");
}

// get_birthday_reminders builds records and write_birthday_reminders produces the JSON text; the
// serialised records are the reference for the text. The visit count 9007199254740993 is 2^53 + 1,
// which a double cannot hold, so passing it through one would change its last digit.
TEST_F(ReadForms, TheWrittenBirthdayListIsTheBytesOfItsRecords) {
    // Values that JSON writes in more than one way: escapes, non-ASCII text, NULL optionals,
    // whole and fractional reals, negative and large integers.
    add_customer("w1", "引号\"反斜杠\\换行\n制表\t", "2026-01-01 10:00:00",
                 "birthday = '1990-06-16', phone = NULL, balance = 1280, points = -3, "
                 "total_spending = 0.1, visit_count = 9007199254740993, notes = '\x01 ctl', "
                 "memory_bank = '记忆🙂', ai_tags = ''");
    // Born on the fixed day, with a time after the date, while w1 falls one day later.
    add_customer("w2", "Ann", "2026-01-02 10:00:00",
                 "birthday = '2000-06-15 08:00:00', balance = 1e300, total_spending = -2.5e-7, "
                 "gender = 'female', last_visit = '2026-06-01 09:00:00'");
    add_customer("w3", "无生日");
    fix_now("2026-06-15 10:00:00");
    // The windows differ in what they return: 7 and 400 days take in both birthdays, 0 takes w2
    // alone, and -1 takes none.
    for (std::int64_t days : {7, 0, -1, 400}) {
        auto tree = commands::customer::get_birthday_reminders(days);
        ASSERT_TRUE(tree) << tree.error();
        // Pins the number of records once, so that the comparisons cannot all pass on empty lists.
        if (days == 7) {
            EXPECT_EQ(tree->size(), 2u);
        }
        // The records go through OJson because it keeps the fields in the order they are written.
        // Json sorts its keys, and the bytes would then differ.
        auto expected = dump_compact(OJson(*tree));
        ASSERT_TRUE(expected) << expected.error();
        auto written = commands::customer::write_birthday_reminders(days);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(*written, *expected) << days;
        // The desktop's answer is the written text.
        auto answer = call("get_birthday_reminders", Json({{"daysAhead", days}}).dump());
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, *expected) << days;
    }
    // No matching birthday gives an empty JSON array, not an empty text or null.
    EXPECT_EQ(*commands::customer::write_birthday_reminders(-1), "[]");
    // The same refusals as the tree's: an argument of the wrong type, a row that cannot be read.
    auto wrong = call("get_birthday_reminders", R"({"daysAhead":"7"})");
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().find("daysAhead"), std::string::npos) << wrong.error();
    // SQLite accepts this text in a column that otherwise holds numbers, so the UPDATE succeeds
    // and the failure comes when the row is read. w2 lies inside the 7-day window, so both
    // functions below meet it, and their errors must be the same text.
    exec("UPDATE customers SET points = 'many' WHERE id = 'w2'");
    auto tree = commands::customer::get_birthday_reminders(7);
    ASSERT_FALSE(tree);
    auto written = commands::customer::write_birthday_reminders(7);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), tree.error());
    set_fixed_now(std::nullopt);
}

// The counterpart for the paged customer list: write_customers must give the bytes that the
// records of get_customers serialise to, under each combination of page and filters below.
TEST_F(ReadForms, TheWrittenCustomerPageIsTheBytesOfItsRecords) {
    add_customer("w1", "引号\"反斜杠\\换行\n制表\t", "2026-01-01 10:00:00",
                 "phone = NULL, balance = 1280, points = -3, total_spending = 0.1, "
                 "visit_count = 9007199254740993, notes = '\x01 ctl', memory_bank = '记忆🙂', "
                 "member_level = 'gold'");
    add_customer("w2", "Ann张三丰", "2026-01-02 10:00:00",
                 "phone = '13812345678', balance = 1e300, total_spending = -2.5e-7");
    add_customer("w3", "张三丰", "2026-01-03 10:00:00", "member_level = 'gold'");
    // Puts the tag on w2 alone. The tag case below passes the name "常客" and not the id t1.
    exec("INSERT INTO tags (id, name, created_at) VALUES ('t1', '常客', '2026-01-01 00:00:00')");
    exec(
        "INSERT INTO customer_tags (id, customer_id, tag_id, created_at) VALUES "
        "('ct1', 'w2', 't1', '2026-01-01 00:00:00')");
    using Opt = std::optional<std::string>;
    // Members left unset reach both functions as missing arguments, so the first case runs on
    // their defaults. The others take a middle page, a search by name, a search by phone, a level,
    // a tag, a page past the three rows, and a search with no match.
    struct Args {
        std::optional<std::int64_t> page, per_page;
        Opt search, level, tag;
    } cases[] = {
        {},
        {2, 1, {}, {}, {}},
        {1, 2, Opt("张三丰"), {}, {}},
        {1, 20, Opt("138"), {}, {}},
        {1, 20, {}, Opt("gold"), {}},
        {1, 20, {}, {}, Opt("常客")},
        {9, 20, {}, {}, {}},
        {1, 20, Opt("不存在"), {}, {}},
    };
    for (const auto& a : cases) {
        auto tree = commands::customer::get_customers(a.page, a.per_page, a.search, a.level, a.tag);
        ASSERT_TRUE(tree) << tree.error();
        auto expected = dump_compact(OJson(*tree));
        ASSERT_TRUE(expected) << expected.error();
        auto written =
            commands::customer::write_customers(a.page, a.per_page, a.search, a.level, a.tag);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(*written, *expected);
    }
    // The desktop's answer is the written text.
    auto answer = call("get_customers", R"({"perPage":2,"search":"张三丰"})");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, *commands::customer::write_customers(std::nullopt, 2, Opt("张三丰"),
                                                            std::nullopt, std::nullopt));
    // The same refusal as the tree's for a row that cannot be read.
    exec("UPDATE customers SET points = 'many' WHERE id = 'w2'");
    // With no filter the list includes w2 and its unreadable points, so both functions have to
    // fail, with the same error.
    auto tree = commands::customer::get_customers({}, {}, {}, {}, {});
    ASSERT_FALSE(tree);
    auto written = commands::customer::write_customers({}, {}, {}, {}, {});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), tree.error());
}

// Takes the search table, its triggers and two indexes away from a store to make it look like an
// older one, then checks what init_db and create_extra_indexes put back and that searches find the
// rows written in between.
TEST_F(ReadForms, AnOlderStoreGetsTheIndexesAndItsSearchRowsAtTheNextStart) {
    add_customer("old1", "老顾客甲", "2025-01-01 10:00:00", "phone = '13700001234'");
    // SQLite refuses a date function applied to 'now' inside an index expression. If the birthday
    // expression passed this text on, the row would stop the index from being built.
    add_customer("old2", "老顾客乙", "2025-01-02 10:00:00", "birthday = 'now'");
    // The triggers have to go together with the table: one left behind would make the next insert
    // into customers fail, because it writes to a table that no longer exists.
    exec(
        "DROP TRIGGER customers_search_ai; DROP TRIGGER customers_search_ad; "
        "DROP TRIGGER customers_search_au; DROP TABLE customers_search; "
        "DROP INDEX idx_customers_created_at; DROP INDEX idx_customers_birthday_md");
    add_customer("old3", "老顾客丙", "2025-01-03 10:00:00");  // written with no trigger
    // The output is compared as a whole, so restoring the indexes and search rows must print
    // nothing beyond the usual line.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(db::init_db(security::hash_password));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Database initialized successfully. Schema version: 2\n");
    // old3 was written while no trigger existed, so finding it shows that the search rows were
    // filled from the customers table at the start.
    EXPECT_EQ(ids_of(call_ok("get_customers", R"({"search":"老顾客"})")["data"]), "old3 old2 old1");
    EXPECT_EQ(ids_of(call_ok("get_customers", R"({"search":"0001234"})")["data"]), "old1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_customers_created_at', "
                    "'idx_customers_birthday_md', 'customers_search_au')"),
              3);

    // Only the triggers lost (as a rebuild of the customers table loses them): the rows are
    // indexed afresh, under the rowids they have now.
    exec(
        "DROP TRIGGER customers_search_ai; DROP TRIGGER customers_search_ad; "
        "DROP TRIGGER customers_search_au");
    // With the triggers gone this delete leaves the search entry of old1 behind, and old4 is added
    // without one. old4 takes the same phone, so the search for "0001234" further down must return
    // old4 where it returned old1 before.
    exec("DELETE FROM customers WHERE id = 'old1'");
    add_customer("old4", "老顾客丁", "2025-01-04 10:00:00", "phone = '13700001234'");
    {
        auto c = conn();
        ASSERT_TRUE(db::create_extra_indexes(c));
        EXPECT_EQ(text_of(c, "PRAGMA integrity_check"), "ok");
        // A start that finds everything changes nothing.
        auto before = c.query_value<std::int64_t>("PRAGMA schema_version");
        // SQLite raises schema_version whenever the schema changes. An equal value before and
        // after shows that the second call neither dropped nor created anything.
        ASSERT_TRUE(db::create_extra_indexes(c));
        EXPECT_EQ(*before, *c.query_value<std::int64_t>("PRAGMA schema_version"));
    }
    EXPECT_EQ(ids_of(call_ok("get_customers", R"({"search":"0001234"})")["data"]), "old4");
    EXPECT_EQ(ids_of(call_ok("get_customers", R"({"search":"老顾客"})")["data"]), "old4 old3 old2");
}

// Compares the stored pages of the search index before and after saves through update_customer.
// Search results alone could not show a needless rewrite, because they would be the same.
TEST_F(ReadForms, ASaveThatKeepsTheNameAndPhoneLeavesTheSearchIndexAlone) {
    add_customer("k1", "留名顾客", "2025-01-01 10:00:00", "phone = '13700005678'");
    // The search index's pages, to tell whether a write touched them.
    auto search_pages = [&] {
        // The blocks are binary, so they are written as hex and joined in id order to give one
        // comparable text. group_concat over no rows gives NULL, which COALESCE turns into an
        // empty text.
        return text_of(
            "SELECT COALESCE(group_concat(hex(block), ','), '') FROM (SELECT block FROM "
            "customers_search_data ORDER BY id)");
    };
    const std::string before = search_pages();
    // The name and phone are sent again with their old values. An UPDATE OF trigger fires for a
    // column named in SET whether or not its value changes, so naming the columns is not enough to
    // keep the index untouched.
    call_ok("update_customer",
            R"({"id":"k1","data":{"name":"留名顾客","phone":"13700005678","notes":"只改备注"}})");
    EXPECT_EQ(search_pages(), before);
    call_ok("update_customer", R"({"id":"k1","data":{"name":"改名顾客","phone":"13700005678"}})");
    EXPECT_NE(search_pages(), before);
    EXPECT_EQ(ids_of(call_ok("get_customers", R"({"search":"改名顾"})")["data"]), "k1");
    EXPECT_EQ(ids_of(call_ok("get_customers", R"({"search":"留名顾"})")["data"]), "");
    // Sends the phone without the name: a change to one of the two columns is enough to bring the
    // index up to date.
    call_ok("update_customer", R"({"id":"k1","data":{"phone":"13900009999"}})");
    EXPECT_EQ(ids_of(call_ok("get_customers", R"({"search":"0009999"})")["data"]), "k1");
    EXPECT_EQ(ids_of(call_ok("get_customers", R"({"search":"0005678"})")["data"]), "");
}

// Sets up a search table and triggers under the current names but in another shape. A check by
// name alone would find everything present, so the start has to look at how they are defined.
TEST_F(ReadForms, ASearchTableOfTheEarlierShapeIsMadeAgainAtTheNextStart) {
    add_customer("e1", "旧表顾客", "2025-01-01 10:00:00", "phone = '13700002468'");
    // This table reads its text from customers instead of keeping its own copy, so removing an
    // entry needs the 'delete' command with the old values. Its update trigger has no WHEN test
    // and would rewrite the entry on an unchanged save. The closing 'rebuild' indexes e1, which
    // was written before this table was made.
    exec(
        "DROP TRIGGER customers_search_ai; DROP TRIGGER customers_search_ad; "
        "DROP TRIGGER customers_search_au; DROP TABLE customers_search; "
        "CREATE VIRTUAL TABLE customers_search USING fts5(name, phone, content='customers', "
        "content_rowid='rowid', tokenize='trigram'); "
        "CREATE TRIGGER customers_search_ai AFTER INSERT ON customers BEGIN INSERT INTO "
        "customers_search(rowid, name, phone) VALUES (new.rowid, new.name, new.phone); END; "
        "CREATE TRIGGER customers_search_ad AFTER DELETE ON customers BEGIN INSERT INTO "
        "customers_search(customers_search, rowid, name, phone) VALUES ('delete', old.rowid, "
        "old.name, old.phone); END; "
        "CREATE TRIGGER customers_search_au AFTER UPDATE OF name, phone ON customers BEGIN "
        "INSERT INTO customers_search(customers_search, rowid, name, phone) VALUES ('delete', "
        "old.rowid, old.name, old.phone); INSERT INTO customers_search(rowid, name, phone) "
        "VALUES (new.rowid, new.name, new.phone); END; "
        "INSERT INTO customers_search(customers_search) VALUES ('rebuild');");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(db::init_db(security::hash_password));
    testing::internal::GetCapturedStdout();
    // FTS5 keeps a docsize table unless the search table is declared without column sizes, so its
    // absence shows that the table was made again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'customers_search_docsize'"),
              0);
    // The WHEN test on the names marks the new update trigger; the one created above has none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'customers_search_au' AND "
                    "sql LIKE '%WHEN old.name IS NOT new.name%'"),
              1);
    EXPECT_EQ(ids_of(call_ok("get_customers", R"({"search":"0002468"})")["data"]), "e1");
    EXPECT_EQ(ids_of(call_ok("get_customers", R"({"search":"旧表顾"})")["data"]), "e1");
    EXPECT_EQ(text_of("PRAGMA integrity_check"), "ok");
}

// Follows refresh_statistics through three states: no statistics table, a table with rows but no
// statistics, and statistics that are complete.
TEST_F(ReadForms, StatisticsAreWrittenWhenMissingAndKeptOtherwise) {
    add_customer("s1", "统计甲");
    auto c = conn();
    ASSERT_TRUE(c.exec("DROP TABLE IF EXISTS sqlite_stat1"));
    ASSERT_TRUE(db::refresh_statistics(c));
    // ANALYZE writes rows for tables that hold data, so customers has some and the empty orders
    // table has none. A missing entry for an empty table is therefore normal and no sign of
    // missing statistics.
    EXPECT_GT(count("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'customers'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'orders'"), 0);  // empty
    // A table that holds rows but has no statistics is analysed again.
    ASSERT_TRUE(c.exec("DELETE FROM sqlite_stat1 WHERE tbl = 'customers'"));
    ASSERT_TRUE(db::refresh_statistics(c));
    EXPECT_GT(count("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'customers'"), 0);
    // With statistics for every table holding rows the step is PRAGMA optimize, which keeps
    // them as they are.
    ASSERT_TRUE(
        c.exec("UPDATE sqlite_stat1 SET stat = '999 1' WHERE tbl = 'customers' AND "
               "idx = 'idx_customers_created_at'"));
    // The store holds one customer, so a fresh analysis would not arrive at "999 1". Finding that
    // text afterwards shows that the row was not written again.
    ASSERT_TRUE(db::refresh_statistics(c));
    EXPECT_EQ(text_of("SELECT stat FROM sqlite_stat1 WHERE idx = 'idx_customers_created_at'"),
              "999 1");
}

// Checks the choice between walking the created_at index until the page is full and sorting the
// matching rows. With evenly spread matches a walk reads about (offset + per_page) * rows /
// matches rows. For 5,000 matches in 200,000 that is 20 * 40 = 800 for the first page, but 1,020 *
// 40 = 40,800 at offset 1000, far more than the 5,000 matches there are to sort.
TEST(SearchWalks, WalksWhenTheMatchesAreDenseEnoughToReachThePageSooner) {
    struct Case {
        std::int64_t offset, per_page, matches, rows;
        bool walks;
    } cases[] = {
        // 626 matches among 200,000: a walk would read some 6,400 rows for the first page.
        {0, 20, 626, 200000, false},
        // 5,000 matches: the first page is met after some 800 rows; page 51 is not.
        {0, 20, 5000, 200000, true},
        {1000, 20, 5000, 200000, false},
        // Every row matches: walking reads the page and no more.
        {0, 20, 65, 65, true},
        {40, 20, 65, 65, true},
        // Nothing matches, or the page lies past the last match: nothing to walk towards.
        {0, 20, 0, 200000, false},
        {100, 20, 100, 200000, false},
        // A saturated offset and a large store overflow nothing.
        {std::numeric_limits<std::int64_t>::max() - 1, 200,
         std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), false},
    };
    // In the last case the offset is still below the number of matches, so it is not settled as a
    // page past the end. Adding the page size to that offset would already exceed the 64-bit
    // range.
    for (const auto& c : cases)
        EXPECT_EQ(commands::customer::search_walks(c.offset, c.per_page, c.matches, c.rows),
                  c.walks)
            << c.offset << " " << c.per_page << " " << c.matches << " " << c.rows;
}

}  // namespace
}  // namespace pos::test
