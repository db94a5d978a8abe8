/*
 * Checks the commands that summarise stock: the day's figures, the low-stock alerts and the
 * suggestions. Products go in through the fixture, movements through the real stock commands or,
 * where a row needs a chosen time, through raw SQL. The answers are compared as exact text or
 * field by field. The expected figures rest on a clock standing at 2026-03-10 and a default
 * threshold of 10.
 */
#include <gmock/gmock.h>

#include "inventory_fixture.hpp"

namespace pos::test {
namespace {

class Stats : public InventoryStore {};

TEST_F(Stats, CountsTodaysLedgerRowsAndStockedGoods) {
    auto answer = call("get_inventory_stats");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, R"({"today_in":0,"today_out":0,"total_products":0,"low_stock_count":0})");

    add_product("a", "A", "product", 10);                          // at threshold: low
    add_product("b", "B", "product", 11);                          // above
    add_product("c", "C", "consumable", 2);                        // low
    add_product("pk", "P", "package", 1);                          // low, counted
    add_product("s", "S", "service", 0);                           // never counted
    add_product("old", "O", "product", 0, "is_active = 0");        // never counted
    add_product("n", "N", "product", 0, "stock_quantity = NULL");  // counted, never low
    call_ok("stock_in", R"({"productId":"b","quantity":50})");
    call_ok("stock_out", R"({"productId":"b","quantity":3})");
    // Counts of 12, 3 and 1 against 10, 1 and 2 write two in rows and one out row.
    call_ok("batch_stock_adjust", R"({"items":[["a",12],["pk",3],["c",1]]})");
    // Yesterday's rows, the first second of tomorrow and a return count in neither.
    sql("INSERT INTO inventory_records (id, product_id, type, quantity, before_quantity, "
        "after_quantity, reason, created_at) VALUES ('y1', 'a', 'in', 1, 0, 1, '', "
        "'2026-03-09 23:59:59'), ('t1', 'a', 'out', 1, 0, 1, '', '2026-03-11 00:00:00'), ('r1', "
        "'a', 'return', 1, 0, 1, '', '2026-03-10 10:00:00'), ('d1', 'a', 'in', 1, 0, 1, '', "
        "'2026-03-10 00:00:00')");
    Json s = call_ok("get_inventory_stats");
    // Rows are counted, not quantities: b, a, pk and d1 make 4 in, b and c make 2 out. d1 sits
    // exactly on midnight, so the day includes its first second.
    EXPECT_EQ(s["today_in"], 4);
    EXPECT_EQ(s["today_out"], 2);
    EXPECT_EQ(s["total_products"], 5);
    EXPECT_EQ(s["low_stock_count"], 2);  // c (1) and pk (3); a is 12 now
}

// Unlike the low-stock count, alerts leave packages out, so pk is missing even at 0. A NULL
// threshold keeps n out too. The shortage is threshold minus stock: 10 - (-2) = 12 for c.
TEST_F(Stats, AlertsListGoodsAtOrBelowTheirThreshold) {
    EXPECT_EQ(call_ok("get_inventory_alerts"), Json::array());
    add_product("a", "A", "product", 10, "sku = 'SKU-A'");
    add_product("b", "B", "product", 11);
    add_product("c", "C", "consumable", -2, "category = 'tool'");
    add_product("pk", "P", "package", 0);
    add_product("s", "S", "service", 0);
    add_product("old", "O", "product", 0, "is_active = 0");
    add_product("n", "N", "product", 0, "low_stock_threshold = NULL");
    auto answer = call("get_inventory_alerts");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, R"([{"product_id":"c","product_name":"C","sku":null,"current_stock":-2,)"
                       R"("threshold":10,"shortage":12,"category":"tool","type":"consumable"},)"
                       R"({"product_id":"a","product_name":"A","sku":"SKU-A","current_stock":10,)"
                       R"("threshold":10,"shortage":0,"category":"skincare","type":"product"}])");

    // SQLite keeps a blob unconverted in a text column, so reading row a fails, and that one row
    // fails the whole list although c is still readable.
    sql("UPDATE products SET category = x'41' WHERE id = 'a'");
    EXPECT_EQ(call_err("get_inventory_alerts"),
              "Failed to collect inventory alerts: Invalid column type Blob at index: 6, name: "
              "category");
}

TEST_F(Stats, SuggestionsAreAlwaysEmpty) {
    auto answer = call("get_inventory_suggestions");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "[]");
}

}  // namespace
}  // namespace pos::test
