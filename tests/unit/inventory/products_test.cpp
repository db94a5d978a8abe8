/*
 * Tests listing, creating, updating and retiring products through the commands, with SQL used to
 * prepare rows and to look behind the answers. Refusal tests take a snapshot first and compare it
 * afterwards, so a partly written change shows up even when the error text is right. Triggers
 * force failures in the middle of a command, to show that its writes stand or fall together. Many
 * expected texts are compared whole, so wording and key order are part of what is checked.
 */
#include <gmock/gmock.h>

#include "inventory_fixture.hpp"

namespace pos::test {
namespace {

using ::testing::HasSubstr;

class Products : public InventoryStore {
  protected:
    // Five active rows and one retired row, with sort orders and creation times that fix
    // the list order: g1, g2 (sort 0, newest first), s1 (sort 1), c1, pk1 (sort 2).
    void seed() {
        // With stock 5 under a threshold of 10, g1 is low but not out. Its sku and barcode are
        // there for the searches by "rs-0" and "690".
        add_product("g1", "玫瑰精华", "product", 5,
                    "sku = 'RS-01', barcode = '6901', low_stock_threshold = 10",
                    "2026-01-03 10:00:00");
        // One day older than g1 at the same sort order, so it comes second; its stock of 50 makes
        // it the one normal row.
        add_product("g2", "Hydra Cream", "product", 50, "low_stock_threshold = 10",
                    "2026-01-02 10:00:00");
        add_product("s1", "深层清洁", "service", 0, "sort_order = 1, category = 'facial'");
        // Stock equal to the threshold, 10 and 10, still counts as low.
        add_product("c1", "棉片", "consumable", 10, "sort_order = 2, low_stock_threshold = 10");
        // Negative stock counts as both low and out. The sku lets a search for "hydra" find this
        // row although its name does not match.
        add_product("pk1", "套餐", "package", -2, "sort_order = 2, sku = 'hydra-pk'",
                    "2025-12-01 10:00:00");
        // Its name matches "hydra" and "Old", so those searches would show it if retired rows were
        // not left out.
        add_product("old", "Hydra Old", "product", 0, "is_active = 0");
    }

