// The built-in web files of the desktop window: a table generated at build time from the web
// build's output (each file one brotli stream), the script hashes for the security policy, and
// the serving rules (path fallbacks, content types, the policy header on HTML documents).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pos::host {

struct WebFile {
    std::string_view path;    // "/index.html", "/assets/index-XXXXXXXX.js"
    std::string_view brotli;  // the content as one brotli stream
};

enum class HashKind { script, style };

// A hash of an inline script or style of one HTML document.
struct DocumentHash {
    std::string_view document;
    HashKind kind;
    std::string_view source;  // "'sha256-<base64>'"
};

struct WebFileTable {
    std::span<const WebFile> files;  // sorted by path, byte order
    std::span<const std::string_view> script_hashes;
    std::span<const DocumentHash> document_hashes;
};

// The table built into this program (generated source).
const WebFileTable& builtin_web_files();

// The file's uncompressed content; nothing when the table has no such path or the stored
// stream does not decompress.
std::optional<std::string> get_file(const WebFileTable& table, std::string_view path);
// The file's brotli stream as the table stores it (the LAN service sends it so).
std::optional<std::string_view> get_stored_brotli(const WebFileTable& table, std::string_view path);

// Every script hash of the table, then the inline-script hashes of that document.
std::vector<std::string> script_hashes_of(const WebFileTable& table, std::string_view document);

struct ServedFile {
    std::string path;  // the table path that answered
    std::string content;
    std::string content_type;
    std::optional<std::string> csp;  // set for HTML documents only
};

// Answers a request path of the window: trailing "/" removed, percent escapes decoded, then the
// path, path + ".html", path + "/index.html" and finally "/index.html". Nothing only when the
// table has no entry document (or it does not decompress).
std::optional<ServedFile> serve(const WebFileTable& table, std::string_view request_path);

// Percent-decoding as UTF-8; invalid sequences become U+FFFD.
std::string percent_decode(std::string_view text);

std::string content_type_of(std::string_view path, std::string_view content);

}  // namespace pos::host
