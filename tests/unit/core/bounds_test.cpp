/*
 * Pins the limits that texts, names, phones, numbers and points must keep, mostly through tables
 * of values on both sides of each limit. The single checks answer yes or no, saturate_points
 * returns a value forced into range, and check_record goes through a record's fields and reports
 * the one that fails. Sample is a small record made for that last check.
 */
#include "core/bounds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace pos::bounds {
namespace {

using namespace std::string_literals;

// Tab and newline are the control characters let through; null, carriage return, escape and delete
// are refused.
TEST(Bounds, TextsAreCleanUtf8WithinTheirCeiling) {
    struct Case {
        // Held as std::string because a C string would end at the null inside "a\0b".
        std::string text;
        std::size_t max;
        bool clean;
    } cases[] = {
        {"", 10, true},
        {"名字\t制表\n换行", 10, true},
        {"a\0b"s, 10, false},
        {"a\rb", 10, false},
        {"\x1b[0m", 10, false},
        {"del\x7f", 10, false},
        {"c1\xc2\x85", 10, false},    // U+0085, a C1 control
        {"nbsp\xc2\xa0", 10, true},   // U+00A0 is no control
        {"\xff", 10, false},          // not UTF-8
        {"\xed\xa0\x80", 10, false},  // a surrogate
        {"名名名", 3, true},          // characters, not bytes
        {"名名名名", 3, false},
        {std::string(1 << 20, 'a'), kTextMax, false},
    };
    // The message shows at most 20 bytes, since the last case is 1,048,576 characters long.
    for (const auto& c : cases)
        EXPECT_EQ(clean_text(c.text, c.max), c.clean) << c.text.substr(0, 20);
}

TEST(Bounds, NamesAreNotBlank) {
    EXPECT_TRUE(name("王丽"));
    EXPECT_TRUE(name(" 王丽 "));
    // The third text is U+3000, the full-width space, which is blank like the ASCII ones.
    for (const std::string blank : {"", "   ", "\xe3\x80\x80", "\t\n"}) EXPECT_FALSE(name(blank));
    // The limit is 100 characters, not bytes: this text takes 300 bytes and passes, and one more
    // character fails.
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "名";
    EXPECT_TRUE(name(hundred));
    EXPECT_FALSE(name(hundred + "名"));
    EXPECT_TRUE(name(std::optional<std::string>{}));
}

// The same list as the forms' (ui/src/lib/fieldRules.test.ts).
TEST(Bounds, PhonesAreMobilesOrLandlinesWithTheirAreaCode) {
    // A mobile has 11 digits: 138 and 199 are good starts, 128 is not. A landline may drop the
    // hyphen after its area code, has 7 or 8 digits here, and may carry an extension, though one
    // of seven digits is too long. The whole text must match, so a trailing blank or a country
    // code fails.
    const struct {
        const char* phone;
        bool holds;
    } cases[] = {
        {"13812345678", true},
        {"19912345678", true},
        {"010-12345678", true},
        {"01012345678", true},
        {"0755-1234567", true},
        {"0571-88886666-801", true},
        {"12812345678", false},
        {"1381234567", false},
        {"138123456789", false},
        {"23812345678", false},
        {"1234567", false},
        {"abc-123", false},
        {"138 1234 5678", false},
        {"+8613812345678", false},
        {"0571-8888", false},
        {"021-1", false},
        {"010-12345678-1234567", false},
        {"13812345678 ", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(phone(std::string_view(c.phone)), c.holds) << c.phone;
    // A form may leave the phone out: absent and empty pass.
    EXPECT_TRUE(phone(std::optional<std::string>{}));
    // The optional form accepts empty text, which the plain form above refuses.
    EXPECT_TRUE(phone(std::optional<std::string>{""}));
    EXPECT_FALSE(phone(std::optional<std::string>{"abc-123"}));
}

TEST(Bounds, NumbersKeepTheirRanges) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {0.0, 0.01, 99.5, kMoneyMax}) EXPECT_TRUE(money(v)) << v;
    // NaN compares false with everything, so a test for "too low or too high" alone would let it
    // through.
    for (double v : {-0.01, kMoneyMax + 0.01, inf, -inf, std::nan(""), 1e308})
        EXPECT_FALSE(money(v)) << v;
    EXPECT_TRUE(rate(100.0));
    EXPECT_FALSE(rate(100.5));
    EXPECT_TRUE(count(0));
    // The second argument is the lowest count allowed; without it zero passes.
    EXPECT_FALSE(count(0, 1));
    EXPECT_FALSE(count(kCountMax + 1));
    EXPECT_TRUE(whole(3.0));
    EXPECT_FALSE(whole(2.5));
    EXPECT_FALSE(whole(std::nan("")));
}

TEST(Bounds, PointsSaturateWithinZeroAndTheCeiling) {
    const double inf = std::numeric_limits<double>::infinity();
    // Fractions are cut, not rounded: 150.7 gives 150. Clamping has to come before the conversion,
    // because turning 1e308 or NaN into an integer is undefined in C++.
    struct Case {
        double v;
        std::int64_t points;
    } cases[] = {{-500, 0},           {std::nan(""), 0}, {0.99, 0}, {150.7, 150},
                 {1e308, kPointsMax}, {inf, kPointsMax}, {-inf, 0}};
    for (const auto& c : cases) EXPECT_EQ(saturate_points(c.v), c.points) << c.v;
    const auto max = std::numeric_limits<std::int64_t>::max();
    // Adding these two directly would overflow a signed 64-bit integer, so the sum must be limited
    // without first being formed.
    EXPECT_EQ(saturate_points(max, max), kPointsMax);
    // 5 - 9 is -4, which is raised to 0.
    EXPECT_EQ(saturate_points(5, -9), 0);
    EXPECT_EQ(saturate_points(kPointsMax, 1), kPointsMax);
    EXPECT_EQ(saturate_points(3, 4), 7);
}

struct Sample {
    std::string name;
    std::optional<std::string> notes;
    double price = 0;
    std::optional<double> cost;
    static constexpr std::string_view record_name = "Sample";
    // Pairs each reported name with its member; these names appear in the error texts below and as
    // the key of a caller's own ceiling.
    static constexpr auto fields() {
        return std::tuple{field("name", &Sample::name), field("notes", &Sample::notes),
                          field("price", &Sample::price), field("cost", &Sample::cost)};
    }
};

TEST(Bounds, ARecordsTextsAndFloatsAreCheckedByField) {
    // Exactly 20,000 characters of notes pass and 20,001 fail below; for the name the default
    // limit lies at 100.
    EXPECT_TRUE(check_record(Sample{"名", std::string(20'000, 'x'), 1, 2}));
    EXPECT_EQ(check_record(Sample{std::string(101, 'x'), {}, 0, {}}).error(), "字段值无效: name");
    EXPECT_EQ(check_record(Sample{"名", std::string(20'001, 'x'), 0, {}}).error(),
              "字段值无效: notes");
    EXPECT_EQ(check_record(Sample{"名", {}, std::nan(""), {}}).error(), "字段值无效: price");
    // An optional number is checked when present; the records above leave it out and are not
    // refused for that.
    EXPECT_EQ(check_record(Sample{"名", {}, 1, -std::numeric_limits<double>::infinity()}).error(),
              "字段值无效: cost");
    // A ceiling of the caller's replaces the default one.
    EXPECT_TRUE(check_record(Sample{std::string(150, 'x'), {}, 0, {}}, {{"name", 200}}));
}

}  // namespace
}  // namespace pos::bounds
