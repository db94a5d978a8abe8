// Large bodies only for uploaders: a body above 64 KiB is read only for a staff session that
// holds the route's upload key (the checkout key for signatures, the customer keys for photos
// and the bridge); every other caller, the shared guest account included, gets 413 before a
// byte of it is read. An uploader reads at most two large bodies at a time, a peer address as
// many, and all of them together at most 64 MiB, of which a quarter is kept for sessions that
// hold none; past that 503. A large body that stops coming is closed within its pace window and
// gives its place back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "lan/bridge_test_support.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLarge = 64 * 1024 + 1;
const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

class LanLargeBodies : public BridgeFixture {
  protected:
    // The header of a POST announcing `size` bytes, asking to be told before sending them.
    static std::string head(const std::string& target, const std::string& type,
                            const std::string& token, std::size_t size) {
        return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type + "\r\n" +
               (token.empty() ? "" : bearer(token) + "\r\n") +
               "Expect: 100-continue\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
    }
    std::string guest_token() {
        auto r = http_request(port(), "POST", "/api/auth/guest");
        EXPECT_EQ(r.status, 200) << r.body;
        return json(r).value("token", "");
    }
    // A connection whose large body was let in: the server said to go on.
    std::unique_ptr<RawConnection> let_in(const std::string& token, std::size_t size,
                                          const std::string& from = "",
                                          const std::string& target = "/api/bridge",
                                          const std::string& type = "application/json") {
        auto c = std::make_unique<RawConnection>(port(), from);
        EXPECT_TRUE(c->send(head(target, type, token, size)));
        EXPECT_EQ(c->read_bytes(kContinue.size(), 5s), kContinue);
        return c;
    }
    // The answer to a large body that is refused from its header.
    HttpResponse refused(const std::string& token, std::size_t size, const std::string& from = "",
                         const std::string& target = "/api/bridge",
                         const std::string& type = "application/json") {
        RawConnection c(port(), from);
        EXPECT_TRUE(c.send(head(target, type, token, size)));
        return c.read_response(5s);
    }
};

struct Upload {
    std::string target, type, body;
};

// A body just over the small limit that each route reads as its own kind.
std::vector<Upload> uploads() {
    const std::string pad(kLarge, 'x');
    return {
        {"/api/photos", "multipart/form-data; boundary=b",
         "--b\r\nContent-Disposition: form-data; name=\"pad\"\r\n\r\n" + pad + "\r\n--b--\r\n"},
        {"/api/signatures", "application/json",
         R"({"order_id":"no-such-order","signature_data":")" + pad + R"("})"},
        {"/api/bridge", "application/json",
         R"({"command":"get_notifications","args":{"pad":")" + pad + R"("}})"},
    };
}

TEST_F(LanLargeBodies, OnlyAnUploaderWithTheRoutesKeyIsRead) {
    add_account("clerk", "pw", {"mobile.access", "customer.view", "billing.view"});
    add_account("cashier", "pw", {"mobile.access", "billing.create"});
    add_account("keeper", "pw",
                {"mobile.access", "customer.view", "customer.create", "customer.edit"});
    const std::string guest = guest_token();
    // Even the shared guest account given every upload key is no uploader.
    for (const char* key : {"billing.create", "customer.create", "customer.edit"})
        exec(std::string("INSERT INTO account_permissions (id, account_id, permission_key, "
                         "granted) SELECT 'g-") +
             key + "', user_account_id, '" + key +
             "', 1 FROM connected_devices WHERE status = 'active'");
    const std::string clerk = login("clerk", "pw"), cashier = login("cashier", "pw"),
                      keeper = login("keeper", "pw");
    const auto photos_before = count("SELECT COUNT(*) FROM customer_photos");
    struct Case {
        std::string who, token;
        std::vector<bool> read;  // photos, signatures, bridge
    } cases[] = {
        {"no session", "", {false, false, false}},
        {"a bad token", "nope", {false, false, false}},
        {"the guest", guest, {false, false, false}},
        {"staff without an upload key", clerk, {false, false, false}},
        {"the checkout key", cashier, {false, true, false}},
        {"the customer keys", keeper, {true, false, true}},
    };
    const auto routes = uploads();
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < routes.size(); ++i) {
            const auto& u = routes[i];
            SCOPED_TRACE(c.who + " " + u.target);
            RawConnection conn(port());
            ASSERT_TRUE(conn.send(head(u.target, u.type, c.token, u.body.size())));
            if (!c.read[i]) {
                // Refused from the header: no byte of the body was sent.
                auto r = conn.read_response(5s);
                EXPECT_EQ(r.status, 413);
                EXPECT_EQ(r.body, "Failed to buffer the request body: length limit exceeded");
                continue;
            }
            ASSERT_EQ(conn.read_bytes(kContinue.size(), 5s), kContinue);
            ASSERT_TRUE(conn.send(u.body));
            auto r = conn.read_response(5s);
            // Read whole, then judged by the route itself.
            EXPECT_NE(r.status, 0);
            EXPECT_NE(r.status, 413) << r.body;
            EXPECT_LT(r.status, 500) << r.body;
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM customer_photos"), photos_before);
}

