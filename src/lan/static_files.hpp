// The web interface for phones and tablets, served from a folder of built web files: the
// folder search at start, the index page prepared for client-side routes, the file service
// with its page fallback, the compression the client accepts, and the caching header by
// content type.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lan/http_types.hpp"

namespace pos::lan {

// The web files built into the program (the desktop window's table): the content of a path
// such as "/index.html", or nothing.
using BuiltinWebFiles = std::function<std::optional<std::string>(std::string_view path)>;
// The same table's stored brotli stream of a path, sent as it is to a client that takes br.
using BuiltinBrotliFiles = std::function<std::optional<std::string_view>(std::string_view path)>;

// Compressed files already made, so that each is compressed once per content.
class CompressedCache;

struct WebSite {
    std::filesystem::path dir;  // empty when the files are the built-in ones
    std::string index;          // the prepared index page
    BuiltinWebFiles builtin;
    BuiltinBrotliFiles builtin_brotli;
    std::shared_ptr<CompressedCache> compressed;
};

enum class ContentCoding { identity, br, gzip };
// The coding of a reply to a request with this Accept-Encoding: br when the client takes it,
// else gzip, else none. A coding with q=0 is refused; "*" stands for any coding not named.
ContentCoding choose_coding(std::string_view accept_encoding);
// Whether replies of the type are worth compressing (text, scripts, JSON, SVG, WebAssembly).
bool compressible_type(std::string_view content_type);

// The first of cwd/dist, cwd/../dist, cwd/../../dist, <program folder>/../../../dist that
// holds an index.html; "dist" when none does.
std::filesystem::path find_dist_dir();
// index.html with <base href="/"> after every "<head>" (unless it already has a base).
std::string prepare_spa_index(const std::filesystem::path& dir);
std::string prepare_spa_index_text(std::string text);
// The web folder; without one the built-in files when given (phones still get the web
// interface after `make run` from the source tree); else nothing (API-only mode). Prints
// which mode the service runs in.
std::optional<WebSite> open_web_site(const std::filesystem::path& dir,
                                     const BuiltinWebFiles& builtin = {},
                                     const BuiltinBrotliFiles& builtin_brotli = {});

// A GET or HEAD of a path that is not an API route: a file of the folder, a redirect to a
// folder's "/" form, or the prepared index page. Nothing outside the folder is ever served.
// Text-like content goes out in the coding the request accepts (choose_coding), with
// "vary: accept-encoding".
HttpReply serve_static(const WebSite& site, const Request& req);
std::string content_type_for(const std::filesystem::path& file);
// One year for scripts, styles and WebAssembly; revalidation for HTML.
void set_static_cache_headers(HttpReply& reply);

}  // namespace pos::lan
