// A store that stays locked through a device's whole wait (another program's writer, a long
// write of the store PC) is told as busy, never as a fault of the service: 503 with
// Retry-After and "数据库正忙，请稍后重试", nothing written, and the same cart with its key
// goes through once the lock is free.
#include <gtest/gtest.h>

#include "db/sqlite.hpp"
#include "lan/bridge_test_support.hpp"

namespace pos::test {
namespace {

class BusyStore : public BridgeFixture {};

TEST_F(BusyStore, ACheckoutThatFindsTheStoreLockedIsAnswered503AndItsRetryGoesThrough) {
    add_small_store();
    exec(
        "UPDATE customers SET balance = 500 WHERE id = 'c1';"
        "INSERT INTO products (id, name, category, type, price, stock_quantity, created_at, "
        "updated_at) VALUES ('svc1', '面部护理', 'c', 'service', 100, NULL, '2024-01-01', "
        "'2024-01-01')");
    const std::string token = login_role("desk", "role-manager", "e1");
    Json data{{"customer_id", "c1"},
              {"items", Json::array({line("service", "svc1", 100, {{"technician_id", "e1"}})})},
              {"payments", Json::array({{{"method", "balance"}, {"amount", 100}}})}};
    const std::string cart = Json{{"command", "create_order"}, {"args", {{"data", data}}}}.dump();
    const std::vector<std::string> headers{bearer(token), "Content-Type: application/json",
                                           "Idempotency-Key: cart-busy"};
    auto money = [&] {
        return std::to_string(count("SELECT COUNT(*) FROM orders")) + " orders, balance " +
               text_of("SELECT CAST(balance AS TEXT) FROM customers WHERE id = 'c1'");
    };
    const std::string before = money();
    {
        // Another program's writer holds the lock for as long as the device waits; the wait
        // is cut short here so that the test need not sit out the program's 5 s.
        LongLockWait short_wait(std::chrono::milliseconds(100));
        auto other = db::Connection::open(db_file());
        ASSERT_TRUE(other) << other.error();
        ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));
        auto r = http_request(port(), "POST", "/api/bridge", headers, cart);
        EXPECT_EQ(r.status, 503) << r.body;
        EXPECT_EQ(r.header("retry-after"), "1");
        EXPECT_EQ(json(r), (Json{{"success", false}, {"error", "数据库正忙，请稍后重试"}}));
        ASSERT_TRUE(other->exec("ROLLBACK"));
    }
    EXPECT_EQ(money(), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM device_request_keys"), 0);

    auto again = http_request(port(), "POST", "/api/bridge", headers, cart);
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = ?1",
                    {std::string(json(again)["order"]["id"])}),
              1);
    EXPECT_EQ(text_of("SELECT CAST(balance AS TEXT) FROM customers WHERE id = 'c1'"), "400.0");
}

}  // namespace
}  // namespace pos::test
