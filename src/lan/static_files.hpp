// The web interface for phones and tablets, served from a folder of built web files: the
// folder search at start, the index page prepared for client-side routes, the file service
// with its page fallback, and the caching header by content type.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lan/http_types.hpp"

namespace pos::lan {

// The web files built into the program (the desktop window's table): the content of a path
// such as "/index.html", or nothing.
using BuiltinWebFiles = std::function<std::optional<std::string>(std::string_view path)>;

struct WebSite {
    std::filesystem::path dir;  // empty when the files are the built-in ones
    std::string index;          // the prepared index page
    BuiltinWebFiles builtin;
};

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
                                     const BuiltinWebFiles& builtin = {});

// A GET or HEAD of a path that is not an API route: a file of the folder, a redirect to a
// folder's "/" form, or the prepared index page. Nothing outside the folder is ever served.
Reply serve_static(const WebSite& site, const Request& req);
std::string content_type_for(const std::filesystem::path& file);
// One year for scripts, styles and WebAssembly; revalidation for HTML.
void set_static_cache_headers(Reply& reply);

}  // namespace pos::lan
