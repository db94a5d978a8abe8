/*
 * Checks how the web pages built into the program are stored, found and served. A fixture table
 * generated from a source folder is compared with that folder, then requests go through path
 * decoding, fallback to the entry document, content type and content security policy. The policy
 * depends on the document served, because hashes of its inline scripts are added to those of the
 * table's script files. The last test runs the program's own table through the same serving
 * function.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base64.hpp"
#include "host/csp.hpp"
#include "host/web_files.hpp"

namespace pos::test {
// Generated at build time from tests/unit/host/webfiles by the same tool as the program's table.
const host::WebFileTable& fixture_web_files();
}  // namespace pos::test

namespace pos::host {
namespace {

namespace fs = std::filesystem;
const fs::path kFixture = fs::path(POS_TEST_WEBFILES_DIR);

// Reads in binary mode so that the bytes compare exactly. A missing source file comes back as an
// empty string.
std::string source_file(const std::string& rel) {
    std::ifstream in(kFixture / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Builds a hash source as a policy spells it, quotes included. A SHA-256 digest of 32 bytes
// becomes 44 base64 characters, and with the 8 characters before it and the closing quote the
// result has 53.
std::string sha256_source(const std::string& data) {
    unsigned char d[32];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_sha256(), nullptr);
    return "'sha256-" + base64_encode(std::string_view(reinterpret_cast<char*>(d), n)) + "'";
}

const WebFileTable& table() {
    return pos::test::fixture_web_files();
}

TEST(WebFiles, EveryFileOfTheFolderIsStoredCompressedAndComesBackWhole) {
    std::vector<std::string> paths;
    for (const auto& f : table().files) paths.emplace_back(f.path);
    // The paths are in byte order, which puts the name starting with 0xE5 after the ASCII names in
    // the same folder.
    EXPECT_EQ(paths, (std::vector<std::string>{"/about.html", "/assets/index-AbCd1234.js",
                                               "/assets/index-EfGh5678.css",
                                               "/assets/lib-Zz9_-yXw.js", "/assets/\xE5\x90\x8D.js",
                                               "/docs/index.html", "/index.html", "/logo.png"}));
    // The entry document is not among the files compared byte for byte; the next test looks at its
    // references instead.
    for (const std::string rel :
         {"assets/index-AbCd1234.js", "assets/index-EfGh5678.css", "logo.png", "about.html"})
        EXPECT_EQ(get_file(table(), "/" + rel), source_file(rel)) << rel;
    EXPECT_EQ(get_file(table(), "/nothing.js"), std::nullopt);
    EXPECT_EQ(get_file(table(), "index.html"), std::nullopt);  // lookup is by exact path
}

TEST(WebFiles, TheEntryDocumentRefersToItsFilesFromTheRoot) {
    auto doc = *get_file(table(), "/index.html");
    EXPECT_NE(doc.find(R"(src="/assets/index-AbCd1234.js")"), std::string::npos) << doc;
    EXPECT_NE(doc.find(R"(href="/assets/index-EfGh5678.css")"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("./assets"), std::string::npos) << doc;
}

TEST(WebFiles, RequestPathsFallBackToTheEntryDocument) {
    // A request is tried as the file itself, then with ".html" added, then as a folder with
    // "index.html" inside, and at last falls back to "/index.html". So "/about" finds
    // "/about.html", "/docs/" loses its slash and finds "/docs/index.html", and "/customer/42"
    // matches nothing and gets the entry document, where client-side routing takes over.
    struct Case {
        std::string request, served;
    } cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/index.html/", "/index.html"},  // one trailing slash is removed
        {"/customer", "/index.html"},     // a client-side route
        {"/customer/42", "/index.html"},
        {"/LOGO.PNG", "/index.html"},  // case matters
        {"/logo.png", "/logo.png"},
        {"/about", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"/assets/%E5%90%8D.js", "/assets/\xE5\x90\x8D.js"},  // percent escapes, as UTF-8
        {"/assets/lib-Zz9_-yXw%2Ejs", "/assets/lib-Zz9_-yXw.js"},
        {"/assets/%FF.js", "/index.html"},  // an invalid sequence names no file
        {"/assets/index-AbCd1234.js", "/assets/index-AbCd1234.js"},
    };
    for (const auto& c : cases) {
        // Unlike get_file, which answers nothing for an unknown path, serve answers every request
        // in this list with a file.
        auto f = serve(table(), c.request);
        ASSERT_TRUE(f) << c.request;
        EXPECT_EQ(f->path, c.served) << c.request;
    }
}

TEST(WebFiles, ContentTypesAndThePolicyOnDocumentsOnly) {
    struct Case {
        std::string request, type;
        bool policy;
    } cases[] = {
        {"/", "text/html", true},
        {"/about", "text/html", true},
        {"/assets/index-AbCd1234.js", "text/javascript", false},
        {"/assets/index-EfGh5678.css", "text/css", false},
        {"/logo.png", "image/png", false},
    };
    for (const auto& c : cases) {
        auto f = serve(table(), c.request);
        ASSERT_TRUE(f) << c.request;
        EXPECT_EQ(f->content_type, c.type) << c.request;
        // The policy is present for HTML documents and absent for scripts, styles and images.
        EXPECT_EQ(f->csp.has_value(), c.policy) << c.request;
    }
    // An extension that tells nothing leaves the decision to the first bytes: the GIF signature,
    // or FF D8 FF for JPEG. Unrecognised content becomes a plain byte stream.
    EXPECT_EQ(content_type_of("/x.bin", "GIF89a..."), "image/gif");
    EXPECT_EQ(content_type_of("/x.bin", "\xFF\xD8\xFF\xE0"), "image/jpeg");
    EXPECT_EQ(content_type_of("/x.bin", "plain"), "application/octet-stream");
}

TEST(WebFiles, ScriptHashesAreThoseOfTheServedScriptsPlusTheDocumentsInlineScripts) {
    std::vector<std::string> scripts;
    for (const std::string rel :
         {"assets/index-AbCd1234.js", "assets/lib-Zz9_-yXw.js", "assets/\xE5\x90\x8D.js"})
        scripts.push_back(sha256_source(*get_file(table(), "/" + rel)));
    // Both lists are sorted because the order of hashes within the table is not part of what is
    // checked here.
    std::sort(scripts.begin(), scripts.end());
    auto table_hashes =
        std::vector<std::string>(table().script_hashes.begin(), table().script_hashes.end());
    std::sort(table_hashes.begin(), table_hashes.end());
    EXPECT_EQ(table_hashes, scripts);
    for (const auto& h : scripts) EXPECT_EQ(h.size(), 53u);

    // The entry document's inline script counts for it, its inline style does not: a hash in
    // "style-src" would switch 'unsafe-inline' off.
    std::string inline_script = sha256_source("window.inline = 1;");
    // Here order does matter: the table's hashes come first, in table order, and the inline
    // script's hash follows.
    auto for_index = script_hashes_of(table(), "/index.html");
    auto expected =
        std::vector<std::string>(table().script_hashes.begin(), table().script_hashes.end());
    expected.push_back(inline_script);
    EXPECT_EQ(for_index, expected);
    // A document that adds no inline script gets just the table's hashes.
    EXPECT_EQ(script_hashes_of(table(), "/about.html").size(), scripts.size());

    // A client-side route gets the entry document, so its policy must carry that document's inline
    // hash as well.
    auto f = serve(table(), "/customer/1");
    std::string want_script_src = "script-src 'self'";
    for (const auto& h : expected) want_script_src += " " + h;
    EXPECT_EQ(*f->csp, policy_with_script_hashes(expected));
    // The closing semicolon makes sure that no further source follows the expected hashes in this
    // directive.
    EXPECT_NE(f->csp->find(want_script_src + ";"), std::string::npos) << *f->csp;
}

TEST(WebFiles, ThePolicyText) {
    EXPECT_EQ(base_policy(),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: blob: https:; font-src 'self' data: https:; "
              "connect-src 'self' https://api.harlunai.com ws://localhost:* http://localhost:* "
              "http://192.168.*:* http://10.*:*");
    // The first 62 characters reach to the "s" that opens the next directive. They show the hashes
    // added after 'self' inside script-src, with the directive closed properly behind them.
    EXPECT_EQ(policy_with_script_hashes({"'sha256-a'", "'sha256-b'"}).substr(0, 62),
              "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'; s");
}

TEST(WebFiles, PercentDecoding) {
    EXPECT_EQ(percent_decode("/a%20b"), "/a b");
    EXPECT_EQ(percent_decode("/%e5%90%8d"), "/\xE5\x90\x8D");
    EXPECT_EQ(percent_decode("/%zz%4"), "/%zz%4");           // not escapes: kept
    // The lone lead byte C3 is replaced by EF BF BD, the UTF-8 form of U+FFFD, so the decoded path
    // is still valid UTF-8.
    EXPECT_EQ(percent_decode("/%C3"), "/\xEF\xBF\xBD");      // cut sequence
    // 28 is "(" and can't continue the sequence. C3 alone is replaced, and the bracket is kept as
    // a character of its own.
    EXPECT_EQ(percent_decode("/%C3%28"), "/\xEF\xBF\xBD(");  // bad continuation
}

TEST(WebFiles, TheProgramsOwnTableAlwaysHasAnEntryDocument) {
    // Either the web build or, without one, the built-in minimal page.
    auto f = serve(builtin_web_files(), "/");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->path, "/index.html");
    EXPECT_NE(f->content.find("<title>禾伦AI智慧门店</title>"), std::string::npos);
    EXPECT_TRUE(f->csp);
    // References relative to the current folder would break on a route such as "/customer/42",
    // where the browser would look for them below "/customer/".
    EXPECT_EQ(f->content.find("src=\"./"), std::string::npos);
}

}  // namespace
}  // namespace pos::host
