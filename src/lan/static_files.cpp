#include "lan/static_files.hpp"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "core/mime.hpp"
#include "core/text.hpp"
#include "platform/files.hpp"

namespace pos::lan {

namespace fs = std::filesystem;

// Each coded content once: the folder's files by their path, time and size (a rebuilt file is
// coded anew), the built-in ones and the index page by their path. Past the byte cap (a folder
// rebuilt again and again) the cache starts over.
class CompressedCache {
  public:
    std::shared_ptr<const std::string> find(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto it = done_.find(key);
        return it == done_.end() ? nullptr : it->second;
    }
    std::shared_ptr<const std::string> keep(const std::string& key, std::string coded) {
        auto kept = std::make_shared<const std::string>(std::move(coded));
        std::lock_guard lock(mutex_);
        if (bytes_ + kept->size() > kMaxBytes) {
            done_.clear();
            bytes_ = 0;
        }
        auto [it, added] = done_.emplace(key, kept);
        if (added) bytes_ += kept->size();
        return it->second;
    }

  private:
    static constexpr std::size_t kMaxBytes = 64u << 20;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const std::string>> done_;
    std::size_t bytes_ = 0;
};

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

HttpReply serve_spa_index(const WebSite& site) {
    HttpReply r;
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
// table lacks gets the prepared index page, as in the folder's service. `table_path` gets the
// table's path that answered, empty for the index page.
HttpReply serve_builtin(const WebSite& site, const Request& req, std::string* table_path) {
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
    HttpReply r;
    r.content_type = content_type_for(fs::path(path));
    r.body = std::move(*content);
    *table_path = std::move(path);
    return r;
}

// Brotli at a middle quality: the folder's files are coded as the first phone asks for them,
// and quality 11 would keep that phone waiting seconds for a large script.
constexpr int kBrotliQuality = 5;

std::optional<std::string> brotli_encode(std::string_view in) {
    std::size_t size = BrotliEncoderMaxCompressedSize(in.size());
    if (size == 0) return std::nullopt;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                               reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return std::nullopt;
    out.resize(size);
    return out;
}

std::optional<std::string> gzip_encode(std::string_view in) {
    z_stream z{};
    // 15 + 16: the largest window, with the gzip header and trailer.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (r != Z_STREAM_END) return std::nullopt;
    return out;
}

// The reply's content in the request's coding, through the site's cache. `table_path` names
// the built-in file that answered (empty otherwise): its stored brotli stream goes out as is.
void encode_reply(const WebSite& site, const Request& req, HttpReply& r,
                  std::string_view table_path) {
    if (r.status != 200 || !compressible_type(r.content_type)) return;
    r.set_header("vary", "accept-encoding");
    const std::string* accept = req.header("accept-encoding");
    ContentCoding coding = choose_coding(accept ? *accept : std::string_view());
    if (coding == ContentCoding::identity) return;
    const char* name = coding == ContentCoding::br ? "br" : "gzip";

    std::string key;
    if (r.file) {
        std::error_code ec;
        auto time = fs::last_write_time(*r.file, ec);
        if (ec) return;
        auto size = fs::file_size(*r.file, ec);
        if (ec) return;
        key = "file:" + r.file->string() + ":" + std::to_string(time.time_since_epoch().count()) +
              ":" + std::to_string(size);
    } else {
        key = table_path.empty() ? std::string("index") : "builtin:" + std::string(table_path);
    }
    key = std::string(name) + ":" + key;

    std::shared_ptr<const std::string> coded =
        site.compressed ? site.compressed->find(key) : nullptr;
    if (!coded) {
        std::optional<std::string> made;
        if (coding == ContentCoding::br && !table_path.empty() && site.builtin_brotli)
            if (auto stored = site.builtin_brotli(table_path)) made = std::string(*stored);
        if (!made) {
            std::string plain;
            if (r.file) {
                auto bytes = platform::read_file_bytes(*r.file);
                // A file that cannot be read goes out as before: the session answers its loss.
                if (!bytes) return;
                plain = std::move(*bytes);
            } else {
                plain = r.body;
            }
            made = coding == ContentCoding::br ? brotli_encode(plain) : gzip_encode(plain);
            if (!made) return;
        }
        coded = site.compressed ? site.compressed->keep(key, std::move(*made))
                                : std::make_shared<const std::string>(std::move(*made));
    }
    r.file.reset();
    r.body = *coded;
    r.set_header("content-encoding", name);
}

HttpReply file_reply(const fs::path& file) {
    HttpReply r;
    r.content_type = content_type_for(file);
    r.file = file;
    return r;
}

HttpReply serve_folder_or_builtin(const WebSite& site, const Request& req,
                                  std::string* table_path) {
    if (site.builtin) return serve_builtin(site, req, table_path);
    bool is_dir = false;
    std::string clean;
    auto target = resolve(site.dir, req.path, &is_dir, &clean);
    if (!target) return serve_spa_index(site);
    if (!is_dir) return file_reply(*target);
    if (!req.path.ends_with('/')) {
        // Built from the resolved path, never from the request's own text: "//assets" would
        // otherwise send the browser to the host "assets".
        HttpReply r = empty_reply(307);
        std::string location = clean == "/" ? "/" : clean + "/";
        r.set_header("location", location + (req.query.empty() ? "" : "?" + req.query));
        return r;
    }
    std::error_code ec;
    fs::path index = *target / "index.html";
    if (fs::is_regular_file(index, ec)) return file_reply(index);
    return serve_spa_index(site);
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

std::optional<WebSite> open_web_site(const fs::path& dir, const BuiltinWebFiles& builtin,
                                     const BuiltinBrotliFiles& builtin_brotli) {
    std::error_code ec;
    if (!fs::exists(dir, ec) || !has_index(dir)) {
        if (builtin)
            if (auto index = builtin("/index.html")) {
                std::printf("Serving built-in web files (SPA mode)\n");
                std::fflush(stdout);
                return WebSite{{},
                               prepare_spa_index_text(std::move(*index)),
                               builtin,
                               builtin_brotli,
                               std::make_shared<CompressedCache>()};
            }
        std::printf("No dist/ directory found, running in API-only mode\n");
        std::fflush(stdout);
        return std::nullopt;
    }
    std::printf("Serving static files from %s (SPA mode)\n", dir.string().c_str());
    std::fflush(stdout);
    return WebSite{dir, prepare_spa_index(dir), {}, {}, std::make_shared<CompressedCache>()};
}

ContentCoding choose_coding(std::string_view accept_encoding) {
    // The q-value of each coding named; -1 when not named.
    double br = -1, gzip = -1, any = -1;
    for (const auto& part : split(accept_encoding, ',')) {
        auto params = split(part, ';');
        if (params.empty()) continue;
        std::string name = ascii_lower(trim(params[0]));
        double q = 1;
        for (std::size_t i = 1; i < params.size(); ++i) {
            std::string p = ascii_lower(trim(params[i]));
            if (p.starts_with("q=")) {
                char* end = nullptr;
                q = std::strtod(p.c_str() + 2, &end);
                if (end == p.c_str() + 2) q = 0;
            }
        }
        if (name == "br")
            br = q;
        else if (name == "gzip" || name == "x-gzip")
            gzip = std::max(gzip, q);
        else if (name == "*")
            any = q;
    }
    auto takes = [&](double named) { return named < 0 ? any > 0 : named > 0; };
    if (takes(br)) return ContentCoding::br;
    if (takes(gzip)) return ContentCoding::gzip;
    return ContentCoding::identity;
}

bool compressible_type(std::string_view type) {
    for (std::string_view kind : {"text/", "javascript", "json", "svg", "xml", "wasm"})
        if (type.find(kind) != std::string_view::npos) return true;
    return false;
}

HttpReply serve_static(const WebSite& site, const Request& req) {
    if (req.method != "GET" && req.method != "HEAD") {
        HttpReply r = empty_reply(405);
        r.set_header("allow", "GET,HEAD");
        return r;
    }
    std::string table_path;
    HttpReply r = serve_folder_or_builtin(site, req, &table_path);
    encode_reply(site, req, r, table_path);
    return r;
}

std::string content_type_for(const fs::path& file) {
    return std::string(
        media_type_for_extension(file.extension().string()).value_or("application/octet-stream"));
}

void set_static_cache_headers(HttpReply& reply) {
    const std::string& ct = reply.content_type;
    if (ct.find("javascript") != std::string::npos || ct.find("css") != std::string::npos ||
        ct.find("wasm") != std::string::npos)
        reply.set_header("cache-control", "public, max-age=31536000, immutable");
    else if (ct.find("text/html") != std::string::npos)
        reply.set_header("cache-control", "no-cache");
}

}  // namespace pos::lan
