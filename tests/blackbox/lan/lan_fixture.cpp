#include "lan/lan_fixture.hpp"

#include <fstream>

#include "core/clock.hpp"
#include "core/ids.hpp"
#include "lan/accounts_adapter.hpp"

namespace pos::test {

namespace fs = std::filesystem;

namespace {

// The account, device and settings tables as the store schema defines them, for stores whose
// schema does not hold them yet. A store that has them is left as it is.
constexpr const char* kLanTables = R"sql(
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS employees (id TEXT PRIMARY KEY, name TEXT NOT NULL, phone TEXT,
  role TEXT NOT NULL DEFAULT 'technician', status TEXT NOT NULL DEFAULT 'active',
  created_at TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS roles (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE,
  is_system INTEGER NOT NULL DEFAULT 0, description TEXT DEFAULT '', created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS role_permissions (id TEXT PRIMARY KEY,
  role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE, module_id TEXT NOT NULL,
  can_view INTEGER NOT NULL DEFAULT 0, can_create INTEGER NOT NULL DEFAULT 0,
  can_edit INTEGER NOT NULL DEFAULT 0, can_delete INTEGER NOT NULL DEFAULT 0,
  UNIQUE(role_id, module_id));
CREATE TABLE IF NOT EXISTS user_accounts (id TEXT PRIMARY KEY, username TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  account_type TEXT NOT NULL CHECK(account_type IN ('admin', 'employee', 'public', 'guest')),
  employee_id TEXT REFERENCES employees(id), role_id TEXT REFERENCES roles(id),
  is_active INTEGER NOT NULL DEFAULT 1, must_change_password INTEGER NOT NULL DEFAULT 0,
  last_login_at TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS account_permissions (id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES user_accounts(id) ON DELETE CASCADE,
  permission_key TEXT NOT NULL, granted INTEGER NOT NULL DEFAULT 1,
  UNIQUE(account_id, permission_key));
CREATE TABLE IF NOT EXISTS account_data_scopes (id TEXT PRIMARY KEY, account_id TEXT NOT NULL,
  scope_key TEXT NOT NULL, scope_value TEXT NOT NULL, UNIQUE(account_id, scope_key));
CREATE TABLE IF NOT EXISTS connected_devices (id TEXT PRIMARY KEY, device_name TEXT NOT NULL,
  device_type TEXT NOT NULL, auth_token TEXT NOT NULL, ip_address TEXT, user_account_id TEXT,
  employee_id TEXT, connected_at TEXT NOT NULL, last_seen TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'active' CHECK(status IN ('active', 'disconnected')));
CREATE INDEX IF NOT EXISTS idx_devices_token ON connected_devices(auth_token);
CREATE TABLE IF NOT EXISTS operation_logs (id TEXT PRIMARY KEY, action_type TEXT NOT NULL,
  module TEXT NOT NULL, description TEXT NOT NULL, operator_id TEXT, operator_name TEXT,
  target_id TEXT, target_type TEXT, extra_data TEXT DEFAULT '{}', ip_address TEXT,
  created_at TEXT NOT NULL);
)sql";

void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

void LanFixture::SetUp() {
    StoreFixture::SetUp();
    auto c = conn();
    ASSERT_TRUE(c.exec(kLanTables)) << "schema";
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

void LanFixture::TearDown() {
    server_.reset();
    StoreFixture::TearDown();
}

void LanFixture::start_server() {
    lan::ServerOptions o;
    o.address = "127.0.0.1";
    o.port = 0;
    o.web_dir = web_mode() ? web_dir() : web_.path() / "no-such-folder";
    o.io_threads = 2;
    o.db_threads = 2;
    auto s = lan::LanServer::start(app_, o);
    ASSERT_TRUE(s) << s.error();
    server_ = std::move(*s);
    port_ = server_->port();
}

void LanFixture::restart_server() {
    server_.reset();
    start_server();
}

HttpResponse LanFixture::get(const std::string& target, const std::vector<std::string>& headers) {
    return http_request(port_, "GET", target, headers);
}

HttpResponse LanFixture::post_json(const std::string& target, const std::string& body,
                                   const std::vector<std::string>& headers) {
    std::vector<std::string> h = {"Content-Type: application/json"};
    h.insert(h.end(), headers.begin(), headers.end());
    return http_request(port_, "POST", target, h, body);
}

Json LanFixture::json(const HttpResponse& r) {
    auto j = parse_json(r.body);
    EXPECT_TRUE(j) << "not JSON: " << r.body;
    return j ? *j : Json();
}

std::string LanFixture::add_account(const std::string& username, const std::string& password,
                                    const std::vector<std::string>& keys,
                                    const std::string& account_type) {
    auto c = conn();
    std::string id = "acc-" + username;
    auto hash = lan::accounts_adapter::hash_password(password, 4);
    EXPECT_TRUE(hash);
    auto r = c.execute(
        "INSERT INTO user_accounts (id, username, password_hash, account_type, is_active, "
        "must_change_password, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 1, 0, ?5, ?5)",
        {id, username, *hash, account_type, now_text()});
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

}  // namespace pos::test
