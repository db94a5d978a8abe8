/*
 * Checks stock-taking by sheet: batch_stock_adjust compares each counted quantity with the stored
 * one, writes ledger rows for the differences and stores the sheet, which get_stock_takings later
 * pages through. Items are worked through in order, so a later item sees the stock an earlier one
 * left. The tests look behind the answers with SQL on the products, inventory_records and
 * stock_takings tables. Dates come from the fixture's clock, which the paging test moves.
 */
#include <gmock/gmock.h>

#include "inventory_fixture.hpp"

namespace pos::test {
namespace {

class StockTakings : public InventoryStore {
  protected:
    void SetUp() override {
        InventoryStore::SetUp();
        add_product("a", "A", "product", 10);
        add_product("b", "B", "product", 10);
        // A retired product can still be counted: the sheet below lists c like the others.
        add_product("c", "C", "consumable", 5, "is_active = 0");
    }
};

// An item may be an object or a positional [id, count] pair, and an unknown key such as note is
// ignored. The discrepancy adds absolute differences: a 10 to 8 gives 2, b 10 to 15 gives 5, c
// gives 0, a again 8 to 0 gives 8, together 15 with three adjustments.
TEST_F(StockTakings, AppliesEachCountAndStoresTheSheet) {
    auto answer =
        call("batch_stock_adjust", R"({"items":[{"product_id":"a","actual_quantity":8},["b",15],)"
                                   R"({"product_id":"c","actual_quantity":5},)"
                                   R"({"product_id":"a","actual_quantity":0,"note":"x"}],)"
                                   R"("notes":"月末盘点","operatorId":"李"})");
    ASSERT_TRUE(answer) << answer.error();
    Json r = Json::parse(*answer);
    // The id is generated on each run, so it is read from the answer and spliced into the expected
    // text.
    std::string id = r["taking_id"];
    EXPECT_EQ(
        *answer,
        R"({"total_items":4,"adjusted_count":3,"total_discrepancy":15,"taking_id":")" + id + "\"}");
    EXPECT_EQ(stock("a"), 0);
    EXPECT_EQ(stock("b"), 15);
    EXPECT_EQ(stock("c"), 5);
    // Joining NULL with || makes the whole string NULL, hence quote() around reference_id. Rowid
    // gives the order of insertion, since the fixed clock gives these rows equal times. The
    // unchanged c has no ledger row.
    EXPECT_EQ(text("SELECT group_concat(product_id || ':' || type || ':' || quantity || ':' || "
                   "before_quantity || ':' || after_quantity || ':' || reason || ':' || "
                   "operator_id || ':' || quote(reference_id), ' ') FROM (SELECT * FROM "
                   "inventory_records ORDER BY rowid)"),
              "a:out:2:10:8:盘点调整:李:NULL b:in:5:10:15:盘点调整:李:NULL "
              "a:out:8:8:0:盘点调整:李:NULL");
    // The stored sheet keeps every item, also the unchanged c and both counts of a, each with the
    // system quantity met at its turn.
    EXPECT_EQ(text("SELECT items FROM stock_takings WHERE id = '" + id + "'"),
              R"([{"actual_quantity":8,"difference":-2,"product_id":"a","system_quantity":10},)"
              R"({"actual_quantity":15,"difference":5,"product_id":"b","system_quantity":10},)"
              R"({"actual_quantity":5,"difference":0,"product_id":"c","system_quantity":5},)"
              R"({"actual_quantity":0,"difference":-8,"product_id":"a","system_quantity":8}])");
    // The operator goes to the ledger rows only; created_by stays NULL although operatorId was
    // sent.
    EXPECT_EQ(text("SELECT date || '|' || total_discrepancy || '|' || status || '|' || notes || "
                   "'|' || quote(created_by) || '|' || created_at FROM stock_takings"),
              "2026-03-10|15|confirmed|月末盘点|NULL|2026-03-10 09:30:00");
}

TEST_F(StockTakings, EmptyAndUnchangedSheets) {
    // A sheet without items is still stored, with notes as an empty string when none are sent.
    Json empty = call_ok("batch_stock_adjust", R"({"items":[]})");
    EXPECT_EQ(empty["total_items"], 0);
    EXPECT_EQ(empty["adjusted_count"], 0);
    EXPECT_EQ(empty["total_discrepancy"], 0);
    EXPECT_EQ(text("SELECT items || '|' || notes FROM stock_takings"), "[]|");

    // Ids and update times are joined into one string, so a touched product row would show in the
    // comparison below.
    std::string products = text("SELECT group_concat(id || updated_at) FROM products");
    Json same = call_ok("batch_stock_adjust", R"({"items":[["a",10],["b",10]],"operatorId":""})");
    EXPECT_EQ(same["total_items"], 2);
    EXPECT_EQ(same["adjusted_count"], 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_records"), 0);
    EXPECT_EQ(text("SELECT group_concat(id || updated_at) FROM products"), products);

    // An empty operatorId is kept as it is; only a missing one becomes 系统.
    call_ok("batch_stock_adjust", R"({"items":[["a",11]],"operatorId":""})");
    call_ok("batch_stock_adjust", R"({"items":[["a",12]]})");
    EXPECT_EQ(text("SELECT group_concat(quote(operator_id)) FROM (SELECT operator_id FROM "
                   "inventory_records ORDER BY rowid)"),
              "'','系统'");
}

TEST_F(StockTakings, ARefusedSheetChangesNothing) {
    // Items need product_id, while the command's own arguments are camelCase. Counts must be whole
    // numbers, so 5.0 is refused, and a pair must have exactly two elements. For ghost, a and b
    // have already passed when the lookup fails.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"items":[["a",1],["b",2],["ghost",3]]})", "产品 ghost 不存在: Query returned no rows"},
        // One negative count refuses the whole sheet, the counts before it included.
        {R"({"items":[["a",1],["b",-1]]})", "实际库存不能为负数"},
        {R"({"items":[{"productId":"a","actual_quantity":1}]})",
         "invalid args `items` for command `batch_stock_adjust`: missing field `product_id`"},
        {R"({"items":[{"product_id":"a","actual_quantity":5.0}]})",
         "invalid args `items` for command `batch_stock_adjust`: invalid type: floating point "
         "`5.0`, expected i64"},
        {R"({"items":[["a"]]})",
         "invalid args `items` for command `batch_stock_adjust`: invalid length 1, expected "
         "struct StockAdjustItem with 2 elements"},
        {R"({"items":[["a",1,2]]})",
         "invalid args `items` for command `batch_stock_adjust`: invalid length 3, expected "
         "fewer elements in array"},
        {R"({"notes":"x"})",
         "invalid args `items` for command `batch_stock_adjust`: command batch_stock_adjust "
         "missing required key items"},
        {R"({"items":[],"notes":5})",
         "invalid args `notes` for command `batch_stock_adjust`: invalid type: integer `5`, "
         "expected a string"},
    };
    std::string before = snapshot();
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(call_err("batch_stock_adjust", args), error);
    }
    // Product b exists, but its NULL stock cannot be read as a number, and the same message prefix
    // covers that failure and a missing row.
    sql("UPDATE products SET stock_quantity = NULL WHERE id = 'b'");
    // Taken after the NULL is planted, so the comparison at the end measures only the two refusals
    // that follow.
    before = snapshot();
    EXPECT_EQ(call_err("batch_stock_adjust", R"({"items":[["a",1],["b",2]]})"),
              "产品 b 不存在: Invalid column type Null at index: 0, name: stock_quantity");
    // The trigger makes storing the sheet itself fail, so a's count of 1 must not remain without
    // its sheet.
    sql("CREATE TRIGGER refuse_taking BEFORE INSERT ON stock_takings BEGIN SELECT "
        "RAISE(ABORT, 'sheet refused'); END");
    EXPECT_EQ(call_err("batch_stock_adjust", R"({"items":[["a",1]]})"),
              "Failed to create stock taking: sheet refused");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(StockTakings, HistoryPages) {
    for (int i = 1; i <= 3; ++i) {
        // Each sheet gets its own day, which gives the newest-first order something to sort by.
        fix_now(("2026-03-0" + std::to_string(i) + " 10:00:00").c_str());
        call_ok("batch_stock_adjust", R"({"items":[["a",)" + std::to_string(i) + "]]}");
    }
    auto answer = call("get_stock_takings", R"({"perPage":1})");
    ASSERT_TRUE(answer) << answer.error();
    Json page = Json::parse(*answer);
    std::string id = page["data"][0]["id"];
    // The items column is passed on as a string holding JSON, hence the escaped quotes, not as a
    // nested array. The newest sheet counts 3 against the 2 left by the second, a difference of 1.
    EXPECT_EQ(*answer,
              R"({"data":[{"id":")" + id +
                  R"(","date":"2026-03-03","items":"[{\"actual_quantity\":3,\"difference\":1,)"
                  R"(\"product_id\":\"a\",\"system_quantity\":2}]","total_discrepancy":1,)"
                  R"("status":"confirmed","notes":"","created_by":null,)"
                  R"("created_at":"2026-03-03 10:00:00"}],"total":3,"page":1,"per_page":1,)"
                  R"("total_pages":3})");
    struct Case {
        const char* args;
        std::size_t rows;
        std::int64_t page, per_page, total_pages;
    };
    // A page below 1 becomes 1, and perPage is held between 1 and 100 with 20 as default. A page
    // past the end is not pulled back: page 5 stays 5 with no rows, and 3 sheets at 2 per page
    // still make 2 pages.
    for (const Case& c :
         {Case{"{}", 3, 1, 20, 1}, Case{R"({"page":0})", 3, 1, 20, 1},
          Case{R"({"page":-2,"perPage":0})", 1, 1, 1, 3}, Case{R"({"perPage":500})", 3, 1, 100, 1},
          Case{R"({"page":5,"perPage":2})", 0, 5, 2, 2}}) {
        SCOPED_TRACE(c.args);
        Json p = call_ok("get_stock_takings", c.args);
        EXPECT_EQ(p["data"].size(), c.rows);
        EXPECT_EQ(p["total"], 3);
        EXPECT_EQ(p["page"], c.page);
        EXPECT_EQ(p["per_page"], c.per_page);
        EXPECT_EQ(p["total_pages"], c.total_pages);
    }
    EXPECT_EQ(call_ok("get_stock_takings", R"({"perPage":3})")["data"][2]["date"], "2026-03-01");
}

}  // namespace
}  // namespace pos::test
