#include <gtest/gtest.h>

#include "db/partial_update.hpp"
#include "test_store.hpp"

namespace pos::db {
namespace {

class PartialUpdates : public test::EmptyStoreFixture {
  protected:
    void SetUp() override {
        EmptyStoreFixture::SetUp();
        c = conn();
        ASSERT_TRUE(
            c.exec("CREATE TABLE p (id TEXT PRIMARY KEY, a TEXT, n INTEGER, o TEXT);"
                   "INSERT INTO p VALUES ('k1', 'a1', 1, 'o1'), ('k2', 'a2', 2, 'o2');"));
    }
    std::string row(const char* id) {
        return *c.query_value<std::string>(
            "SELECT a || '|' || n || '|' || COALESCE(o, 'NULL') FROM p WHERE id = ?1", {id});
    }
    Connection c;
};

// Each assignment binds its own numbered parameter, so the values (a quote, a statement, NULL)
// are stored as given and only the named row changes; a value not given leaves its column.
TEST_F(PartialUpdates, ValuesAreBoundAndOnlyTheNamedRowChanges) {
    PartialUpdate u;
    u.set("a", "x'); DELETE FROM p; --");
    u.set_given("n", std::optional<std::int64_t>{});
    u.set_given("o", std::optional<std::string>{"?1"});
    EXPECT_EQ(u.sql("p", "id = ?3"), "UPDATE p SET a = ?1, o = ?2 WHERE id = ?3");
    EXPECT_EQ(*u.run_by_id(c, "p", "k1"), 1);
    EXPECT_EQ(row("k1"), "x'); DELETE FROM p; --|1|?1");
    EXPECT_EQ(row("k2"), "a2|2|o2");

    PartialUpdate nulls;
    nulls.set("o", nullptr);
    nulls.set("n", 7);
    EXPECT_EQ(*nulls.run_by_id(c, "p", "k2"), 1);
    EXPECT_EQ(row("k2"), "a2|7|NULL");

    // An unknown id changes nothing; a condition with a parameter of its own numbers after the
    // assignments.
    PartialUpdate none;
    none.set("a", "gone");
    EXPECT_EQ(*none.run_by_id(c, "p", "k9"), 0);
    PartialUpdate cond;
    cond.set("n", 0);
    auto at = cond.bind(5);
    EXPECT_EQ(*cond.run(c, "p", "n < ?" + std::to_string(at)), 1);
    EXPECT_EQ(row("k1"), "x'); DELETE FROM p; --|0|?1");
    EXPECT_EQ(row("k2"), "a2|7|NULL");
}

}  // namespace
}  // namespace pos::db
