/*
 * Checks the single stock movements, the paged ledger listing and the kept counts behind its
 * totals. A movement command changes products.stock_quantity and adds one inventory_records row,
 * both or neither. Triggers carry writes to inventory_records over into summary_ledger, and
 * summary_stamp holds the version that decides whether those counts may be read or the rows are
 * counted instead. The Stock tests drive the commands and compare snapshots; the StockRecords
 * tests start from seven fixed ledger rows and also look at query plans, at triggers and at the
 * second way of producing a page.
 */
#include <gmock/gmock.h>

#include "commands/inventory/inventory.hpp"
#include "db/summaries.hpp"
#include "inventory_fixture.hpp"

namespace pos::test {
namespace {

using ::testing::HasSubstr;

class Stock : public InventoryStore {
  protected:
    void SetUp() override {
        InventoryStore::SetUp();
        add_product("g1", "玫瑰精华", "product", 10);
        add_product("s1", "深层清洁", "service", 0);
        add_product("old", "旧货", "product", 4, "is_active = 0");
    }

    // The last ledger row as "type,quantity,before,after,reason,reference,operator,created_at".
    std::string last_row() {
        // COALESCE keeps a NULL from turning the whole joined string into NULL, and lets an empty
        // reference or operator be told from a missing one. Rowid picks the newest row because the
        // fixed clock gives the rows equal times.
        return text(
            "SELECT type || ',' || quantity || ',' || before_quantity || ',' || after_quantity || "
            "',' || reason || ',' || COALESCE(reference_id, 'NULL') || ',' || "
            "COALESCE(operator_id, 'NULL') || ',' || created_at FROM inventory_records ORDER BY "
            "rowid DESC LIMIT 1");
    }
};

// The cases share one store and run in order, each starting from the stock the one before left: g1
// goes 10, 15, 17, 18, 19, 15 and so on. Adding, removing or moving a case shifts the numbers of
// those after it.
TEST_F(Stock, MovementsWriteTheirLedgerRows) {
    struct Case {
        const char* command;
        const char* args;
        const char* product;
        std::int64_t stock_after;
        const char* row;
    };
    // A purchase order id, even an empty one, changes the default reason of stock_in, while null
    // counts as absent. A missing operator becomes 系统 for stock_in and stock_adjust but stays NULL
    // for stock_out, where employeeId wins over operatorId. An adjustment takes its direction from
    // the difference and stores it unsigned: 10 counted as 7 is an out row of 3.
    const Case cases[] = {
        {"stock_in", R"({"productId":"g1","quantity":5})", "g1", 15,
         "in,5,10,15,手动入库,NULL,系统,2026-03-10 09:30:00"},
        {"stock_in",
         R"({"productId":"g1","quantity":2,"purchaseOrderId":"PO-7","operatorId":"李"})", "g1", 17,
         "in,2,15,17,采购入库,PO-7,李,2026-03-10 09:30:00"},
        {"stock_in", R"({"productId":"g1","quantity":1,"purchaseOrderId":"","operatorId":""})",
         "g1", 18, "in,1,17,18,采购入库,,,2026-03-10 09:30:00"},
        {"stock_in", R"({"productId":"g1","quantity":1,"purchaseOrderId":null})", "g1", 19,
         "in,1,18,19,手动入库,NULL,系统,2026-03-10 09:30:00"},
        {"stock_out", R"({"productId":"g1","quantity":4})", "g1", 15,
         "out,4,19,15,手动出库,NULL,NULL,2026-03-10 09:30:00"},
        {"stock_out", R"({"productId":"g1","quantity":1,"reason":"试用","operatorId":"王"})", "g1",
         14, "out,1,15,14,试用,NULL,王,2026-03-10 09:30:00"},
        {"stock_out", R"({"productId":"g1","quantity":1,"employeeId":"张","operatorId":"王"})",
         "g1", 13, "out,1,14,13,手动出库,NULL,张,2026-03-10 09:30:00"},
        {"stock_out", R"({"productId":"g1","quantity":13})", "g1", 0,
         "out,13,13,0,手动出库,NULL,NULL,2026-03-10 09:30:00"},
        {"stock_adjust", R"({"productId":"g1","actualQuantity":10})", "g1", 10,
         "in,10,0,10,盘点调整,NULL,系统,2026-03-10 09:30:00"},
        {"stock_adjust",
         R"({"productId":"g1","actualQuantity":7,"reason":"破损","operatorId":"李"})", "g1", 7,
         "out,3,10,7,破损,NULL,李,2026-03-10 09:30:00"},
        {"stock_adjust", R"({"productId":"g1","actualQuantity":0})", "g1", 0,
         "out,7,7,0,盘点调整,NULL,系统,2026-03-10 09:30:00"},
        // Neither kind nor active flag is looked at.
        {"stock_in", R"({"productId":"s1","quantity":3})", "s1", 3,
         "in,3,0,3,手动入库,NULL,系统,2026-03-10 09:30:00"},
        {"stock_out", R"({"productId":"old","quantity":4})", "old", 0,
         "out,4,4,0,手动出库,NULL,NULL,2026-03-10 09:30:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        // A successful movement answers null, so its effect has to be read back from the tables.
        EXPECT_TRUE(call_ok(c.command, c.args).is_null());
        EXPECT_EQ(stock(c.product), c.stock_after);
        EXPECT_EQ(last_row(), c.row);
        EXPECT_EQ(
            text("SELECT updated_at FROM products WHERE id = '" + std::string(c.product) + "'"),
            "2026-03-10 09:30:00");
    }
    // One ledger row for each of the 13 cases. Ids are 36 characters long, the length of a UUID
    // written with hyphens.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_records"), 13);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_records WHERE length(id) = 36"), 13);
}

// The stock of g1 is already 10, so the difference is 0. The command still succeeds, but adds no
// ledger row of quantity 0.
TEST_F(Stock, AdjustToTheSameCountWritesNothing) {
    std::string before = snapshot();
    EXPECT_TRUE(call_ok("stock_adjust", R"({"productId":"g1","actualQuantity":10})").is_null());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Stock, RefusedMovementsChangeNothing) {
    // Argument types are checked first, then the number, then the product: an unknown product with
    // a count of -2 gets the message about the count. stock_out has one message for an unknown
    // product and for too little stock, as with 11 wanted of 10, while stock_in passes on the
    // failed lookup.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"stock_in", R"({"productId":"g1","quantity":0})", "数量必须大于0"},
        {"stock_in", R"({"productId":"g1","quantity":-5})", "数量必须大于0"},
        {"stock_out", R"({"productId":"g1","quantity":0})", "数量必须大于0"},
        {"stock_out", R"({"productId":"g1","quantity":-1})", "数量必须大于0"},
        {"stock_in", R"({"productId":"nope","quantity":1})",
         "Failed to update stock: Query returned no rows"},
        {"stock_out", R"({"productId":"nope","quantity":1})", "库存不足或产品不存在"},
        {"stock_out", R"({"productId":"g1","quantity":11})", "库存不足或产品不存在"},
        {"stock_adjust", R"({"productId":"nope","actualQuantity":1})",
         "产品不存在: Query returned no rows"},
        {"stock_adjust", R"({"productId":"g1","actualQuantity":-2})", "实际库存不能为负数"},
        {"stock_adjust", R"({"productId":"nope","actualQuantity":-2})", "实际库存不能为负数"},
        {"stock_in", R"({"productId":"g1","quantity":2.5})",
         "invalid args `quantity` for command `stock_in`: invalid type: floating point `2.5`, "
         "expected i64"},
        {"stock_in", R"({"productId":"g1"})",
         "invalid args `quantity` for command `stock_in`: command stock_in missing required key "
         "quantity"},
        {"stock_out", R"({"productId":"g1","quantity":"1"})",
         "invalid args `quantity` for command `stock_out`: invalid type: string \"1\", expected "
         "i64"},
        {"stock_adjust", R"({"productId":"g1"})",
         "invalid args `actualQuantity` for command `stock_adjust`: command stock_adjust missing "
         "required key actualQuantity"},
        {"stock_adjust", R"({"productId":7,"actualQuantity":1})",
         "invalid args `productId` for command `stock_adjust`: invalid type: integer `7`, "
         "expected a string"},
    };
    std::string before = snapshot();
    for (const auto& [command, args, error] : cases) {
        SCOPED_TRACE(std::string(command) + " " + args);
        EXPECT_EQ(call_err(command, args), error);
    }
    // One comparison after the loop covers all the refusals, since none of them may leave a trace.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Stock, AFailedLedgerInsertUndoesTheStockChange) {
    // With the trigger in place the product row can be updated but the ledger row cannot be added,
    // so the command has to undo its own update.
    sql("CREATE TRIGGER refuse_ledger BEFORE INSERT ON inventory_records BEGIN SELECT "
        "RAISE(ABORT, 'ledger closed'); END");
    std::string before = snapshot();
    EXPECT_EQ(call_err("stock_in", R"({"productId":"g1","quantity":1})"),
              "Failed to record inventory: ledger closed");
    EXPECT_EQ(call_err("stock_out", R"({"productId":"g1","quantity":1})"),
              "Failed to record inventory: ledger closed");
    // The count must differ from the stock of 10; an equal count would write no ledger row and
    // never meet the trigger.
    EXPECT_EQ(call_err("stock_adjust", R"({"productId":"g1","actualQuantity":1})"),
              "Failed to record adjustment: ledger closed");
    EXPECT_EQ(snapshot(), before);
}

// Starts each test with a ledger of known rows, written directly so that times, types and a
// missing product can be chosen freely. The products' stock is not kept in step with these rows.
class StockRecords : public InventoryStore {
  protected:
    void SetUp() override {
        InventoryStore::SetUp();
        add_product("g1", "玫瑰精华", "product", 10);
        add_product("g2", "面膜", "product", 10, "is_active = 0");
        // r1..r6, one a day from 03-01 to 03-06; r7 names a product row that is gone.
        const char* rows[] = {
            "('r1','g1','in',1,0,1,'手动入库',NULL,'系统','2026-03-01 00:00:00')",
            "('r2','g2','out',1,1,0,'手动出库',NULL,NULL,'2026-03-02 12:00:00')",
            "('r3','g1','in',2,1,3,'采购入库','PO','李','2026-03-03 23:59:59')",
            "('r4','g1','return',1,3,4,'订单作废退货','o1','系统','2026-03-04 08:00:00')",
            "('r5','g2','in',3,0,3,'手动入库',NULL,'系统','2026-03-05 08:00:00')",
            "('r6','g1','out',1,4,3,'销售出库','o2','收银员','2026-03-06 08:00:00')",
            "('r7','ghost','in',1,0,1,'手动入库',NULL,'系统','2026-03-07 08:00:00')",
        };
        for (const char* r : rows) {
            auto c = conn();
            // Row r7 names a product that does not exist, which enforced foreign keys would
            // refuse. The setting belongs to the connection, so it is switched back on through the
            // same one after the insert.
            ASSERT_TRUE(c.exec("PRAGMA foreign_keys = OFF"));
            auto ok = c.exec(std::string("INSERT INTO inventory_records (id, product_id, type, "
                                         "quantity, before_quantity, after_quantity, reason, "
                                         "reference_id, operator_id, created_at) VALUES ") +
                             r);
            ASSERT_TRUE(ok) << ok.error();
            ASSERT_TRUE(c.exec("PRAGMA foreign_keys = ON"));
        }
    }

