#include "core/base64.hpp"

#include <fmt/format.h>

namespace pos {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string base64_encode(std::string_view in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                     (static_cast<unsigned char>(in[i + 1]) << 8) |
                     static_cast<unsigned char>(in[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i + 1 == in.size()) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                     (static_cast<unsigned char>(in[i + 1]) << 8);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

Result<std::string> base64_decode_strict(std::string_view in) {
    // Padding may only form the tail; every other byte must be in the alphabet.
    std::size_t data_len = in.size();
    while (data_len > 0 && in[data_len - 1] == '=') --data_len;
    std::size_t pad = in.size() - data_len;
    for (std::size_t i = 0; i < data_len; ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (value_of(c) < 0) return fail(fmt::format("Invalid symbol {}, offset {}.", c, i));
    }
    if (data_len % 4 == 1) return fail(fmt::format("Invalid input length: {}", data_len));
    std::size_t need = data_len % 4 == 0 ? 0 : 4 - data_len % 4;
    if (pad != need) {
        if (pad > 2) return fail(fmt::format("Invalid symbol {}, offset {}.", '=', data_len + 2));
        return fail("Invalid padding");
    }
    std::string out;
    out.reserve(data_len * 3 / 4);
    unsigned acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < data_len; ++i) {
        acc = (acc << 6) | static_cast<unsigned>(value_of(static_cast<unsigned char>(in[i])));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    // The last symbol may not carry bits beyond the encoded bytes.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
        return fail(fmt::format("Invalid last symbol {}, offset {}.",
                                static_cast<unsigned char>(in[data_len - 1]), data_len - 1));
    }
    return out;
}

}  // namespace pos
