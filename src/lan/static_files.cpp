#include "lan/static_files.hpp"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/mime.hpp"
#include "core/text.hpp"
#include "platform/files.hpp"

namespace pos::lan {

namespace fs = std::filesystem;

namespace {
bool has_index(const fs::path& dir) {
    std::error_code ec;
    return fs::exists(dir / "index.html", ec);
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
    return s;
}

Reply serve_spa_index(const WebSite& site) {
    Reply r;
    r.content_type = "text/html; charset=utf-8";
    r.body = site.index;
    return r;
}

// One path segment as a URL writes it: what is not unreserved or a sub-delimiter is escaped.
std::string encode_segment(std::string_view seg) {
    constexpr char kHex[] = "0123456789ABCDEF";
    constexpr std::string_view kKept = "-._~!$&'()*+,;=:@";
    std::string out;
    for (char c : seg) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || kKept.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0xF]);
        }
    }
    return out;
}

// The file a request path names inside the folder, or nothing. Parent segments, encoded or
// not, backslashes, NUL bytes and links that lead out of the folder name nothing. `clean` gets
// the path as resolved: "/" and the segments walked, each encoded, so never "//host".
std::optional<fs::path> resolve(const fs::path& root, std::string_view raw_path, bool* is_dir,
                                std::string* clean) {
    auto decoded = percent_decode(raw_path);
    if (!decoded || !valid_utf8(*decoded)) return std::nullopt;
    fs::path p = root;
    std::string walked;
    for (const auto& seg : split(*decoded, '/')) {
        if (seg.empty() || seg == ".") continue;
        if (seg == ".." || seg.find('\\') != std::string::npos ||
            seg.find('\0') != std::string::npos)
            return std::nullopt;
        p /= seg;
        walked += "/" + encode_segment(seg);
    }
    *clean = walked.empty() ? "/" : walked;
    std::error_code ec;
    auto status = fs::status(p, ec);
    if (ec || !fs::exists(status)) return std::nullopt;
    auto real_root = fs::canonical(root, ec);
    if (ec) return std::nullopt;
    auto real = fs::canonical(p, ec);
    if (ec) return std::nullopt;
    auto rel = real.lexically_relative(real_root);
    if (rel.empty() || *rel.begin() == "..") return std::nullopt;
    *is_dir = fs::is_directory(status);
    return real;
}

// The built-in table holds files only: a path ending in "/" names its index.html, a path the
// table lacks gets the prepared index page, as in the folder's service.
Reply serve_builtin(const WebSite& site, const Request& req) {
    auto decoded = percent_decode(req.path);
    if (!decoded || !valid_utf8(*decoded) || decoded->find('\0') != std::string::npos)
        return serve_spa_index(site);
    std::string path = "/";
    for (const auto& seg : split(*decoded, '/')) {
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") return serve_spa_index(site);
        if (path.size() > 1) path += '/';
        path += seg;
    }
    if (decoded->ends_with('/')) path += path.size() > 1 ? "/index.html" : "index.html";
    auto content = site.builtin(path);
    if (!content) return serve_spa_index(site);
    Reply r;
    r.content_type = content_type_for(fs::path(path));
    r.body = std::move(*content);
    return r;
}

Reply file_reply(const fs::path& file) {
    Reply r;
    r.content_type = content_type_for(file);
    r.file = file;
    return r;
}
}  // namespace

fs::path find_dist_dir() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) cwd.clear();
    fs::path exe_dir;
    if (auto exe = fs::read_symlink("/proc/self/exe", ec); !ec) exe_dir = exe.parent_path();
    for (const fs::path& c :
         {cwd / "dist", cwd / "../dist", cwd / "../../dist", exe_dir / "../../../dist"})
        if (has_index(c)) return c;
    return "dist";
}

std::string prepare_spa_index(const fs::path& dir) {
    auto text = platform::read_file_bytes(dir / "index.html");
    if (!text) return "";
    return prepare_spa_index_text(std::move(*text));
}

std::string prepare_spa_index_text(std::string text) {
    if (!valid_utf8(text)) return "";
    if (text.find("<base") != std::string::npos) return text;
    return replace_all(std::move(text), "<head>", "<head><base href=\"/\">");
}

std::optional<WebSite> open_web_site(const fs::path& dir, const BuiltinWebFiles& builtin) {
    std::error_code ec;
    if (!fs::exists(dir, ec) || !has_index(dir)) {
        if (builtin)
            if (auto index = builtin("/index.html")) {
                std::printf("Serving built-in web files (SPA mode)\n");
                std::fflush(stdout);
                return WebSite{{}, prepare_spa_index_text(std::move(*index)), builtin};
            }
        std::printf("No dist/ directory found, running in API-only mode\n");
        std::fflush(stdout);
        return std::nullopt;
    }
    std::printf("Serving static files from %s (SPA mode)\n", dir.string().c_str());
    std::fflush(stdout);
    return WebSite{dir, prepare_spa_index(dir), {}};
}

Reply serve_static(const WebSite& site, const Request& req) {
    if (req.method != "GET" && req.method != "HEAD") {
        Reply r = empty_reply(405);
        r.set_header("allow", "GET,HEAD");
        return r;
    }
    if (site.builtin) return serve_builtin(site, req);
    bool is_dir = false;
    std::string clean;
    auto target = resolve(site.dir, req.path, &is_dir, &clean);
    if (!target) return serve_spa_index(site);
    if (!is_dir) return file_reply(*target);
    if (!req.path.ends_with('/')) {
        // Built from the resolved path, never from the request's own text: "//assets" would
        // otherwise send the browser to the host "assets".
        Reply r = empty_reply(307);
        std::string location = clean == "/" ? "/" : clean + "/";
        r.set_header("location", location + (req.query.empty() ? "" : "?" + req.query));
        return r;
    }
    std::error_code ec;
    fs::path index = *target / "index.html";
    if (fs::is_regular_file(index, ec)) return file_reply(index);
    return serve_spa_index(site);
}

std::string content_type_for(const fs::path& file) {
    return std::string(
        media_type_for_extension(file.extension().string()).value_or("application/octet-stream"));
}

void set_static_cache_headers(Reply& reply) {
    const std::string& ct = reply.content_type;
    if (ct.find("javascript") != std::string::npos || ct.find("css") != std::string::npos ||
        ct.find("wasm") != std::string::npos)
        reply.set_header("cache-control", "public, max-age=31536000, immutable");
    else if (ct.find("text/html") != std::string::npos)
        reply.set_header("cache-control", "no-cache");
}

}  // namespace pos::lan
