// The web interface for phones and tablets: files of the web folder, the page fallback for
// client-side routes, the caching header, the compression the client accepts, and the rule
// that nothing outside the folder is ever served.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include "host/web_files.hpp"
#include "lan/lan_fixture.hpp"
#include "lan/static_files.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

// These tests need the web folder, which they also change through web_dir(), so they stand on
// LanFixture and not on the API-only one.
class LanStatic : public LanFixture {};

// The bytes expected of index.html in the web folder. GET / is compared with it exactly, so it has
// to change together with the page the fixture provides.
const std::string kStored =
    "<!doctype html><html><head><title>m</title></head><body>app</body></html>";
// kStored with a base element right after the opening head tag. On a deep route such as /m/login
// the browser then resolves relative asset links from the root and not from /m/.
const std::string kPrepared =
    "<!doctype html><html><head><base href=\"/\"><title>m</title></head><body>app</body></html>";

// The content of a brotli stream, read by the desktop window's own decoder; nothing when the
// stream does not decode.
std::optional<std::string> unbrotli(const std::string& stream) {
    // A table of one entry: the decoder is reached by looking the stream up under a made-up name,
    // so the same name has to stand in the entry and in the lookup.
    const host::WebFile file{"/f", stream};
    return host::get_file(host::WebFileTable{{&file, 1}, {}, {}}, "/f");
}

// Accepts one whole gzip stream and nothing else: a wrong header, a truncated stream or bytes left
// after the end all give nullopt, so a comparison with the expected text fails.
std::optional<std::string> ungzip(const std::string& stream) {
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib take the gzip wrapper only; a bare zlib
    // stream ends in an error.
    if (inflateInit2(&z, 15 + 16) != Z_OK) return std::nullopt;
    // zlib declares its input pointer non-const by default but does not write through it, so
    // casting the const away leaves the caller's string unchanged.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    int r = Z_OK;
    // Each round offers a fresh 4096-byte buffer: 5000 bytes of content come out as 4096 and then
    // 904. Input that stops early makes inflate report a buffer error, not Z_OK, so the loop ends
    // on truncated data too.
    while (r == Z_OK) {
        char buf[4096];
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        r = inflate(&z, Z_NO_FLUSH);
        // avail_out is what inflate left unused, so the difference is what this round wrote. It is
        // appended before the result is looked at, as the last round can bring both data and
        // Z_STREAM_END.
        out.append(buf, sizeof buf - z.avail_out);
    }
    // Released before the verdict, so that both returns below leave no zlib state behind.
    inflateEnd(&z);
    if (r != Z_STREAM_END || z.avail_in != 0) return std::nullopt;
    return out;
}