    // Keeps the order of the page, so comparing the result checks sorting as well as which rows
    // matched.
    std::vector<std::string> ids(const Json& page) {
        std::vector<std::string> out;
        for (const auto& p : page["data"]) out.push_back(p["id"]);
        return out;
    }
};

TEST_F(Products, ListFiltersAndPages) {
    seed();
    // total counts the matching rows over all pages, while ids holds just the rows of the
    // requested page. page and per_page are the values after correction, not the ones sent.
    struct Case {
        const char* args;
        std::vector<std::string> ids;
        std::int64_t total, page, per_page, total_pages;
    };
    // The page size is held to 1 to 100 and defaults to 20; a page below 1 becomes 1, but one past
    // the end stays and is empty. Five rows at two per page make three pages, and no match makes
    // zero. Empty filters, unknown stock states and the key "type" filter nothing, while an
    // unknown productType matches nothing. Search ignores case for Latin letters and takes % and _
    // as wildcards: "精_" finds 玫瑰精华.
    const Case cases[] = {
        {"{}", {"g1", "g2", "s1", "c1", "pk1"}, 5, 1, 20, 1},
        {R"({"perPage":2})", {"g1", "g2"}, 5, 1, 2, 3},
        {R"({"perPage":2,"page":3})", {"pk1"}, 5, 3, 2, 3},
        {R"({"perPage":2,"page":9})", {}, 5, 9, 2, 3},
        {R"({"perPage":0,"page":-3})", {"g1"}, 5, 1, 1, 5},
        {R"({"perPage":-5})", {"g1"}, 5, 1, 1, 5},
        {R"({"perPage":500})", {"g1", "g2", "s1", "c1", "pk1"}, 5, 1, 100, 1},
        {R"({"page":null,"perPage":null})", {"g1", "g2", "s1", "c1", "pk1"}, 5, 1, 20, 1},
        {R"({"category":"facial"})", {"s1"}, 1, 1, 20, 1},
        {R"({"category":"","productType":"","search":""})",
         {"g1", "g2", "s1", "c1", "pk1"},
         5,
         1,
         20,
         1},
        {R"({"productType":"consumable"})", {"c1"}, 1, 1, 20, 1},
        {R"({"productType":"Product"})", {}, 0, 1, 20, 0},
        {R"({"type":"service"})", {"g1", "g2", "s1", "c1", "pk1"}, 5, 1, 20, 1},
        {R"({"search":"hydra"})", {"g2", "pk1"}, 2, 1, 20, 1},
        {R"({"search":"rs-0"})", {"g1"}, 1, 1, 20, 1},
        {R"({"search":"690"})", {"g1"}, 1, 1, 20, 1},
        {R"({"search":"%"})", {"g1", "g2", "s1", "c1", "pk1"}, 5, 1, 20, 1},
        {R"({"search":"精_"})", {"g1"}, 1, 1, 20, 1},
        {R"({"stockStatus":"low"})", {"g1", "s1", "c1", "pk1"}, 4, 1, 20, 1},
        {R"({"stockStatus":"out"})", {"s1", "pk1"}, 2, 1, 20, 1},
        {R"({"stockStatus":"normal"})", {"g2"}, 1, 1, 20, 1},
        {R"({"stockStatus":"LOW"})", {"g1", "g2", "s1", "c1", "pk1"}, 5, 1, 20, 1},
        {R"({"stockStatus":"warning"})", {"g1", "g2", "s1", "c1", "pk1"}, 5, 1, 20, 1},
        {R"({"category":"skincare","search":"a","stockStatus":"low","perPage":10})",
         {"pk1"},
         1,
         1,
         10,
         1},
        {R"({"search":"Old"})", {}, 0, 1, 20, 0},
    };
    for (const auto& c : cases) {
        // Names the arguments in a failure message, since the cases share the same checks.
        SCOPED_TRACE(c.args);
        Json page = call_ok("get_products", c.args);
        EXPECT_EQ(ids(page), c.ids);
        EXPECT_EQ(page["total"], c.total);
        EXPECT_EQ(page["page"], c.page);
        EXPECT_EQ(page["per_page"], c.per_page);
        EXPECT_EQ(page["total_pages"], c.total_pages);
    }
}

TEST_F(Products, ListTotalPagesRoundUp) {
    for (int i = 0; i < 45; ++i)
        add_product("p" + std::to_string(i), "货" + std::to_string(i), "product");
    // 45 rows at the default 20 per page are 2.25 pages, rounded up to 3.
    EXPECT_EQ(call_ok("get_products")["total_pages"], 3);
    sql("UPDATE products SET is_active = 0 WHERE id IN ('p0','p1','p2','p3','p4')");
    // The 40 rows left fill exactly 2 pages; a formula that just adds one after dividing would
    // give 3 here.
    EXPECT_EQ(call_ok("get_products")["total_pages"], 2);
    EXPECT_EQ(call_ok("get_products", R"({"page":3})")["data"].size(), 0u);
}

TEST_F(Products, RecordFormAndRowReading) {
    add_product("g1", "玫瑰精华", "product", 3, "price = 100, cost_price = 40");
    auto answer = call("get_products");
    ASSERT_TRUE(answer) << answer.error();
    // Compares the raw text, which fixes the key order, null for a missing sku against "" for
    // brand, and 100.0 for a price stored as 100.
    EXPECT_EQ(
        *answer,
        R"({"data":[{"id":"g1","name":"玫瑰精华","category":"skincare","brand":"","sku":null,)"
        R"("barcode":null,"type":"product","price":100.0,"cost_price":40.0,"duration":0,)"
        R"("description":"","image":"","stock_quantity":3,"low_stock_threshold":10,)"
        R"("unit":"件","is_active":true,"sort_order":0,"created_at":"2026-01-01 10:00:00",)"
        R"("updated_at":"2026-01-01 10:00:00"}],"total":1,"page":1,"per_page":20,)"
        R"("total_pages":1})");

    struct Case {
        const char* change;
        const char* error;
    };
    // Each change puts a value into one column that its reader cannot take, and the list must fail
    // instead of dropping the row. SQLite allows this because a column type does not bind the
    // stored value: 1.5 stays a real in duration. The cast yields a value of type text whose
    // single byte ff is not valid UTF-8, so it passes the type check and fails in conversion. The
    // index counts the columns from 0, in the order of the keys above.
    const Case cases[] = {
        {"unit = NULL",
         "Failed to collect products: Invalid column type Null at index: 14, name: unit"},
        {"brand = NULL",
         "Failed to collect products: Invalid column type Null at index: 3, name: brand"},
        {"duration = 1.5",
         "Failed to collect products: Invalid column type Real at index: 9, name: duration"},
        {"name = x'41'",
         "Failed to collect products: Invalid column type Blob at index: 1, name: name"},
        {"name = CAST(x'ff' AS TEXT)",
         "Failed to collect products: Conversion error from type Text at index: 1, invalid "
         "utf-8 sequence from index 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Restores the columns that the cases damage; otherwise an earlier bad column could be
        // reported in place of the current one.
        sql("UPDATE products SET name = '玫瑰精华', brand = '', unit = '件', duration = 0");
        sql(std::string("UPDATE products SET ") + c.change);
        EXPECT_EQ(call_err("get_products"), c.error);
    }
}

TEST_F(Products, ListRefusesMistypedArguments) {
    // A wrong type is an error, unlike an out-of-range page size, which is corrected.
    // 9223372036854775808 is one above the largest i64.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"page":"2"})",
         "invalid args `page` for command `get_products`: invalid type: string \"2\", expected "
         "i64"},
        {R"({"perPage":2.5})",
         "invalid args `perPage` for command `get_products`: invalid type: floating point `2.5`, "
         "expected i64"},
        {R"({"perPage":9223372036854775808})",
         "invalid args `perPage` for command `get_products`: invalid value: integer "
         "`9223372036854775808`, expected i64"},
        {R"({"category":5})",
         "invalid args `category` for command `get_products`: invalid type: integer `5`, expected "
         "a string"},
    };
    for (const auto& [args, error] : cases) EXPECT_EQ(call_err("get_products", args), error);
}

TEST_F(Products, CreateFillsDefaultsAndBooksOpeningStock) {
    // Sends name, category, type and price alone; the checks below show what the other fields
    // become.
    Json p =
        call_ok("create_product",
                R"({"data":{"name":"面膜","category":"skincare","type":"product","price":59}})");
    EXPECT_EQ(p["brand"], "");
    EXPECT_TRUE(p["sku"].is_null());
    EXPECT_TRUE(p["barcode"].is_null());
    EXPECT_EQ(p["price"], 59.0);
    EXPECT_EQ(p["cost_price"], 0.0);
    EXPECT_EQ(p["duration"], 0);
    EXPECT_EQ(p["stock_quantity"], 0);
    EXPECT_EQ(p["low_stock_threshold"], 10);
    EXPECT_EQ(p["unit"], "件");
    EXPECT_EQ(p["sort_order"], 0);
    EXPECT_EQ(p["is_active"], true);
    EXPECT_EQ(p["created_at"], "2026-03-10 09:30:00");
    // Both times come from the fixed clock, so a new row starts with them equal.
    EXPECT_EQ(p["updated_at"], p["created_at"]);
    // 36 characters is the length of a UUID written with hyphens.
    EXPECT_EQ(p["id"].get<std::string>().size(), 36u);
    // Without opening stock there is no movement to book, so the ledger stays empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_records"), 0);

    // stock is pasted into the request as JSON text; booked tells whether a ledger row must exist
    // for it.
    struct Case {
        const char* stock;
        std::int64_t stored;
        bool booked;
    };
    // A negative opening stock is refused (ProductBoundsRefuseAndWriteNothing).
    for (const Case& c : {Case{"5", 5, true}, Case{"0", 0, false}}) {
        SCOPED_TRACE(c.stock);
        Json q = call_ok(
            "create_product",
            std::string(R"({"data":{"name":"精油","category":"tool","type":"consumable",)") +
                R"("price":9.5,"stock_quantity":)" + c.stock + "}}");
        std::string id = q["id"];
        EXPECT_EQ(q["stock_quantity"], c.stored);
        // Filters by product because the loop creates several products in the same store.
        EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_records WHERE product_id = '" + id + "'"),
                  c.booked ? 1 : 0);
        if (c.booked) {
            // Joins the ledger row into one text: 5 in, from 0 to 5. quote() is needed for
            // reference_id, because joining a plain NULL with || would make the whole text NULL.
            EXPECT_EQ(text("SELECT type || ',' || quantity || ',' || before_quantity || ',' || "
                           "after_quantity || ',' || reason || ',' || operator_id || ',' || "
                           "quote(reference_id) || ',' || created_at FROM inventory_records WHERE "
                           "product_id = '" +
                           id + "'"),
                      "in,5,0,5,初始库存,系统,NULL,2026-03-10 09:30:00");
        }
    }
}

