/*
 * Byte-level text helpers that share no state and ignore the locale. The UTF-8 ones build on each
 * other: utf8_sequence_length sizes a sequence, valid_utf8 checks it, replace_invalid_utf8 uses
 * both to repair text, and escape_for_log repairs before it escapes. Unicode trimming has its own
 * decoders, which turn damaged bytes into a value that is no space, so the trim stops there.
 */
#include "core/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace pos {

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (b < e && space(s[b])) ++b;
    while (e > b && space(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

namespace {

bool unicode_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0x85 || cp == 0xa0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 || cp == 0x2029 || cp == 0x202f ||
           cp == 0x205f || cp == 0x3000;
}

// The length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
std::size_t sequence_length(unsigned char c) {
    return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
}

// The code point of the sequence at s[i..i+n), or a value that is no space when it is cut off.
std::uint32_t code_point(std::string_view s, std::size_t i, std::size_t n) {
    if (i + n > s.size()) return 0xfffd;
    auto c = static_cast<unsigned char>(s[i]);
    if (n == 1) return c < 0x80 ? c : 0xfffd;
    // The shift leaves just the lead byte's payload bits: 0x1f, 0x0f or 0x07 for n of 2, 3 or 4.
    // E3 80 80 starts as 3, then becomes 0xc0 and finally 0x3000, the ideographic space.
    std::uint32_t cp = c & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
        auto d = static_cast<unsigned char>(s[i + k]);
        if ((d >> 6) != 2) return 0xfffd;
        cp = (cp << 6) | (d & 0x3f);
    }
    return cp;
}

}  // namespace

std::string trim_unicode(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        std::size_t n = sequence_length(static_cast<unsigned char>(s[b]));
        if (!unicode_space(code_point(s, b, n))) break;
        b += n;
    }
    std::size_t e = s.size();
    while (e > b) {
        // Step back to the start of the last sequence.
        std::size_t start = e - 1;
        // Looks back over at most four bytes, the longest sequence, and never into the part
        // already trimmed from the front.
        while (start > b && (static_cast<unsigned char>(s[start]) >> 6) == 2 && e - start < 4)
            --start;
        std::size_t n = sequence_length(static_cast<unsigned char>(s[start]));
        // The sequence must end exactly at e; a cut-off or overlong tail is no space and stays in
        // the result.
        if (start + n != e || !unicode_space(code_point(s, start, n))) break;
        e = start;
    }
    return std::string(s.substr(b, e - b));
}

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Runs one step past the last byte so that the end closes the final piece: "a,,b" gives "a",
    // "" and "b", and an empty text gives one empty piece.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            out.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    // substr clamps the length, so a text shorter than the prefix compares unequal instead of
    // throwing.
    return s.substr(0, prefix.size()) == prefix;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // C0 and C1 could only start two-byte forms of ASCII characters, which UTF-8 forbids.
        if (n < 0 || (n == 1 && c < 0xc2)) return false;
        // Here n counts continuation bytes, so i + n is the index of the last one and must lie
        // inside the text before the loop reads it.
        if (n > 0 && i + static_cast<std::size_t>(n) >= s.size()) return false;
        std::uint32_t cp = n == 0 ? c : c & (0x3f >> n);
        for (int k = 1; k <= n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d >> 6) != 2) return false;
            cp = (cp << 6) | (d & 0x3f);
        }
        // Refuses what the bit patterns alone let through: three- and four-byte forms of smaller
        // code points, values above U+10FFFF and the UTF-16 surrogates.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10ffff)) ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

std::size_t utf8_sequence_length(unsigned char lead) {
    return lead < 0x80           ? 1
           : (lead >> 5) == 0x6  ? 2
           : (lead >> 4) == 0xE  ? 3
           : (lead >> 3) == 0x1E ? 4
                                 : 0;
}

std::size_t utf8_char_count(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char b : s) n += (b & 0xC0) != 0x80;
    return n;
}

std::string like_contains_pattern(std::string_view text) {
    std::string out = "%";
    for (char ch : text) {
        // The backslash is escaped too, or one in the text would act on the character after it:
        // 50%_ becomes %50\%\_%.
        if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
        out += ch;
    }
    out += '%';
    return out;
}

std::optional<std::string> trigram_phrase(std::string_view text) {
    // Counts characters, not bytes: "né" has three bytes but two characters, so it gives no
    // phrase.
    if (utf8_char_count(text) < 3) return std::nullopt;
    std::string phrase = "\"";
    // A quote is doubled so that it cannot end the phrase early: a"bc becomes "a""bc".
    for (char ch : text) phrase += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    phrase += '"';
    return phrase;
}

std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = utf8_sequence_length(static_cast<unsigned char>(bytes[i]));
        // A failed sequence costs one byte, and reading resumes at the next, so good text after it
        // survives: E3 80 41 becomes two replacement characters and "A".
        if (n && i + n <= bytes.size() && valid_utf8(bytes.substr(i, n))) {
            out.append(bytes, i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += 1;
        }
    }
    return out;
}

std::string utf8_tail(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    // Moving forward from here can only shorten the result: the last byte of "aé" alone is a
    // continuation byte, so a limit of 1 gives an empty text.
    std::size_t start = text.size() - max_bytes;
    // Continuation bytes (10xxxxxx) never begin a character.
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    return std::string(text.substr(start));
}

std::string escape_for_log(std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    // Repairing first means that every C2 below is a lead byte with its continuation byte after
    // it, so the C1 test sees whole characters.
    std::string valid = replace_invalid_utf8(text);
    std::string out;
    out.reserve(valid.size());
    auto escape = [&](unsigned v) {
        out += "\\x";
        out.push_back(kHex[(v >> 4) & 0xF]);
        out.push_back(kHex[v & 0xF]);
    };
    for (std::size_t i = 0; i < valid.size(); ++i) {
        auto u = static_cast<unsigned char>(valid[i]);
        if (u < 0x20 || u == 0x7F) {
            escape(u);
        } else if (u == '\\') {
            // Doubling keeps the output unambiguous: a typed \x0a comes out as \\x0a, while a real
            // newline comes out as \x0a.
            out += "\\\\";
        } else if (u == 0xC2 && i + 1 < valid.size() &&
                   static_cast<unsigned char>(valid[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(valid[i + 1]) <= 0x9F) {
            // C1 controls (U+0080..U+009F), NEL among them.
            escape(static_cast<unsigned char>(valid[++i]));
        } else {
            out.push_back(valid[i]);
        }
    }
    return out;
}

std::optional<std::string> percent_decode(std::string_view s, PercentDecoding how) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+' && how.plus_is_space) {
            out.push_back(' ');
        } else if (s[i] != '%') {
            out.push_back(s[i]);
        } else if (i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else if (how.bad_escape == BadEscape::keep) {
            // Consumes the "%" alone; the characters after it go through the loop as usual, so a
            // "+" there can still become a space.
            out.push_back('%');
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::string number_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    // Without an exponent a double can need over 300 characters, as the largest and the smallest
    // do; 400 holds them all. to_chars writes no terminating zero, hence the length from res.ptr.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<std::uint32_t> parse_hours(std::string_view s) {
    // Removes a single "+": "+5" is 5, "+" alone is empty and refused, and "++5" fails at its
    // second sign.
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
        // Checking after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit sum cannot wrap however long the text is. 4294967295 passes and 4294967296 is
        // refused.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

}  // namespace pos