    // Keeps the order of the page, so comparing the result checks the sorting as well as the
    // filter.
    std::vector<std::string> ids(const Json& page) {
        std::vector<std::string> out;
        for (const auto& p : page["data"]) out.push_back(p["id"]);
        return out;
    }
};

// Pages run newest first, and the filters combine: the last case asks for g1, in rows and dates
// from 03-02, which leaves r3 alone because r1 is a day too early.
TEST_F(StockRecords, FiltersAndPaging) {
    struct Case {
        const char* args;
        std::vector<std::string> ids;
        std::int64_t total, page, per_page;
    };
    // A page below 1 becomes 1, and perPage is held between 1 and 200 with 20 as default. Both
    // dates are inclusive to the second: r3 at 23:59:59 belongs to 03-03 and r1 at midnight to
    // 03-01. recordType wins over type unless it is null. Empty strings filter nothing, and
    // product ids are case-sensitive.
    const Case cases[] = {
        {"{}", {"r7", "r6", "r5", "r4", "r3", "r2", "r1"}, 7, 1, 20},
        {R"({"perPage":2,"page":2})", {"r5", "r4"}, 7, 2, 2},
        {R"({"perPage":2,"page":0})", {"r7", "r6"}, 7, 1, 2},
        {R"({"perPage":2,"page":-4})", {"r7", "r6"}, 7, 1, 2},
        {R"({"perPage":0})", {"r7"}, 7, 1, 1},
        {R"({"perPage":500})", {"r7", "r6", "r5", "r4", "r3", "r2", "r1"}, 7, 1, 200},
        {R"({"perPage":150})", {"r7", "r6", "r5", "r4", "r3", "r2", "r1"}, 7, 1, 150},
        {R"({"productId":"g2"})", {"r5", "r2"}, 2, 1, 20},
        {R"({"productId":"G2"})", {}, 0, 1, 20},
        {R"({"recordType":"in"})", {"r7", "r5", "r3", "r1"}, 4, 1, 20},
        {R"({"type":"out"})", {"r6", "r2"}, 2, 1, 20},
        {R"({"recordType":"return","type":"out"})", {"r4"}, 1, 1, 20},
        {R"({"recordType":null,"type":"return"})", {"r4"}, 1, 1, 20},
        {R"({"dateFrom":"2026-03-03","dateTo":"2026-03-03"})", {"r3"}, 1, 1, 20},
        {R"({"dateFrom":"2026-03-01","dateTo":"2026-03-02"})", {"r2", "r1"}, 2, 1, 20},
        {R"({"dateFrom":"2026-03-06"})", {"r7", "r6"}, 2, 1, 20},
        {R"({"productId":"","recordType":"","dateFrom":"","dateTo":""})",
         {"r7", "r6", "r5", "r4", "r3", "r2", "r1"},
         7,
         1,
         20},
        {R"({"productId":"g1","recordType":"in","dateFrom":"2026-03-02","perPage":1})",
         {"r3"},
         1,
         1,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Json page = call_ok("get_stock_records", c.args);
        EXPECT_EQ(ids(page), c.ids);
        EXPECT_EQ(page["total"], c.total);
        EXPECT_EQ(page["page"], c.page);
        EXPECT_EQ(page["per_page"], c.per_page);
        // The division rounds up: 7 rows at 2 per page give (7 + 1) / 2 = 4 pages.
        EXPECT_EQ(page["total_pages"], c.total == 0 ? 0 : (c.total + c.per_page - 1) / c.per_page);
    }
}

TEST_F(StockRecords, RecordFormNamesAndFailures) {
    // At one row per page, page 4 is the fourth newest row, r4. Comparing raw text also fixes the
    // order of the keys.
    auto answer = call("get_stock_records", R"({"perPage":1,"page":4})");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer,
              R"({"data":[{"id":"r4","product_id":"g1","product_name":"玫瑰精华","type":"return",)"
              R"("quantity":1,"before_quantity":3,"after_quantity":4,"reason":"订单作废退货",)"
              R"("reference_id":"o1","operator_id":"系统","created_at":"2026-03-04 08:00:00"}],)"
              R"("total":7,"page":4,"per_page":1,"total_pages":7})");
    // Rows come newest first, so index 4 is r3 and index 5 is r2.
    Json all = call_ok("get_stock_records");
    EXPECT_EQ(all["data"][0]["product_name"], "");  // r7: no product row
    EXPECT_EQ(all["data"][4]["product_name"], "玫瑰精华");
    EXPECT_EQ(all["data"][5]["product_name"], "面膜");  // retired products keep their names
    EXPECT_TRUE(all["data"][5]["operator_id"].is_null());
    EXPECT_TRUE(all["data"][5]["reference_id"].is_null());

    // The reason column must hold text, unlike reference_id and operator_id, which may be NULL.
    // One row that breaks this fails the whole page instead of being left out.
    sql("UPDATE inventory_records SET reason = NULL WHERE id = 'r2'");
    EXPECT_EQ(
        call_err("get_stock_records"),
        "Failed to collect stock records: Invalid column type Null at index: 7, name: reason");
    // Text is not converted to a number, even when it reads as one.
    EXPECT_EQ(call_err("get_stock_records", R"({"page":"1"})"),
              "invalid args `page` for command `get_stock_records`: invalid type: string \"1\", "
              "expected i64");
}

// The ledger reads through indexes that fit at any size, without statistics and with those
// of ANALYZE under analysis_limit on a large ledger: the whole count and one product's from
// the kept counts, one product's page newest first from (product_id, created_at) without
// sorting that product's rows, a filtered count never through the reference index.
TEST_F(StockRecords, TheLedgerCountsAndPagesThroughIndexesThatFit) {
    auto c = conn();
    // The statements for pages and for a kind's count are written out here and do not follow
    // changes made elsewhere, whereas the two totals below are the constants from the inventory
    // commands.
    const std::string page =
        "SELECT ir.id, COALESCE(p.name, '') FROM inventory_records ir LEFT JOIN products p ON "
        "ir.product_id = p.id ";
    struct Case {
        const char* name;
        std::string statement;
        // A fragment that must appear in the query plan. For a kind's count it is just (type=?),
        // so any index searched by type will do.
        const char* wanted;
    };
    const Case cases[] = {
        {"count", commands::inventory::kLedgerTotal, "SCAN summary_ledger"},
        {"first page", page + "ORDER BY ir.created_at DESC LIMIT 20",
         "SCAN ir USING INDEX idx_inventory_created"},
        {"a product's count", commands::inventory::kProductLedgerTotal,
         "SEARCH summary_ledger USING PRIMARY KEY (product_id=?)"},
        {"a kind's count", "SELECT COUNT(*) FROM inventory_records ir WHERE ir.type = ?1",
         "(type=?)"},
        {"a product's page", page + "WHERE ir.product_id = ?1 ORDER BY ir.created_at DESC LIMIT 20",
         "SEARCH ir USING INDEX idx_inventory_product_created (product_id=?)"},
    };
    // The run without statistics has to come first, because nothing takes the figures out again
    // once they are set.
    for (const bool analysed : {false, true}) {
        SCOPED_TRACE(analysed ? "with statistics" : "without statistics");
        if (analysed) {
            // As ANALYZE with analysis_limit = 1000 left them on the generated 200k/2M store
            // (1.25M ledger rows of 36 goods).
            set_statistics(
                c, {
                       {"inventory_records", "idx_inventory_created", "1644648 2"},
                       {"inventory_records", "idx_inventory_product", "1467354 1001"},
                       {"inventory_records", "idx_inventory_product_created", "801900 1001 1"},
                       {"inventory_records", "idx_inventory_quantity", "1462860 1001"},
                       {"inventory_records", "idx_inventory_reference", "1368960 2"},
                       {"inventory_records", "idx_inventory_type", "1395180 1001"},
                       {"inventory_records", "sqlite_autoindex_inventory_records_1", "1370432 1"},
                       {"products", "idx_products_active", "125 125"},
                       {"products", "idx_products_category", "125 25"},
                       {"products", "idx_products_type", "125 32"},
                       {"products", "sqlite_autoindex_products_1", "125 1"},
                   });
        }
        for (const auto& k : cases) {
            SCOPED_TRACE(k.name);
            const std::string plan = plan_of(c, k.statement);
            EXPECT_NE(plan.find(k.wanted), std::string::npos) << plan;
            EXPECT_EQ(plan.find("idx_inventory_reference"), std::string::npos) << plan;
            // SQLite names a temporary B-tree when it has to sort, so its absence shows that the
            // rows come out of the index already in order.
            EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
        }
    }
}

// The kept counts equal the ledger's rows after every kind of write to it, and a set-up that
// finds one of their triggers gone (as after a table rebuild) counts them again.
TEST_F(StockRecords, TheKeptCountsFollowEveryWriteToTheLedger) {
    // A product whose rows are all gone may stay in the table with a count of 0, which grouping
    // the ledger would never show, so zeros are left out. COALESCE covers the empty table, where
    // group_concat gives NULL.
    auto kept = [&] {
        return text(
            "SELECT COALESCE(group_concat(product_id || ':' || records, ','), '') FROM (SELECT "
            "product_id, records FROM summary_ledger WHERE records != 0 ORDER BY product_id)");
    };
    // The same text counted afresh from the ledger, as the measure for the kept counts.
    auto rows = [&] {
        return text(
            "SELECT COALESCE(group_concat(product_id || ':' || n, ','), '') FROM (SELECT "
            "product_id, COUNT(*) AS n FROM inventory_records GROUP BY product_id ORDER BY "
            "product_id)");
    };
    auto c = conn();
    // Some writes below use product ids without a product row, such as new, so this connection
    // must not enforce foreign keys.
    ASSERT_TRUE(c.exec("PRAGMA foreign_keys = OFF"));
    // g1 has r1, r3, r4 and r6, g2 has r2 and r5, and ghost has r7.
    EXPECT_EQ(kept(), "g1:4,g2:2,ghost:1");
    // In turn: one row changes product, giving g1:3,g2:3,ghost:1; every row is updated with its
    // product unchanged; a row moves to an id not counted before; several rows go at once; the
    // rest is doubled to g2:6,new:2; and the ledger is emptied.
    const char* writes[] = {
        "UPDATE inventory_records SET product_id = 'g2' WHERE id = 'r1'",
        "UPDATE inventory_records SET quantity = quantity + 1, product_id = product_id",
        "UPDATE inventory_records SET product_id = 'new' WHERE id = 'r7'",
        "DELETE FROM inventory_records WHERE product_id = 'g1'",
        "INSERT INTO inventory_records (id, product_id, type, quantity, before_quantity, "
        "after_quantity, created_at) SELECT id || 'x', product_id, type, 1, 0, 1, created_at FROM "
        "inventory_records",
        "DELETE FROM inventory_records",
    };
    for (const char* w : writes) {
        SCOPED_TRACE(w);
        auto done = c.exec(w);
        ASSERT_TRUE(done) << done.error();
        // Compared after each write, so a trigger that miscounts is caught at the statement that
        // set it off.
        EXPECT_EQ(kept(), rows());
    }
    // The ledger is empty by now, so this movement is its only row and both totals must be 1.
    ASSERT_TRUE(call("stock_in", R"({"productId":"g1","quantity":3})"));
    Json page = call_ok("get_stock_records", R"({"productId":"g1"})");
    EXPECT_EQ(page["total"], 1);
    EXPECT_EQ(call_ok("get_stock_records")["total"], 1);

    // Counts of another version (a store restored from an older program) are not read.
    sql("UPDATE summary_ledger SET records = 40");
    // With 40 planted in the kept counts, the totals tell where they come from: 1 means the ledger
    // rows were counted, because the stamp no longer matches.
    sql("UPDATE summary_stamp SET version = version - 1");
    EXPECT_EQ(call_ok("get_stock_records", R"({"productId":"g1"})")["total"], 1);
    EXPECT_EQ(call_ok("get_stock_records")["total"], 1);
    sql("UPDATE summary_stamp SET version = version + 1");
    sql("UPDATE summary_ledger SET records = 1");

    // Without its insert trigger the kept count misses the next row, so the two texts must differ
    // until the summaries are set up again.
    ASSERT_TRUE(c.exec("DROP TRIGGER summary_ledger_ai"));
    sql("INSERT INTO inventory_records (id, product_id, type, quantity, before_quantity, "
        "after_quantity, created_at) VALUES ('late', 'g1', 'in', 1, 0, 1, '2026-03-09 08:00:00')");
    EXPECT_NE(kept(), rows());
    // Setting up finds the trigger missing and recounts from the ledger: the stock_in row and the
    // late one make g1:2, and the product ids emptied earlier disappear.
    ASSERT_TRUE(db::create_summaries(c));
    EXPECT_EQ(kept(), "g1:2");
    EXPECT_EQ(kept(), rows());
}

// The desktop's page is written as its rows are read: the bytes of the tree the LAN's face
// builds, for every kind of filter and for a page past the end.
TEST_F(StockRecords, TheWrittenPageIsTheTreesBytes) {
    using Text = std::optional<std::string>;
    struct Case {
        std::optional<std::int64_t> page, per_page;
        Text product, type, from, to;
    };
    // Seven rows at 2 per page fill 4 pages, so page 9 lies past the end. ghost covers a row whose
    // product name has to come out empty.
    const Case cases[] = {
        {},
        {2, 2, {}, {}, {}, {}},
        {9, 2, {}, {}, {}, {}},
        {{}, {}, "g1", {}, {}, {}},
        {{}, {}, "ghost", {}, {}, {}},
        {{}, {}, {}, "in", {}, {}},
        {{}, {}, {}, {}, "2026-03-02", "2026-03-05"},
        {1, 1, "g1", "in", "2026-03-02", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product.value_or("-") + " " + c.type.value_or("-") + " " +
                     c.from.value_or("-") + " " + std::to_string(c.page.value_or(0)));
        auto tree = commands::inventory::get_stock_records(c.page, c.per_page, c.product, c.type,
                                                           c.from, c.to);
        ASSERT_TRUE(tree) << tree.error();
        // Both results are compared as text, so the order of keys, nulls and escaping must agree
        // as well as the values.
        auto expected = dump_compact(OJson(*tree));
        ASSERT_TRUE(expected) << expected.error();
        // Takes the same arguments as get_stock_records but returns finished text, so a change to
        // a field or its place has to be made in both.
        auto written = commands::inventory::write_stock_records(c.page, c.per_page, c.product,
                                                                c.type, c.from, c.to);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(*written, *expected);
    }
}

// Whether the kept counts are this version's is remembered with the connection only while the
// file is unchanged: a stamp changed by another connection, of this process's pool or not, is
// seen by the next page on a connection that remembered the old one.
TEST_F(StockRecords, TheStampIsReadAgainOnceTheFileChanged) {
    auto c = conn();
    // Asked twice so that the second answer can come from what the connection remembers, which is
    // the state the outside change must then overturn.
    EXPECT_TRUE(db::summaries_current(c));
    EXPECT_TRUE(db::summaries_current(c));
    // Opened directly on the file, so the change to the stamp does not pass through the connection
    // that remembers it.
    auto other = db::Connection::open(db_file());
    ASSERT_TRUE(other) << other.error();
    ASSERT_TRUE(other->exec("UPDATE summary_stamp SET version = version - 1"));
    // The change is seen from the next read's snapshot on.
    ASSERT_TRUE(c.query_value<std::int64_t>("SELECT COUNT(*) FROM summary_stamp"));
    EXPECT_FALSE(db::summaries_current(c));
    // Wrong counts are planted while the stamp is out of date. The totals of 7 and 4 that follow
    // can only come from counting the ledger rows.
    ASSERT_TRUE(c.exec("UPDATE summary_ledger SET records = 40"));
    EXPECT_EQ(call_ok("get_stock_records")["total"], 7);
    EXPECT_EQ(call_ok("get_stock_records", R"({"productId":"g1"})")["total"], 4);
    // Its own write is seen too.
    ASSERT_TRUE(c.exec("UPDATE summary_stamp SET version = version + 1"));
    EXPECT_TRUE(db::summaries_current(c));
    // With the stamp matching again the planted 40 is returned as it stands, which shows that the
    // total is read from the kept counts and not checked against the rows.
    EXPECT_EQ(call_ok("get_stock_records", R"({"productId":"g1"})")["total"], 40);
}

// With no rows left there are 0 pages, yet page still reads 1 and data is an empty array. The rows
// are deleted by plain SQL, so the total of 0 relies on the kept counts following that delete.
TEST_F(StockRecords, EmptyLedger) {
    sql("DELETE FROM inventory_records");
    auto answer = call("get_stock_records");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, R"({"data":[],"total":0,"page":1,"per_page":20,"total_pages":0})");
}

}  // namespace
}  // namespace pos::test