TEST_F(Products, CreateReadsKeysStrictlyAndInBothForms) {
    // Keys are matched exactly: costPrice is passed over like the unknown key, so cost_price keeps
    // its default of 0.
    Json p = call_ok("create_product",
                     R"({"data":{"name":"面膜","category":"skincare","type":"product","price":1,)"
                     R"("costPrice":30,"unknown":true,"sku":"S-1"}})");
    EXPECT_EQ(p["cost_price"], 0.0);
    EXPECT_EQ(p["sku"], "S-1");

    // The array form goes by position and needs all 15 fields: name, category, brand, sku,
    // barcode, type, price, cost_price, duration, description, image, stock_quantity,
    // low_stock_threshold, unit, sort_order. Null stands for an optional field that is not given.
    // Moving a field in the struct would change the meaning of such requests.
    Json a = call_ok("create_product",
                     R"({"data":["面膜","skincare","品牌",null,"690","product",12.5,3.5,0,"描述",)"
                     R"("img",4,2,"盒",7]})");
    EXPECT_EQ(a["brand"], "品牌");
    EXPECT_TRUE(a["sku"].is_null());
    EXPECT_EQ(a["barcode"], "690");
    EXPECT_EQ(a["cost_price"], 3.5);
    EXPECT_EQ(a["stock_quantity"], 4);
    EXPECT_EQ(a["low_stock_threshold"], 2);
    EXPECT_EQ(a["unit"], "盒");
    EXPECT_EQ(a["sort_order"], 7);
}

