/*
 * Runs the harness as a program of its own on the store directory of this test, then checks what
 * it prints and what the tables hold afterwards. Rows are seeded in-process, two JSON commands go
 * in through the lines mode, and the order id read from the first answer feeds two single void
 * calls. The time is handed over in an environment variable, which teardown removes so that it
 * does not outlast the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "order_fixture.hpp"

namespace pos::test {
namespace {

class OrderHarness : public OrderStore {
  protected:
    void TearDown() override {
        ::unsetenv("HARLUN_NOW");
        OrderStore::TearDown();
    }
};

// The till's whole road through the harness binary on one store file: checkout, list, void.
TEST_F(OrderHarness, CheckoutListAndVoidThroughTheLinesMode) {
    add_customer("c1", "王丽", 0, 50);
    add_product("g1", "精华液", "product", 100, "4");
    ::setenv("HARLUN_NOW", "2026-03-10 10:00:00", 1);
    // Two pieces at 100 make 200, paid as 50 from the balance, which empties it, and 150 in cash.
    Json data{{"customer_id", "c1"},
              {"items", {line("product", "g1", 100, {{"quantity", 2}})}},
              {"payments", {pay("balance", 50), pay("cash", 150)}}};
    std::string script = Json{{"cmd", "create_order"}, {"args", {{"data", data}}}}.dump() + "\n" +
                         Json{{"cmd", "get_orders"}, {"args", {{"customerId", "c1"}}}}.dump() +
                         "\n";
    std::istringstream out(run_harness(home(), {"lines"}, script));
    std::vector<Json> answers;
    // Only lines that open a JSON object count as answers; other output is skipped.
    for (std::string l; std::getline(out, l);)
        if (l.starts_with("{")) answers.push_back(Json::parse(l));
    ASSERT_EQ(answers.size(), 2u);
    const Json& d = answers[0]["ok"];
    EXPECT_TRUE(d["order"]["order_no"].get<std::string>().starts_with("ORD20260310100000"));
    EXPECT_EQ(d["order"]["final_amount"], 200.0);
    EXPECT_EQ(answers[1]["ok"]["total"], 1);
    EXPECT_EQ(answers[1]["ok"]["data"][0]["has_signature"], false);
    std::string id = d["order"]["id"];

    std::string voided = run_harness(home(), {"call", "void_order", Json{{"id", id}}.dump()});
    EXPECT_NE(voided.find(R"({"ok":null})"), std::string::npos) << voided;
    // The void puts back both sides of the sale: the two pieces bring the stock to 4 again, and
    // the balance returns to 50.
    EXPECT_EQ(value("SELECT (SELECT stock_quantity FROM products WHERE id = 'g1') || ' ' || "
                    "(SELECT balance FROM customers WHERE id = 'c1')"),
              "'4 50.0'");
    std::string again = run_harness(home(), {"call", "void_order", Json{{"id", id}}.dump()});
    EXPECT_NE(again.find(R"({"err":"订单已作废"})"), std::string::npos) << again;
}

}  // namespace
}  // namespace pos::test
