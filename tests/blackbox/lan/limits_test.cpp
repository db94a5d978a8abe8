// What the service does under load and with slow or greedy clients: health stays on the I/O
// threads while the store is locked, slow and idle clients lose their connections after the
// time-outs, bodies are limited by their route (and large ones by the session) from the header
// on, and at the cap a connection waiting in a read makes room for a new one, while one serving
// a request keeps its place.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "lan/lan_fixture.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;

class LanLimits : public ApiOnlyFixture {};

std::string login_request(const std::string& username) {
    std::string body = R"({"username":")" + username + R"(","password":"pw"})";
    return "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The login request cut after its header, for requests that stay in progress.
struct LoginParts {
    std::string head, body;
};
LoginParts login_parts(const std::string& username) {
    std::string login = login_request(username);
    std::size_t end = login.find("\r\n\r\n") + 4;
    return {login.substr(0, end), login.substr(end)};
}

TEST_F(LanLimits, HealthAnswersAtOnceWhileTheStoreIsLockedAndLoginsWait) {
    options_.db_threads = 8;
    restart_server();
    for (int i = 0; i < 8; ++i) add_account("u" + std::to_string(i), "pw");
    auto lock = conn();
    ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE"));
    std::vector<std::unique_ptr<RawConnection>> logins;
    for (int i = 0; i < 8; ++i) {
        logins.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(logins.back()->send(login_request("u" + std::to_string(i))));
    }
    auto started = std::chrono::steady_clock::now();
    auto health = http_request(port(), "GET", "/api/health");
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "OK");
    within_target(std::chrono::duration_cast<std::chrono::milliseconds>(took), 100ms,
                  "health while the store is locked");
    // The logins could not write their sessions yet; they finish once the lock is gone.
    for (auto& l : logins) EXPECT_EQ(l->read_response(0ms).status, 0);
    ASSERT_TRUE(lock.exec("ROLLBACK"));
    for (auto& l : logins) EXPECT_EQ(l->read_response(10s).status, 200);
    EXPECT_EQ(*lock.query_value<std::int64_t>(
                  "SELECT COUNT(*) FROM connected_devices WHERE status = 'active'"),
              8);
}

