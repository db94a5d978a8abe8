// Status texts and body decoding for callers that show a response to the user.
#include <iconv.h>

#include <cerrno>
#include <string>

#include "core/text.hpp"
#include "net/http_client.hpp"

namespace pos::net {
namespace {

// Appends EF BF BD, the UTF-8 form of U+FFFD, so the output stays valid UTF-8 wherever the input
// was not.
void append_replacement(std::string& out) {
    out += "\xEF\xBF\xBD";
}

// UTF-8 with every maximal invalid subsequence replaced by one U+FFFD.
std::string utf8_lossy(std::string_view in) {
    // A lead byte fixes how many continuation bytes must follow and the range of the first of
    // them. Bytes are copied only once the sequence is complete. E2 82 41 shows the other case: E2
    // needs two, 82 fits, 41 does not, so one U+FFFD is written and the loop resumes at 41, which
    // comes out as "A".
    std::string out;
    // Enough for valid input, but only a hint: a single bad byte grows to three, so the string may
    // still reallocate.
    out.reserve(in.size());
    std::size_t i = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t need = 0;
        // The narrowed bounds apply to the second byte only. E0 from A0 and F0 from 90 shut out
        // overlong forms, ED up to 9F shuts out the surrogates, and F4 up to 8F stops at U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            // Reached by stray continuation bytes 80 to BF, by C0 and C1, which could only start
            // overlong forms, and by F5 to FF. Each costs one byte and yields its own U+FFFD.
            append_replacement(out);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t got = 0;
        while (got < need && j < n) {
            unsigned char b = s[j];
            unsigned char l = got == 0 ? lo : 0x80, h = got == 0 ? hi : 0xBF;
            if (b < l || b > h) break;
            ++j;
            ++got;
        }
        if (got == need) {
            out.append(in.substr(i, j - i));
        } else {
            append_replacement(out);
        }
        // The byte that broke a sequence is not consumed, as it may start a valid character. j is
        // at least i + 1, so the loop always advances.
        i = j;
    }
    return out;
}

// Changes A to Z only and leaves other bytes alone, so the result does not depend on the locale.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The charset parameter of a Content-Type value, lower-cased; empty when there is none.
std::string charset_of(std::string_view content_type) {
    // For text/html; charset="GBK" the first part has no equals sign and is skipped, and the
    // second gives gbk. The first charset parameter decides, even when its value is empty.
    for (const auto& part : split(content_type, ';')) {
        std::string p = trim(part);
        auto eq = p.find('=');
        if (eq == std::string::npos) continue;
        if (lower_ascii(trim(p.substr(0, eq))) != "charset") continue;
        std::string v = trim(p.substr(eq + 1));
        // The size test keeps a lone quote character from being taken as both the opening and the
        // closing one.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return lower_ascii(v);
    }
    return {};
}

}  // namespace

// The views point at string literals, so they stay valid for the whole run. A code not listed
// gives an empty view, which status_text turns into its placeholder.
std::string_view reason_phrase(long code) {
    switch (code) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non-Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Content Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Content";
        case 426:
            return "Upgrade Required";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return {};
    }
}

std::string status_text(long code) {
    std::string_view phrase = reason_phrase(code);
    return std::to_string(code) + " " +
           (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
}

std::string failure_text(const SendFailure& failure, std::string_view service) {
    std::string s(service);
    switch (failure.kind) {
        case FailureKind::connect:
            return "无法连接" + s + "：" + failure.message;
        case FailureKind::timeout:
            return s + "响应超时：" + failure.message;
        // Shares the general sentence after the switch, which also serves a kind that matches none
        // of the cases.
        case FailureKind::other:
            break;
    }
    return "与" + s + "通信失败：" + failure.message;
}

std::string response_status_text(const Response& r) {
    // The server's own wording wins over the standard phrase. An HTTP/2 response carries no
    // reason, so the table fills in there.
    if (r.reason.empty()) return status_text(r.status);
    return std::to_string(r.status) + " " + r.reason;
}

// Converts the body from its declared charset to UTF-8 and never fails: undecodable input shows up
// as U+FFFD. A missing charset is treated as UTF-8.
std::string decode_body_text(std::string_view body, std::optional<std::string_view> content_type) {
    std::string charset = content_type ? charset_of(*content_type) : std::string();
    if (charset.empty() || charset == "utf-8" || charset == "utf8") return utf8_lossy(body);
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    // iconv_open reports failure as -1, not null. A charset name it does not know falls back to
    // reading the body as UTF-8.
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8_lossy(body);
    std::string out;
    // iconv takes a non-const source pointer, so it works on a copy. It moves src and left forward
    // itself, and each round continues where the last one stopped.
    std::string in(body);
    char* src = in.data();
    std::size_t left = in.size();
    char buf[4096];
    while (left > 0) {
        char* dst = buf;
        std::size_t room = sizeof buf;
        std::size_t r = iconv(cd, &src, &left, &dst, &room);
        // Taken before the result is looked at, because a call that fails may already have
        // converted part of the input into the buffer.
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (r != static_cast<std::size_t>(-1)) break;
        // Only the buffer was full. A 5000-byte ASCII body fills its 4096 bytes first, and the
        // next round converts the other 904.
        if (errno == E2BIG) continue;
        // An undecodable byte (EILSEQ) or a cut-off sequence at the end (EINVAL).
        append_replacement(out);
        // The input ends in the middle of a character, so one replacement stands for all the bytes
        // left over.
        if (errno == EINVAL) break;
        // Steps over one undecodable byte and tries again from the next, so a damaged spot does
        // not cost the rest of the text.
        ++src;
        --left;
    }
    iconv_close(cd);
    // Text that is already valid passes through unchanged. The pass keeps the promise of valid
    // UTF-8 independent of what the converter lets through.
    return utf8_lossy(out);
}

}  // namespace pos::net
