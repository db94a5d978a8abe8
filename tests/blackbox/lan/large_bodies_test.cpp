// Large bodies only for uploaders: a body above 64 KiB is read only for a staff session that
// holds the route's upload key (the checkout key for signatures, the customer keys for photos
// and the bridge); every other caller, the shared guest account included, gets 413 before a
// byte of it is read. An uploader reads at most two large bodies at a time, and all of them
// together at most 64 MiB; past that 503.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "lan/lan_fixture.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLarge = 64 * 1024 + 1;
const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

class LanLargeBodies : public ApiOnlyFixture {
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
    std::unique_ptr<RawConnection> let_in(const std::string& token, std::size_t size) {
        auto c = std::make_unique<RawConnection>(port());
        EXPECT_TRUE(c->send(head("/api/bridge", "application/json", token, size)));
        EXPECT_EQ(c->read_bytes(kContinue.size(), 5s), kContinue);
        return c;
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
    // Another session has its own two.
    auto b1 = let_in(b, size);
    auto b2 = let_in(b, size);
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
    add_account("a", "pw", keys);
    add_account("b", "pw", keys);
    add_account("c", "pw", keys);
    const std::string a = login("a", "pw"), b = login("b", "pw"), c = login("c", "pw");
    // Four bodies of 16 MiB announced are the whole budget; the next, however small, waits.
    const std::size_t big = 16 * 1024 * 1024;
    std::vector<std::unique_ptr<RawConnection>> held;
    for (const auto* token : {&a, &a, &b, &b}) held.push_back(let_in(*token, big));
    RawConnection over(port());
    ASSERT_TRUE(over.send(head("/api/bridge", "application/json", c, kLarge)));
    auto r = over.read_response(5s);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(json(r), kBusy);
    // A small body is no large one: it is read as ever.
    EXPECT_EQ(post_json("/api/bridge", R"({"command":"get_notifications","args":{}})", {bearer(c)})
                  .status,
              200);
    // A client that gives up frees its share once the server has seen it go.
    held.pop_back();
    bool in = false;
    for (int i = 0; i < 200 && !in; ++i) {
        RawConnection conn(port());
        ASSERT_TRUE(conn.send(head("/api/bridge", "application/json", c, big)));
        in = conn.read_bytes(kContinue.size(), 5s) == kContinue;
    }
    EXPECT_TRUE(in);
}

}  // namespace
}  // namespace pos::test
