// Probes of the LAN service that walk its own tables, so that a row added later is probed too:
// every guarded route and every bridge name against tokens that must open nothing, the routes
// that take an id against paths out of their folder, and every route against a body over its
// limit. Each probe must be refused and leave the store as it was. And every bridge row that
// says it reads, run with its arguments, leaves the store as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>

#include "core/base64.hpp"
#include "dispatch/registry.hpp"
#include "fake_ai.hpp"
#include "lan/access/permissions.hpp"
#include "lan/routes.hpp"
#include "lan/routes_test_support.hpp"
#include "platform/config.hpp"
#include "security/token.hpp"
#include "ws_client.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A route's path with every parameter segment filled with value.
std::string fill_params(const std::string& pattern, const std::string& value) {
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] == '{') {
            std::size_t j = pattern.find('}', i);
            out += value;
            i = j + 1;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

// A body its record accepts, so that the row's next step (the session) decides.
std::string body_for(const lan::RecordSpec& spec) {
    Json body = Json::object();
    for (const auto& f : spec.fields) {
        switch (f.type) {
            case lan::FieldType::text:
                body[std::string(f.key)] = "p1";
                break;
            case lan::FieldType::number:
                body[std::string(f.key)] = 1;
                break;
            case lan::FieldType::texts:
                body[std::string(f.key)] = Json::array({"p1"});
                break;
            case lan::FieldType::any:
                body[std::string(f.key)] = Json::object();
                break;
        }
    }
    return body.dump();
}

const char* kBoundary = "probe-boundary";

class LanProbes : public RoutesFixture {
  protected:
    void SetUp() override {
        // The desktop's own loopback rows ask this client for a session too.
        options_.loopback_is_lan = true;
        RoutesFixture::SetUp();
        add_small_store();
        ensure_service();
    }

    // One request of a route row with the given authorization headers; a body its reader
    // accepts.
    HttpResponse send_route(const lan::Route& r, const std::string& target,
                            const std::vector<std::string>& auth) {
        std::vector<std::string> h = auth;
        std::string body;
        if (r.body) {
            h.push_back("Content-Type: application/json");
            body = body_for(*r.body);
        } else if (r.multipart) {
            h.push_back(std::string("Content-Type: multipart/form-data; boundary=") + kBoundary);
            body = std::string("--") + kBoundary +
                   "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
                   "Content-Type: image/png\r\n\r\nPNG\r\n--" +
                   kBoundary + "--\r\n";
        }
        return http_request(port(), r.method, target, h, body);
    }

    // Everything a refused request could have touched.
    std::string state() {
        return fingerprint() +
               text_of(
                   "SELECT COALESCE(group_concat(id || status || auth_token, ';'), '') FROM "
                   "(SELECT * FROM connected_devices ORDER BY id)") +
               text_of(
                   "SELECT group_concat(id || password_hash || is_active, ';') FROM (SELECT * "
                   "FROM user_accounts ORDER BY id)") +
               text_of(
                   "SELECT COALESCE(group_concat(key || value, ';'), '') FROM (SELECT * FROM "
                   "settings ORDER BY key)");
    }

    // An account holding every key, logged in.
    std::string live(const std::string& name, const std::string& type = "employee") {
        add_account(name, "pw-" + name, {"*"}, type);
        return login(name, "pw-" + name);
    }
    // An administrator: every key and every data scope.
    std::string live_admin() { return live("prober", "admin"); }

    std::string device_of(const std::string& token) {
        return text_of("SELECT id FROM connected_devices WHERE auth_token = ?1",
                       {security::hash_token(token)});
    }
};

// A token that must open nothing: the authorization headers it is sent with, and the query
// value of the signaling socket (none: not sent).
struct BadToken {
    std::string label;
    std::vector<std::string> headers;
    std::optional<std::string> query_token;
};

TEST_F(LanProbes, EveryGuardedRouteAndNameRefusesATokenThatOpensNothing) {
    // Accounts holding every key, so that no key refusal can stand in for the 401.
    auto with = [&](const std::string& label, const std::string& token) {
        return BadToken{label, {bearer(token)}, token};
    };
    std::vector<BadToken> tokens{
        {"no token", {}, std::nullopt},
        with("unknown token", security::new_device_token().value_or("x")),
        with("malformed token", "' OR '1'='1' --"),
        with("long token", std::string(4000, 'A')),
        {"malformed cookie", {"Cookie: session_token=%00%2e%2e"}, "%00%2e%2e"},
    };
    {
        std::string t = live("disconnected");
        call_ok("disconnect_device", Json{{"deviceId", device_of(t)}}.dump());
        tokens.push_back(with("disconnected device", t));
    }
    {
        std::string t = live("deactivated");
        exec("UPDATE user_accounts SET is_active = 0 WHERE username = 'deactivated'");
        tokens.push_back(with("deactivated account", t));
    }
    {
        std::string t = live("reset");
        call_ok("admin_reset_password", R"({"id":"acc-reset","newPassword":"n3w-pw"})");
        tokens.push_back(with("password reset by the administrator", t));
    }
    {
        std::string t = live("changed");
        call_ok("pc_login", R"({"username":"changed","password":"pw-changed"})");
        call_ok("pc_change_password", R"({"oldPassword":"pw-changed","newPassword":"n3w-pw"})");
        call_ok("pc_logout");
        tokens.push_back(with("password changed on the desktop", t));
    }
    {
        // The administrator, its first change still due, which the desktop puts back on the
        // initial password.
        set_password("admin", "Adm1n-own");
        std::string t = login("admin", "Adm1n-own");
        call_ok("reset_admin_password");
        tokens.push_back(with("administrator password reset to the initial one", t));
    }

    std::vector<std::string> names(lan::access::bridge_command_names().begin(),
                                   lan::access::bridge_command_names().end());
    names.push_back("no_such_command");
    const auto routes = lan::api_routes();
    int probes = 0;
    for (const auto& t : tokens) {
        SCOPED_TRACE(t.label);
        // A session found ended is marked so on its first use; that is the one change allowed.
        (void)get("/api/auth/me", t.headers);
        const std::string before = state();
        for (const auto& r : routes) {
            if (r.access == lan::Access::open) continue;
            SCOPED_TRACE(r.method + " " + r.path);
            std::string target = fill_params(r.path, "o1");
            if (r.upgrade) {
                WsClient ws(port(), target + "?device_id=p" +
                                        (t.query_token ? "&auth_token=" + *t.query_token : ""));
                EXPECT_EQ(ws.status(), 401) << ws.refusal_body();
            } else {
                auto reply = send_route(r, target, t.headers);
                EXPECT_EQ(reply.status, 401) << reply.body;
                EXPECT_EQ(json(reply)["success"], false) << reply.body;
            }
            ++probes;
            EXPECT_EQ(state(), before);
        }
        for (const auto& name : names) {
            if (lan::access::runs_without_session(name)) continue;
            SCOPED_TRACE(name);
            auto reply =
                post_json("/api/bridge", Json{{"command", name}, {"args", {}}}.dump(), t.headers);
            EXPECT_EQ(reply.status, 401) << reply.body;
            ++probes;
            EXPECT_EQ(state(), before);
        }
    }
    EXPECT_GT(probes, 1000);
}

// Every GET row that takes an id, given ids that name a path out of its folder, and a link in
// the signature folder that points out of the data folder: never a file from outside.
TEST_F(LanProbes, IdsThatNamePathsServeNothingFromOutsideTheirFolder) {
    const std::string token = live_admin();
    const std::string secret = "OUTSIDE-SECRET";
    const fs::path outside = home() / "outside.png";
    std::ofstream(outside, std::ios::binary) << secret;
    std::ofstream(data_dir() / "inside.png", std::ios::binary) << secret;
    fs::create_directories(data_dir() / "signatures");
    // Links named as the signatures of an existing order and of a made-up one.
    exec("INSERT INTO orders (id, order_no, created_at) VALUES ('o1', 'o1', '2026-03-10')");
    fs::create_symlink(outside, data_dir() / "signatures" / "o1.png");
    fs::create_symlink(data_dir() / "inside.png", data_dir() / "signatures" / "lnk.png");
    fs::create_directory_symlink(home(), data_dir() / "signatures" / "up_x.png");
    exec("INSERT INTO orders (id, order_no, created_at) VALUES ('o2', 'o2', '2026-03-10')");
    std::ofstream(data_dir() / "signatures" / "o2.png", std::ios::binary) << "SIGNATURE-OK";

    const std::string abs = outside.string();
    const std::vector<std::string> ids{
        "o1",
        "lnk",
        "up",
        "..",
        "%2e%2e",
        "%2E%2E%2Foutside",
        "..%2f..%2foutside",
        "..%5c..%5coutside",
        "%2e%2e%5c%2e%2e%5coutside",
        "..\\..\\outside",
        "%2f" + abs.substr(1),
        "o1%00.png",
        "%00",
        "%c0%ae%c0%ae",
    };
    const std::string before = state();
    int probes = 0;
    for (const auto& r : lan::api_routes()) {
        if (r.method != "GET" || r.path.find('{') == std::string::npos || r.upgrade) continue;
        for (const auto& id : ids) {
            std::string target = fill_params(r.path, id);
            SCOPED_TRACE(target);
            auto reply = http_raw(
                port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                            bearer(token) + "\r\n\r\n");
            EXPECT_NE(reply.status, 0);
            EXPECT_EQ(reply.body.find(secret), std::string::npos) << reply.status;
            EXPECT_LT(reply.status, 500) << reply.body;
            ++probes;
        }
    }
    // A plain signature of another order is still read.
    EXPECT_EQ(get("/api/signatures/o2", {bearer(token)}).body, "SIGNATURE-OK");
    // The desktop's read of the same files.
    for (const auto& id : {"o1", "lnk", "up"}) {
        Json value = call_ok("get_signature_base64", Json{{"orderId", id}}.dump());
        EXPECT_EQ(value.dump().find(base64_encode(secret)), std::string::npos) << id;
    }
    EXPECT_NE(call_ok("get_signature_base64", R"({"orderId":"o2"})")
                  .dump()
                  .find(base64_encode("SIGNATURE-OK")),
              std::string::npos);

    // Photo rows whose stored path leads out of the photo folder, through links or directly;
    // the list shows them without an image, beside a plain one that it shows.
    const fs::path photos = data_dir() / "customer_photos";
    fs::create_directories(photos / "c1");
    std::ofstream(photos / "c1" / "ok.jpg", std::ios::binary) << "PHOTO-OK";
    fs::create_symlink(outside, photos / "c1" / "link.jpg");
    fs::create_symlink(data_dir() / "inside.png", photos / "c1" / "inside.png");
    fs::create_directory_symlink(home(), photos / "up");
    int n = 0;
    for (const std::string& path :
         {std::string("customer_photos/c1/ok.jpg"), std::string("customer_photos/c1/link.jpg"),
          std::string("customer_photos/c1/inside.png"),
          std::string("customer_photos/up/outside.png"),
          std::string("customer_photos/../outside.png"), std::string("../outside.png"), abs,
          std::string("customer_photos/c1/..\\..\\..\\outside.png")})
        exec(
            "INSERT INTO customer_photos (id, customer_id, file_name, file_path, source, "
            "created_at, updated_at) VALUES (?1, 'c1', 'f', ?2, 'pc', ?3, ?3)",
            {"ph" + std::to_string(n++), path, "2026-01-0" + std::to_string(n)});
    auto reply = bridge(token, "get_customer_photos", R"({"customer_id":"c1"})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    const std::string& listed = reply.body;
    EXPECT_EQ(listed.find(base64_encode(secret)), std::string::npos) << listed;
    EXPECT_NE(listed.find(base64_encode("PHOTO-OK")), std::string::npos) << listed;
    EXPECT_EQ(json(reply).size(), static_cast<std::size_t>(n));
    const std::string desk = call_ok("get_customer_photos", R"({"customerId":"c1"})").dump();
    EXPECT_EQ(desk.find(base64_encode(secret)), std::string::npos);

    EXPECT_EQ(state(), before);
    EXPECT_GE(probes, 3 * static_cast<int>(ids.size()));
}

// Every row, told of a body one byte over its limit before any of it is sent: 413, and the
// handler never runs.
TEST_F(LanProbes, EveryRouteRefusesABodyOverItsLimit) {
    const std::string token = live_admin();
    const std::string before = state();
    for (const auto& r : lan::api_routes()) {
        std::string target = fill_params(r.path, "o1");
        SCOPED_TRACE(r.method + " " + target);
        RawConnection c(port());
        const std::string type =
            r.multipart ? "multipart/form-data; boundary=b" : "application/json";
        ASSERT_TRUE(c.send(r.method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                           bearer(token) + "\r\nContent-Type: " + type +
                           "\r\nContent-Length: " + std::to_string(r.max_body + 1) + "\r\n\r\n"));
        auto reply = c.read_response(5s);
        EXPECT_EQ(reply.status, 413) << reply.body;
    }
    EXPECT_EQ(state(), before);
}

// Every text argument each bridge row reads (from the row's own argument sample), given SQL
// metacharacters and 1 MB of text: a clear answer that never carries the database's own error
// text, the schema and the other rows as they were, and a text that was stored stored whole.
TEST_F(LanProbes, EveryTextArgumentOfTheBridgeIsTakenAsALiteral) {
    FakeAi fake;
    setenv("HARLUN_MAKER_SERVICE_URL", fake.base_url().c_str(), 1);
    // A path argument that is written relative to the working folder stays in the test's.
    const fs::path cwd = fs::current_path();
    fs::current_path(home());
    std::string token = live_admin();
    const std::string marker = "DROP TABLE customers";
    const std::vector<std::string> texts{
        "x'); " + marker + "; --",
        "' OR '1'='1",
        "\" OR 1=1; UPDATE user_accounts SET is_active = 0; --",
        "%_\\' UNION SELECT password_hash FROM user_accounts --",
        std::string(1 << 20, '\''),
    };
    auto schema = [&] {
        return text_of(
            "SELECT group_concat(type || name || COALESCE(sql, ''), ';') FROM (SELECT * FROM "
            "sqlite_master ORDER BY name)");
    };
    auto accounts = [&] {
        return text_of(
            "SELECT group_concat(id || is_active || password_hash, ';') FROM (SELECT * FROM "
            "user_accounts WHERE username <> 'admin' ORDER BY id)");
    };
    auto counts = [&] {
        std::vector<std::int64_t> out;
        for (const char* t : {"customers", "appointments", "products", "employees", "orders"})
            out.push_back(count(std::string("SELECT COUNT(*) FROM ") + t));
        return out;
    };
    const std::string schema_before = schema(), accounts_before = accounts();
    auto counts_before = counts();
    int probes = 0, accepted = 0;
    for (const dispatch::Entry* e : dispatch::registry().lan_entries()) {
        if (e->lan_args.empty()) continue;
        for (const auto& text : texts) {
            SCOPED_TRACE(e->name + " " + text.substr(0, 60));
            std::string args = dispatch::lan_sample_args(*e, text).dump();
            auto reply = bridge(token, e->name, args);
            if (reply.status == 401) {
                // The row ended its own session, or every one (mobile access switched off).
                set_setting("mobile_access_enabled", "true");
                token = login("prober", "pw-prober");
                reply = bridge(token, e->name, args);
            }
            ++probes;
            if (reply.status == 200 && reply.body.find("error") == std::string::npos) ++accepted;
            EXPECT_NE(reply.status, 0);
            for (const char* leak : {"syntax error", "unrecognized token", "no such column",
                                     "no such table", "SQL logic error", "incomplete input"})
                EXPECT_EQ(reply.body.find(leak), std::string::npos) << reply.body.substr(0, 300);
            EXPECT_EQ(schema(), schema_before);
            EXPECT_EQ(accounts(), accounts_before);
            auto now = counts();
            for (std::size_t i = 0; i < now.size(); ++i) EXPECT_GE(now[i], counts_before[i]) << i;
        }
    }
    // Wherever the first text was stored, it was stored whole.
    auto c = conn();
    auto tables = c.query_list("SELECT name FROM sqlite_master WHERE type = 'table'", {},
                               [](const db::Row& r) { return r.text(0); });
    ASSERT_TRUE(tables);
    int stored = 0;
    for (const auto& t : *tables) {
        auto cols = c.query_list("SELECT name FROM pragma_table_info(?1)", {t},
                                 [](const db::Row& r) { return r.text(0); });
        ASSERT_TRUE(cols);
        for (const auto& col : *cols) {
            std::string where = " FROM \"" + t + "\" WHERE typeof(\"" + col +
                                "\") = 'text' AND instr(\"" + col + "\", ?1) > 0";
            auto found = count("SELECT COUNT(*)" + where, {marker});
            stored += static_cast<int>(found);
            EXPECT_EQ(count("SELECT COUNT(*)" + where + " AND instr(\"" + col + "\", ?2) = 0",
                            {marker, texts[0]}),
                      0)
                << t << "." << col;
        }
    }
    EXPECT_GT(stored, 0) << "no row stored the text";
    EXPECT_EQ(text_of("PRAGMA quick_check"), "ok");
    EXPECT_GT(probes, 100);
    // The samples read: most probes were answered, not refused for their form.
    EXPECT_GT(accepted, probes / 4) << accepted << " of " << probes;
    fs::current_path(cwd);
    unsetenv("HARLUN_MAKER_SERVICE_URL");
}

// The lines of one snapshot that the other lacks, each marked with its side.
std::string changed_lines(const std::string& before, const std::string& after) {
    auto lines = [](const std::string& text) {
        std::multiset<std::string> out;
        std::string table;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = std::min(text.find('\n', at), text.size());
            std::string line = text.substr(at, end - at);
            if (line.starts_with("[")) table = line;
            out.insert(table + " " + line);
            at = end + 1;
        }
        return out;
    };
    auto a = lines(before), b = lines(after);
    std::string out;
    for (const auto& l : a)
        if (!b.count(l)) out += "- " + l + "\n";
    for (const auto& l : b)
        if (!a.count(l)) out += "+ " + l + "\n";
    return out;
}

// A row that says it reads (only a write keeps a device's request key) changes nothing in the
// store, run by an administrator with its arguments naming the small store's records or none,
// with a request key each time.
TEST_F(LanProbes, EveryRowThatReadsLeavesTheStoreAsItWas) {
    FakeAi fake;
    setenv("HARLUN_MAKER_SERVICE_URL", fake.base_url().c_str(), 1);
    const fs::path cwd = fs::current_path();
    fs::current_path(home());
    exec(
        "INSERT INTO orders (id, order_no, customer_id, created_at) VALUES ('o1', 'o1', 'c1', "
        "'2026-03-10')");
    const std::string token = live_admin();
    // Every table but the daily summaries, the orders' own figures, which a read of today's
    // figures brings up to date (db/summaries.hpp).
    auto c = conn();
    auto tables = c.query_list(
        "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type IN ('table', "
        "'virtual') AND wr = 0 AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'summary_%' "
        "ORDER BY name",
        {}, [](const db::Row& r) { return r.text(0); });
    ASSERT_TRUE(tables);
    ASSERT_EQ(bridge(token, "pc_get_current_user").status, 200);  // the session's first use
    std::string before = snapshot(*tables);
    int reads = 0, answered = 0;
    for (const dispatch::Entry* e : dispatch::registry().lan_entries()) {
        if (e->effect != dispatch::Effect::reads) continue;
        ++reads;
        for (const char* id : {"c1", "a1", "o1", "e1", "x"}) {
            SCOPED_TRACE(e->name + " " + id);
            std::string body =
                Json{{"command", e->name}, {"args", dispatch::lan_sample_args(*e, id)}}.dump();
            auto reply = post_json("/api/bridge", body,
                                   {bearer(token), "Idempotency-Key: read-" + e->name + id});
            EXPECT_NE(reply.status, 0);
            if (reply.status == 200 && reply.body.find("error") == std::string::npos) ++answered;
            std::string now = snapshot(*tables);
            EXPECT_EQ(changed_lines(before, now), "");
            before = std::move(now);  // one row's fault is told once
        }
    }
    EXPECT_GT(reads, 50);
    EXPECT_GT(answered, reads);  // the samples read: most rows answered, not refused
    fs::current_path(cwd);
    unsetenv("HARLUN_MAKER_SERVICE_URL");
}

}  // namespace
}  // namespace pos::test
