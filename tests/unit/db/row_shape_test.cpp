// A field list as a wire shape read straight from a row: the sorted SELECT list, the kinds the
// member types give, what a NULL becomes, masks, wire names and the two writers' equal bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/phone_mask.hpp"
#include "db/row_json.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {

struct Visit {
    std::string name;
    std::optional<std::string> phone;
    double spent = 0.0;
    std::int64_t visits = 0;
    std::optional<double> rate;
    std::optional<std::string> shop;

    static constexpr std::string_view table = "v.";
    static constexpr std::array<db::NamePair, 1> sources{{{"shop", "s.title"}}};
    static constexpr auto fields() {
        using R = Visit;
        return std::tuple{field("name", &R::name),   field("phone", &R::phone),
                          field("spent", &R::spent), field("visits", &R::visits),
                          field("rate", &R::rate),   field("shop", &R::shop)};
    }
};

class RowShapes : public EmptyStoreFixture {
  protected:
    void SetUp() override {
        EmptyStoreFixture::SetUp();
        c = conn();
        // No declared types, so that each value keeps the type it was given.
        ASSERT_TRUE(c.exec("CREATE TABLE v (name, phone, spent, visits, rate, shop_id);"
                           "CREATE TABLE s (id, title); INSERT INTO s VALUES (1, 'east')"));
    }
    // The one row of v (after `values`) through the shape: both writers' text, or "<fails>".
    std::string written(const db::RowShape& shape, const std::string& values, bool phones = true) {
        if (!c.exec("DELETE FROM v; INSERT INTO v VALUES (" + values + ")")) return "<sql>";
        auto st = c.prepare("SELECT " + shape.select_list() +
                            " FROM v LEFT JOIN s ON v.shop_id = s.id");
        if (!st) return st.error();
        auto more = st->step();
        if (!more || !*more) return "<no row>";
        JsonWriter w;
        bool streamed = shape.write(w, st->row(), phones);
        auto tree = shape.json(st->row(), phones);
        if (streamed != static_cast<bool>(tree)) return "<writers disagree>";
        if (!streamed) return "<fails>";
        auto text = std::move(w).take();
        if (!text || *text != tree->dump()) return "<writers disagree>";
        return *text;
    }
    db::Connection c;
};

TEST_F(RowShapes, SortedColumnsFromTheFieldList) {
    auto shape = db::RowShape::of<Visit>();
    EXPECT_EQ(shape.select_list(), "v.name, v.phone, v.rate, s.title AS shop, v.spent, v.visits");
    static constexpr std::array<std::string_view, 2> keys{"visits", "name"};
    static constexpr std::array<db::NamePair, 1> names{{{"visits", "aVisits"}}};
    auto some = db::RowShape::of<Visit>({.keys = keys, .names = names});
    // Sorted by wire name: the renamed member comes first.
    EXPECT_EQ(some.select_list(), "v.visits, v.name");
    EXPECT_EQ(written(some, "'Li', NULL, 1, 4, NULL, 1"), R"({"aVisits":4,"name":"Li"})");
}

TEST_F(RowShapes, KindsAndNullsFollowTheMemberTypes) {
    auto shape = db::RowShape::of<Visit>();
    struct Case {
        const char* values;
        const char* expected;
    } cases[] = {
        {"'Li', '13800138000', 2, 3, 0.5, 1",
         R"({"name":"Li","phone":"13800138000","rate":0.5,"shop":"east","spent":2.0,"visits":3})"},
        // Optional members may be NULL; an INTEGER is read as a real.
        {"'Li', NULL, 2.5, 3, NULL, 9",
         R"({"name":"Li","phone":null,"rate":null,"shop":null,"spent":2.5,"visits":3})"},
        {"NULL, NULL, 2, 3, NULL, 1", "<fails>"},     // a required text
        {"'Li', NULL, NULL, 3, NULL, 1", "<fails>"},  // a required real
        {"'Li', NULL, 2, 'x', NULL, 1", "<fails>"},   // a text where an integer belongs
        {"'Li', NULL, 2, 3.5, NULL, 1", "<fails>"},   // a real where an integer belongs
        {"'Li', 7, 2, 3, NULL, 1", "<fails>"},        // an integer where a text belongs
        // Bytes that are not UTF-8, in a plain text (checked by the writer) and in a phone.
        {"CAST(X'4C69FF' AS TEXT), NULL, 2, 3, NULL, 1", "<fails>"},
        {"'Li', CAST(X'31C3' AS TEXT), 2, 3, NULL, 1", "<fails>"},
    };
    for (const auto& cs : cases) EXPECT_EQ(written(shape, cs.values), cs.expected) << cs.values;
}

