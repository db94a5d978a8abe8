/*
 * Runs a real LAN server on a loopback port for each test, over the store that StoreFixture
 * prepares. SetUp writes a small web folder and then starts the server; the request helpers go to
 * whatever port that start was given. Accounts, passwords and settings are written straight into
 * the database, past the server's own routes, while login() goes through the real route to get a
 * token. A restart replaces the server but keeps the store, so tests can check what survives it.
 */
#include "lan/lan_fixture.hpp"

#include <crypt.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "core/clock.hpp"
#include "core/ids.hpp"
#include "fake_maker.hpp"

namespace pos::test {

namespace fs = std::filesystem;

namespace {

// bcrypt at the lowest cost, so that tests with several accounts stay fast.
std::string fast_bcrypt(const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // The braces zero the struct, which crypt_rn needs before its first use.
    crypt_data data{};
    // With no random bytes passed in, the library draws the salt itself, so equal passwords get
    // different hashes. The 4 is bcrypt's cost, that is 2^4 = 16 rounds.
    if (!crypt_gensalt_rn("$2b$", 4, nullptr, 0, salt, sizeof salt)) return "";
    const char* out = crypt_rn(password.c_str(), salt, &data, sizeof data);
    return out ? out : "";
}

void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // Binary mode keeps the bytes as given.
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

void LanFixture::SetUp() {
    StoreFixture::SetUp();
    // Rows that speak to the maker's service (feedback, AI) never reach the real one; a test of
    // such a row points this at its fake.
    setenv("HARLUN_MAKER_SERVICE_URL",
           ("http://127.0.0.1:" + std::to_string(refused_port())).c_str(), 1);
    write_file(web_dir() / "index.html",
               "<!doctype html><html><head><title>m</title></head><body>app</body></html>");
    write_file(web_dir() / "assets" / "index-abc.js", "console.log(1);");
    write_file(web_dir() / "assets" / "index-abc.css", "body{}");
    write_file(web_dir() / "assets" / "logo.png", "PNG");
    write_file(web_dir() / "docs" / "index.html", "<html>docs</html>");
    // A file beside the web folder that must never be served.
    write_file(web_.path() / "secret.txt", "TOP-SECRET");
    start_server();
}

void LanFixture::write_web_file(const std::string& relative, const std::string& bytes) {
    write_file(web_dir() / relative, bytes);
}

std::vector<std::string> LanFixture::loopback_addresses(int first, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("127.0.0." + std::to_string(first + i));
    return out;
}

std::string LanFixture::noise(std::size_t n) {
    std::string out(n, '\0');
    // A fixed seed makes the bytes the same in every run. It must not be zero, because the shifts
    // and XORs below would then yield only zeros.
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 56);
    }
    return out;
}

void LanFixture::TearDown() {
    // The server goes first, as it works on the app and store that the base class takes down.
    server_.reset();
    StoreFixture::TearDown();
}

void LanFixture::start_server() {
    lan::ServerOptions o = options_;
    o.address = "127.0.0.1";
    // Port 0 lets the system pick a free port, so the real number is read back from the server
    // once it runs.
    o.port = 0;
    // A folder that does not exist is what puts the server in API-only mode.
    o.web_dir = web_mode() ? web_dir() : web_.path() / "no-such-folder";
    auto s = routes_ ? lan::LanServer::start(app_, o, *routes_) : lan::LanServer::start(app_, o);
    ASSERT_TRUE(s) << s.error();
    server_ = std::move(*s);
    port_ = server_->port();
}

void LanFixture::restart_server() {
    // The old server is gone before the new one opens the same store. The port changes too, so
    // callers must ask port() again.
    server_.reset();
    start_server();
}

HttpResponse LanFixture::get(const std::string& target, const std::vector<std::string>& headers) {
    return http_request(port_, "GET", target, headers);
}

HttpResponse LanFixture::post_json(const std::string& target, const std::string& body,
                                   const std::vector<std::string>& headers) {
    std::vector<std::string> h = {"Content-Type: application/json"};
    // Caller headers are appended, so a Content-Type among them is sent as a second one and does
    // not replace the first.
    h.insert(h.end(), headers.begin(), headers.end());
    return http_request(port_, "POST", target, h, body);
}

Json LanFixture::json(const HttpResponse& r) {
    auto j = parse_json(r.body);
    // gtest's ASSERT macros cannot be used in a function that returns a value, so a bad body marks
    // the test failed and the caller goes on with a null value.
    EXPECT_TRUE(j) << "not JSON: " << r.body;
    return j ? *j : Json();
}

std::string LanFixture::add_account(const std::string& username, const std::string& password,
                                    const std::vector<std::string>& keys,
                                    const std::string& account_type) {
    auto c = conn();
    std::string id = "acc-" + username;
    auto hash = fast_bcrypt(password);
    auto r = c.execute(
        "INSERT INTO user_accounts (id, username, password_hash, account_type, is_active, "
        "must_change_password, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 1, 0, ?5, ?5)",
        {id, username, hash, account_type, now_text()});
    EXPECT_TRUE(r) << r.error();
    for (const auto& k : keys) {
        auto p = c.execute(
            "INSERT INTO account_permissions (id, account_id, permission_key, granted) VALUES "
            "(?1, ?2, ?3, 1)",
            {new_uuid(), id, k});
        EXPECT_TRUE(p) << p.error();
    }
    return id;
}

void LanFixture::set_password(const std::string& username, const std::string& password) {
    auto r = conn().execute("UPDATE user_accounts SET password_hash = ?1 WHERE username = ?2",
                            {fast_bcrypt(password), username});
    ASSERT_TRUE(r) << r.error();
    // An unknown username is no SQL error, it just changes 0 rows; the row count catches it.
    ASSERT_EQ(*r, 1) << username;
}

std::string LanFixture::login(const std::string& username, const std::string& password) {
    Json body = {{"username", username}, {"password", password}};
    auto r = post_json("/api/auth/login", body.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    auto j = json(r);
    return j.value("token", "");
}

void LanFixture::set_setting(const std::string& key, const std::string& value) {
    auto c = conn();
    auto r = c.execute(
        "INSERT INTO settings (key, value, created_at, updated_at) VALUES (?1, ?2, ?3, ?3) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        {key, value, now_text()});
    ASSERT_TRUE(r) << r.error();
}

void within_target(std::chrono::milliseconds took, std::chrono::milliseconds target,
                   const std::string& what) {
    std::cout << what << ": " << took.count() << " ms (target " << target.count() << " ms)\n";
    // Timing depends on the machine, so the limit is enforced only when the variable is set, even
    // to an empty value. Reaching the target exactly already fails.
    if (std::getenv("POS_CHECK_SPEED") != nullptr) {
        EXPECT_LT(took, target) << what;
    }
}

}  // namespace pos::test