const Json kBusy = Json::parse(R"({"success": false, "error": "服务繁忙，请稍后再试"})");

TEST_F(LanLargeBodies, TwoAtATimePerSession) {
    const std::vector<std::string> keys = {"mobile.access", "customer.view", "customer.edit"};
    add_account("a", "pw", keys);
    add_account("b", "pw", keys);
    const std::string a = login("a", "pw"), b = login("b", "pw");
    const std::size_t size = 1024 * 1024;
    // Two of one session are read side by side; a third is refused unread.
    auto a1 = let_in(a, size);
    auto a2 = let_in(a, size);
    RawConnection third(port());
    ASSERT_TRUE(third.send(head("/api/bridge", "application/json", a, size)));
    auto r = third.read_response(5s);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(json(r), kBusy);
    // Another session has its own two (from another address: a peer has two as well).
    auto b1 = let_in(b, size, "127.0.0.2");
    auto b2 = let_in(b, size, "127.0.0.2");
    // One of the first session's bodies arrives whole: its share is free again.
    const std::string body = R"({"command":"get_notifications","args":{"pad":")" +
                             std::string(size - 49, 'x') + R"("}})";
    ASSERT_EQ(body.size(), size);
    ASSERT_TRUE(a1->send(body));
    EXPECT_EQ(a1->read_response(5s).status, 200);
    auto a3 = let_in(a, size);
}

TEST_F(LanLargeBodies, SixtyFourMebibytesInAll) {
    const std::vector<std::string> keys = {"mobile.access", "customer.view", "customer.edit"};
    std::vector<std::string> tokens;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        add_account(name, "pw", keys);
        tokens.push_back(login(name, "pw"));
    }
    const std::string& e = tokens[4];
    // Four bodies of 16 MiB announced, of four sessions from four devices, are the whole
    // budget; the next, however small, waits.
    const std::size_t big = 16 * 1024 * 1024;
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(let_in(tokens[i], big, "127.0.0." + std::to_string(i + 2)));
    auto r = refused(e, kLarge, "127.0.0.9");
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(json(r), kBusy);
    const std::string& c = e;
    // A small body is no large one: it is read as ever.
    EXPECT_EQ(post_json("/api/bridge", R"({"command":"get_notifications","args":{}})", {bearer(c)})
                  .status,
              200);
    // A client that gives up frees its share once the server has seen it go.
    held.pop_back();
    bool in = false;
    for (int i = 0; i < 200 && !in; ++i) {
        RawConnection conn(port(), "127.0.0.9");
        ASSERT_TRUE(conn.send(head("/api/bridge", "application/json", c, big)));
        in = conn.read_bytes(kContinue.size(), 5s) == kContinue;
    }
    EXPECT_TRUE(in);
}

TEST_F(LanLargeBodies, TwoAtATimePerPeer) {
    const std::vector<std::string> keys = {"mobile.access", "customer.view", "customer.edit"};
    std::vector<std::string> tokens;
    for (const char* name : {"a", "b", "c"}) {
        add_account(name, "pw", keys);
        tokens.push_back(login(name, "pw"));
    }
    const std::size_t size = 1024 * 1024;
    // Three sessions on one device: two bodies at a time in all.
    auto a1 = let_in(tokens[0], size, "127.0.0.5");
    auto b1 = let_in(tokens[1], size, "127.0.0.5");
    auto r = refused(tokens[2], size, "127.0.0.5");
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(json(r), kBusy);
    // The same session from another device is read.
    auto c1 = let_in(tokens[2], size, "127.0.0.6");
    // A device's share is free again once one of its bodies is done with.
    a1.reset();
    bool in = false;
    for (int i = 0; i < 200 && !in; ++i) {
        RawConnection conn(port(), "127.0.0.5");
        ASSERT_TRUE(conn.send(head("/api/bridge", "application/json", tokens[2], size)));
        in = conn.read_bytes(kContinue.size(), 5s) == kContinue;
    }
    EXPECT_TRUE(in);
}