TEST_F(Products, CreateRefusalsWriteNothing) {
    // These fail while the arguments are read. 1e3 counts as a floating point number although its
    // value is whole, and the array is one element short of 15.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"data":{"name":"x","category":"c","type":"product"}})",
         "invalid args `data` for command `create_product`: missing field `price`"},
        {R"({"data":{"name":"x","category":"c","type":"product","price":1,"stock_quantity":2.5}})",
         "invalid args `data` for command `create_product`: invalid type: floating point `2.5`, "
         "expected i64"},
        {R"({"data":{"name":"x","category":"c","type":"product","price":1,"duration":1e3}})",
         "invalid args `data` for command `create_product`: invalid type: floating point "
         "`1000.0`, expected i64"},
        {R"({"data":{"name":null,"category":"c","type":"product","price":1}})",
         "invalid args `data` for command `create_product`: invalid type: null, expected a string"},
        {R"({"data":["x","c",null,null,null,"product",1,null,null,null,null,null,null,null]})",
         "invalid args `data` for command `create_product`: invalid length 14, expected struct "
         "ProductData with 15 elements"},
        {R"({"data":"x"})",
         "invalid args `data` for command `create_product`: invalid type: string \"x\", expected "
         "struct ProductData"},
        {R"({})",
         "invalid args `data` for command `create_product`: command create_product missing "
         "required key data"},
    };
    // Also covers the CHECK case after the loop, which fails later than the others, at the insert
    // itself.
    std::string before = snapshot();
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(call_err("create_product", args), error);
    }
    // The table's CHECK refuses the kind; the opening stock is rolled back with the row.
    EXPECT_THAT(
        call_err("create_product", R"({"data":{"name":"x","category":"c","type":"gift","price":1,)"
                                   R"("stock_quantity":5}})"),
        HasSubstr("Failed to create product: 数据库约束检查失败：CHECK constraint failed"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Products, ProductBoundsRefuseAndWriteNothing) {
    // The update cases aim at g1; its values differ from those in the requests, so a write that
    // slipped through would change the snapshot.
    add_product("g1", "玫瑰精华", "product", 8, "cost_price = 40, low_stock_threshold = 3");
    add_product("s1", "深层清洁", "service", 0, "duration = 60");
    std::string before = snapshot();
    // extra starts with its own comma and is added after a valid price, so the added field is the
    // sole reason for a refusal.
    auto data = [](const char* type, const char* extra) {
        return std::string(R"({"name":"x","category":"c","type":")") + type + R"(","price":1)" +
               extra + "}";
    };
    struct Case {
        std::string data;
        const char* error;
    };
    // The bounds on duration depend on the kind: a service needs 1 to 1440 minutes, a whole day at
    // most, while a product may have 0 but nothing negative. The values 0 and 1441 lie just
    // outside the service range.
    const Case cases[] = {
        {R"({"name":"x","category":"c","type":"product","price":-99})", "价格不能为负数"},
        {R"({"name":"x","category":"c","type":"service","price":-0.01})", "价格不能为负数"},
        {data("product", R"(,"cost_price":-1)"), "成本价不能为负数"},
        {data("service", R"(,"duration":-10)"), "服务时长须在1到1440分钟之间"},
        {data("service", R"(,"duration":0)"), "服务时长须在1到1440分钟之间"},
        {data("service", R"(,"duration":1441)"), "服务时长须在1到1440分钟之间"},
        {data("product", R"(,"duration":-1)"), "时长不能为负数"},
        {data("product", R"(,"low_stock_threshold":-1)"), "库存预警值不能为负数"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(call_err("create_product", R"({"data":)" + c.data + "}"), c.error);
        // Creation and update must give the same message. g1 is stored as a product, so the
        // service cases also show that a kind given in the request decides the bounds, not the
        // stored one.
        EXPECT_EQ(call_err("update_product", R"({"id":"g1","data":)" + c.data + "}"), c.error);
    }
    // The opening stock is read by creation only; an update ignores it, as it always has.
    EXPECT_EQ(call_err("create_product",
                       R"({"data":)" + data("product", R"(,"stock_quantity":-5)") + "}"),
              "库存不能为负数");
    // An update with an empty kind is held to the stored kind's bounds.
    EXPECT_EQ(call_err("update_product",
                       R"({"id":"s1","data":{"name":"","category":"c","type":"","price":1,)"
                       R"("duration":-10}})"),
              "服务时长须在1到1440分钟之间");
    EXPECT_EQ(snapshot(), before);

    // The edges pass: free items, a one-minute and a whole-day service, a zero threshold.
    for (const char* duration : {"1", "1440"}) {
        Json p = call_ok(
            "create_product",
            R"({"data":)" +
                data("service",
                     (std::string(R"(,"duration":)") + duration + R"(,"cost_price":0)").c_str()) +
                "}");
        // Reads the duration back, since a value pulled to a bound would otherwise go unnoticed.
        EXPECT_EQ(p["duration"], std::stoi(duration));
    }
    Json free = call_ok("update_product",
                        R"({"id":"g1","data":{"name":"赠品","category":"c","type":"product",)"
                        R"("price":0,"low_stock_threshold":0,"stock_quantity":-5}})");
    EXPECT_EQ(free["price"], 0.0);
    EXPECT_EQ(free["low_stock_threshold"], 0);
    // The 8 is the stock g1 was added with; the -5 in the request is neither stored nor refused.
    EXPECT_EQ(free["stock_quantity"], 8);
}

TEST_F(Products, CreateFailingOpeningStockLeavesNothing) {
    // A ledger that refuses the opening row: the product row goes with it.
    sql("CREATE TRIGGER refuse_ledger BEFORE INSERT ON inventory_records BEGIN SELECT "
        "RAISE(ABORT, 'ledger closed'); END");
    // The trigger stays in place for the call below, and ABORT undoes just the statement that
    // fired it. The product row inserted before it therefore vanishes only if the command rolls
    // back its whole transaction.
    std::string before = snapshot();
    // The opening stock must not be 0 here: no ledger row would be written then, and the trigger
    // would not fire.
    EXPECT_EQ(call_err("create_product",
                       R"({"data":{"name":"x","category":"c","type":"product","price":1,)"
                       R"("stock_quantity":5}})"),
              "Failed to record initial stock: ledger closed");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Products, UpdateLeavesColumnsThatAreNotGiven) {
    // Gives the optional columns values that differ from their defaults, so an update that filled
    // in defaults for absent fields would be seen.
    add_product("g1", "玫瑰精华", "product", 8,
                "brand = 'B', sku = 'S1', barcode = 'B1', cost_price = 40, duration = 30, "
                "description = 'D', image = 'I', low_stock_threshold = 3, unit = '瓶', "
                "sort_order = 4");
    // What the services tab sends: five fields.
    Json p =
        call_ok("update_product", R"({"id":"g1","data":{"name":"玫瑰精华2","category":"facial",)"
                                  R"("type":"product","price":120,"duration":45}})");
    EXPECT_EQ(p["name"], "玫瑰精华2");
    EXPECT_EQ(p["category"], "facial");
    EXPECT_EQ(p["price"], 120.0);
    EXPECT_EQ(p["duration"], 45);
    EXPECT_EQ(p["brand"], "B");
    EXPECT_EQ(p["cost_price"], 40.0);
    EXPECT_EQ(p["description"], "D");
    EXPECT_EQ(p["image"], "I");
    EXPECT_EQ(p["low_stock_threshold"], 3);
    EXPECT_EQ(p["unit"], "瓶");
    EXPECT_EQ(p["sort_order"], 4);
    EXPECT_EQ(p["sku"], "S1");
    EXPECT_EQ(p["barcode"], "B1");
    // The row was added with 2026-01-01 10:00:00, so this shows that the update sets the time from
    // the clock.
    EXPECT_EQ(p["updated_at"], "2026-03-10 09:30:00");

    // Empty name and kind keep theirs; present empty texts and nulls; stock is never written.
    p = call_ok("update_product",
                R"({"id":"g1","data":{"name":"","category":"","type":"","price":1,"brand":"",)"
                R"("sku":"","barcode":null,"description":null,"stock_quantity":99,"unit":"盒"}})");
    EXPECT_EQ(p["name"], "玫瑰精华2");
    EXPECT_EQ(p["type"], "product");
    // An empty category is written as it stands, in contrast to an empty name or type, which keeps
    // the stored value.
    EXPECT_EQ(p["category"], "");
    EXPECT_EQ(p["brand"], "");
    // An empty sku is stored as empty text and does not become null.
    EXPECT_EQ(p["sku"], "");
    // Null means the same as leaving the key out, so an update cannot clear a barcode with null;
    // an empty text replaces the value, as for sku.
    EXPECT_EQ(p["barcode"], "B1");
    EXPECT_EQ(p["description"], "D");
    EXPECT_EQ(p["unit"], "盒");
    EXPECT_EQ(p["stock_quantity"], 8);
    // The 99 in the request changed no stock, so there must be no movement in the ledger either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_records"), 0);
}

TEST_F(Products, UpdateFailures) {
    add_product("g1", "玫瑰精华", "product", 8);
    add_product("old", "旧货", "product", 0, "is_active = 0");
    std::string before = snapshot();
    // The error comes from reading the row back: changing an id that does not exist touches no row
    // and is no failure in itself.
    EXPECT_EQ(
        call_err("update_product",
                 R"({"id":"nope","data":{"name":"x","category":"c","type":"product","price":1}})"),
        "Failed to fetch updated product: Query returned no rows");
    EXPECT_THAT(
        call_err("update_product",
                 R"({"id":"g1","data":{"name":"x","category":"c","type":"gift","price":1}})"),
        HasSubstr("Failed to update product: 数据库约束检查失败：CHECK constraint failed"));
    // An update is not free to leave out any field: category is required, though the optional ones
    // may be absent.
    EXPECT_EQ(call_err("update_product", R"({"id":"g1","data":{"name":"x"}})"),
              "invalid args `data` for command `update_product`: missing field `category`");
    EXPECT_EQ(snapshot(), before);

    // A retired product can still be edited, and the edit does not bring it back into the list.
    Json p =
        call_ok("update_product",
                R"({"id":"old","data":{"name":"改名","category":"c","type":"product","price":1}})");
    EXPECT_EQ(p["is_active"], false);
    EXPECT_EQ(p["name"], "改名");
}

TEST_F(Products, DeleteRetiresAndUnlinksInOneStep) {
    add_product("s1", "深层清洁", "service");
    add_product("s2", "补水", "service");
    add_product("c1", "棉片", "consumable", 10);
    add_product("c2", "精油", "product", 10);
    // Links both services to both consumables, so each deletion has rows it must remove and rows
    // it must leave.
    sql("INSERT INTO service_consumables (id, service_id, consumable_id, quantity, created_at) "
        "VALUES ('l1', 's1', 'c1', 1, 'x'), ('l2', 's1', 'c2', 1, 'x'), ('l3', 's2', 'c1', 2, "
        "'x'), ('l4', 's2', 'c2', 1, 'x')");

    EXPECT_TRUE(call_ok("delete_product", R"({"id":"s1"})").is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM service_consumables WHERE service_id = 's1'"), 0);
    // The product row stays and is only marked inactive, so its id can still be looked up.
    EXPECT_EQ(count("SELECT is_active FROM products WHERE id = 's1'"), 0);
    EXPECT_EQ(text("SELECT updated_at FROM products WHERE id = 's1'"), "2026-03-10 09:30:00");

    EXPECT_TRUE(call_ok("delete_product", R"({"id":"c1"})").is_null());
    // Deleting a consumable removes its links from the other side: l1 and l2 went with s1, l3 goes
    // with c1, and l4 joins two products that are still active.
    EXPECT_EQ(text("SELECT group_concat(id) FROM service_consumables"), "l4");

    std::string before = snapshot();
    EXPECT_EQ(call_err("delete_product", R"({"id":"nope"})"), "产品不存在");
    EXPECT_EQ(snapshot(), before);

    // Moves the clock so that a second deletion can be seen. Deleting a retired product succeeds
    // again and renews updated_at, while an id with no row is an error.
    fix_now("2026-03-11 08:00:00");
    EXPECT_TRUE(call_ok("delete_product", R"({"id":"c1"})").is_null());
    EXPECT_EQ(text("SELECT updated_at FROM products WHERE id = 'c1'"), "2026-03-11 08:00:00");
    // s2 and c2 are left of the four products.
    EXPECT_EQ(call_ok("get_products")["total"], 2);
}

TEST_F(Products, FailedDeactivationKeepsTheLinks) {
    add_product("s1", "深层清洁", "service");
    add_product("c1", "棉片", "consumable", 10);
    sql("INSERT INTO service_consumables (id, service_id, consumable_id, quantity, created_at) "
        "VALUES ('l1', 's1', 'c1', 1, 'x')");
    // Fires on an UPDATE that sets is_active, so retiring the product fails while deletes from the
    // link table still work.
    sql("CREATE TRIGGER refuse_retire BEFORE UPDATE OF is_active ON products BEGIN SELECT "
        "RAISE(ABORT, 'locked'); END");
    std::string before = snapshot();
    EXPECT_EQ(call_err("delete_product", R"({"id":"c1"})"), "Failed to delete product: locked");
    // The snapshot includes service_consumables, so link l1 must be present again whichever of the
    // two steps the command takes first.
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace pos::test
