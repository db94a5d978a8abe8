/*
 * Builds the failure texts for decoding JSON. One function words the offending value by its JSON
 * type, and the type and value messages wrap that wording with what was expected; the
 * missing-field and length messages need no value. Everything here is a pure function of its
 * arguments and keeps no state.
 */
#include "core/decode.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/text.hpp"

namespace pos::decode {

namespace {

std::string show_float(double d) {
    std::string s = number_text(d);
    // Keeps a whole float distinct from an integer: "60" becomes "60.0". Infinity and NaN are left
    // alone.
    if (std::isfinite(d) && s.find('.') == std::string::npos) s += ".0";
    return s;
}

// Quotes a text the way a debug view does: quote, backslash and control characters escaped.
std::string quote(const std::string& s) {
    std::string out = "\"";
    // Unsigned, so that bytes of 0x80 and above do not turn negative and pass for control
    // characters; UTF-8 text goes through byte by byte.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char b[16];
                    std::snprintf(b, sizeof b, "\\u{%x}", c);
                    out += b;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace

std::string describe(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            // Read as unsigned, because a value above the int64_t maximum would otherwise print as
            // negative.
            return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + show_float(v.get<double>()) + "`";
        case Json::value_t::string:
            return "string " + quote(v.get<std::string>());
        case Json::value_t::array:
            // Arrays and objects are named by kind only, so their contents do not enter the
            // message.
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::binary:
            return "byte array";
        case Json::value_t::discarded:
            return "null";
    }
    return "null";
}

std::string invalid_type(const Json& v, std::string_view expected) {
    return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& v, std::string_view expected) {
    return "invalid value: " + describe(v) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view name) {
    return "missing field `" + std::string(name) + "`";
}

std::string invalid_length(std::size_t n, std::string_view expected) {
    return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}

}  // namespace pos::decode
