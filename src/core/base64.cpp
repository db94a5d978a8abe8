/*
 * Turns bytes into padded Base64 text and back, with no state kept between calls. Encoding takes
 * three bytes at a time and pads what is left over. Decoding is strict: whole quads go through a
 * fast loop, while the last one is held back for the padding, length and leftover-bit checks, and
 * the first fault found ends the call with its message.
 */
#include "core/base64.hpp"

#include <fmt/format.h>

namespace pos {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet. '=' also gives -1, so padding inside an earlier quad is refused like
// any foreign byte.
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
    // Four characters for every started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 rather than size() - 2, which would wrap round for inputs shorter than two
    // bytes.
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
        // The lone byte sits at the top of the 24 bits, so the second symbol ends in four zero
        // bits: "A" (65) becomes "QQ==".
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
    // The checks run in the order of the reference decoder, so that an input with several
    // faults reports the same one: a stray last byte first, then every byte of the complete
    // quads before the last one ("=" included), then the final quad with its padding.
    constexpr unsigned char pad_byte = '=';
    const std::size_t rem = in.size() % 4;
    auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    auto invalid_symbol = [](unsigned char b, std::size_t i) {
        return fail(fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned>(b), i));
    };
    if (rem == 1) {
        unsigned char last = byte_at(in.size() - 1);
        if (last != pad_byte && value_of(last) < 0) return invalid_symbol(last, in.size() - 1);
    }
    std::size_t body = in.size() - rem;
    // A complete final quad is kept out of the loop because only it may hold '='. Length 8 gives
    // body 4, and so does length 6.
    if (rem == 0) body = body >= 4 ? body - 4 : 0;

    std::string out;
    out.reserve(in.size() / 4 * 3 + 3);
    for (std::size_t q = 0; q < body; q += 4) {
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int m = value_of(byte_at(q + k));
            if (m < 0) return invalid_symbol(byte_at(q + k), q + k);
            v = (v << 6) | static_cast<unsigned>(m);
        }
        out += static_cast<char>((v >> 16) & 0xff);
        out += static_cast<char>((v >> 8) & 0xff);
        out += static_cast<char>(v & 0xff);
    }

    // The last quad, complete or not, with its padding.
    std::size_t morsels = 0, padding = 0, first_padding = 0;
    unsigned char last_symbol = 0;
    unsigned values[4] = {0, 0, 0, 0};
    for (std::size_t k = 0; body + k < in.size(); ++k) {
        unsigned char b = byte_at(body + k);
        if (b == pad_byte) {
            if (k < 2) return invalid_symbol(b, body + k);
            if (padding == 0) first_padding = k;
            ++padding;
            continue;
        }
        // The blame falls on the first '=', not on the symbol after it: "QQ=A" reports byte 61 at
        // offset 2.
        if (padding > 0) return invalid_symbol(pad_byte, body + first_padding);
        int m = value_of(b);
        if (m < 0) return invalid_symbol(b, body + k);
        last_symbol = b;
        values[morsels++] = static_cast<unsigned>(m);
    }
    // One symbol carries six bits, too few for a byte. Empty input passes and decodes to an empty
    // string.
    if (!in.empty() && morsels < 2)
        return fail(fmt::format("Invalid input length: {}", body + morsels));
    // Padding is mandatory: "QQ" without its "==" fails here.
    if ((padding + morsels) % 4 != 0) return fail("Invalid padding");

    std::size_t tail_bytes = morsels * 6 / 8;
    std::uint32_t acc =
        (values[0] << 26) | (values[1] << 20) | (values[2] << 14) | (values[3] << 8);
    // The last symbol may not carry bits beyond the encoded bytes.
    std::uint32_t mask = tail_bytes >= 4 ? 0u : (~0u >> (tail_bytes * 8));
    // "QR==" fails at offset 1: R is 17, whose low four bits are not zero. Otherwise it would
    // decode to the same byte as "QQ==".
    if ((acc & mask) != 0)
        return fail(fmt::format("Invalid last symbol {}, offset {}.",
                                static_cast<unsigned>(last_symbol), body + morsels - 1));
    for (std::size_t k = 0; k < tail_bytes; ++k)
        out += static_cast<char>((acc >> (24 - 8 * k)) & 0xff);
    return out;
}

}  // namespace pos
