/*
 * Checks that voiding a completed order undoes what its checkout did to customer totals, coupon
 * and stock, and that a refused or failed void leaves the store as it was. The tests create the
 * orders they void successfully through checkout, because the void works from the rows that
 * checkout wrote, then call void_order and read the tables back. Failures are judged by comparing
 * a snapshot taken just before the call with one taken after it.
 */
#include <gtest/gtest.h>

#include "order_fixture.hpp"

namespace pos::test {
namespace {

class VoidOrder : public OrderStore {
  protected:
    std::string void_err(const std::string& id) {
        return call_err("void_order", Json{{"id", id}}.dump());
    }
    // Returns one string per record of the given type, in insertion order, so a whole row is
    // compared at once. In SQLite `||` with a NULL operand yields NULL, so one missing column
    // would lose the entire line, not just its own field.
    std::vector<std::string> ledger(const std::string& type) {
        auto c = conn();
        auto rows = c.query_list(
            "SELECT product_id || ' ' || quantity || ' ' || before_quantity || ' ' || "
            "after_quantity || ' ' || reason || ' ' || operator_id || ' ' || reference_id || ' ' "
            "|| created_at FROM inventory_records WHERE type = ?1 ORDER BY rowid",
            {type}, [](const db::Row& r) { return r.text(0); });
        // EXPECT_TRUE does not stop the helper, so a failed query is reported here and an empty
        // list returned, without dereferencing the error.
        EXPECT_TRUE(rows) << rows.error();
        return rows ? *rows : std::vector<std::string>{};
    }
};

TEST_F(VoidOrder, ReversesTotalsPaymentsCouponAndTheStockTheCheckoutTook) {
    add_customer("c1", "王丽", 30, 100);
    add_product("g1", "精华液", "product", 50, "5");
    add_product("s1", "护理", "service", 100);
    add_product("m1", "精油", "consumable", 0, "10");
    add_product("m2", "面膜", "consumable", 0, "10");
    add_consumable_use("s1", "m1", "2");
    add_coupon("k1", "fixed", 10);
    // Goods 2 x 50 and services 3 x 100 make 400; the coupon takes 10 and the 10 points used take
    // 0.1, leaving 389.9, which 60 + 0.2 + 329.7 pays exactly. Three services at 2 units of m1
    // each draw 6 from its stock.
    Json d = checkout({{"customer_id", "c1"},
                       {"items",
                        {line("product", "g1", 50, {{"quantity", 2}}),
                         line("service", "s1", 100, {{"quantity", 3}}), line("package", "pk", 0)}},
                       {"payments", {pay("balance", 60), pay("points", 0.2), pay("cash", 329.7)}},
                       {"coupon_id", "k1"},
                       {"points_used", 10}});
    std::string id = d["order"]["id"];
    EXPECT_EQ(d["order"]["final_amount"], 389.9);
    EXPECT_EQ(d["order"]["points_earned"], 390);
    // Today's configuration changes: none of it plays a part in the void.
    add_consumable_use("s1", "m2", "5");
    sql("UPDATE products SET is_active = 0 WHERE id = 'm1'");
    // Moving the clock past the checkout makes the rows stamped by the void distinguishable from
    // older ones.
    fix_now("2026-03-11 09:00:00");

    Json r = call_ok("void_order", Json{{"id", id}, {"operatorId", "u-1"}}.dump());
    EXPECT_TRUE(r.is_null());
    EXPECT_EQ(value("SELECT status || ' ' || payment_status FROM orders WHERE id = '" + id + "'"),
              "'voided refunded'");
    // Points 30 - 10 - 20 + 390 after checkout, back to 30; balance 40 back to 100.
    EXPECT_EQ(value("SELECT points || ' ' || balance || ' ' || total_spending || ' ' || "
                    "visit_count || ' ' || last_visit || ' ' || updated_at FROM customers"),
              "'30 100.0 0.0 0 2026-03-10 10:00:00 2026-03-11 09:00:00'");
    EXPECT_EQ(count("SELECT stock_quantity FROM products WHERE id = 'g1'"), 5);
    EXPECT_EQ(count("SELECT stock_quantity FROM products WHERE id = 'm1'"), 10);
    // m2 was linked to the service only after the sale. A void that recomputed consumables from
    // the current links would add 3 x 5 and end at 25.
    EXPECT_EQ(count("SELECT stock_quantity FROM products WHERE id = 'm2'"), 10);
    // The numbers are quantity, stock before and stock after: g1 goes 3 + 2 = 5 and m1 goes 4 + 6
    // = 10. The list is exact, so an m2 row would fail it too.
    EXPECT_EQ(ledger("return"), (std::vector<std::string>{
                                    "g1 2 3 5 订单作废退货 u-1 " + id + " 2026-03-11 09:00:00",
                                    "m1 6 4 10 订单作废退回耗材 u-1 " + id + " 2026-03-11 09:00:00",
                                }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM coupon_usage"), 0);
    EXPECT_EQ(count("SELECT used_count FROM coupons WHERE id = 'k1'"), 0);
    // The three payment rows stay as a record; only the order's payment_status says they were
    // refunded.
    EXPECT_EQ(count("SELECT COUNT(*) FROM payments WHERE order_id = '" + id + "'"), 3);

    // A second void must be refused before it writes, or stock and balance would be given back
    // twice.
    std::string before = snapshot();
    EXPECT_EQ(void_err(id), "订单已作废");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(VoidOrder, TotalsNeverFallBelowZeroAndAWalkInTouchesNoCustomer) {
    add_customer("c1", "王丽");
    add_customer("c2", "张敏");
    Json a = checkout({{"customer_id", "c1"},
                       {"items", {line("package", "x", 50)}},
                       {"payments", {pay("cash", 50)}}});
    Json b = checkout({{"items", {line("package", "x", 50)}}, {"payments", {pay("cash", 50)}}});
    // Lowers the totals below what the order added: spending 20 - 50 would be -30 and visits 0 - 1
    // would be -1, so both must stop at 0. There is no WHERE, so c2 gets the same values.
    sql("UPDATE customers SET points = 30, total_spending = 20, visit_count = 0");
    std::string c2 = value("SELECT updated_at FROM customers WHERE id = 'c2'");
    call_ok("void_order", Json{{"id", a["order"]["id"]}}.dump());
    call_ok("void_order", Json{{"id", b["order"]["id"]}, {"operatorId", nullptr}}.dump());
    EXPECT_EQ(value("SELECT points || ' ' || total_spending || ' ' || visit_count FROM customers "
                    "WHERE id = 'c1'"),
              "'0 0.0 0'");
    EXPECT_EQ(value("SELECT updated_at FROM customers WHERE id = 'c2'"), c2);
}

TEST_F(VoidOrder, RefusalsAndLateFailuresChangeNothing) {
    add_customer("c1", "王丽", 0, 100);
    add_product("g1", "精华液", "product", 50, "5");
    add_product("s1", "护理", "service", 100);
    add_product("m1", "精油", "consumable", 0, "10");
    add_consumable_use("s1", "m1", "1");
    add_coupon("k1", "fixed", 10);
    Json d = checkout({{"customer_id", "c1"},
                       {"items", {line("product", "g1", 50), line("service", "s1", 100)}},
                       {"payments", {pay("balance", 40), pay("cash", 100)}},
                       {"coupon_id", "k1"}});
    std::string id = d["order"]["id"];
    // Inserted directly to get statuses other than completed; these orders have no items or
    // payments behind them.
    sql("INSERT INTO orders (id, order_no, status, created_at) VALUES ('p1', 'P1', 'pending', "
        "'2026-01-01'), ('r1', 'R1', 'refunded', '2026-01-01')");

    const std::pair<std::string, std::string> refusals[] = {
        {"nope", "Order not found: Query returned no rows"},
        {"p1", "仅可作废已完成的订单"},
        {"r1", "仅可作废已完成的订单"},
    };
    for (const auto& [oid, text] : refusals) {
        std::string before = snapshot();
        EXPECT_EQ(void_err(oid), text);
        EXPECT_EQ(snapshot(), before);
    }

    // Each trigger breaks one write of the void. The WHEN clauses separate goods from consumables,
    // which share the products and inventory_records tables but report different errors.
    const std::pair<std::string, std::string> faults[] = {
        {"BEFORE UPDATE ON orders", "Failed to void order: boom"},
        {"BEFORE UPDATE ON customers", "Failed to reverse customer stats: boom"},
        {"BEFORE UPDATE ON products WHEN NEW.id = 'g1'", "Failed to restore stock: boom"},
        {"BEFORE INSERT ON inventory_records WHEN NEW.product_id = 'g1'",
         "Failed to record inventory return: boom"},
        {"BEFORE UPDATE ON products WHEN NEW.id = 'm1'",
         "Failed to restore consumable stock: boom"},
        {"BEFORE INSERT ON inventory_records WHEN NEW.product_id = 'm1'",
         "Failed to record consumable return: boom"},
        {"BEFORE DELETE ON coupon_usage", "Failed to restore coupon usage: boom"},
        {"BEFORE UPDATE ON coupons", "Failed to restore coupon usage: boom"},
    };
    // The same order serves every round, which works only because each failed void rolls back and
    // leaves it completed. The trigger is dropped at the end of a round since the next one reuses
    // its name.
    for (const auto& [when, text] : faults) {
        SCOPED_TRACE(text);
        sql("CREATE TRIGGER fault " + when + " BEGIN SELECT RAISE(ABORT, 'boom'); END");
        std::string before = snapshot();
        EXPECT_EQ(void_err(id), text);
        EXPECT_EQ(snapshot(), before);
        sql("DROP TRIGGER fault");
    }

    // A ledger row of the order that cannot be read fails the void.
    sql("UPDATE inventory_records SET quantity = 'many' WHERE product_id = 'm1'");
    std::string before = snapshot();
    // Only the prefix is compared, as the rest of the message is the underlying read error.
    EXPECT_EQ(void_err(id).rfind("Failed to collect items: ", 0), 0u);
    EXPECT_EQ(snapshot(), before);
    sql("UPDATE inventory_records SET quantity = 1 WHERE product_id = 'm1'");

    // With the quantity back at 1 the void succeeds, and exactly two return rows, for g1 and m1,
    // show that none of the failed attempts left one behind. Without an operatorId the operator
    // column holds 系统.
    call_ok("void_order", Json{{"id", id}}.dump());
    EXPECT_EQ(ledger("return").size(), 2u);
    EXPECT_TRUE(ledger("return")[0].find(" 订单作废退货 系统 ") != std::string::npos);
}

}  // namespace
}  // namespace pos::test
