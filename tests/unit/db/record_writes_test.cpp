// Writes from a record's field list: the INSERT that names its columns from the fields and the
// partial UPDATE of the given ones, with a renamed column, a field the caller writes itself, a
// field that is no column and the table's defaults for what is not given.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "db/insert_record.hpp"
#include "db/partial_update.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {

struct Item {
    std::string name{};
    std::optional<std::string> note{};
    std::optional<std::int64_t> qty{};
    double price = 0.0;
    std::optional<bool> active{};
    std::string label{};     // the column "title"
    std::string computed{};  // the caller's own
    std::string shown{};     // no column at all

    static constexpr auto fields() {
        using R = Item;
        return std::tuple{field("name", &R::name),     field("note", &R::note),
                          field("qty", &R::qty),       field("price", &R::price),
                          field("active", &R::active), field("label", &R::label),
                          field("computed", &R::computed),
                          field("shown", &R::shown).loaded()};
    }
};

constexpr std::array<std::string_view, 1> kApart{"computed"};
constexpr std::array<db::NamePair, 1> kRenamed{{{"label", "title"}}};
constexpr db::RecordColumns<Item> kColumns{.apart = kApart, .renamed = kRenamed};

class RecordWrites : public EmptyStoreFixture {
  protected:
    void SetUp() override {
        EmptyStoreFixture::SetUp();
        c = conn();
        ASSERT_TRUE(c.exec(
            "CREATE TABLE items (id TEXT PRIMARY KEY, name TEXT NOT NULL, note TEXT DEFAULT "
            "'none', qty INTEGER DEFAULT 7, price REAL NOT NULL, active INTEGER DEFAULT 1, title "
            "TEXT, computed TEXT DEFAULT 'unset', made TEXT)"));
    }
    // The row of that id, every column, NULL written out.
    std::string row(const char* id) {
        return text_of(c,
                       "SELECT name || '|' || COALESCE(note, 'NULL') || '|' || COALESCE(qty, "
                       "'NULL') || '|' || price || '|' || COALESCE(active, 'NULL') || '|' || "
                       "COALESCE(title, 'NULL') || '|' || computed || '|' || COALESCE(made, "
                       "'NULL') FROM items WHERE id = ?1",
                       {id});
    }
    db::Connection c;
};

TEST_F(RecordWrites, InsertNamesTheColumnsFromTheFieldsAndBindsEachBesideItsColumn) {
    struct Case {
        const char* id;
        Item item;
        const char* expected;
    } cases[] = {
        // Every field given: each lands in its own column, a quote and a "?1" as given.
        {"a", {"x'); DELETE FROM items; --", "?1", 3, 2.5, false, "Tea", "ignored", "ignored"},
         "x'); DELETE FROM items; --|?1|3|2.5|0|Tea|by hand|today"},
        // Optionals not given: the table's defaults; the set-apart field is the caller's.
        {"b", {"Li", std::nullopt, std::nullopt, 1.0, std::nullopt, "", "", ""},
         "Li|none|7|1.0|1||by hand|today"},
    };
    for (auto& cs : cases) {
        auto done = db::insert_record(
            c, "items", cs.item, {{"id", cs.id}, {"computed", "by hand"}, {"made", "today"}},
            kColumns);
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(*done, 1);
        EXPECT_EQ(row(cs.id), cs.expected) << cs.id;
    }
    EXPECT_EQ(text_of(c, "SELECT CAST(COUNT(*) AS TEXT) FROM items"), "2");

    // Without the column list the field's own name is the column: a table without "label"
    // refuses the write, and a refused insert writes nothing.
    auto refused = db::insert_record(c, "items", Item{.name = "Wu", .price = 1.0}, {{"id", "c"}});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("label"), std::string::npos) << refused.error();
    auto twice = db::insert_record(c, "items", Item{.name = "Wu", .price = 1.0}, {{"id", "a"}},
                                   kColumns);
    EXPECT_FALSE(twice);
    EXPECT_EQ(text_of(c, "SELECT CAST(COUNT(*) AS TEXT) FROM items"), "2");
}

TEST_F(RecordWrites, GivenSetsTheFieldsThatHoldValuesAndLeavesTheRest) {
    ASSERT_TRUE(c.exec("INSERT INTO items VALUES ('k1', 'n1', 'o1', 1, 1.0, 1, 't1', 'c1', 'm1'),"
                       "('k2', 'n2', 'o2', 2, 2.0, 1, 't2', 'c2', 'm2')"));
    db::PartialUpdate u;
    u.given(Item{.name = "n9", .qty = 9, .price = 9.5, .active = false, .label = "t9",
                 .computed = "never", .shown = "never"},
            kColumns);
    EXPECT_EQ(u.sql("items", "id = ?6"),
              "UPDATE items SET name = ?1, qty = ?2, price = ?3, active = ?4, title = ?5 WHERE "
              "id = ?6");
    EXPECT_EQ(*u.run_by_id(c, "items", "k1"), 1);
    EXPECT_EQ(row("k1"), "n9|o1|9|9.5|0|t9|c1|m1");
    EXPECT_EQ(row("k2"), "n2|o2|2|2.0|1|t2|c2|m2");

    // The keys a request carried: a sent optional without a value writes NULL, an unsent one
    // keeps its column even when the record holds a value for it.
    db::PartialUpdate sent;
    sent.given(Item{.name = "n8", .note = std::nullopt, .qty = 8, .price = 8.0, .label = "t8"},
               [](std::string_view key) { return key == "note" || key == "label"; }, kColumns);
    EXPECT_EQ(*sent.run_by_id(c, "items", "k2"), 1);
    EXPECT_EQ(row("k2"), "n2|NULL|2|2.0|1|t8|c2|m2");
}

// The lists beside a field list are checked while compiling; the refusal of a misspelt name
// itself is tested by building tests/build/non_field_names.cpp (record_columns_refuse_*).
TEST(RecordColumnNames, OnlyTheRecordsFieldsPass) {
    static constexpr std::array<std::string_view, 2> good{"name", "shown"};
    static constexpr std::array<std::string_view, 2> misspelt{"name", "lable"};
    static constexpr std::array<db::NamePair, 1> misnamed{{{"title", "label"}}};
    static_assert(db::all_fields<Item>(std::span<const std::string_view>(good)));
    static_assert(!db::all_fields<Item>(std::span<const std::string_view>(misspelt)));
    static_assert(db::all_fields<Item>(std::span<const db::NamePair>(kRenamed)));
    static_assert(!db::all_fields<Item>(std::span<const db::NamePair>(misnamed)));
    constexpr db::FieldNames<Item> names = good;
    EXPECT_EQ(names.list().size(), 2u);
}

}  // namespace
}  // namespace pos::test
