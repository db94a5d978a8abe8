#include "core/json_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/text.hpp"

namespace pos {

namespace {

// What a byte below 0x80 becomes inside a string: 0 copies it, 'u' writes \u00XX, any other
// letter follows a backslash.
constexpr std::array<char, 128> kEscape = [] {
    std::array<char, 128> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 'u';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    t['"'] = '"';
    t['\\'] = '\\';
    return t;
}();

// Whether any of 8 bytes needs a look of its own: a control byte, '"', '\\' or a byte of a
// multi-byte sequence (the classic "has a byte less than n" word tricks).
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;
bool plain_word(std::uint64_t w) {
    auto zero_byte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHighs;
    return ((w & kHighs) | below_space | zero_byte(w ^ (kOnes * '"')) |
            zero_byte(w ^ (kOnes * '\\'))) == 0;
}

}  // namespace

void JsonWriter::separate() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_) out_ += ',';
    first_ = false;
}

void JsonWriter::open(char bracket) {
    separate();
    out_ += bracket;
    ++depth_;
    first_ = true;
}

void JsonWriter::close(char bracket) {
    out_ += bracket;
    --depth_;
    first_ = false;
}

void JsonWriter::begin_object() {
    open('{');
}

void JsonWriter::end_object() {
    close('}');
}

void JsonWriter::begin_array() {
    open('[');
}

void JsonWriter::end_array() {
    close(']');
}

void JsonWriter::key(std::string_view k) {
    separate();
    write_string(k);
    out_ += ':';
    after_key_ = true;
}

void JsonWriter::plain_key(std::string_view k) {
    assert(std::ranges::all_of(k, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    }));
    separate();
    out_ += '"';
    out_ += k;
    out_ += "\":";
    after_key_ = true;
}

void JsonWriter::written_key(std::string_view quoted) {
    separate();
    out_ += quoted;
    after_key_ = true;
}

void JsonWriter::string(std::string_view s) {
    separate();
    write_string(s);
}

bool JsonWriter::checked_string(std::string_view s) {
    const Mark before = mark();
    separate();
    if (write_string(s, false)) return true;
    rewind(before);
    return false;
}

// One pass: bytes that need no escape are copied in runs, and each multi-byte sequence is
// checked where it stands.
bool JsonWriter::write_string(std::string_view s, bool fails) {
    const std::size_t start = out_.size();
    out_ += '"';
    std::size_t run = 0;  // start of the bytes not yet copied
    std::size_t i = 0;
    while (i < s.size()) {
        // Runs of plain ASCII are passed over a word at a time.
        while (i + 8 <= s.size()) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            if (!plain_word(w)) break;
            i += 8;
        }
        if (i >= s.size()) break;
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            std::size_t n = utf8_sequence_length(c);
            if (n == 0 || i + n > s.size() || !valid_utf8(s.substr(i, n))) {
                out_.resize(start);
                if (!fails) return false;
                if (!failed_)
                    fault_ = fmt::format("invalid UTF-8 byte at index {}: 0x{:02X}", i, c);
                failed_ = true;
                return false;
            }
            i += n;
            continue;
        }
        if (kEscape[c] == 0) {
            ++i;
            continue;
        }
        out_.append(s.data() + run, i - run);
        if (kEscape[c] == 'u') {
            static constexpr char kHex[] = "0123456789abcdef";
            const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
            out_.append(u, sizeof u);
        } else {
            out_ += '\\';
            out_ += kEscape[c];
        }
        run = ++i;
    }
    out_.append(s.data() + run, s.size() - run);
    out_ += '"';
    return true;
}

void JsonWriter::null() {
    separate();
    out_ += "null";
}

void JsonWriter::boolean(bool v) {
    separate();
    out_ += v ? "true" : "false";
}

void JsonWriter::integer(std::int64_t v) {
    separate();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void JsonWriter::number(double v) {
    separate();
    if (!std::isfinite(v)) {
        out_ += "null";
        return;
    }
    // A whole amount (most of a shop's money and counts) is its integer and ".0", which is what
    // the library's shortest form gives every whole double below 1e15; -0.0 keeps its sign
    // through the library.
    if (v == std::trunc(v) && std::fabs(v) < 1e15 && (v != 0.0 || !std::signbit(v))) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
        out_.append(buf, r.ptr);
        out_ += ".0";
        return;
    }
    // The library's own shortest form (grisu2), so "45101.5" stays "45101.5".
    std::array<char, 64> buf;
    char* end = nlohmann::detail::to_chars(buf.data(), buf.data() + buf.size(), v);
    out_.append(buf.data(), end);
}

template <class J>
void JsonWriter::write(const J& v) {
    using nlohmann::detail::value_t;
    switch (v.type()) {
        case value_t::object:
            begin_object();
            for (auto it = v.begin(); it != v.end(); ++it) {
                key(it.key());
                write(it.value());
            }
            end_object();
            return;
        case value_t::array:
            begin_array();
            for (const auto& e : v) write(e);
            end_array();
            return;
        case value_t::string:
            string(v.template get_ref<const typename J::string_t&>());
            return;
        case value_t::boolean:
            boolean(v.template get<bool>());
            return;
        case value_t::number_integer:
            integer(v.template get<std::int64_t>());
            return;
        case value_t::number_unsigned: {
            separate();
            char buf[24];
            auto r = std::to_chars(buf, buf + sizeof buf, v.template get<std::uint64_t>());
            out_.append(buf, r.ptr);
            return;
        }
        case value_t::number_float:
            number(v.template get<double>());
            return;
        case value_t::null:
            null();
            return;
        default:
            // Binary and discarded values never reach a reply; the library writes them.
            separate();
            try {
                out_ += v.dump();
            } catch (const std::exception& e) {
                if (!failed_) fault_ = e.what();
                failed_ = true;
            }
            return;
    }
}

void JsonWriter::value(const Json& v) {
    write(v);
}

void JsonWriter::value(const OJson& v) {
    write(v);
}

JsonWriter::Mark JsonWriter::mark() const {
    return {out_.size(), depth_, first_, after_key_};
}

void JsonWriter::rewind(const Mark& m) {
    out_.resize(m.size);
    depth_ = m.depth;
    first_ = m.first;
    after_key_ = m.after_key;
}

Result<std::string> JsonWriter::take() && {
    if (failed_) return fail(std::move(fault_));
    return std::move(out_);
}

}  // namespace pos
