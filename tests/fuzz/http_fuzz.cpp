// The LAN service's request reading: Beast's parser with the service's header limit, then the
// static files' path rules. Any bytes give a request or a parse error; a parsed target never
// serves a file outside the web folder, whatever its dots, escapes, slashes or NUL bytes.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz_support.hpp"
#include "lan/static_files.hpp"

namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using namespace pos;

constexpr const char* kSecret = "outside-the-web-folder";

struct Site {
    fs::path root;
    lan::WebSite site;
};

void write_file(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

const Site& site() {
    static const Site s = [] {
        char pattern[] = "/tmp/pos-http-fuzz-XXXXXX";
        fs::path base = ::mkdtemp(pattern);
        // The folder goes with the process, so fuzz runs leave nothing in /tmp.
        static fs::path made;
        made = base;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(made, ec);
        });
        write_file(base / "secret.txt", kSecret);
        write_file(base / "web" / "index.html", "<html><head></head><body></body></html>");
        write_file(base / "web" / "assets" / "app.js", "console.log(1)");
        fs::create_symlink(base / "secret.txt", base / "web" / "assets" / "link.txt");
        auto opened = lan::open_web_site(base / "web");
        if (!opened) std::abort();
        return Site{fs::canonical(base / "web"), std::move(*opened)};
    }();
    return s;
}

bool inside(const fs::path& root, const fs::path& file) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(file, ec);
    if (ec) return false;
    auto [r, f] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    return r == root.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Site& s = site();
    http::request_parser<http::string_body> parser;
    parser.header_limit(64 * 1024);
    parser.body_limit(64 * 1024);
    parser.eager(true);
    boost::beast::error_code ec;
    std::size_t used = parser.put(boost::asio::buffer(data, size), ec);
    if (!ec && !parser.is_done()) parser.put_eof(ec);
    (void)used;
    if (ec || !parser.is_done()) return 0;

    auto msg = parser.release();
    std::string_view target = msg.target();
    lan::Request req;
    req.method = std::string(msg.method_string());
    auto q = target.find('?');
    req.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
    for (const auto& f : msg) {
        std::string name(f.name_string());
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        req.headers.emplace_back(std::move(name), std::string(f.value()));
    }
    req.body = msg.body();
    req.peer = "127.0.0.1";

    lan::HttpReply reply = lan::serve_static(s.site, req);
    POS_FUZZ_CHECK(reply.body.find(kSecret) == std::string::npos);
    if (reply.file) POS_FUZZ_CHECK(inside(s.root, *reply.file));
    return 0;
}