// Two low-role sessions that hold large bodies open by sending a byte each: a trainee with the
// signatures' upload key and a technician with the photos'.
class LanLargeBodyHolds : public LanLargeBodies {
  protected:
    void SetUp() override {
        LanLargeBodies::SetUp();
        add_small_store();
        add_role_account("trainee", "role-trainee", "e2");
        add_role_account("technician", "role-technician", "e1");
        add_role_account("desk", "role-receptionist");
    }
    // Serves with the given pace window; a start ends the sessions of the last run, so each
    // logs in again.
    void serve_with_window(std::chrono::milliseconds window) {
        options_.body_rate_window = window;
        restart_server();
        trainee_ = login("trainee", "pw-trainee");
        technician_ = login("technician", "pw-technician");
        desk_ = login("desk", "pw-desk");
    }
    // Holds: each sends its header, is let in, then sends one byte and no more.
    std::vector<std::unique_ptr<RawConnection>> holds;
    bool hold(const std::string& token, const std::string& from, bool signature) {
        auto c = std::make_unique<RawConnection>(port(), from);
        EXPECT_TRUE(c->send(
            signature ? head("/api/signatures", "application/json", token, kBig)
                      : head("/api/photos", "multipart/form-data; boundary=b", token, kBig)));
        if (c->read_bytes(kContinue.size(), 5s) != kContinue) return false;
        EXPECT_TRUE(c->send("{"));
        holds.push_back(std::move(c));
        return true;
    }
    // A photo of 200 KiB from a third session, on a device of its own.
    HttpResponse photo() {
        const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200 * 1024, 'p');
        const std::string form =
            "--XyZ\r\nContent-Disposition: form-data; name=\"customer_id\"\r\n\r\nc1"
            "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\n" +
            png + "\r\n--XyZ--\r\n";
        RawConnection c(port(), "127.0.0.4");
        EXPECT_TRUE(c.send("POST /api/photos HTTP/1.1\r\nHost: 127.0.0.1\r\n" + bearer(desk_) +
                           "\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
                           "Content-Length: " +
                           std::to_string(form.size()) + "\r\n\r\n" + form));
        return c.read_response(30s);
    }
    static constexpr std::size_t kBig = 16 * 1024 * 1024;
    std::string trainee_, technician_, desk_;
};

TEST_F(LanLargeBodyHolds, AQuarterIsKeptForASessionHoldingNone) {
    // No pace within the test's time: the holds stay open until the test lets them go.
    serve_with_window(std::chrono::hours(1));
    EXPECT_TRUE(hold(trainee_, "127.0.0.2", true));
    EXPECT_TRUE(hold(trainee_, "127.0.0.2", true));
    EXPECT_TRUE(hold(technician_, "127.0.0.3", false));
    // The technician's second would leave less than the reserve.
    auto r =
        refused(technician_, kBig, "127.0.0.3", "/api/photos", "multipart/form-data; boundary=b");
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(json(r), kBusy);
    // A third session's photo still gets in while they hold.
    auto p = photo();
    EXPECT_EQ(p.status, 200) << p.body;
    EXPECT_EQ(json(p).value("success", false), true);
}

TEST_F(LanLargeBodyHolds, AHoldThatStopsComingIsClosedAndGivesItsPlaceBack) {
    // Each window of a second must bring its 64 KiB; the holds bring one byte.
    serve_with_window(1s);
    ASSERT_TRUE(hold(trainee_, "127.0.0.2", true));
    ASSERT_TRUE(hold(trainee_, "127.0.0.2", true));
    ASSERT_TRUE(hold(technician_, "127.0.0.3", false));
    // Closed without an answer, long before their deadline at the least rate (256 s).
    for (auto& c : holds) EXPECT_TRUE(c->closed_within(60s));
    EXPECT_EQ(count("SELECT COUNT(*) FROM customer_photos"), 0);
    // Their places are free again (once the server has seen them go): the same sessions are
    // let in as at first.
    holds.clear();
    // Bounded by a time far beyond any wait, not by a count of tries that a fast refusal spends.
    auto hold_again = [&](const std::string& token, const std::string& from, bool signature) {
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        do {
            if (hold(token, from, signature)) return true;
        } while (std::chrono::steady_clock::now() < give_up);
        return false;
    };
    EXPECT_TRUE(hold_again(trainee_, "127.0.0.2", true));
    EXPECT_TRUE(hold_again(trainee_, "127.0.0.2", true));
    EXPECT_TRUE(hold_again(technician_, "127.0.0.3", false));
    // A body that keeps coming is read whole however long it takes.
    auto p = photo();
    EXPECT_EQ(p.status, 200) << p.body;
}

}  // namespace
}  // namespace pos::test
