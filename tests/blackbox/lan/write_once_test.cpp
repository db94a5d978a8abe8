// A device's write is done once, over the real LAN server: a checkout, a signature and a photo
// whose device left before reading the answer are retried with the same Idempotency-Key and
// leave one write and the first answer; the same key with another request is refused and
// changes nothing; another key, another account or no key writes again; a failed write keeps
// nothing, so its retry runs; a key outside its bounds is refused before any work.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/base64.hpp"
#include "lan/bridge_test_support.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

const Json kOtherRequest = {{"success", false}, {"error", "请求编号已用于其他内容"}};

std::string key_header(const std::string& key) {
    return "Idempotency-Key: " + key;
}

std::size_t files_in(const fs::path& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

class WriteOnce : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        add_small_store();
        exec(
            "UPDATE customers SET balance = 500 WHERE id = 'c1';"
            "INSERT INTO products (id, name, category, type, price, stock_quantity, created_at, "
            "updated_at) VALUES ('svc1', '面部护理', 'c', 'service', 100, NULL, '2024-01-01', "
            "'2024-01-01');"
            "INSERT INTO orders (id, order_no, created_by, created_at) VALUES ('o1', 'o1', 'e1', "
            "'2026-03-10')");
        token_ = login_role("desk", "role-manager", "e1");
    }

    // A member's sale of the service paid from the stored balance.
    static std::string sale(double price, double paid) {
        Json data{
            {"customer_id", "c1"},
            {"items", Json::array({line("service", "svc1", price, {{"technician_id", "e1"}})})},
            {"payments", Json::array({{{"method", "balance"}, {"amount", paid}}})}};
        return Json{{"command", "create_order"}, {"args", {{"data", data}}}}.dump();
    }

    std::vector<std::string> headers(const std::optional<std::string>& key,
                                     const std::string& token = "") const {
        std::vector<std::string> h{bearer(token.empty() ? token_ : token),
                                   "Content-Type: application/json"};
        if (key) h.push_back(key_header(*key));
        return h;
    }

    HttpResponse send(const std::string& path, const std::string& body,
                      const std::optional<std::string>& key, const std::string& token = "",
                      const std::string& type = "application/json") {
        auto h = headers(key, token);
        h[1] = "Content-Type: " + type;
        return http_request(port(), "POST", path, h, body);
    }

    // The device sends the request and leaves; its retry with the same key waits out the
    // first run (409 while it still runs) and gets the answer.
    HttpResponse leave_then_retry(const std::string& path, const std::string& body,
                                  const std::string& key,
                                  const std::string& type = "application/json") {
        auto h = headers(key);
        h[1] = "Content-Type: " + type;
        http_send_and_leave(port(), "POST", path, h, body);
        for (;;) {
            auto r = http_request(port(), "POST", path, h, body);
            if (r.status != 409) return r;
            EXPECT_EQ(json(r), (Json{{"success", false}, {"error", "请求正在处理，请稍后"}}));
            std::this_thread::yield();
        }
    }

    std::string money() {
        return std::to_string(count("SELECT COUNT(*) FROM orders")) + " orders, " +
               std::to_string(count("SELECT COUNT(*) FROM payments")) + " payments, balance " +
               text_of("SELECT CAST(balance AS TEXT) FROM customers WHERE id = 'c1'");
    }

    std::string token_;
};

