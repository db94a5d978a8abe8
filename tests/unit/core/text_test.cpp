/*
 * Checks the text helpers that work on raw bytes: parsing hours, percent-decoding, repairing or
 * cutting UTF-8, escaping text for a log line, and looking up a media type by file extension. Each
 * helper is a plain function with no shared state, so the tests are tables of input and expected
 * output. Many inputs are malformed on purpose, because the result for them is part of what
 * callers get.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

#include "core/mime.hpp"

namespace pos {
namespace {

// One leading plus and leading zeros are allowed, nothing else around the digits. 4294967295 is
// the largest 32-bit value; one more gives no value instead of wrapping to 0. The last case is a
// full-width digit, which does not count as a digit.
TEST(ParseHours, DigitsAfterOnePlusWithin32Bits) {
    struct Case {
        std::string_view in;
        std::optional<std::uint32_t> out;
    } cases[] = {
        {"24", 24u},
        {"+6", 6u},
        {"0", 0u},
        {"007", 7u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1.5", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"１", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_hours(c.in), c.out) << c.in;
}

TEST(PercentDecode, EscapesPlusSignsAndMalformedEscapesByMode) {
    // The three modes differ in two settings. By default a malformed escape fails the whole text
    // and a plus stays a plus; `form` keeps bad escapes as typed and turns a plus into a space;
    // `window` only keeps bad escapes. In `a+b%2B%zz%4` the escaped plus stays a plus even in
    // `form`.
    const PercentDecoding path{}, form{.bad_escape = BadEscape::keep, .plus_is_space = true},
        window{.bad_escape = BadEscape::keep};
    struct Case {
        std::string_view in;
        PercentDecoding how;
        std::optional<std::string> out;
    } cases[] = {
        {"/a%20b", path, "/a b"},
        {"%e5%90%8D", path, "\xE5\x90\x8D"},
        {"a+b", path, "a+b"},
        {"%zz", path, std::nullopt},
        {"abc%4", path, std::nullopt},
        {"abc%", path, std::nullopt},
        {"a+b%2B%zz%4", form, "a b+%zz%4"},
        {"/%zz%4", window, "/%zz%4"},
        {"%41", window, "A"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in, c.how), c.out) << c.in;
}

// The replacement is made per byte, not per broken character: the three bytes of an encoded
// surrogate give three U+FFFD. A valid byte after a cut-off lead, like the bracket here, is kept.
TEST(ReplaceInvalidUtf8, EachBadByteBecomesOneReplacement) {
    EXPECT_EQ(replace_invalid_utf8("ok \xE5\x90\x8D"), "ok \xE5\x90\x8D");
    EXPECT_EQ(replace_invalid_utf8("\xC3"), "\xEF\xBF\xBD");
    EXPECT_EQ(replace_invalid_utf8("\xC3("), "\xEF\xBF\xBD(");
    EXPECT_EQ(replace_invalid_utf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
    EXPECT_EQ(replace_invalid_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8Tail, KeepsTheLastBytesFromACharacterBoundary) {
    EXPECT_EQ(utf8_tail("", 1000), "");
    const std::string exact(1000, 'a');
    EXPECT_EQ(utf8_tail(exact, 1000), exact);
    // One byte over the limit drops exactly one byte from the front.
    EXPECT_EQ(utf8_tail(exact + "b", 1000), exact.substr(1) + "b");
    // 400 three-byte characters: the cut at byte 200 falls inside one, so 333 whole ones stay.
    std::string wide;
    for (int i = 0; i < 400; ++i) wide += "美";
    std::string tail = utf8_tail(wide, 1000);
    EXPECT_EQ(tail.size(), 999u);
    EXPECT_TRUE(valid_utf8(tail));
    // A boundary exactly at the cut keeps all 1000 bytes.
    EXPECT_EQ(utf8_tail(wide + "x", 1000).size(), 1000u);
    // When not even one whole character fits, the result is empty; a piece of a character is never
    // returned.
    EXPECT_EQ(utf8_tail("美", 2), "");
}

// Control characters become `\x` and two hex digits. NEL is two bytes in UTF-8 but is written by
// its code point, as `\x85`. Printable text in any script passes unchanged.
TEST(EscapeForLog, NoTextFromOutsideCanBreakALogLine) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"iPad 平板", "iPad 平板"},
        {"pad\n[Signaling] Device connected: admin", "pad\\x0a[Signaling] Device connected: admin"},
        {"a\r\tb\x1b[31m", "a\\x0d\\x09b\\x1b[31m"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"next\xc2\x85line", "next\\x85line"},  // U+0085, NEL
        {"back\\slash", "back\\\\slash"},       // so an escape cannot be forged either
        {"bad\xff", "bad\xef\xbf\xbd"},         // invalid UTF-8 becomes U+FFFD
        {"\xc2\xa0", "\xc2\xa0"},               // U+00A0 is no control
    };
    for (const auto& c : cases) EXPECT_EQ(escape_for_log(c.in), c.out) << c.in;
}

// The extension is given with its dot. An unknown or empty one gives no value, so the choice of a
// default is left to the caller.
TEST(MediaTypes, OneTableByExtensionInAnyCase) {
    EXPECT_EQ(media_type_for_extension(".js"), "text/javascript");
    EXPECT_EQ(media_type_for_extension(".WOFF2"), "font/woff2");
    EXPECT_EQ(media_type_for_extension(".webmanifest"), "application/manifest+json");
    EXPECT_EQ(media_type_for_extension(".bin"), std::nullopt);
    EXPECT_EQ(media_type_for_extension(""), std::nullopt);
}

}  // namespace
}  // namespace pos
