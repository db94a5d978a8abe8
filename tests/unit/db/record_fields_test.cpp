// One field list, three uses: the desktop's ordered JSON, the streamed list bytes and the row
// reader. The fixture records hold one member of every kind a reply record has.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/record_json.hpp"
#include "db/read_row.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {

// Nested in Sample to show that a record inside a record is written as its own JSON object, yet
// read from columns of the same flat row.
struct Inner {
    std::string code;
    std::optional<double> rate;

    static constexpr auto fields() {
        using R = Inner;
        return std::tuple{field("code", &R::code), field("rate", &R::rate)};
    }
};

// The initial values matter as much as the types: a field that is skipped or leniently read keeps
// them, which is why lenient starts as a recognisable "keep".
struct Sample {
    std::string id;
    std::optional<std::string> note;   // null when absent
    std::optional<std::string> extra;  // left out when absent
    std::int64_t count = 0;
    double amount = 0.0;
    bool active = true;
    bool open = false;  // only 1 opens
    std::int32_t small = 0;
    std::string lenient = "keep";
    std::vector<std::string> tags;  // filled by a loader, no column
    Inner inner;

    static constexpr auto fields() {
        using R = Sample;
        // The order here is the order of the JSON keys and also the order of the reads, so it
        // decides which of several bad columns is reported. The suffix calls change how a single
        // field is written or read.
        return std::tuple{field("id", &R::id),
                          field("note", &R::note),
                          field("extra", &R::extra).omitted(),
                          field("count", &R::count),
                          field("amount", &R::amount),
                          field("active", &R::active),
                          field("open", &R::open).only_one_is_true(),
                          field("small", &R::small),
                          field("lenient", &R::lenient).lenient_read(),
                          field("tags", &R::tags).loaded(),
                          field("inner", &R::inner)};
    }
};

// The tree form: write_fields fills an ordered JSON object, which is then dumped.
std::string ordered(const Sample& s) {
    OJson j;
    write_fields(j, s);
    return j.dump();
}

// The streaming form of the same write_fields call. The record is closed before the text is taken,
// and take consumes the writer.
std::string streamed(const Sample& s) {
    JsonWriter w;
    RecordStream j(w);
    write_fields(j, s);
    j.close();
    return *std::move(w).take();
}

// Both writers are held to one literal text, so a difference in key order, number format or null
// handling between them shows up. The first record lacks its optionals: note and rate appear as
// null, while extra has no key at all between note and count.
TEST(RecordFields, WrittenInDeclaredOrderWithNullOrOmittedAbsentMembers) {
    Sample s;
    s.id = "a";
    s.count = 3;
    s.amount = 2.5;
    s.small = -4;
    s.tags = {"x", "y"};
    s.inner.code = "c";
    const std::string absent =
        R"({"id":"a","note":null,"count":3,"amount":2.5,"active":true,"open":false,"small":-4,)"
        R"("lenient":"keep","tags":["x","y"],"inner":{"code":"c","rate":null}})";
    EXPECT_EQ(ordered(s), absent);
    EXPECT_EQ(streamed(s), absent);

    s.note = "n";
    s.extra = "e";
    s.inner.rate = 0.5;
    // A whole number in a double must still be written as 2.0, not 2.
    s.amount = 2.0;
    const std::string present =
        R"({"id":"a","note":"n","extra":"e","count":3,"amount":2.0,"active":true,"open":false,)"
        R"("small":-4,"lenient":"keep","tags":["x","y"],"inner":{"code":"c","rate":0.5}})";
    EXPECT_EQ(ordered(s), present);
    EXPECT_EQ(streamed(s), present);
    // The LAN bridge's form of the same answer: every level's keys in byte order.
    EXPECT_EQ(Json(OJson::parse(present)).dump().substr(0, 40),
              R"({"active":true,"amount":2.0,"count":3,"e)");
}

// Gives each test one table whose column names match the fields of Sample and Inner together; tags
// has no column.
class RecordRows : public EmptyStoreFixture {
  protected:
    void SetUp() override {
        EmptyStoreFixture::SetUp();
        c = conn();
        // No declared types, so that each value keeps the type it was given.
        ASSERT_TRUE(
            c.exec("CREATE TABLE s (id, note, extra, count, amount, active, open, small, "
                   "lenient, code, rate)"));
    }
    // The record read from the one row of `select` (the table's row after `values`).
    Result<Sample> read(const std::string& values, const std::string& select = "SELECT * FROM s") {
        // Emptying the table first lets a test call this repeatedly and still read exactly one
        // row. The values are spliced in as SQL literals, so the caller chooses the stored type of
        // each: 3 is an INTEGER, 1.5 a REAL, 'x' a TEXT.
        if (auto done = c.exec("DELETE FROM s; INSERT INTO s VALUES (" + values + ")"); !done)
            return fail(done.error());
        return c.query_row(select, {}, db::read_row<Sample>);
    }
    db::Connection c;
};

