/*
 * Holds the streaming JSON writer to the exact bytes that the JSON library's own `dump` gives,
 * using fixed values, generated numbers, strings with special bytes at shifting places and random
 * trees. Where the two may differ, on invalid UTF-8, the tests ask for a failed result instead of
 * a text. The last test drives the writer by hand: members are streamed in order, a mark is taken
 * before a row, and a rewind to it drops a half-written row. The text is taken once, at the end,
 * from the writer as an rvalue.
 */
#include "core/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace pos {
namespace {

// The library's own text of a value, the form every reply had before the writer.
std::string library_dump(const Json& j) {
    return j.dump();
}

TEST(JsonWriter, WritesEveryValueByteForByteAsTheLibrary) {
    // Picked around the edges: both ends of the integer ranges, negative zero, the largest and
    // smallest positive doubles, the values near 1e15 and 1e16 where the notation changes, control
    // characters, and empty or nested containers.
    const Json cases[] = {
        nullptr,
        true,
        false,
        0,
        -1,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::uint64_t>::max(),
        0.0,
        -0.0,
        1477.0,
        45101.5,
        0.1,
        1e-7,
        1e15,
        1e16,
        1.7976931348623157e308,
        5e-324,
        "",
        "马春梅",
        "a\"b\\c/d",
        "\b\f\n\r\t",
        std::string("\x00\x01\x1f\x7f", 4),
        "emoji \xF0\x9F\x98\x80",
        Json::array(),
        Json::object(),
        Json::parse(R"({"z":1,"a":[1,2.5,"x",null,{"b":{},"a":[]}],"m":{"k":"v"}})"),
        Json::array({Json::object(), Json::array(), 1, "two", Json::array({Json::array()})}),
    };
    for (const Json& c : cases) {
        auto text = dump_compact(c);
        // The assertion stops the test here, because the next line dereferences the result.
        ASSERT_TRUE(text) << library_dump(c);
        EXPECT_EQ(*text, library_dump(c));
    }
    // Non-finite floats are null, as the library writes them.
    EXPECT_EQ(*dump_compact(Json(std::nan(""))), "null");
    EXPECT_EQ(*dump_compact(Json::array({std::numeric_limits<double>::infinity()})), "[null]");
    // Declared member order stays for ordered records.
    OJson o;
    // `z` goes in before `a`, so a writer or container that sorted its keys would give a different
    // text.
    o["z"] = 1;
    o["a"] = "x";
    EXPECT_EQ(*dump_compact(o), R"({"z":1,"a":"x"})");
}

// Whole doubles take a shorter road than the library's digits: every size up to where the
// library turns to an exponent, both signs, and the edges around it.
TEST(JsonWriter, WholeNumbersAsTheLibraryWritesThem) {
    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 rng(20261218);
    std::vector<double> cases = {1.0,
                                 -1.0,
                                 9.0,
                                 10.0,
                                 99.0,
                                 1e14,
                                 1e15 - 1,
                                 -(1e15 - 1),
                                 1e15,
                                 -1e15,
                                 1e15 + 1,
                                 9007199254740992.0,
                                 123456789012345.0,
                                 std::nextafter(1e15, 0.0),
                                 -std::nextafter(1e15, 0.0),
                                 -0.0};
    for (int digits = 1; digits <= 16; ++digits) {
        const double top = std::pow(10.0, digits);
        for (int i = 0; i < 2000; ++i) {
            // The remainder divided by 2^53 is a fraction from 0 up to but below 1. Scaled by
            // `top` and floored it becomes a whole number of at most `digits` digits; with
            // `digits` = 3, a fraction of 0.5 gives 500. The last round, 16 digits, goes past
            // 1e15.
            double v = std::floor(static_cast<double>(rng() % (1ull << 53)) / (1ull << 53) * top);
            cases.push_back(i % 2 ? v : -v);
        }
    }
    for (double v : cases) {
        JsonWriter w;
        w.number(v);
        EXPECT_EQ(*std::move(w).take(), library_dump(Json(v))) << v;
    }
}

// Plain ASCII is passed over in words of 8 bytes: a byte that needs a look is found in every
// place of a word and across the word's edges.
TEST(JsonWriter, BytesEscapedOrCheckedAnywhereInALongString) {
    const std::string special[] = {"\"", "\\", std::string(1, '\0'), "\x1f", "\x7f", " ",
                                   "~",  "林", "\xF0\x9F\x98\x80"};
    // The filler is 20 bytes in all, two full words and a rest of four. Moving the special piece
    // from 0 to 20 puts it in each place of a word, over the edge between two words, and at the
    // very end.
    for (const auto& sp : special)
        for (std::size_t at = 0; at <= 20; ++at) {
            std::string s = std::string(at, 'a') + sp + std::string(20 - at, 'z');
            EXPECT_EQ(dump_compact(Json(s)).value_or("<fault>"), library_dump(Json(s)))
                << at << " " << sp;
        }
    // The first is never valid in UTF-8; the other two are the start of a longer character, cut
    // off by the filler or, at 20, by the end of the string. That last case fails only if the
    // check does not read past the end.
    for (const char* bad : {"\xFF", "\xC3", "\xE6\x9E"})
        for (std::size_t at = 0; at <= 20; ++at) {
            std::string s = std::string(at, 'a') + bad + std::string(20 - at, 'z');
            EXPECT_FALSE(dump_compact(Json(s))) << at;
        }
}

TEST(JsonWriter, RandomTreesMatchTheLibrary) {
    std::mt19937 rng(20261216);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::function<Json(int)> make = [&](int depth) -> Json {
        // Cases 4 and 5 are the containers. Below depth 3 only the four leaf cases can be drawn,
        // which is what ends the recursion.
        switch (depth > 3 ? pick(4) : pick(6)) {
            case 0: {
                std::string s;
                for (int i = pick(8); i > 0; --i) {
                    static const char* parts[] = {"a", "\"", "\\", "\n", "\x01", "林", "0"};
                    s += parts[pick(7)];
                }
                return s;
            }
            case 1:
                // The generator gives 32 bits, so subtracting 2^31 spreads the integers evenly
                // over negative and positive values.
                return static_cast<std::int64_t>(rng()) - (1LL << 31);
            case 2:
                // Scaling by 2^-40 to 2^39 gives both small fractions and large whole numbers.
                return std::ldexp(static_cast<double>(rng()), pick(80) - 40);
            case 3:
                return pick(2) ? Json(nullptr) : Json(pick(2) == 1);
            case 4: {
                Json a = Json::array();
                for (int i = pick(4); i > 0; --i) a.push_back(make(depth + 1));
                return a;
            }
            default: {
                Json o = Json::object();
                // Keys come from ten names and may repeat, in which case the later value replaces
                // the earlier, so the object can end up smaller than the number drawn.
                for (int i = pick(4); i > 0; --i)
                    o["k" + std::to_string(pick(10))] = make(depth + 1);
                return o;
            }
        }
    };
    for (int i = 0; i < 500; ++i) {
        Json j = make(0);
        EXPECT_EQ(dump_compact(j).value_or("<fault>"), library_dump(j));
    }
}

TEST(JsonWriter, InvalidUtf8FailsTheWholeText) {
    // In order: a byte that never occurs in UTF-8, a cut-off character, an overlong form, a
    // surrogate, and a code point above U+10FFFF.
    const char* bad[] = {"\xFF", "ab\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
    for (const char* s : bad) {
        EXPECT_FALSE(dump_compact(Json::array({"ok", std::string(s)}))) << s;
        // The calls themselves report nothing here; a bad key is remembered and makes `take` fail,
        // although everything written after it was fine.
        JsonWriter w;
        w.begin_object();
        w.key(s);
        w.null();
        w.end_object();
        EXPECT_FALSE(std::move(w).take()) << s;
    }
    // A checked string refuses the same bytes but leaves the text whole.
    for (const char* s : bad) {
        JsonWriter w;
        w.begin_array();
        w.string("a");
        EXPECT_FALSE(w.checked_string(s)) << s;
        EXPECT_TRUE(w.checked_string("行"));
        w.end_array();
        EXPECT_EQ(std::move(w).take().value_or("<fault>"), R"(["a","行"])") << s;
    }
    // `ab` fills indexes 0 and 1, so the bad byte is at 2. The index counts bytes.
    auto fault = dump_compact(Json("ab\xFF"));
    ASSERT_FALSE(fault);
    EXPECT_EQ(fault.error(), "invalid UTF-8 byte at index 2: 0xFF");
}

TEST(JsonWriter, StreamsMembersAndTakesBackAnUnreadableRow) {
    JsonWriter w;
    w.begin_object();
    w.key("data");
    w.begin_array();
    for (int row = 0; row < 3; ++row) {
        // The mark has to come before `begin_object`, so that the rewind also removes the comma
        // that opening the row wrote.
        auto before = w.mark();
        w.begin_object();
        w.key("id");
        w.integer(row);
        w.plain_key("name");  // copied as it stands, with the same separators
        w.string("行" + std::to_string(row));
        if (row == 1) {
            // The object is still open at this point. The rewind must restore the nesting as well
            // as the text, or the next row and `end_array` would come out wrong.
            w.rewind(before);  // found unreadable halfway
            continue;
        }
        w.end_object();
    }
    w.end_array();
    w.key("total");
    // `number` takes a double and writes `2.0`, while `integer` above writes `0` and `2` without a
    // fraction.
    w.number(2);
    w.end_object();
    EXPECT_EQ(*std::move(w).take(),
              R"({"data":[{"id":0,"name":"行0"},{"id":2,"name":"行2"}],"total":2.0})");

    // A row taken back when it was the first leaves no comma behind.
    JsonWriter first;
    first.begin_array();
    auto m = first.mark();
    first.string("gone");
    first.rewind(m);
    first.string("kept");
    first.end_array();
    EXPECT_EQ(*std::move(first).take(), R"(["kept"])");
}

}  // namespace
}  // namespace pos
