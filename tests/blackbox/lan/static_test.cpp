// The web interface for phones and tablets: files of the web folder, the page fallback for
// client-side routes, the caching header, and the rule that nothing outside the folder is
// ever served.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "lan/lan_fixture.hpp"
#include "lan/static_files.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

class LanStatic : public LanFixture {};

const std::string kStored =
    "<!doctype html><html><head><title>m</title></head><body>app</body></html>";
const std::string kPrepared =
    "<!doctype html><html><head><base href=\"/\"><title>m</title></head><body>app</body></html>";

TEST_F(LanStatic, FilesIndexAndFallback) {
    auto root = get("/");
    EXPECT_EQ(root.status, 200);
    EXPECT_EQ(root.body, kStored) << "GET / answers the file as stored";
    EXPECT_EQ(root.header("cache-control"), "no-cache");

    for (const char* path : {"/m/login", "/m/dashboard", "/api/unknown", "/nothing.js"}) {
        auto r = get(path);
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_EQ(r.body, kPrepared) << path;
        EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8") << path;
        EXPECT_EQ(r.header("cache-control"), "no-cache") << path;
    }

    auto js = get("/assets/index-abc.js");
    EXPECT_EQ(js.body, "console.log(1);");
    EXPECT_NE(js.header("content-type").find("javascript"), std::string::npos);
    EXPECT_EQ(js.header("cache-control"), "public, max-age=31536000, immutable");
    EXPECT_EQ(get("/assets/index-abc.css").header("cache-control"),
              "public, max-age=31536000, immutable");
    auto png = get("/assets/logo.png");
    EXPECT_EQ(png.header("content-type"), "image/png");
    EXPECT_FALSE(png.has_header("cache-control"));
    EXPECT_EQ(get("/assets/%6cogo.png").body, "PNG") << "decoded path";

    auto dir = get("/assets?x=1");
    EXPECT_EQ(dir.status, 307);
    EXPECT_EQ(dir.header("location"), "/assets/?x=1");
    EXPECT_EQ(get("/docs/").body, "<html>docs</html>");

    auto head = http_request(port(), "HEAD", "/m/login");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-length"), std::to_string(kPrepared.size()));
    EXPECT_EQ(head.body, "");

    auto post = http_request(port(), "POST", "/m/login");
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(post.header("allow"), "GET,HEAD");
    EXPECT_EQ(http_request(port(), "POST", "/api/nope").status, 405);

    // API answers get no caching header.
    EXPECT_FALSE(get("/api/discovery").has_header("cache-control"));
}

TEST_F(LanStatic, NothingOutsideTheWebFolderIsServed) {
    // A link inside the folder that points out of it.
    fs::create_symlink(web_dir().parent_path() / "secret.txt", web_dir() / "link.txt");
    fs::create_directory_symlink(web_dir().parent_path(), web_dir() / "up");
    for (const char* path :
         {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E/secret.txt", "/assets/../../secret.txt",
          "/assets/%2e%2e/%2e%2e/secret.txt", "/..%2fsecret.txt", "/..%5csecret.txt",
          "/assets/..%5c..%5csecret.txt", "//secret.txt", "/link.txt", "/up/secret.txt",
          "/%00/secret.txt", "/%zz/secret.txt", "/%c0%ae%c0%ae/secret.txt"}) {
        auto r = http_raw(port(), std::string("GET ") + path +
                                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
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
        std::ofstream(t.path() / "index.html", std::ios::binary) << c.stored;
        EXPECT_EQ(lan::prepare_spa_index(t.path()), c.prepared) << c.stored;
    }
}

TEST(LanStaticIndex, FolderSearchOrder) {
    TempDir t;
    fs::create_directories(t.path() / "a" / "b" / "dist");
    fs::create_directories(t.path() / "a" / "dist");
    std::ofstream(t.path() / "a" / "dist" / "index.html") << "x";
    auto old = fs::current_path();
    fs::current_path(t.path() / "a" / "b");
    // cwd/dist has no index.html; cwd/../dist does.
    auto found = lan::find_dist_dir();
    fs::current_path(t.path());
    EXPECT_EQ(fs::canonical(found), fs::canonical(t.path() / "a" / "dist"));
    fs::current_path(t.path() / "a" / "b" / "dist");
    fs::remove(t.path() / "a" / "dist" / "index.html");
    EXPECT_EQ(lan::find_dist_dir(), fs::path("dist"));
    fs::current_path(old);
}

// Without a web folder the service falls back to the program's built-in files, with the same
// page fallback and base element; with no built-in index it stays API-only.
TEST(LanStaticBuiltin, ServesTheBuiltInTableWhenNoFolderIsFound) {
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
    auto site = lan::open_web_site(t.path() / "no-dist", builtin);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->index, kPrepared);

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
    for (const auto& c : cases) {
        auto r = get(c.path);
        EXPECT_EQ(r.status, 200u) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_NE(r.content_type.find(c.type_part), std::string::npos) << c.path;
    }
    auto post = get("/m/login", "POST");
    EXPECT_EQ(post.status, 405u);

    EXPECT_FALSE(lan::open_web_site(t.path() / "no-dist",
                                    [](std::string_view) { return std::optional<std::string>(); }));
    EXPECT_FALSE(lan::open_web_site(t.path() / "no-dist"));
}

}  // namespace
}  // namespace pos::test
