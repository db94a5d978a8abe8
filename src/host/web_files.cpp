/*
 * Answers page requests from a read-only table of compressed files. A request path is trimmed and
 * decoded, then tried under up to four names; the first match is decompressed, given a content
 * type and, for HTML, a policy. Lookups share one binary search, so the table must stay sorted by
 * path in byte order. No state is kept between calls.
 */
#include "host/web_files.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "core/mime.hpp"
#include "core/text.hpp"
#include "host/csp.hpp"

namespace pos::host {
namespace {

const WebFile* find(const WebFileTable& table, std::string_view path) {
    auto it = std::lower_bound(table.files.begin(), table.files.end(), path,
                               [](const WebFile& f, std::string_view p) { return f.path < p; });
    // The search yields the first path not less than the wanted one, so a missing path lands on a
    // neighbour and equality must be checked.
    if (it == table.files.end() || it->path != path) return nullptr;
    return &*it;
}

std::optional<std::string> decompress(std::string_view stream) {
    BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!s) return std::nullopt;
    std::string out;
    const auto* in = reinterpret_cast<const uint8_t*>(stream.data());
    size_t avail_in = stream.size();
    BrotliDecoderResult r;
    // The whole input is handed over at once, so a request for more input means a truncated
    // stream; it ends the loop and fails below.
    do {
        uint8_t buf[65536];
        uint8_t* next_out = buf;
        size_t avail_out = sizeof buf;
        r = BrotliDecoderDecompressStream(s, &avail_in, &in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buf), sizeof buf - avail_out);
    } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(s);
    // Bytes left over after the end of the stream also count as failure.
    if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> get_file(const WebFileTable& table, std::string_view path) {
    const WebFile* f = find(table, path);
    if (!f) return std::nullopt;
    return decompress(f->brotli);
}

std::optional<std::string_view> get_stored_brotli(const WebFileTable& table,
                                                  std::string_view path) {
    const WebFile* f = find(table, path);
    if (!f) return std::nullopt;
    return f->brotli;
}

std::vector<std::string> script_hashes_of(const WebFileTable& table, std::string_view document) {
    std::vector<std::string> out(table.script_hashes.begin(), table.script_hashes.end());
    for (const auto& h : table.document_hashes)
        // Inline styles are admitted by 'unsafe-inline'; a style hash would switch that off.
        if (h.document == document && h.kind == HashKind::script) out.emplace_back(h.source);
    return out;
}

std::string percent_decode(std::string_view text) {
    return replace_invalid_utf8(*pos::percent_decode(text, {.bad_escape = BadEscape::keep}));
}

std::string content_type_of(std::string_view path, std::string_view content) {
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        if (auto type = media_type_for_extension(path.substr(dot))) return std::string(*type);
    // Anything else: by the content's signature.
    // Images and anything else: by the content's signature.
    auto starts = [&](std::string_view sig) { return content.substr(0, sig.size()) == sig; };
    if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts("\xFF\xD8\xFF")) return "image/jpeg";
    if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
    // RIFF is a container shared with other formats, so the form type at bytes 8 to 11 decides.
    if (starts("RIFF") && content.size() >= 12 && content.substr(8, 4) == "WEBP")
        return "image/webp";
    // The explicit length is needed because the signature starts with NUL, where a plain literal
    // would end.
    if (starts(std::string_view("\0\0\1\0", 4))) return "image/x-icon";
    return "application/octet-stream";
}

std::optional<ServedFile> serve(const WebFileTable& table, std::string_view request_path) {
    std::string_view raw = request_path;
    if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
    std::string path = percent_decode(raw);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";
    // "/shop/" has become "shop" here and is tried as "/shop", "/shop.html", "/shop/index.html"
    // and then "/index.html".
    const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                      "/index.html"};
    for (const auto& c : candidates) {
        const WebFile* f = find(table, c);
        if (!f) continue;
        auto content = decompress(f->brotli);
        // A matching file that does not decompress ends the search; later candidates are not
        // tried.
        if (!content) return std::nullopt;
        ServedFile out{c, std::move(*content), "", std::nullopt};
        out.content_type = content_type_of(c, out.content);
        // The hashes are looked up under the path that matched, so a fallback to "/index.html"
        // carries that document's policy.
        if (std::string_view(c).ends_with(".html"))
            out.csp = policy_with_script_hashes(script_hashes_of(table, c));
        return out;
    }
    return std::nullopt;
}

}  // namespace pos::host
