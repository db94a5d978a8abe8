// Reply clean-up and JSON extraction: pure text functions, no shared state.
#include <cstdio>
#include <string>

#include "commands/ai/ai.hpp"

namespace pos::commands::ai {
namespace {

// The code point at i and its length in bytes; invalid bytes read as themselves, length 1.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    // The unsigned cast keeps bytes from 0x80 up positive where char is signed; otherwise the
    // shifts below would never match a lead byte.
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80           ? 1
                      : (b >> 5) == 0x6  ? 2
                      : (b >> 4) == 0xE  ? 3
                      : (b >> 3) == 0x1E ? 4
                                         : 1;
    // A sequence cut off by the end of the text counts as a single byte, so s[i + k] below stays
    // in range.
    if (i + len > s.size()) return {b, 1};
    if (len == 1) return {b, 1};
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For E4 BD A0 the value goes 0x4, 0x13D, 0x4F60.
    char32_t cp = b & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        // A byte that is no continuation makes the lead byte stand alone, and the caller resumes
        // at the very next byte.
        if ((c & 0xC0) != 0x80) return {b, 1};
        cp = (cp << 6) | (c & 0x3F);
    }
    return {cp, len};
}

bool parses(std::string_view text) {
    return Json::accept(text);
}

// Each opening tag is paired with the first closing tag after it: "a<think>x</think>b" becomes
// "ab". An opening tag without a closing one ends the search, and the text from there on is kept,
// tag included.
std::string remove_blocks(std::string_view text, std::string_view open, std::string_view close) {
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        auto o = text.find(open, pos);
        if (o == std::string_view::npos) break;
        auto c = text.find(close, o + open.size());
        if (c == std::string_view::npos) break;
        out.append(text.substr(pos, o - pos));
        pos = c + close.size();
    }
    out.append(text.substr(pos));
    return out;
}

// The search resumes after the replaced text, so a replacement is not scanned again: ",,}" becomes
// ",}" in one call. from must not be empty, since pos would then never advance.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        auto f = text.find(from, pos);
        if (f == std::string_view::npos) break;
        out.append(text.substr(pos, f - pos));
        out.append(to);
        pos = f + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

void diag(const std::string& text) {
    std::fprintf(stderr, "[JSON提取] %s\n", text.c_str());
}

}  // namespace

// Counts code points rather than bytes, so a valid multi-byte character is never split. Text
// shorter than n comes back whole, and an invalid byte counts as one character. The loop ends
// because decode_at always reports a length of at least 1.
std::string first_chars(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < s.size() && count < n; ++count) i += decode_at(s, i).second;
    return std::string(s.substr(0, i));
}

// The closing bracket is part of each tag, so "<think>" does not match "<thinking>" and each pair
// needs its own pass.
std::string strip_think_tags(std::string_view reply) {
    std::string text = remove_blocks(reply, "<think>", "</think>");
    text = remove_blocks(text, "<thinking>", "</thinking>");
    text = remove_blocks(text, "<reasoning>", "</reasoning>");
    return trim_unicode(text);
}

std::optional<std::string> extract_json(std::string_view reply) {
    // 1. The whole reply.
    std::string trimmed = trim_unicode(reply);
    // Any JSON value is accepted here, not just an object, so a caller that needs certain keys has
    // to check for them.
    if (parses(trimmed)) return trimmed;

    // 2. The inside of a leading code fence.
    std::string inner = trimmed;
    // t and rest are views into trimmed, which must stay unchanged while they are used. inner is a
    // separate copy, so assigning to it below leaves them valid.
    std::string_view t = trimmed;
    std::optional<std::string_view> rest;
    // The longer marker is tested first, because "```" would match it too and leave the word json
    // in front of the document.
    if (t.starts_with("```json"))
        rest = t.substr(7);
    else if (t.starts_with("```"))
        rest = t.substr(3);
    if (rest) {
        auto close = rest->find("```");
        // Without a closing fence everything after the opening one is kept, so a reply cut off
        // inside the fence can still reach the repair below.
        if (close != std::string_view::npos) rest = rest->substr(0, close);
        inner = trim_unicode(*rest);
    }

    // 3. A plus sign before a number after ": ".
    std::string fixed;
    fixed.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        char c = inner[i];
        // For "score_change": +5, the plus is dropped, as the output so far ends in a colon and a
        // space and a digit follows. A plus anywhere else is copied.
        if (c == '+' && i + 1 < inner.size() && is_digit(inner[i + 1]) && i + 2 < inner.size() &&
            fixed.ends_with(": "))
            continue;
        fixed += c;
    }
    // 4. Trailing commas, strings included.
    fixed = replace_all(fixed, ",}", "}");
    fixed = replace_all(fixed, ", ]", "]");
    fixed = replace_all(fixed, ",]", "]");
    // 5, 6.
    if (parses(fixed)) return fixed;
    if (parses(inner)) return inner;

    // 7. From the first opening brace.
    auto brace = inner.find('{');
    if (brace == std::string::npos) return std::nullopt;
    std::string_view scanned = std::string_view(inner).substr(brace);

    // 8. The first balanced object that parses, noting where a cut-off document could end.
    std::int32_t depth = 0, bracket_depth = 0;
    bool in_string = false;
    std::size_t cut = 0;
    // Brackets and commas inside strings are skipped, so they change neither the depths nor the
    // cut. For {"a": 1, "b": [2, 3 the last comma puts cut at 17, with both depths at 1.
    for (std::size_t off = 0; off < scanned.size(); ++off) {
        char c = scanned[off];
        if (in_string) {
            if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
                ++bracket_depth;
                break;
            case ']':
                --bracket_depth;
                cut = off + 1;
                break;
            case ',':
                cut = off + 1;
                break;
            case '{':
                ++depth;
                break;
            case '}':
                --depth;
                if (depth == 0) {
                    // The candidate starts at the first brace each time. If it does not parse, the
                    // scan simply goes on.
                    std::string_view candidate = scanned.substr(0, off + 1);
                    if (parses(candidate)) return std::string(candidate);
                } else if (depth > 0) {
                    cut = off + 1;
                }
                break;
            default:
                break;
        }
    }

    // 9. Nothing left open, or no place to cut.
    if (depth <= 0) return std::nullopt;
    const std::string cannot = "无法修复截断的JSON (depth=" + std::to_string(depth) +
                               ", bracket_depth=" + std::to_string(bracket_depth) +
                               ", len=" + std::to_string(scanned.size()) + ")";
    if (cut == 0) {
        diag(cannot);
        return std::nullopt;
    }
    // 10. Close what is open after the last complete member.
    std::string repaired(scanned.substr(0, cut));
    while (!repaired.empty() && repaired.back() == ',') repaired.pop_back();
    // Stray closing brackets can make the count negative, and the cast would turn that into a huge
    // length without this test.
    if (bracket_depth > 0) repaired.append(static_cast<std::size_t>(bracket_depth), ']');
    repaired.append(static_cast<std::size_t>(depth), '}');
    // 11, 12.
    diag("尝试截断修复: cut at " + std::to_string(cut) + ", depth=" + std::to_string(depth) +
         ", bracket_depth=" + std::to_string(bracket_depth));
    if (parses(repaired)) {
        diag("截断修复成功");
        return repaired;
    }
    diag("修复后解析失败，前300字符: " + first_chars(repaired, 300));
    diag(cannot);
    return std::nullopt;
}

}  // namespace pos::commands::ai