TEST_F(WriteOnce, ARetriedCheckoutChargesOnceAndAnswersAsFirst) {
    const std::string cart = sale(100, 100);
    auto first = leave_then_retry("/api/bridge", cart, "cart-1");
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(money(), "2 orders, 1 payments, balance 400.0");
    // The answer names the one order stored and is the one kept with the key.
    std::string order = json(first)["order"]["id"];
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = ?1", {order}), 1);
    EXPECT_EQ(text_of("SELECT body FROM device_request_keys WHERE request_key = 'cart-1'"),
              first.body);

    // Every later retry answers the same bytes and changes nothing.
    auto again = send("/api/bridge", cart, "cart-1");
    EXPECT_EQ(again.status, first.status);
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(again.header("content-type"), first.header("content-type"));
    EXPECT_EQ(money(), "2 orders, 1 payments, balance 400.0");

    // The same key with another cart is refused, whether the cart or the command differs.
    for (const std::string& other :
         {sale(100, 90), sale(90, 90),
          Json{{"command", "create_customer"}, {"args", {{"data", {{"name", "新客"}}}}}}.dump()}) {
        auto r = send("/api/bridge", other, "cart-1");
        EXPECT_EQ(r.status, 422) << other;
        EXPECT_EQ(json(r), kOtherRequest);
    }
    EXPECT_EQ(money(), "2 orders, 1 payments, balance 400.0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 3);

    // Another key is another cart; without a key every request writes, as before.
    auto second = send("/api/bridge", cart, "cart-2");
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_NE(json(second)["order"]["id"], order);
    EXPECT_EQ(money(), "3 orders, 2 payments, balance 300.0");
    ASSERT_EQ(send("/api/bridge", cart, std::nullopt).status, 200);
    ASSERT_EQ(send("/api/bridge", cart, std::nullopt).status, 200);
    EXPECT_EQ(money(), "5 orders, 4 payments, balance 100.0");

    // Keys are the account's own: another device's same key is its own cart.
    std::string boss = login_role("boss", "role-manager", "e2");
    auto theirs = send("/api/bridge", cart, "cart-1", boss);
    ASSERT_EQ(theirs.status, 200) << theirs.body;
    EXPECT_NE(json(theirs)["order"]["id"], order);
    EXPECT_EQ(money(), "6 orders, 5 payments, balance 0.0");
}

TEST_F(WriteOnce, AFailedWriteKeepsNothingAndAnExpiredKeyRunsAgain) {
    // More than the balance: refused, nothing kept, so the same request may run again.
    const std::string cart = sale(600, 600);
    for (int i = 0; i < 2; ++i) {
        auto r = send("/api/bridge", cart, "cart-x");
        EXPECT_EQ(r.status, 200) << r.body;  // the checkout's own refusal form
        EXPECT_TRUE(json(r).contains("error")) << r.body;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM device_request_keys"), 0);
    EXPECT_EQ(money(), "1 orders, 0 payments, balance 500.0");
    exec("UPDATE customers SET balance = 700 WHERE id = 'c1'");
    auto paid = send("/api/bridge", cart, "cart-x");
    ASSERT_EQ(paid.status, 200) << paid.body;
    EXPECT_TRUE(json(paid).contains("order")) << paid.body;
    EXPECT_EQ(money(), "2 orders, 1 payments, balance 100.0");

    // An answer older than a day no longer counts: the key is free again.
    exec("UPDATE device_request_keys SET created_at = '2000-01-01 00:00:00'");
    exec("UPDATE customers SET balance = 700 WHERE id = 'c1'");
    ASSERT_EQ(send("/api/bridge", cart, "cart-x").status, 200);
    EXPECT_EQ(money(), "3 orders, 2 payments, balance 100.0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM device_request_keys"), 1);
}

TEST_F(WriteOnce, AKeyOutsideItsBoundsIsRefusedBeforeAnyWork) {
    const std::string cart = sale(100, 100);
    for (const std::string& key :
         {std::string(129, 'k'), std::string("a b"), std::string("键"), std::string("")}) {
        auto r = send("/api/bridge", cart, key);
        EXPECT_EQ(r.status, 400) << key;
        EXPECT_EQ(json(r), (Json{{"success", false}, {"error", "请求编号无效"}})) << key;
        auto s = send("/api/signatures", R"({"order_id":"o1","image_data":"x"})", key);
        EXPECT_EQ(s.status, 400) << key;
    }
    EXPECT_EQ(money(), "1 orders, 0 payments, balance 500.0");
    ASSERT_EQ(send("/api/bridge", cart, std::string(128, 'k')).status, 200);
    EXPECT_EQ(money(), "2 orders, 1 payments, balance 400.0");
}

TEST_F(WriteOnce, TheBridgesOwnReadsKeepNoAnswer) {
    // A read answered by the bridge's own query is read afresh whatever key it carries.
    auto read = [&](const std::string& id) {
        return send("/api/bridge", Json{{"command", "get_customer"}, {"args", {{"id", id}}}}.dump(),
                    "read-1");
    };
    auto first = read("c1");
    ASSERT_EQ(first.status, 200) << first.body;
    exec("UPDATE customers SET name = '林女士' WHERE id = 'c1'");
    EXPECT_EQ(json(read("c1"))["name"], "林女士");
    EXPECT_EQ(read("c2").status, 200);
    EXPECT_EQ(count("SELECT COUNT(*) FROM device_request_keys"), 0);
}

TEST_F(WriteOnce, RetriedSignaturesAndPhotosStoreOneFile) {
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "signature-bytes";
    auto signature = [&](const std::string& bytes) {
        return Json{{"order_id", "o1"}, {"image_data", base64_encode(bytes)}}.dump();
    };
    auto photo = [&](const std::string& bytes) {
        return "--XyZ\r\nContent-Disposition: form-data; name=\"customer_id\"\r\n\r\nc1\r\n"
               "--XyZ\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\n" +
               bytes + "\r\n--XyZ--\r\n";
    };
    struct Case {
        std::string path;
        std::function<std::string(const std::string&)> body;
        std::string type;
        fs::path dir;
    } cases[] = {
        {"/api/signatures", signature, "application/json", data_dir() / "signatures"},
        {"/api/photos", photo, "multipart/form-data; boundary=XyZ", data_dir() / "photos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string body = c.body(png);
        auto first = leave_then_retry(c.path, body, "pic-1" + c.path, c.type);
        ASSERT_EQ(first.status, 200) << first.body;
        EXPECT_EQ(files_in(c.dir), 1u);
        auto again = send(c.path, body, "pic-1" + c.path, "", c.type);
        EXPECT_EQ(again.status, 200);
        EXPECT_EQ(again.body, first.body);
        EXPECT_EQ(files_in(c.dir), 1u);

        auto other = send(c.path, c.body(png + "-other"), "pic-1" + c.path, "", c.type);
        EXPECT_EQ(other.status, 422);
        EXPECT_EQ(json(other), kOtherRequest);
        EXPECT_EQ(files_in(c.dir), 1u);

        ASSERT_EQ(send(c.path, body, "pic-2" + c.path, "", c.type).status, 200);
        EXPECT_EQ(files_in(c.dir), 2u);
        ASSERT_EQ(send(c.path, body, std::nullopt, "", c.type).status, 200);
        EXPECT_EQ(files_in(c.dir), 3u);
    }
    // A key used for a signature is not a photo's.
    auto crossed = send("/api/photos", photo(png), "pic-1/api/signatures", "",
                        "multipart/form-data; boundary=XyZ");
    EXPECT_EQ(crossed.status, 422);
    EXPECT_EQ(files_in(data_dir() / "photos"), 3u);
}

}  // namespace
}  // namespace pos::test