// The SELECT lists the columns in reverse, so a reader that went by position would put values in
// the wrong members.
TEST_F(RecordRows, ColumnsAreReadByNameWithTheirTypes) {
    auto r = read("'a', NULL, 'e', 7, 3, 2, 2, 5, NULL, 'k', NULL",
                  "SELECT rate, code, lenient, small, open, active, amount, count, extra, note, "
                  "id FROM s");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->id, "a");
    EXPECT_FALSE(r->note);
    EXPECT_EQ(r->extra, "e");
    EXPECT_EQ(r->count, 7);
    EXPECT_EQ(r->amount, 3.0);  // an INTEGER read as a REAL
    EXPECT_TRUE(r->active);     // any non-zero flag
    EXPECT_FALSE(r->open);      // only 1 opens
    EXPECT_EQ(r->small, 5);
    EXPECT_EQ(r->lenient, "keep");  // NULL keeps the initial value
    EXPECT_TRUE(r->tags.empty());   // no column
    EXPECT_EQ(r->inner.code, "k");  // the nested record from the same row
    EXPECT_FALSE(r->inner.rate);

    // The second row turns the choices round: optionals that were NULL now hold values, active is
    // 0, open is exactly 1, and small holds the lowest 32-bit integer, which must still fit.
    r = read("'a', 'n', NULL, 0, 1.5, 0, 1, -2147483648, 'l', 'k', 0.25");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->note, "n");
    EXPECT_FALSE(r->active);
    EXPECT_TRUE(r->open);
    EXPECT_EQ(r->small, -2147483648);
    EXPECT_EQ(r->lenient, "l");
    EXPECT_EQ(r->inner.rate, 0.25);
}

// Several rows hold more than one bad value. With NULL for id and 'x' for count, the id is
// reported because it is declared first; with 5 for note and 'x' for count, it is the note.
TEST_F(RecordRows, TheFirstFailingReadInDeclaredOrderIsTheError) {
    const std::string good = "'a', 'n', 'e', 1, 1.0, 1, 1, 1, 'l', 'k', 1.0";
    // An empty select stands for the helper's default of all columns. The index in an expected
    // error is the zero-based position in the result: open is the seventh column, hence index 6.
    // The value 2147483648 is one above the largest 32-bit integer, so it has the right type and
    // fails on range alone.
    struct Case {
        std::string values;
        std::string select;
        std::string error;
    } cases[] = {
        {good, "SELECT id, note, extra, count, amount, active, open, small, lenient, rate FROM s",
         "Invalid column name: code"},
        {good, "SELECT note, extra, count FROM s", "Invalid column name: id"},
        {"NULL, 'n', 'e', 'x', 1.0, 1, 1, 1, 'l', 'k', 1.0", "",
         "Invalid column type Null at index: 0, name: id"},
        {"'a', 5, 'e', 'x', 1.0, 1, 1, 1, 'l', 'k', 1.0", "",
         "Invalid column type Integer at index: 1, name: note"},
        {"'a', 'n', 'e', 1.5, 1.0, 1, 1, 1, 'l', 'k', 1.0", "",
         "Invalid column type Real at index: 3, name: count"},
        {"'a', 'n', 'e', 1, 1.0, 1, 'yes', 1, 'l', 'k', 1.0", "",
         "Invalid column type Text at index: 6, name: open"},
        {"'a', 'n', 'e', 1, 1.0, 1, 1, 2147483648, 'l', 'k', 1.0", "",
         "Integer 2147483648 out of range for column small"},
        {"'a', 'n', 'e', 1, 1.0, 1, 1, 1, 'l', 'k', 'r'", "",
         "Invalid column type Text at index: 10, name: rate"},
    };
    for (const auto& cs : cases) {
        auto r = cs.select.empty() ? read(cs.values) : read(cs.values, cs.select);
        ASSERT_FALSE(r) << cs.error;
        EXPECT_EQ(r.error(), cs.error);
    }
    // A lenient field is no failure, whatever its column holds or lacks.
    auto r = read("'a', 'n', 'e', 1, 1.0, 1, 1, 1, 9, 'k', 1.0");
    // Here the column holds the integer 9 where a text belongs, and the initial value stays.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->lenient, "keep");
    // Here the column is not selected at all. For an ordinary field such as code that is an error,
    // as the first case above shows.
    r = read(good, "SELECT id, note, extra, count, amount, active, open, small, code, rate FROM s");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->lenient, "keep");
}

// Unlike read_row, this reader returns a plain record with no error to check: each field that
// cannot be read is left at its initial value and the others are still filled.
TEST_F(RecordRows, TheLenientReaderKeepsWhatItCannotRead) {
    ASSERT_TRUE(c.exec("INSERT INTO s VALUES (NULL, 5, 'e', 'x', 'y', 1, 1, 1, 'l', NULL, 'r')"));
    // The columns lenient, code and rate are left out on purpose, so the row tests missing columns
    // together with wrong types: NULL for id, 5 for note, 'x' for count and 'y' for amount.
    auto st = c.prepare("SELECT id, note, extra, count, amount, active, open, small FROM s");
    ASSERT_TRUE(st);
    // The row can be read only once a step has landed on it.
    ASSERT_TRUE(*st->step());
    Sample s = db::read_row_lenient<Sample>(st->row());
    EXPECT_EQ(s.id, "");
    EXPECT_FALSE(s.note);
    // A readable value after an unreadable one still arrives, so the reader goes on past a
    // failure.
    EXPECT_EQ(s.extra, "e");
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.amount, 0.0);
    EXPECT_TRUE(s.open);
    // The stored 'l' is not seen because its column was not selected.
    EXPECT_EQ(s.lenient, "keep");
    EXPECT_EQ(s.inner.code, "");
    EXPECT_FALSE(s.inner.rate);
}

}  // namespace
}  // namespace pos::test
