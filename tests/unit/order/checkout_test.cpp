/*
 * Runs sales through the checkout command and compares the JSON answer, the stored rows or the
 * error text with worked-out values. Most tests are table driven: a row gives the input and one
 * expected text, and that text also decides whether the sale should succeed or be refused. For a
 * refusal the tables are captured before and after and must match, so a failed sale may leave
 * nothing behind. Payments have to agree with the amount due, so the tests work that amount out
 * first; a wrong sum would bring the payment error instead of the one wanted. Expected timestamps
 * and order numbers rely on the fixture's clock standing at 2026-03-10 10:00:00.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <map>

#include "order_fixture.hpp"

namespace pos::test {
namespace {

// Adds nothing to OrderStore; the name becomes the gtest suite name, and gtest builds a new object
// for each TEST_F. Tests reuse ids such as c1 and s1 and count whole tables, so they depend on
// starting from a store without another test's rows.
class Checkout : public OrderStore {};

// A line's subtotal is price times quantity times discount rate, rounded to cents. The expected
// text chooses the path: a leading digit means an accepted sale, anything else is the exact
// refusal.
TEST_F(Checkout, PricesEachLineAndRefusesValuesOutOfBounds) {
    struct Case {
        Json extra;
        double price;
        std::string expect;  // subtotal as text, or the error
    };
    // 99.9 x 2 x 0.85 gives 169.83. The double nearest 1.005 lies just below it, so it rounds down
    // to 1.0, while 0.125 is exact and rounds up to 0.13. The rest sit on the bounds: quantities 1
    // and 9999 pass but 0 and 10000 do not, price 999999 passes but 999999.5 does not, and a
    // discount rate of 0 is a valid free line.
    const Case cases[] = {
        {{{"quantity", 2}, {"discount_rate", 0.85}}, 99.9, "169.83"},
        {{}, 1.005, "1.0"},
        {{}, 0.125, "0.13"},
        {{{"discount_rate", 0}}, 50, "0.0"},
        {{{"quantity", 9999}}, 0, "0.0"},
        {{}, 999999, "999999.0"},
        {{{"quantity", 0}}, 1, "数量无效: 0"},
        {{{"quantity", 10000}}, 1, "数量无效: 10000"},
        {{{"quantity", -1}}, 1, "数量无效: -1"},
        {{}, 999999.5, "价格无效: 999999.5"},
        {{}, -1, "价格无效: -1"},
        {{}, 1000000, "价格无效: 1000000"},
        {{{"discount_rate", 1.5}}, 10, "折扣率无效: 1.5"},
        {{{"discount_rate", -0.01}}, 10, "折扣率无效: -0.01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        Json item = line("package", "k1", c.price, c.extra);
        // The Chinese messages start with a byte above 0x7F, which is negative where char is
        // signed; isdigit is undefined for such values, hence the cast.
        bool error = !std::isdigit(static_cast<unsigned char>(c.expect[0]));
        if (error) {
            std::string before = snapshot();
            // The payments are left empty on purpose. A quantity of 10000 at price 1 would also
            // fail the payment check, so getting the quantity text shows that lines are checked
            // before payments.
            EXPECT_EQ(checkout_err({{"items", {item}}, {"payments", Json::array()}}), c.expect);
            EXPECT_EQ(snapshot(), before);
            continue;
        }
        // The expected subtotal is also the cash paid, so the sale balances exactly.
        double sub = std::stod(c.expect);
        Json d = checkout({{"items", {item}}, {"payments", {pay("cash", sub)}}});
        // Comparing the dumped text checks the JSON type too: an integer would dump as 1, not 1.0.
        EXPECT_EQ(d["items"][0]["subtotal"].dump(), c.expect);
        EXPECT_EQ(d["order"]["total_amount"].get<double>(), sub);
    }
}

TEST_F(Checkout, ServiceLinesEarnTheStoreWideRateOnlyWithATechnician) {
    add_product("s1", "面部护理", "service", 199);
    add_product("s2", "按摩", "service", 100);
    add_product("g1", "精华液", "product", 50, "9");
    add_employee("e1", "李技师");
    // For s1 the rate must come from r2. r1 is active but was updated earlier, and r3 is newer but
    // inactive. r4 is active but bound to employee e1, so s2 has no store-wide rate and earns
    // nothing even when e1 does the work.
    sql("INSERT INTO service_commission_rates (id, service_id, employee_id, commission_rate, "
        "is_active, created_at, updated_at) VALUES "
        "('r1', 's1', NULL, 0.1, 1, '2026-01-01', '2026-01-01 00:00:00'),"
        "('r2', 's1', NULL, 0.3, 1, '2026-01-01', '2026-02-01 00:00:00'),"
        "('r3', 's1', NULL, 0.9, 0, '2026-01-01', '2026-03-01 00:00:00'),"
        "('r4', 's2', 'e1', 0.5, 1, '2026-01-01', '2026-03-01 00:00:00')");
    // The five lines cover a service with a technician, without one, with no store-wide rate, with
    // an empty technician id, and a product. Their sum is 199 + 199 + 100 + 199 + 50 = 747.
    Json ok = checkout(
        {{"items",
          {line("service", "s1", 199, {{"technician_id", "e1"}}), line("service", "s1", 199),
           line("service", "s2", 100, {{"technician_id", "e1"}}),
           line("service", "s1", 199, {{"technician_id", ""}}),
           line("product", "g1", 50, {{"technician_id", "e1"}})}},
         {"payments", {pay("cash", 747)}}});
    ASSERT_EQ(ok["items"].size(), 5u);
    // The key joins the item id with the dumped technician id. Dumping keeps null apart from an
    // empty string, so the three s1 lines get three different keys.
    std::map<std::string, std::pair<double, double>> got;
    for (const auto& i : ok["items"])
        got[i["item_id"].get<std::string>() + "/" + i["technician_id"].dump()] = {
            i["commission_rate"], i["commission_amount"]};
    // 199 x 0.3 = 59.7. The extra parentheses keep the macro from splitting its arguments at the
    // comma inside the braces.
    EXPECT_EQ(got["s1/\"e1\""], (std::pair{0.3, 59.7}));
    EXPECT_EQ(got["s1/null"], (std::pair{0.0, 0.0}));
    EXPECT_EQ(got["s2/\"e1\""], (std::pair{0.0, 0.0}));
    // An empty technician id counts as given and earns the rate; the line where the field is
    // absent earns 0.
    EXPECT_EQ(got["s1/\"\""], (std::pair{0.3, 59.7}));
    EXPECT_EQ(got["g1/\"e1\""], (std::pair{0.0, 0.0}));
    for (const auto& i : ok["items"]) {
        // The name is filled in for all three e1 lines, including the s2 and g1 lines that earn no
        // commission.
        if (i["technician_id"] == "e1") {
            EXPECT_EQ(i["technician_name"], "李技师");
        }
    }
}

TEST_F(Checkout, CouponsOfEveryTypeAndTheirRefusals) {
    add_customer("c1", "王丽");
    add_customer("c2", "张敏");
    struct Case {
        std::string name;
        std::string type;
        double value;
        std::string extra;
        double total;
        std::string customer;
        std::string expect;  // coupon discount as text, or the error
    };
    // A percentage value is the share taken off: 15 % of 199.5 is 29.925, cut to 20 by the cap,
    // and a cap of 0 means no cap. The other types take a fixed amount, limited to the total, so
    // 50 off 30 gives 30. Both the start and the end date are inclusive, as the two rows dated on
    // the fixture's day show. An inactive coupon is not an error; it just gives nothing.
    const Case cases[] = {
        {"percentage capped", "percentage", 15, "max_discount = 20", 199.5, "c1", "20.0"},
        {"percentage uncapped", "percentage", 15, "", 199.5, "c1", "29.925"},
        {"percentage cap 0", "percentage", 15, "max_discount = 0", 199.5, "c1", "29.925"},
        {"fixed above total", "fixed", 50, "", 30, "c1", "30.0"},
        // Stored before the coupon form checked its bounds: never more than the subtotal.
        {"a 120 % coupon of old", "percentage", 120, "", 426, "c1", "426.0"},
        {"service", "service", 20, "", 30, "c1", "20.0"},
        {"gift", "gift", 20, "", 10, "c1", "10.0"},
        {"first day", "fixed", 5, "start_date = '2026-03-10'", 30, "c1", "5.0"},
        {"last day", "fixed", 5, "end_date = '2026-03-10'", 30, "c1", "5.0"},
        {"not started", "fixed", 5, "start_date = '2026-03-11'", 30, "c1",
         "优惠券已过期或尚未生效"},
        {"expired", "fixed", 5, "end_date = '2026-03-09'", 30, "c1", "优惠券已过期或尚未生效"},
        {"used up", "fixed", 5, "used_count = 100", 30, "c1", "优惠券已用完"},
        {"min spend short", "fixed", 5, "min_spend = 300", 299.99, "c1",
         "消费金额未达到最低要求 300.00"},
        {"min spend met", "fixed", 5, "min_spend = 300", 300, "c1", "5.0"},
        {"inactive ignored", "fixed", 5, "is_active = 0", 30, "c1", "0.0"},
        {"limit reached", "fixed", 5, "", 30, "c2", "该优惠券已达到每人使用上限"},
        {"limit 2 with one use", "fixed", 5, "per_customer_limit = 2", 30, "c2", "5.0"},
        {"null limit reads 1", "fixed", 5, "per_customer_limit = NULL", 30, "c2",
         "该优惠券已达到每人使用上限"},
        {"walk-in", "fixed", 5, "", 30, "", "Failed to record coupon usage: "},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh coupon for each case, so uses and limits of one case do not reach the next.
        std::string id = "k" + std::to_string(++n);
        add_coupon(id, c.type, c.value, c.extra);
        // c2 has used every coupon once, on an earlier order.
        sql("INSERT INTO orders (id, order_no, customer_id, created_at) VALUES ('old" + id +
            "', 'OLD" + id + "', 'c2', '2026-01-01 00:00:00')");
        // The per-customer limit is judged from these rows. c1 has none and passes with the same
        // kind of coupon that c2 is refused; with a limit of 2, c2's single earlier use still
        // leaves room for one more.
        sql("INSERT INTO coupon_usage (id, coupon_id, customer_id, order_id, discount_amount, "
            "created_at) VALUES ('u" +
            id + "', '" + id + "', 'c2', 'old" + id + "', 1, '2026-01-01 00:00:00')");
        Json data{{"items", {line("package", "k", c.total)}}, {"coupon_id", id}};
        // An empty customer leaves the key out altogether, which makes the sale a walk-in.
        if (!c.customer.empty()) data["customer_id"] = c.customer;
        bool error = !std::isdigit(static_cast<unsigned char>(c.expect[0]));
        std::string before = snapshot();
        if (error) {
            // Refused before the amounts are settled, except a use that cannot be recorded.
            bool late = c.expect.starts_with("Failed");
            // The walk-in gets as far as writing the coupon use, which comes after the payment
            // check, so it must pay the discounted 30 - 5 = 25. Paying 30 would be refused earlier
            // with a different text.
            data["payments"] = Json::array({pay("cash", late ? c.total - c.value : c.total)});
            std::string e = checkout_err(data);
            // A prefix is enough because the "Failed to record coupon usage" row leaves out the
            // database's own message that follows it.
            EXPECT_TRUE(e.starts_with(c.expect)) << e;
            EXPECT_EQ(snapshot(), before);
            continue;
        }
        double discount = std::stod(c.expect);
        // The discount itself keeps its fraction, such as 29.925; rounding to cents is done on
        // what remains to be paid. With the 120 % coupon the discount stops at 426 and the amount
        // due is 0.
        double due = std::max(std::round((c.total - discount) * 100) / 100, 0.0);
        data["payments"] = Json::array({pay("cash", due)});
        Json d = checkout(data);
        EXPECT_EQ(d["order"]["discount_amount"].dump(), c.expect);
        EXPECT_EQ(d["order"]["final_amount"].get<double>(), due);
        std::string oid = d["order"]["id"];
        // A coupon that took nothing off must not be used up: no usage row for this order and no
        // rise in used_count.
        std::int64_t uses = discount > 0 ? 1 : 0;
        EXPECT_EQ(count("SELECT COUNT(*) FROM coupon_usage WHERE order_id = '" + oid + "'"), uses);
        EXPECT_EQ(count("SELECT used_count FROM coupons WHERE id = '" + id + "'") -
                      (c.extra == "used_count = 100" ? 100 : 0),
                  uses);
    }
}

// The order's discount is the sum of both kinds, 20 + 10 = 30, so 70 is due from 100.
TEST_F(Checkout, CouponAndManualDiscountAddUpAndAnUnknownCouponIsIgnored) {
    add_customer("c1", "王丽");
    add_coupon("k1", "fixed", 20);
    Json d = checkout({{"customer_id", "c1"},
                       {"items", {line("package", "x", 100)}},
                       {"payments", {pay("cash", 70)}},
                       {"coupon_id", "k1"},
                       {"discount_amount", 10}});
    EXPECT_EQ(d["order"]["discount_amount"], 30.0);
    // The usage row holds the coupon's own share, not the order's combined 30.
    EXPECT_EQ(real("SELECT discount_amount FROM coupon_usage"), 20.0);
    // An unknown coupon id gives no error, and a manual discount of -5 counts as 0 instead of
    // raising the price, so the full 100 is due.
    Json e = checkout({{"customer_id", "c1"},
                       {"items", {line("package", "x", 100)}},
                       {"payments", {pay("cash", 100)}},
                       {"coupon_id", "nope"},
                       {"discount_amount", -5}});
    EXPECT_EQ(e["order"]["discount_amount"], 0.0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM coupon_usage"), 1);
}

TEST_F(Checkout, PointsSpentEarnedAndBounded) {
    add_customer("c1", "王丽", 1000);
    struct Case {
        std::string rate;  // stored points_rate, "" for no row
        double total, discount;
        std::int64_t points;
        double due;
        std::int64_t earned;
    };
    // 100 points are worth 1.00. In the first row 199.5 - 20 = 179.5, and 500 points bring the
    // amount due to 174.5. Points are earned on the 179.5, before the points are taken off, and
    // the fraction is dropped: 179 at rate 1, and 89 from 89.75 at rate 0.5. A missing rate reads
    // as 1, an unreadable one as 0. In the last row 1000 points, worth 10, meet a total of 3, and
    // the due stops at 0.
    const Case cases[] = {
        {"1", 199.5, 20, 500, 174.5, 179}, {"0.5", 199.5, 20, 500, 174.5, 89},
        {"2", 100, 0, 0, 100, 200},        {"", 100, 0, 0, 100, 100},
        {"abc", 100, 0, 0, 100, 0},        {"1", 3, 0, 1000, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate + " " + std::to_string(c.points));
        // Clear the previous case's rate first, so that an empty rate really means no row.
        sql("DELETE FROM settings WHERE key = 'points_rate'");
        if (!c.rate.empty())
            sql("INSERT INTO settings (key, value, created_at, updated_at) VALUES "
                "('points_rate', '" +
                c.rate + "', '2026-01-01', '2026-01-01')");
        // Earlier cases changed the points; the expected balance below starts from 1000.
        sql("UPDATE customers SET points = 1000");
        // When nothing is due the payment list is empty rather than holding a payment of 0.
        Json data{{"customer_id", "c1"},
                  {"items", {line("package", "x", c.total)}},
                  {"payments", c.due > 0 ? Json::array({pay("cash", c.due)}) : Json::array()},
                  {"points_used", c.points},
                  {"discount_amount", c.discount}};
        Json d = checkout(data);
        EXPECT_EQ(d["order"]["final_amount"].get<double>(), c.due);
        EXPECT_EQ(d["order"]["points_earned"], c.earned);
        EXPECT_EQ(d["order"]["payment_status"], "paid");
        // First row: 1000 + 179 - 500 = 679. In the last row all 1000 points are taken though 300
        // would have covered the sale, leaving just the 3 earned.
        EXPECT_EQ(count("SELECT points FROM customers WHERE id = 'c1'"),
                  1000 + c.earned - c.points);
    }

    // With 100 points left, asking for 101 is the smallest overdraw. An empty customer id is
    // treated like a missing one: a walk-in cannot spend points.
    sql("UPDATE customers SET points = 100");
    const std::pair<Json, std::string> refusals[] = {
        {{{"customer_id", "c1"}, {"points_used", -1}}, "积分无效: -1"},
        {{{"points_used", 10}}, "散客不能使用积分"},
        {{{"customer_id", ""}, {"points_used", 10}}, "散客不能使用积分"},
        {{{"customer_id", "c1"}, {"points_used", 101}}, "积分不足: 当前积分 100"},
    };
    for (const auto& [extra, text] : refusals) {
        Json data{{"items", {line("package", "x", 10)}}, {"payments", {pay("cash", 10)}}};
        for (auto& [k, v] : extra.items()) data[k] = v;
        std::string before = snapshot();
        EXPECT_EQ(checkout_err(data), text);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Checkout, PaymentsWithinATenthAndTheResultingStatus) {
    struct Case {
        double due;
        std::vector<double> paid;
        std::string expect;
    };
    // A gap of up to 0.10 either way is accepted, 0.11 is not. Within that gap the status depends
    // on what was paid: at least the due is paid, less is partial, nothing is unpaid. So 99.95 of
    // 100 is partial, 100.1 is paid, and 0.08 with no payment passes the check but stays unpaid. A
    // sale with nothing due is paid without any payment.
    const Case cases[] = {
        {100, {99.95}, "partial"},
        {100, {99.9}, "partial"},
        {100, {100.1}, "paid"},
        {100, {60, 40}, "paid"},
        {100, {99.89}, "支付总额 (99.89) 与应付金额 (100.00) 不一致"},
        {100, {50}, "支付总额 (50.00) 与应付金额 (100.00) 不一致"},
        {100, {}, "支付总额 (0.00) 与应付金额 (100.00) 不一致"},
        {0.08, {}, "unpaid"},
        {0, {}, "paid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        // Built explicitly as an array; a default Json is null, and that is what the cases with no
        // payments would otherwise send.
        Json pays = Json::array();
        for (double p : c.paid) pays.push_back(pay("wechat", p));
        Json data{{"items", {line("package", "x", c.due)}}, {"payments", pays}};
        // The status words are ASCII, so this prefix marks the rows that expect a refusal.
        if (c.expect.starts_with("支付")) {
            std::string before = snapshot();
            EXPECT_EQ(checkout_err(data), c.expect);
            EXPECT_EQ(snapshot(), before);
        } else {
            EXPECT_EQ(checkout(data)["order"]["payment_status"], c.expect);
        }
    }
}

// Stock falls for the goods sold and for what the services use up, and each movement leaves an
// inventory_records row with the stock before and after.
TEST_F(Checkout, GoodsAndConsumablesLeaveStockWithTheirLedgerRows) {
    add_product("g1", "精华液", "product", 168, "5");
    add_product("g2", "面霜", "product", 88, "NULL");
    add_product("g3", "旧货", "product", 10, "3", 0);
    add_product("s1", "面部护理", "service", 298);
    add_product("m1", "精油", "consumable", 0, "10");
    add_product("m2", "面膜", "consumable", 0, "10", 0);
    add_consumable_use("s1", "m1", "3");
    add_consumable_use("s1", "m2", "1");
    add_employee("e1", "李技师");

    // g1 appears on two lines, so the second must start from the stock the first left. The total
    // is 336 + 596 + 504 + 10 = 1446.
    Json d = checkout({{"items",
                        {line("product", "g1", 168, {{"quantity", 2}}),
                         line("service", "s1", 298, {{"quantity", 2}}),
                         line("product", "g1", 168, {{"quantity", 3}, {"technician_id", "e1"}}),
                         line("product", "g3", 10)}},
                       {"payments", {pay("cash", 1446)}}});
    std::string oid = d["order"]["id"];
    // g1 goes 5 - 2 - 3 = 0. One s1 uses 3 of m1, so two of them take 6 and leave 4. g3 and m2
    // were both added with a final 0: g3 is still sold and counted down, while m2 is not drawn on
    // at all.
    EXPECT_EQ(count("SELECT stock_quantity FROM products WHERE id = 'g1'"), 0);
    EXPECT_EQ(count("SELECT stock_quantity FROM products WHERE id = 'g3'"), 2);
    EXPECT_EQ(count("SELECT stock_quantity FROM products WHERE id = 'm1'"), 4);
    EXPECT_EQ(count("SELECT stock_quantity FROM products WHERE id = 'm2'"), 10);
    EXPECT_EQ(value("SELECT updated_at FROM products WHERE id = 'm1'"), "'2026-03-10 10:00:00'");
    auto c = conn();
    // Joining the columns gives one comparable string for each row. In SQLite a NULL in a
    // concatenation makes the whole result NULL, so these columns must all be filled. The
    // reference_id comparison prints 1 when the row points at this order.
    auto rows = c.query_list(
        "SELECT product_id || ' ' || type || ' ' || quantity || ' ' || before_quantity || ' ' || "
        "after_quantity || ' ' || reason || ' ' || operator_id || ' ' || (reference_id = ?1) || "
        "' ' || created_at FROM inventory_records ORDER BY rowid",
        {oid}, [](const db::Row& r) { return r.text(0); });
    ASSERT_TRUE(rows) << rows.error();
    // Rows come in the order written: goods first, then consumables, although the service was the
    // second line of the sale. The second g1 row starts at 3, where the first ended. The operator
    // is the line's technician if it names one, otherwise the cashier label; consumables are
    // booked to the system label.
    EXPECT_EQ(*rows, (std::vector<std::string>{
                         "g1 out 2 5 3 销售出库 收银员 1 2026-03-10 10:00:00",
                         "g1 out 3 3 0 销售出库 李技师 1 2026-03-10 10:00:00",
                         "g3 out 1 3 2 销售出库 收银员 1 2026-03-10 10:00:00",
                         "m1 out 6 10 4 服务耗材消耗 系统 1 2026-03-10 10:00:00",
                     }));

    // These follow on from the sale above: g1 is at 0 and m1 at 4, short of the 6 that two
    // services need. Unset stock, as on g2, and an unknown product are refused as out of stock
    // too. The message shows the name sent with the line, not the product's stored name. A
    // consumable sold as a line of its own is turned down when the order item is written.
    const std::pair<Json, std::string> refusals[] = {
        {line("product", "g1", 1), "库存不足: 商品 品g1"},
        {line("product", "g2", 1), "库存不足: 商品 品g2"},
        {line("product", "nope", 1), "库存不足: 商品 品nope"},
        {line("service", "s1", 1, {{"quantity", 2}}), "耗材库存不足: 精油 (需要 6 个)"},
        {line("consumable", "m1", 1), "Failed to create order item: "},
    };
    for (const auto& [item, text] : refusals) {
        SCOPED_TRACE(text);
        std::string before = snapshot();
        // The free first line puts a valid item ahead of the failing one. The payment is price
        // times quantity, with 1 when the line has no quantity, so the amounts agree.
        std::string e = checkout_err(
            {{"items", {line("package", "x", 0), item}},
             {"payments", {pay("cash", item["price"].get<double>() * item.value("quantity", 1))}}});
        EXPECT_TRUE(e.starts_with(text)) << e;
        EXPECT_EQ(snapshot(), before);
    }

    // A consumable row that cannot be read fails the checkout instead of being skipped.
    sql("UPDATE products SET stock_quantity = 100 WHERE id = 'm1'");
    // The stock was raised to 100 first, so a shortage cannot be the reason for the failure.
    // SQLite keeps text that is not a number even in a numeric column, which makes the row
    // unreadable as an integer.
    sql("UPDATE service_consumables SET quantity = 'x' WHERE consumable_id = 'm1'");
    std::string before = snapshot();
    std::string e =
        checkout_err({{"items", {line("service", "s1", 1)}}, {"payments", {pay("cash", 1)}}});
    EXPECT_EQ(e,
              "Failed to query consumables: Invalid column type Text at index: 1, name: "
              "quantity");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Checkout, TheCustomerGainsTheSaleAndPaysWithStoredValueAndPoints) {
    add_customer("c1", "王丽", 500, 100);
    // Starts with 500 points and a balance of 100. The three payments add up to 100: 60 from the
    // balance, 1.5 paid with 150 points, and 38.5 in cash.
    Json d = checkout({{"customer_id", "c1"},
                       {"items", {line("package", "x", 100)}},
                       {"payments", {pay("balance", 60), pay("points", 1.5), pay("cash", 38.5)}},
                       {"notes", "备注"},
                       {"created_by", "e-none"}});
    EXPECT_EQ(d["customer_name"], "王丽");
    // The test opens no PC session, so the sale has no known cashier. The key is absent, not null.
    EXPECT_FALSE(d.contains("created_by_name"));
    EXPECT_FALSE(d.contains("has_signature"));
    EXPECT_EQ(d["order"]["notes"], "备注");
    EXPECT_EQ(d["order"]["points_earned"], 100);
    EXPECT_EQ(d["payments"].size(), 3u);
    // Points are 500 - 150 + 100 = 450 and the balance 100 - 60 = 40. Spending counts the full
    // 100, however it was paid.
    EXPECT_EQ(value("SELECT points || ' ' || balance || ' ' || total_spending || ' ' || "
                    "visit_count || ' ' || last_visit || ' ' || updated_at FROM customers "
                    "WHERE id = 'c1'"),
              "'450 40.0 100.0 1 2026-03-10 10:00:00 2026-03-10 10:00:00'");

    // An empty sale still counts a visit.
    checkout({{"customer_id", "c1"}, {"items", Json::array()}, {"payments", Json::array()}});
    EXPECT_EQ(count("SELECT visit_count FROM customers WHERE id = 'c1'"), 2);

    // The customer now has 450 points and a balance of 40. The mixed payments still sum to the 10
    // due, so the refusal comes from the amount or the balance and not from a mismatch. Points
    // spent as a discount and as a payment are added together: 400 + 51 = 451 exceeds 450. An
    // unknown customer and an unknown payment method are caught later, by the database, when the
    // rows are written.
    const std::pair<Json, std::string> refusals[] = {
        {{{"payments", {pay("balance", 10)}}}, "散客不能使用余额或积分支付"},
        {{{"payments", {pay("points", 10)}}}, "散客不能使用余额或积分支付"},
        {{{"customer_id", "c1"}, {"payments", {pay("balance", -5), pay("cash", 15)}}},
         "支付金额无效: -5"},
        {{{"customer_id", "c1"}, {"payments", {pay("balance", 40.01), pay("cash", -30.01)}}},
         "余额不足: 当前余额 40.00"},
        {{{"customer_id", "c1"}, {"points_used", 400}, {"payments", {pay("points", 0.51)}}},
         "积分不足: 当前积分 450"},
        {{{"customer_id", "nobody"}, {"payments", {pay("cash", 10)}}},
         "Failed to create order: 数据库约束检查失败：FOREIGN KEY constraint failed"},
        {{{"payments", {pay("bitcoin", 10)}}}, "Failed to create payment: "},
    };
    for (const auto& [extra, text] : refusals) {
        SCOPED_TRACE(text);
        Json data{{"items", {line("package", "x", 10)}}};
        // The case's own keys are laid over the common line of 10, so a case without customer_id
        // stays a walk-in.
        for (auto& [k, v] : extra.items()) data[k] = v;
        std::string before = snapshot();
        std::string e = checkout_err(data);
        EXPECT_TRUE(e.starts_with(text)) << e;
        EXPECT_EQ(snapshot(), before);
    }
}

// One visit per service: a completed appointment and its sale count once, in either order; a
// sale or a completion beyond the other kind's count is a visit of its own.
TEST_F(Checkout, AServiceIsOneVisitWhetherBookedOrWalkedIn) {
    // After each step the count equals the larger of the two totals so far, appointments completed
    // or sales made. For "aaooo" that is 1, 2, then 2 and 2 while the first two sales pair up, and
    // 3 for the sale with no appointment left.
    struct Case {
        const char* steps;  // a: the customer's next appointment of today completed; o: a sale
        std::vector<std::int64_t> visits;  // the count after each step
    } cases[] = {
        {"ao", {1, 1}},     {"aoo", {1, 1, 2}},         {"oa", {1, 1}},
        {"oao", {1, 1, 2}}, {"aaooo", {1, 2, 2, 2, 3}}, {"oo", {1, 2}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        // A customer for each case, as visits are counted per customer and all cases fall on the
        // same day.
        const std::string customer = "c" + std::to_string(++n);
        add_customer(customer, "客" + customer);
        int next = 0;
        // The loop runs to the string's terminating zero, so visits needs one entry for each
        // letter of steps.
        for (std::size_t i = 0; c.steps[i]; ++i) {
            if (c.steps[i] == 'a') {
                const std::string id = customer + "-a" + std::to_string(++next);
                // Inserted as confirmed and completed through the command below, because the
                // status change is what counts the visit.
                sql("INSERT INTO appointments (id, customer_id, appointment_time, status, "
                    "created_at) VALUES ('" +
                    id + "', '" + customer +
                    "', '2026-03-10 09:00:00', 'confirmed', '2026-03-01')");
                call_ok("update_appointment_status",
                        Json{{"id", id}, {"status", "completed"}}.dump());
            } else {
                checkout({{"customer_id", customer},
                          {"items", {line("package", "x", 10)}},
                          {"payments", {pay("cash", 10)}}});
            }
            EXPECT_EQ(count("SELECT visit_count FROM customers WHERE id = '" + customer + "'"),
                      c.visits[i])
                << "after step " << i;
        }
    }
    // Another day's appointment, or a voided sale, does not stand for today's service.
    add_customer("cx", "客x");
    sql("INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) VALUES "
        "('old', 'cx', '2026-03-09 09:00:00', 'completed', '2026-03-01'), "
        "('new', 'cx', '2026-03-10 09:00:00', 'confirmed', '2026-03-01')");
    sql("INSERT INTO orders (id, order_no, customer_id, status, created_at) VALUES "
        "('ov', 'ORD-V', 'cx', 'voided', '2026-03-10 08:00:00')");
    // If yesterday's completed appointment were paired with this sale, the count would stay at 0.
    checkout({{"customer_id", "cx"}, {"items", Json::array()}, {"payments", Json::array()}});
    EXPECT_EQ(count("SELECT visit_count FROM customers WHERE id = 'cx'"), 1);
    // Today's appointment pairs with the sale just made, so completing it adds no second visit.
    call_ok("update_appointment_status", R"({"id":"new","status":"completed"})");
    EXPECT_EQ(count("SELECT visit_count FROM customers WHERE id = 'cx'"), 1);
}

// Paying for a booked or walked-in service completes its appointment with the sale.
TEST_F(Checkout, PayingTheBookedServiceCompletesItsAppointment) {
    add_customer("c1", "周慧敏");
    add_customer("c2", "吴佳琪");
    add_product("s1", "面部护理", "service", 100);
    add_product("s2", "按摩", "service", 80);
    // A null service is written as a bare NULL; other values are quoted.
    const auto book = [&](const char* id, const char* customer, const char* service,
                          const char* time, const char* status) {
        sql(std::string("INSERT INTO appointments (id, customer_id, service_id, appointment_time, "
                        "status, created_at) VALUES ('") +
            id + "', '" + customer + "', " + (service ? std::string("'") + service + "'" : "NULL") +
            ", '" + time + "', '" + status + "', '2026-03-01')");
    };
    // The value comes back as an SQL literal, which is why the expected states carry single
    // quotes.
    const auto status = [&](const char* id) {
        return value(std::string("SELECT status FROM appointments WHERE id = '") + id + "'");
    };
    const auto sale = [&](const char* customer, Json items, double amount) {
        return Json{{"customer_id", customer},
                    {"items", std::move(items)},
                    {"payments", {pay("cash", amount)}}};
    };
    // Each row differs from "walk" in one way that matters for the choice: a later time, another
    // customer, another day, or a cancelled state. "walk" is already in progress, which still
    // counts as open.
    book("walk", "c1", "s1", "2026-03-10 09:30:00", "in_progress");
    book("late", "c1", "s1", "2026-03-10 15:00:00", "confirmed");
    book("other", "c2", "s1", "2026-03-10 09:30:00", "confirmed");
    book("tomorrow", "c1", "s2", "2026-03-11 09:00:00", "confirmed");
    book("gone", "c1", "s2", "2026-03-10 08:00:00", "cancelled");

    // The earliest open booking of the service today, of this customer only.
    checkout(sale("c1", {line("service", "s1", 100)}, 100));
    // One sale line completes one booking: 09:30 is taken and 15:00 stays open for the next sale.
    EXPECT_EQ(status("walk"), "'completed'");
    EXPECT_EQ(status("late"), "'confirmed'");
    EXPECT_EQ(status("other"), "'confirmed'");
    // Neither another day's booking nor a cancelled one is taken by a sale of their service.
    checkout(sale("c1", {line("service", "s2", 80)}, 80));
    EXPECT_EQ(status("tomorrow"), "'confirmed'");
    EXPECT_EQ(status("gone"), "'cancelled'");
    // The sale and its completed booking are one visit.
    EXPECT_EQ(count("SELECT visit_count FROM customers WHERE id = 'c1'"), 2);

    // The booking the cashier named, even with no service on it; another customer's is refused.
    book("named", "c2", nullptr, "2026-03-10 16:00:00", "confirmed");
    // Appointments are added to the capture because a refused sale must not complete a booking
    // either.
    const std::string before = snapshot(kCheckoutTables) + snapshot({"appointments"});
    // Calls create_order directly, since appointmentId stands beside the sale data and not inside
    // it. The booking belongs to c2 while the sale is for c1.
    EXPECT_EQ(call_err("create_order", Json{{"data", sale("c1", {line("service", "s2", 80)}, 80)},
                                            {"appointmentId", "named"}}
                                           .dump()),
              "预约与结账客户不一致");
    EXPECT_EQ(call_err("create_order", Json{{"data", sale("c1", {line("service", "s2", 80)}, 80)},
                                            {"appointmentId", "nobody"}}
                                           .dump()),
              "预约不存在");
    EXPECT_EQ(snapshot(kCheckoutTables) + snapshot({"appointments"}), before);
    // The same booking is accepted once the customer matches, although the sale is for s2 and the
    // booking has no service.
    call_ok("create_order",
            Json{{"data", sale("c2", {line("service", "s2", 80)}, 80)}, {"appointmentId", "named"}}
                .dump());
    EXPECT_EQ(status("named"), "'completed'");
    EXPECT_EQ(status("other"), "'confirmed'");  // the named booking only
}

// The desktop books a sale to the PC session, whatever the page sends as created_by.
TEST_F(Checkout, ADesktopSaleIsBookedToThePcSession) {
    add_employee("e1", "李技师");
    // The login is kept as a function so it runs inside the loop, after the previous case's
    // session has been removed.
    struct Case {
        const char* name;
        std::function<void()> session;
        const char* created_by;
    } cases[] = {
        {"nobody logged in", [] {}, ""},
        {"an employee's account", [&] { log_in_pc("ua1", "'e1'"); }, "e1"},
        {"an account of nobody on the staff", [&] { log_in_pc("ua2", "NULL"); }, "ua2"},
        {"a deactivated account",
         [&] {
             log_in_pc("ua4", "'e1'");
             // The account is switched off after logging in, so its session row is still there;
             // the sale must then be booked to nobody. An account linked to an employee gives the
             // employee's id, one without gives its own id.
             sql("UPDATE user_accounts SET is_active = 0 WHERE id = 'ua4'");
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sql("DELETE FROM pc_sessions");
        c.session();
        Json d = checkout({{"items", {line("package", "x", 10)}},
                           {"payments", {pay("cash", 10)}},
                           {"created_by", "forged"}});
        const std::string id = d["order"]["id"];
        // The forged name must appear neither in the answer nor in the stored order; with nobody
        // logged in both hold an empty string.
        EXPECT_EQ(d["order"]["created_by"], c.created_by);
        EXPECT_EQ(value("SELECT created_by FROM orders WHERE id = '" + id + "'"),
                  std::string("'") + c.created_by + "'");
    }
}

TEST_F(Checkout, FailuresInLateStepsUndoEverything) {
    add_customer("c1", "王丽", 500, 100);
    add_product("g1", "精华液", "product", 10, "5");
    add_product("s1", "护理", "service", 10);
    add_product("m1", "精油", "consumable", 0, "10");
    add_consumable_use("s1", "m1", "1");
    add_coupon("k1", "fixed", 5);
    // One sale that touches stock, consumables, balance and coupon. Its lines sum to 20, and the
    // coupon's 5 leaves 15 to pay from the balance.
    Json data{{"customer_id", "c1"},
              {"items", {line("product", "g1", 10), line("service", "s1", 10)}},
              {"payments", {pay("balance", 15)}},
              {"coupon_id", "k1"}};
    // Each trigger breaks one kind of write. The WHEN clauses let earlier rows of the same table
    // through: the goods' ledger row is written before the consumable one fails, and the product
    // line before the service line fails, so there are real writes to undo.
    const std::pair<std::string, std::string> faults[] = {
        {"BEFORE UPDATE ON customers", "Failed to update customer: boom"},
        {"BEFORE INSERT ON payments", "Failed to create payment: boom"},
        {"BEFORE INSERT ON inventory_records WHEN NEW.reason = '服务耗材消耗'",
         "Failed to record consumable inventory: boom"},
        {"BEFORE INSERT ON inventory_records", "Failed to record inventory: boom"},
        {"BEFORE INSERT ON order_items WHEN NEW.type = 'service'",
         "Failed to create order item: boom"},
        {"BEFORE INSERT ON coupon_usage", "Failed to record coupon usage: boom"},
    };
    for (const auto& [when, text] : faults) {
        SCOPED_TRACE(text);
        sql("CREATE TRIGGER fault " + when + " BEGIN SELECT RAISE(ABORT, 'boom'); END");
        // Taken with the trigger already in place, so the two captures differ only by what the
        // failed sale did.
        std::string before = snapshot();
        EXPECT_EQ(checkout_err(data), text);
        EXPECT_EQ(snapshot(), before);
        // The next round creates a trigger of the same name, so this one has to go first.
        sql("DROP TRIGGER fault");
    }
    // The same sale now goes through, which it could not if a failed attempt had used up the
    // coupon. A single order in the table confirms that the failures left none.
    checkout(data);
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 1);
}

TEST_F(Checkout, ACommittedSaleIsAnsweredEvenWhenItCannotBeReadBack) {
    add_customer("c1", "王丽");
    add_employee("e1", "李技师");
    log_in_pc("ua1", "'e1'");
    // Every stored line becomes unreadable once written: the read-back fails after the commit.
    sql("CREATE TRIGGER spoil AFTER INSERT ON order_items BEGIN UPDATE order_items SET "
        "commission_amount = NULL WHERE id = NEW.id; END");
    // The names in the answer must still be filled in, without the usual read-back: the
    // customer's, the cashier's from the PC session and the technician's.
    Json d = checkout({{"customer_id", "c1"},
                       {"items", {line("package", "x", 10, {{"technician_id", "e1"}})}},
                       {"payments", {pay("cash", 10)}}});
    ASSERT_TRUE(d.is_object()) << d;
    EXPECT_EQ(d["customer_name"], "王丽");
    EXPECT_EQ(d["created_by_name"], "李技师");
    EXPECT_EQ(d["items"][0]["technician_name"], "李技师");
    // The stored value is NULL by now, so this 0.0 comes from the sale itself and not from the
    // row.
    EXPECT_EQ(d["items"][0]["commission_amount"], 0.0);
    EXPECT_EQ(d["payments"][0]["amount"], 10.0);
    // ORD, 14 digits of date and time, and 6 more digits make 23 characters.
    EXPECT_EQ(d["order"]["order_no"].get<std::string>().size(), 23u);
    std::string id = d["order"]["id"];
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = '" + id + "'"), 1);
    // Reading the same order through get_order does fail, which proves the trigger broke the row
    // and the answer above did not come from it. rfind from position 0 returning 0 is a prefix
    // test.
    EXPECT_EQ(
        call_err("get_order", Json{{"id", id}}.dump()).rfind("Failed to collect order items: ", 0),
        0u);
}

TEST_F(Checkout, ANumberAlreadyTakenInTheSameSecondIsDrawnAgain) {
    // Half the numbers of the fixture's second are taken (every even one): a sale that drew
    // one of them was refused by the unique index.
    sql("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 499999) "
        "INSERT INTO orders (id, order_no, created_at) SELECT 'taken-' || i, "
        "'ORD20260310100000' || printf('%06d', 2 * i), '2026-03-10 10:00:00' FROM n;");
    add_product("s1", "面部护理", "service", 100);
    // A single draw hits a taken number about half the time. Without drawing again, ten sales in a
    // row would get through by luck roughly once in 1024 runs.
    for (int i = 0; i < 10; ++i) {
        Json d =
            checkout({{"items", {line("service", "s1", 100)}}, {"payments", {pay("cash", 100)}}});
        std::string no = d["order"]["order_no"].get<std::string>();
        ASSERT_EQ(no.size(), 23u) << no;
        EXPECT_TRUE(no.starts_with("ORD20260310100000")) << no;
        // The even endings are all taken, so a number that was accepted must end in an odd digit.
        EXPECT_EQ((no.back() - '0') % 2, 1) << no;
    }
    // 500000 prepared orders plus the 10 sales.
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 500010);
}

}  // namespace
}  // namespace pos::test