TEST_F(RowShapes, NullsAllowedButTheRequiredAndPhonesMasked) {
    static constexpr std::array<std::string_view, 1> required{"name"};
    static constexpr std::array<std::string_view, 1> phones{"phone"};
    auto shape = db::RowShape::of<Visit>(
        {.nulls_allowed = true, .required = required, .phones = phones});
    EXPECT_EQ(written(shape, "'Li', NULL, NULL, NULL, NULL, NULL"),
              R"({"name":"Li","phone":null,"rate":0.0,"shop":null,"spent":0.0,"visits":0})");
    EXPECT_EQ(written(shape, "NULL, NULL, 1, 1, 1, 1"), "<fails>");
    std::string masked = *mask_phone(std::string("13800138000"), false);
    ASSERT_NE(masked, "13800138000");
    EXPECT_EQ(written(shape, "'Li', '13800138000', 1, 1, 1, 1", false),
              R"({"name":"Li","phone":")" + masked +
                  R"(","rate":1.0,"shop":"east","spent":1.0,"visits":1})");
    EXPECT_EQ(written(shape, "'Li', '13800138000', 1, 1, 1, 1", true),
              R"({"name":"Li","phone":"13800138000","rate":1.0,"shop":"east","spent":1.0,"visits":1})");
}

// A flag member is written true or false; one read as "only 1" is false for any other number.
struct Marks {
    bool open = false;
    bool exact = false;

    static constexpr auto fields() {
        using R = Marks;
        return std::tuple{field("open", &R::open), field("exact", &R::exact).only_one_is_true()};
    }
};

TEST_F(RowShapes, FlagsAreWrittenTrueOrFalse) {
    ASSERT_TRUE(c.exec("CREATE TABLE m (open, exact)"));
    static constexpr std::array<std::string_view, 1> required{"open"};
    const auto strict = db::RowShape::of<Marks>();
    const auto lenient = db::RowShape::of<Marks>({.nulls_allowed = true, .required = required});
    struct Case {
        const char* values;
        const char* strict;
        const char* lenient;
    } cases[] = {
        {"1, 1", R"({"exact":true,"open":true})", R"({"exact":true,"open":true})"},
        {"2, 2", R"({"exact":false,"open":true})", R"({"exact":false,"open":true})"},
        {"0, 0", R"({"exact":false,"open":false})", R"({"exact":false,"open":false})"},
        {"1, NULL", "<fails>", R"({"exact":false,"open":true})"},
        {"NULL, 1", "<fails>", "<fails>"},
        {"'yes', 1", "<fails>", "<fails>"},
    };
    auto read = [&](const db::RowShape& shape, const char* values) -> std::string {
        if (!c.exec(std::string("DELETE FROM m; INSERT INTO m VALUES (") + values + ")"))
            return "<sql>";
        auto st = c.prepare("SELECT " + shape.select_list() + " FROM m");
        if (!st) return st.error();
        auto more = st->step();
        if (!more || !*more) return "<no row>";
        JsonWriter w;
        bool streamed = shape.write(w, st->row());
        auto tree = shape.json(st->row());
        if (streamed != static_cast<bool>(tree)) return "<writers disagree>";
        if (!tree) return "<fails>";
        return tree->dump();
    };
    for (const auto& cs : cases) {
        EXPECT_EQ(read(strict, cs.values), cs.strict) << cs.values;
        EXPECT_EQ(read(lenient, cs.values), cs.lenient) << cs.values;
    }
}

}  // namespace
}  // namespace pos::test
