// Small text helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos {

// Trims ASCII white space only.
std::string trim(std::string_view s);
// Trims every character with the Unicode White_Space property (U+3000 and U+00A0 included)
// from both ends of UTF-8 text; white space inside stays.
std::string trim_unicode(std::string_view s);
std::vector<std::string> split(std::string_view s, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
bool iequals_ascii(std::string_view a, std::string_view b);
// The text with its ASCII letters lower-cased, every other byte unchanged.
std::string ascii_lower(std::string_view s);
bool starts_with(std::string_view s, std::string_view prefix);
// The shortest decimal that reads back as the same double, without exponent and without a
// trailing ".0" (1000000, 1.5, -0.01).
std::string number_text(double d);
// Whether a text is valid UTF-8.
bool valid_utf8(std::string_view s);
// The length of the UTF-8 sequence a lead byte starts (1 to 4); 0 for a byte that starts none.
std::size_t utf8_sequence_length(unsigned char lead);
// The number of characters (code points) of UTF-8 text: the bytes that are not continuation
// bytes.
std::size_t utf8_char_count(std::string_view s);
// "%text%" for `LIKE ?N ESCAPE '\'`: "%", "_" and "\" of the text match themselves.
std::string like_contains_pattern(std::string_view text);
// The term as one quoted FTS5 phrase for a trigram index, or none for a term under three
// characters, which such an index cannot find (those scan with the LIKE pattern alone).
std::optional<std::string> trigram_phrase(std::string_view text);
// Each byte that does not start a valid UTF-8 sequence becomes U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);
// At most the last max_bytes bytes of a UTF-8 text, starting at the first character boundary at
// or after (size - max_bytes), so no character is split; the whole text when it is short enough.
std::string utf8_tail(std::string_view text, std::size_t max_bytes);
// A text from outside (a device's name, an id) made safe for one log line: control characters
// (C0, DEL, C1) become "\xHH" and a backslash "\\", so nobody can forge a line; invalid
// UTF-8 bytes become U+FFFD.
std::string escape_for_log(std::string_view text);

// A count of hours as typed in a setting: ASCII digits after at most one "+", within 32 bits;
// nothing for anything else (a sign, a space, a fraction).
std::optional<std::uint32_t> parse_hours(std::string_view text);

// What percent_decode does with a "%" not followed by two hexadecimal digits.
enum class BadEscape {
    reject,  // the whole text is refused (paths)
    keep,    // the "%" stays as it is (forms, the window's file paths)
};
struct PercentDecoding {
    BadEscape bad_escape = BadEscape::reject;
    bool plus_is_space = false;  // form values
};
// "%XX" escapes as bytes; nothing when an escape is malformed and bad_escape is reject. The
// result may hold any bytes: callers that need text pass it through replace_invalid_utf8.
std::optional<std::string> percent_decode(std::string_view s, PercentDecoding how = {});

}  // namespace pos