TEST_F(LanLimits, SlowAndIdleClientsAreClosedAfterTheirTimeOuts) {
    options_.request_timeout = 300ms;
    options_.keep_alive_timeout = 300ms;
    restart_server();
    // Half a header, then nothing.
    RawConnection half(port());
    ASSERT_TRUE(half.send("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    EXPECT_TRUE(half.closed_within(5s));
    // A kept-alive connection is served, then closed when it stays idle.
    RawConnection idle(port());
    ASSERT_TRUE(idle.send("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(idle.read_response(5s).status, 200);
    ASSERT_TRUE(idle.send("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(idle.read_response(5s).status, 200);
    EXPECT_TRUE(idle.closed_within(5s));
}

TEST_F(LanLimits, AnOversizedLoginIsRefusedBeforeItsBodyIsRead) {
    const std::string head =
        "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    // The announced length alone decides: no byte of the body is sent.
    RawConnection announced(port());
    ASSERT_TRUE(announced.send(head + "Content-Length: 16777217\r\n\r\n"));
    auto r = announced.read_response(5s);
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
    // Without a length, the refusal comes once the route's limit is passed.
    RawConnection chunked(port());
    ASSERT_TRUE(chunked.send(head + "Transfer-Encoding: chunked\r\n\r\n"));
    (void)chunked.send("20000\r\n" + std::string(0x20000, ' ') + "\r\n");
    EXPECT_EQ(chunked.read_response(5s).status, 413);
}

TEST_F(LanLimits, EachRouteReadsUpToItsOwnLimit) {
    add_account("u", "pw");
    const std::string token = login("u", "pw");
    add_account("keeper", "pw", {"mobile.access", "customer.view", "customer.create"});
    const std::string uploader = login("keeper", "pw");
    const std::size_t small = 64 * 1024, upload = 16 * 1024 * 1024;
    const std::string form = "Content-Type: multipart/form-data; boundary=b";
    struct Case {
        std::string target;
        std::size_t size;
        std::vector<std::string> headers;
        int status;
    } cases[] = {
        {"/api/auth/login", small, {}, 400},  // read, then judged: no user name
        {"/api/auth/login", small + 1, {}, 413},
        {"/api/auth/change-password", small + 1, {}, 413},
        {"/api/no-such-route", small + 1, {}, 413},
        // An upload of a session without the route's upload key is not read at all.
        {"/api/photos", upload, {form, bearer(token)}, 413},
        {"/api/photos", small, {form, bearer(token)}, 403},
        // One with the key is read whole up to the route's limit, then judged by the route.
        {"/api/photos", upload, {form, bearer(uploader)}, 400},
        {"/api/photos", upload + 1, {form, bearer(uploader)}, 413},
        // Without a session no more than the small limit is read; that much is read and then
        // refused for want of a session.
        {"/api/photos", small + 1, {form}, 413},
        {"/api/photos", small, {form}, 401},
    };
    for (const auto& c : cases) {
        std::string body = "{" + std::string(c.size - 2, ' ') + "}";
        std::vector<std::string> headers = c.headers;
        if (headers.empty()) headers.push_back("Content-Type: application/json");
        EXPECT_EQ(http_request(port(), "POST", c.target, headers, body).status, c.status)
            << c.target << " " << c.size;
    }
}

TEST_F(LanLimits, ConnectionsBeyondTheCapWaitForAFreePlace) {
    options_.max_connections = 2;
    restart_server();
    add_account("a", "pw");
    add_account("b", "pw");
    // Two places serving requests: logins waiting for the store, which a writer holds.
    auto lock = conn();
    ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE"));
    RawConnection a(port()), b(port());
    ASSERT_TRUE(a.send(login_request("a")));
    ASSERT_TRUE(b.send(login_request("b")));
    // Both requests are read before the third client comes: one still being read waits in a
    // read, and at the cap such a connection makes room.
    EXPECT_EQ(a.read_response(300ms).status, 0) << "answered while the store was held";
    RawConnection waiting(port());
    ASSERT_TRUE(waiting.send("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(waiting.read_response(300ms).status, 0) << "served beyond the cap";
    ASSERT_TRUE(lock.exec("ROLLBACK"));
    // The requests in progress kept their places throughout.
    EXPECT_EQ(a.read_response(5s).status, 200);
    EXPECT_EQ(b.read_response(5s).status, 200);
    EXPECT_EQ(waiting.read_response(5s).status, 200);
}

TEST_F(LanLimits, AtTheCapAWaitingConnectionMakesRoom) {
    options_.max_connections = 2;
    restart_server();
    add_account("u", "pw");
    auto [head, body] = login_parts("u");
    const std::string request = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Two kept-alive connections, served once and now idle.
    RawConnection first(port()), second(port());
    for (auto* c : {&first, &second}) {
        ASSERT_TRUE(c->send(request));
        ASSERT_EQ(c->read_response(5s).status, 200);
    }
    // A new client at the cap is let in and one idle connection closed for it (the one the
    // server saw waiting longer: as a rule the first, but the client cannot tell exactly when
    // the server began to count the wait). Its request's body is still on its way.
    RawConnection fresh(port());
    ASSERT_TRUE(fresh.send(head + body.substr(0, 5)));
    RawConnection* survivor = &second;
    if (!first.closed_within(5s)) {
        EXPECT_TRUE(second.closed_within(5s));
        survivor = &first;
    }
    // A half-sent header counts as waiting too: the survivor, waiting since before the body
    // began, makes room for the next one as a rule. When the server reads its first bytes only
    // after the body began (a loaded machine), it counts the wait from them and the body makes
    // room instead: one of the two, never none.
    ASSERT_TRUE(survivor->send("GET /api/health HTTP/1.1\r\n"));
    RawConnection next(port());
    ASSERT_TRUE(next.send(request));
    EXPECT_EQ(next.read_response(5s).status, 200);
    if (survivor->closed_within(5s)) {
        ASSERT_TRUE(fresh.send(body.substr(5)));
        EXPECT_EQ(fresh.read_response(5s).status, 200);
    } else {
        EXPECT_TRUE(fresh.closed_within(5s));
    }
}

}  // namespace
}  // namespace pos::test