// Makes the streams for the built-in table at the highest quality, 11.
std::string brotli(const std::string& text) {
    // size goes into the encoder as the room available and comes back as the length written;
    // without the resize below, the stream would keep a tail of zero bytes.
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::string out(size, '\0');
    EXPECT_TRUE(BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// The plain content of a reply in its stated coding.
std::optional<std::string> decoded_body(const std::string& coding, const std::string& body) {
    if (coding == "br") return unbrotli(body);
    if (coding == "gzip") return ungzip(body);
    if (coding.empty()) return body;
    // A coding the tests do not know gives nothing, so an unexpected content-encoding fails the
    // comparison and is not taken for plain text.
    return std::nullopt;
}

TEST_F(LanStatic, FilesIndexAndFallback) {
    auto root = get("/");
    EXPECT_EQ(root.status, 200);
    EXPECT_EQ(root.body, kStored) << "GET / answers the file as stored";
    EXPECT_EQ(root.header("cache-control"), "no-cache");

    // None of these is a file. /nothing.js shows that a missing name with an extension gets the
    // page as well, and /apis that only names under "/api/", with its slash, are kept from the
    // fallback.
    for (const char* path : {"/m/login", "/m/dashboard", "/nothing.js", "/apis"}) {
        auto r = get(path);
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_EQ(r.body, kPrepared) << path;
        EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8") << path;
        EXPECT_EQ(r.header("cache-control"), "no-cache") << path;
    }

    // Script and style may be cached for 31536000 seconds, which is 365 days, while the picture
    // from the same folder below carries no caching header: being under /assets/ is not enough to
    // get one.
    auto js = get("/assets/index-abc.js");
    EXPECT_EQ(js.body, "console.log(1);");
    EXPECT_NE(js.header("content-type").find("javascript"), std::string::npos);
    EXPECT_EQ(js.header("cache-control"), "public, max-age=31536000, immutable");
    EXPECT_EQ(get("/assets/index-abc.css").header("cache-control"),
              "public, max-age=31536000, immutable");
    auto png = get("/assets/logo.png");
    EXPECT_EQ(png.header("content-type"), "image/png");
    EXPECT_FALSE(png.has_header("cache-control"));
    // %6c is the letter l, so this has to find the same file as /assets/logo.png.
    EXPECT_EQ(get("/assets/%6cogo.png").body, "PNG") << "decoded path";

    // A folder named without its final slash is redirected, with the query kept; relative links in
    // its index would otherwise resolve one level too high. With the slash, as for /docs/, its
    // index.html is answered.
    auto dir = get("/assets?x=1");
    EXPECT_EQ(dir.status, 307);
    EXPECT_EQ(dir.header("location"), "/assets/?x=1");
    EXPECT_EQ(get("/docs/").body, "<html>docs</html>");

    // HEAD states the length GET would send, here that of the prepared page, and sends no body.
    auto head = http_request(port(), "HEAD", "/m/login");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-length"), std::to_string(kPrepared.size()));
    EXPECT_EQ(head.body, "");

    // The fallback page exists for reading only: another method on a page's path is refused with
    // the methods it does take.
    auto post = http_request(port(), "POST", "/m/login");
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(post.header("allow"), "GET,HEAD");

    // No page lives under /api/: a name no route has is no page's path, whatever the method.
    for (const auto& [method, path] :
         std::vector<std::pair<std::string, std::string>>{{"GET", "/api/unknown"},
                                                          {"POST", "/api/nope"},
                                                          {"GET", "/api/"},
                                                          {"GET", "/api/orders/o1/nothing"},
                                                          {"DELETE", "/api/unknown"}}) {
        auto r = http_request(port(), method, path);
        EXPECT_EQ(r.status, 404) << method << " " << path;
        // Compared as raw text, so the order of the fields and the absence of spaces count too.
        EXPECT_EQ(r.body, R"({"success":false,"error":"接口不存在"})") << method << " " << path;
        EXPECT_EQ(r.header("content-type"), "application/json") << method << " " << path;
    }

    // API answers get no caching header.
    EXPECT_FALSE(get("/api/discovery").has_header("cache-control"));
}

// Calls the chooser directly, without a server. Coding names match in any case, a weight of zero
// refuses a coding, a name given outright outranks "*", and an entry whose weight cannot be read
// counts as not taken.
TEST(LanStaticCoding, ChoosesTheCodingTheClientTakes) {
    using lan::ContentCoding;
    struct Case {
        const char* accept;
        ContentCoding coding;
    } cases[] = {
        {"", ContentCoding::identity},
        {"identity", ContentCoding::identity},
        {"deflate", ContentCoding::identity},
        // Chromium on a plain-HTTP address, as phones open the store PC.
        {"gzip, deflate", ContentCoding::gzip},
        {"gzip, deflate, br, zstd", ContentCoding::br},
        {"BR", ContentCoding::br},
        {"x-gzip", ContentCoding::gzip},
        // br wherever it is taken at all: it is the smaller.
        {"gzip;q=1.0, br;q=0.1", ContentCoding::br},
        {"br;q=0, gzip", ContentCoding::gzip},
        {"br; q=0.000, gzip ;q=0.5", ContentCoding::gzip},
        {"gzip;q=0", ContentCoding::identity},
        {"*", ContentCoding::br},
        {"*, br;q=0", ContentCoding::gzip},
        {"*;q=0, gzip", ContentCoding::gzip},
        {"*;q=0", ContentCoding::identity},
        {"br;q=x", ContentCoding::identity},
        {",, ;", ContentCoding::identity},
    };
    for (const auto& c : cases) EXPECT_EQ(lan::choose_coding(c.accept), c.coding) << c.accept;
}

// Runs the same choice through the server and decodes each body, so a wrong label on the right
// bytes fails as well as the reverse.
TEST_F(LanStatic, WebFilesGoOutInTheCodingTheClientTakes) {
    struct Case {
        std::string path;
        std::string accept;
        std::string coding;  // the content-encoding expected, "" for none
        std::string content;
    } cases[] = {
        {"/assets/index-abc.js", "br", "br", "console.log(1);"},
        {"/assets/index-abc.js", "gzip, deflate", "gzip", "console.log(1);"},
        {"/assets/index-abc.js", "", "", "console.log(1);"},
        {"/assets/index-abc.css", "gzip, deflate, br", "br", "body{}"},
        {"/", "gzip", "gzip", kStored},
        // The page fallback of a client-side route, as a phone's first request is.
        {"/m/dashboard", "br", "br", kPrepared},
        {"/docs/", "br", "br", "<html>docs</html>"},
        // Pictures are compressed already.
        {"/assets/logo.png", "br", "", "PNG"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> headers;
        // An empty accept means that no Accept-Encoding header of the test's own is sent, not that
        // one is sent with an empty value.
        if (!c.accept.empty()) headers.push_back("Accept-Encoding: " + c.accept);
        auto r = get(c.path, headers);
        SCOPED_TRACE(c.path + " / " + c.accept);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.header("content-encoding"), c.coding);
        EXPECT_EQ(decoded_body(c.coding, r.body), c.content);
        // Vary is expected even where the script goes out uncoded, since a cache must not hand
        // that copy on as the answer for every client. The picture has one form only and so needs
        // none.
        if (c.path != "/assets/logo.png") {
            EXPECT_EQ(r.header("vary"), "accept-encoding");
        } else {
            EXPECT_FALSE(r.has_header("vary"));
        }
    }
    // The type and caching of a file stay those of its content.
    auto js = get("/assets/index-abc.js", {"Accept-Encoding: br"});
    EXPECT_NE(js.header("content-type").find("javascript"), std::string::npos);
    EXPECT_EQ(js.header("cache-control"), "public, max-age=31536000, immutable");

    // HEAD states the length of the coded body.
    auto coded = get("/m/login", {"Accept-Encoding: gzip"});
    // The same page and Accept-Encoding as the GET above, so the stated length can be held against
    // the size of the coded body that GET received.
    auto head = http_raw(port(),
                         "HEAD /m/login HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip\r\n"
                         "Connection: close\r\n\r\n",
                         true);
    EXPECT_EQ(head.header("content-encoding"), "gzip");
    EXPECT_EQ(head.header("content-length"), std::to_string(coded.body.size()));

    // A rebuilt file is coded anew, never answered from the first coding.
    std::string bigger(5000, 'x');
    // The stream is a temporary and closes at the end of this statement, so the new content is on
    // disk before the next request. The path was already requested in both codings above, so a
    // coding kept from then would show here.
    std::ofstream(web_dir() / "assets" / "index-abc.js", std::ios::binary) << bigger;
    for (const char* accept : {"br", "gzip"}) {
        auto again = get("/assets/index-abc.js", {std::string("Accept-Encoding: ") + accept});
        // accept serves both as the header's value and as the name of the expected coding. The
        // size limit below proves that the 5000 equal characters really went out compressed.
        EXPECT_EQ(decoded_body(accept, again.body), bigger) << accept;
        EXPECT_LT(again.body.size(), 100u) << accept;
    }
    // Redirects and refusals carry no coding.
    auto dir = get("/assets", {"Accept-Encoding: br"});
    EXPECT_EQ(dir.status, 307);
    EXPECT_FALSE(dir.has_header("content-encoding"));
}

TEST_F(LanStatic, NothingOutsideTheWebFolderIsServed) {
    // A link inside the folder that points out of it.
    fs::create_symlink(web_dir().parent_path() / "secret.txt", web_dir() / "link.txt");
    // A link to a folder needs a check of its own: in /up/secret.txt the last name is an ordinary
    // file and only the step before it leaves the web folder.
    fs::create_directory_symlink(web_dir().parent_path(), web_dir() / "up");
    for (const char* path :
         {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E/secret.txt", "/assets/../../secret.txt",
          "/assets/%2e%2e/%2e%2e/secret.txt", "/..%2fsecret.txt", "/..%5csecret.txt",
          "/assets/..%5c..%5csecret.txt", "//secret.txt", "/link.txt", "/up/secret.txt",
          "/%00/secret.txt", "/%zz/secret.txt", "/%c0%ae%c0%ae/secret.txt"}) {
        // The request line is written by hand so that dots, doubled slashes and escapes reach the
        // server as they stand. Among them are encoded dots, slashes and backslashes, a zero byte,
        // a malformed escape and an overlong form of the dot.
        auto r = http_raw(port(), std::string("GET ") + path +
                                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        // The status is left open, as a refusal and the page fallback are both acceptable; what
        // counts is that the secret's text is absent and that a 200 is exactly the fallback page.
        EXPECT_EQ(r.body.find("TOP-SECRET"), std::string::npos) << path;
        if (r.status == 200) {
            EXPECT_EQ(r.body, kPrepared) << path;
        }
    }
    // An absolute path in the request target.
    auto abs = http_raw(port(), "GET " + (web_dir().parent_path() / "secret.txt").string() +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(abs.body.find("TOP-SECRET"), std::string::npos);
}

// The element goes in after each exact "<head>", even one inside a script's text. A page that
// already has a base element stays as it is, as does one whose head tag has attributes or
// capitals, and a page that is not valid UTF-8 gives an empty result.
TEST(LanStaticIndex, BaseElementRules) {
    TempDir t;
    struct Case {
        std::string stored;
        std::string prepared;
    } cases[] = {
        {"<head><title>x</title></head>", "<head><base href=\"/\"><title>x</title></head>"},
        {"<head><base href=\"/app/\"></head>", "<head><base href=\"/app/\"></head>"},
        {"<head lang=\"zh\"><title>x</title></head>", "<head lang=\"zh\"><title>x</title></head>"},
        {"<HEAD></HEAD>", "<HEAD></HEAD>"},
        {"<head></head><script>'<head>'</script>",
         "<head><base href=\"/\"></head><script>'<head><base href=\"/\">'</script>"},
        {"\xff\xfe<head>", ""},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same index.html, and the temporary stream closes it before it
        // is read back.
        std::ofstream(t.path() / "index.html", std::ios::binary) << c.stored;
        EXPECT_EQ(lan::prepare_spa_index(t.path()), c.prepared) << c.stored;
    }
}

TEST(LanStaticIndex, FolderSearchOrder) {
    TempDir t;
    fs::create_directories(t.path() / "a" / "b" / "dist");
    fs::create_directories(t.path() / "a" / "dist");
    std::ofstream(t.path() / "a" / "dist" / "index.html") << "x";
    // The working directory belongs to the whole process, so it is kept here and restored at the
    // end for the tests that follow.
    auto old = fs::current_path();
    fs::current_path(t.path() / "a" / "b");
    // cwd/dist has no index.html; cwd/../dist does.
    auto found = lan::find_dist_dir();
    // Moving away before the comparison means that the folder found must still resolve from
    // another working directory; a relative "../dist" would now point outside the temporary
    // folder.
    fs::current_path(t.path());
    EXPECT_EQ(fs::canonical(found), fs::canonical(t.path() / "a" / "dist"));
    // With the only index.html removed, the search falls back to the plain relative name "dist",
    // whether or not such a folder exists.
    fs::current_path(t.path() / "a" / "b" / "dist");
    fs::remove(t.path() / "a" / "dist" / "index.html");
    EXPECT_EQ(lan::find_dist_dir(), fs::path("dist"));
    fs::current_path(old);
}

// Without a web folder the service falls back to the program's built-in files, with the same
// page fallback and base element; with no built-in index it stays API-only.
TEST(LanStaticBuiltin, ServesTheBuiltInTableWhenNoFolderIsFound) {
    // The transparent comparator lets the lookups below search by string_view without building a
    // string.
    const std::map<std::string, std::string, std::less<>> table = {
        {"/index.html", kStored},
        {"/assets/index-abc.js", "console.log(2);"},
        {"/docs/index.html", "<html>docs</html>"},
    };
    lan::BuiltinWebFiles builtin = [&](std::string_view path) -> std::optional<std::string> {
        auto it = table.find(path);
        if (it == table.end()) return std::nullopt;
        return it->second;
    };
    TempDir t;
    // This folder is not created, so opening the site has to turn to the built-in lookup. The base
    // element is put in when the site is opened, as the check of site->index shows.
    auto site = lan::open_web_site(t.path() / "no-dist", builtin);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->index, kPrepared);

    // Calls the static handler itself with a hand-made request, so no server or port is involved.
    auto get = [&](std::string path, std::string method = "GET") {
        lan::Request req;
        req.method = std::move(method);
        req.path = std::move(path);
        return lan::serve_static(*site, req);
    };
    struct Case {
        std::string path;
        std::string body;
        std::string type_part;
    } cases[] = {
        {"/", kStored, "text/html"},
        {"/assets/index-abc.js", "console.log(2);", "javascript"},
        {"/assets/%69ndex-abc.js", "console.log(2);", "javascript"},
        {"/docs/", "<html>docs</html>", "text/html"},
        {"/m/login", kPrepared, "text/html; charset=utf-8"},
        {"/assets/../index.html", kPrepared, "text/html; charset=utf-8"},
        {"/assets/%2e%2e/index.html", kPrepared, "text/html; charset=utf-8"},
    };
    // The two paths with ".." name a file that exists in the table, yet they must get the prepared
    // page and not the stored one: such a path is not resolved to a file but treated as a page
    // route.
    for (const auto& c : cases) {
        auto r = get(c.path);
        EXPECT_EQ(r.status, 200u) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_NE(r.content_type.find(c.type_part), std::string::npos) << c.path;
    }
    auto post = get("/m/login", "POST");
    EXPECT_EQ(post.status, 405u);

    // A lookup that finds no index and a missing lookup both leave no site at all.
    EXPECT_FALSE(lan::open_web_site(t.path() / "no-dist",
                                    [](std::string_view) { return std::optional<std::string>(); }));
    EXPECT_FALSE(lan::open_web_site(t.path() / "no-dist"));
}

// The built-in files are stored as brotli streams: a client that takes br gets the stored
// stream itself, one that takes only gzip gets the content in gzip.
TEST(LanStaticBuiltin, SendsTheStoredBrotliStreamAsItIs) {
    // 3016 characters, nearly all the same, so that a compressed reply is easily told from a plain
    // one: the limit checked for gzip below is 301 bytes.
    const std::string script = "console.log('" + std::string(3000, 'a') + "');";
    const std::map<std::string, std::string, std::less<>> table = {
        {"/index.html", kStored},
        {"/assets/index-abc.js", script},
    };
    std::map<std::string, std::string, std::less<>> stored;
    for (const auto& [path, content] : table) stored[path] = brotli(content);
    // Counts the calls for stored streams, found or not, so that the end of the test can tell
    // whether a request was answered without another lookup.
    int stored_reads = 0;
    TempDir t;
    // The first lookup gives plain content and the second the brotli stream of the same path. The
    // second returns views into stored, which therefore has to outlive the site and stay unchanged
    // while it is in use.
    auto site = lan::open_web_site(
        t.path() / "no-dist",
        [&](std::string_view path) -> std::optional<std::string> {
            auto it = table.find(path);
            if (it == table.end()) return std::nullopt;
            return it->second;
        },
        [&](std::string_view path) -> std::optional<std::string_view> {
            ++stored_reads;
            auto it = stored.find(path);
            if (it == stored.end()) return std::nullopt;
            return it->second;
        });
    ASSERT_TRUE(site);
    auto get = [&](std::string path, std::string accept) {
        lan::Request req;
        req.method = "GET";
        req.path = std::move(path);
        req.headers.emplace_back("accept-encoding", std::move(accept));
        return lan::serve_static(*site, req);
    };

    auto br = get("/assets/index-abc.js", "gzip, deflate, br");
    // Here header() gives an optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(br.header("content-encoding"));
    EXPECT_EQ(*br.header("content-encoding"), "br");
    EXPECT_EQ(br.body, stored["/assets/index-abc.js"]) << "the stored stream, not a new one";
    EXPECT_EQ(unbrotli(br.body), script);

    // No stored form fits this client, so the reply has to be made in gzip from the content, and
    // it must decode to the same script.
    auto gz = get("/assets/index-abc.js", "gzip, deflate");
    ASSERT_TRUE(gz.header("content-encoding"));
    EXPECT_EQ(*gz.header("content-encoding"), "gzip");
    EXPECT_EQ(ungzip(gz.body), script);
    EXPECT_LT(gz.body.size(), script.size() / 10);

    // The prepared index page differs from the stored one: it is coded from what is sent.
    auto index = get("/m/login", "br");
    EXPECT_EQ(unbrotli(index.body), kPrepared);
    // GET / sends the index unprepared, so unlike /m/login it can use the stored stream byte for
    // byte.
    auto root = get("/", "br");
    EXPECT_EQ(root.body, stored["/index.html"]);

    // A second request is answered from the coding already made.
    int reads = stored_reads;
    EXPECT_EQ(get("/assets/index-abc.js", "br").body, br.body);
    EXPECT_EQ(get("/assets/index-abc.js", "gzip").body, gz.body);
    EXPECT_EQ(stored_reads, reads);
}

}  // namespace
}  // namespace pos::test
