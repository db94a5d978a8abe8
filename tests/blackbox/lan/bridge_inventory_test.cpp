// The products and inventory commands over the real LAN server: the bridge's own product and
// alert lists, the key spellings and reply forms of every row, the operators taken from the
// session, and the refusals that leave the store as it was.
#include <gtest/gtest.h>

#include "lan/bridge_test_support.hpp"

namespace pos::test {
namespace {

// Drives the product, stock, category and consumable commands through the bridge and checks both
// the reply and the rows left in the database. SetUp fills the store with six known products and
// opens two sessions, and the expected numbers in the tests are worked out from those rows.
// Commands go out under one of the two session tokens; the helpers then read the store directly,
// so a reply that claims success or refusal is held against what was written. Tests that expect a
// refusal take a snapshot of the store before the call and compare it afterwards.
class BridgeInventory : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        // The totals and id lists below hold only if the products inserted here are the whole
        // catalogue, so a product seeded elsewhere stops the test at once.
        ASSERT_EQ(count("SELECT COUNT(*) FROM products"), 0);
        add_small_store();
        // g1..g4 goods, s1 a service; g5 inactive. Sort orders put g2 first.
        exec(
            "INSERT INTO products (id, name, category, brand, sku, barcode, type, price, "
            "cost_price, stock_quantity, low_stock_threshold, sort_order, is_active, created_at, "
            "updated_at) VALUES "
            "('g1', '精华液', 'skincare', '兰', 'SKU-1', '690001', 'product', 100, 40, 20, 5, 1, "
            "1, '2024-01-01', '2024-01-01'), "
            "('g2', '面膜', 'skincare', 'O''Neil', 'SKU-2', NULL, 'product', 30, 10, 3, 5, 0, 1, "
            "'2024-01-01', '2024-01-01'), "
            "('g3', '棉片', 'tools', '', NULL, NULL, 'consumable', 5, 1, 0, 10, 1, 1, "
            "'2024-01-01', '2024-01-01'), "
            "('g4', 'A乳液', 'skincare', '', NULL, NULL, 'product', 80, 30, -2, 5, 1, 1, "
            "'2024-01-01', '2024-01-01'), "
            "('g5', '旧款', 'skincare', '', NULL, NULL, 'product', 10, 1, 0, 5, 0, 0, "
            "'2024-01-01', '2024-01-01'), "
            "('s1', '面部护理', 'facial', '', NULL, NULL, 'service', 198, 0, 0, 10, 2, 1, "
            "'2024-01-01', '2024-01-01')");
        // A session whose account is linked to employee e1 (小王), one by user name only.
        manager = login_role("mgr", "role-manager", "e1");
        // This account has no employee linked to it, so its movements are booked under the user
        // name "stocker", while the manager's are booked as 小王.
        add_account("stocker", "pw-stocker", {"inventory.*", "settings.services", "mobile.access"});
        stocker = login("stocker", "pw-stocker");
    }

    // Product rows carry "id" and alert rows "product_id", so one helper serves both lists. A row
    // with neither gives an empty string, which then fails the comparison. The order of the reply
    // is kept because the tests check it.
    std::vector<std::string> ids(const Json& list) {
        std::vector<std::string> out;
        for (const auto& p : list) out.push_back(p.value("id", p.value("product_id", "")));
        return out;
    }
    std::int64_t stock(const std::string& id) {
        return count("SELECT stock_quantity FROM products WHERE id = ?1", {id});
    }
    // Joins the state that a refused command must leave alone into one string, to be compared
    // before and after a call. Products enter with stock, active flag, price and name, and
    // categories with value and label. Stock records, stock-takings and consumable links enter as
    // counts alone, so a changed quantity inside an existing link would not show here.
    std::string store() {
        return text_of(
            "SELECT (SELECT group_concat(id || ':' || stock_quantity || ':' || is_active || ':' "
            "|| price || ':' || name) FROM products) || '/' || (SELECT COUNT(*) FROM "
            "inventory_records) || '/' || (SELECT COUNT(*) FROM stock_takings) || '/' || "
            "(SELECT COUNT(*) FROM service_consumables) || '/' || (SELECT group_concat(value || "
            "label) FROM product_categories)");
    }

    std::string manager, stocker;
};

TEST_F(BridgeInventory, ProductListPagingFiltersAndRows) {
    struct Case {
        const char* args;
        std::vector<std::string> want;
        std::int64_t total, page, per_page;
    };
    // The total counts the matches before paging, so page 2 of size 2 still reports 5. A page size
    // above 200 is cut to 200, while 0 is kept and gives an empty list. Page 0 lists the first
    // page but is echoed as 0. A negative page and a page size given as text fall back to 1 and
    // 50. The keys "per_page" and "product_type" are not read, and an unknown stock status such as
    // "LOW" filters nothing. With "out", the service s1 is listed too, because its stock is 0.
    const std::vector<Case> cases{
        {"{}", {"g2", "A乳液", "g3", "g1", "s1"}, 5, 1, 50},
        {R"({"perPage":1000})", {"g2", "A乳液", "g3", "g1", "s1"}, 5, 1, 200},
        {R"({"perPage":0})", {}, 5, 1, 0},
        {R"({"page":0,"perPage":2})", {"g2", "A乳液"}, 5, 0, 2},
        {R"({"page":2,"perPage":2})", {"g3", "g1"}, 5, 2, 2},
        {R"({"page":-1,"perPage":"2","per_page":2})", {"g2", "A乳液", "g3", "g1", "s1"}, 5, 1, 50},
        {R"({"productType":"service"})", {"s1"}, 1, 1, 50},
        {R"({"product_type":"service"})", {"g2", "A乳液", "g3", "g1", "s1"}, 5, 1, 50},
        {R"({"category":"tools"})", {"g3"}, 1, 1, 50},
        {R"({"search":"O'Neil"})", {"g2"}, 1, 1, 50},
        {R"({"search":"SKU"})", {"g2", "g1"}, 2, 1, 50},
        {R"({"search":"6900"})", {"g1"}, 1, 1, 50},
        {R"({"search":"' OR 1=1 --"})", {}, 0, 1, 50},
        {R"({"stockStatus":"low"})", {"g2"}, 1, 1, 50},
        {R"({"stockStatus":"out"})", {"A乳液", "g3", "s1"}, 3, 1, 50},
        {R"({"stockStatus":"normal"})", {"g1"}, 1, 1, 50},
        {R"({"stockStatus":"LOW"})", {"g2", "A乳液", "g3", "g1", "s1"}, 5, 1, 50},
    };
    // The names sort the goods of one sort order ("A乳液" is g4; 棉 before 精 by code point).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = bridge_json(stocker, "get_products", c.args);
        std::vector<std::string> want = c.want;
        // The table writes g4 by its name to make the sort order readable, but the reply is
        // reduced to ids, so the name is swapped for the id in a copy of the constant case.
        for (auto& w : want)
            if (w == "A乳液") w = "g4";
        EXPECT_EQ(ids(r["data"]), want);
        EXPECT_EQ(r["total"], c.total);
        EXPECT_EQ(r["page"], c.page);
        EXPECT_EQ(r["per_page"], c.per_page);
        EXPECT_FALSE(r.contains("total_pages"));
    }

    // The fourteen members; missing values read as the catalogue's defaults.
    exec(
        "UPDATE products SET unit = NULL, duration = NULL, cost_price = NULL, "
        "low_stock_threshold = NULL WHERE id = 'g3'");
    // The product g3 now has four NULL columns. They come back as cost 0, duration 0, threshold 10
    // and unit 件, while a missing barcode or sku stays null. Comparing the whole object also
    // catches a member that is added or dropped.
    auto r = bridge_json(stocker, "get_products", R"({"category":"tools"})");
    EXPECT_EQ(r["data"][0], (Json{{"id", "g3"},
                                  {"name", "棉片"},
                                  {"type", "consumable"},
                                  {"price", 5.0},
                                  {"cost_price", 0},
                                  {"duration", 0},
                                  {"stock_quantity", 0},
                                  {"low_stock_threshold", 10},
                                  {"unit", "件"},
                                  {"category", "tools"},
                                  {"brand", ""},
                                  {"barcode", nullptr},
                                  {"sku", nullptr},
                                  {"is_active", true}}));
    // A row that cannot be read is left out; the count still holds it.
    exec("UPDATE products SET price = 'abc' WHERE id = 'g3'");
    // SQLite keeps text that is not a number as it is, even in a numeric column, so the row is
    // still there and matches the filter although its price cannot be read.
    r = bridge_json(stocker, "get_products", R"({"category":"tools"})");
    EXPECT_EQ(r["data"], Json::array());
    EXPECT_EQ(r["total"], 1);
}

// The shortage is the threshold minus the stock. That gives g3 10 - 0 = 10, g4 5 - (-2) = 7 and g2
// 5 - 3 = 2, while g1 with 20 against 5 has none. The inactive g5 and the service s1 are also
// below their thresholds and are left out for what they are.
TEST_F(BridgeInventory, AlertsAreTheDesktopSelectionAsABareList) {
    auto r = bridge_json(stocker, "get_inventory_alerts");
    ASSERT_TRUE(r.is_array()) << r;
    // Largest shortage first; services and inactive goods never alert.
    EXPECT_EQ(ids(r), (std::vector<std::string>{"g3", "g4", "g2"}));
    EXPECT_EQ(r[0], (Json{{"product_id", "g3"},
                          {"product_name", "棉片"},
                          {"sku", nullptr},
                          {"current_stock", 0},
                          {"threshold", 10},
                          {"shortage", 10},
                          {"category", "tools"},
                          {"type", "consumable"}}));
    // The lowest stock is -2, so with this threshold no product is short. The reply must then be
    // an empty list and not null.
    exec("UPDATE products SET low_stock_threshold = -100");
    EXPECT_EQ(bridge_json(stocker, "get_inventory_alerts"), Json::array());
}

TEST_F(BridgeInventory, MovementsAreBookedUnderTheSessionsName) {
    auto ok = Json{{"success", true}};
    // Reads one column of the newest ledger row. It sorts by rowid because movements booked within
    // one test can share the same time, and it turns NULL into visible text so that a missing
    // value can be compared.
    auto last = [&](const char* col) {
        return text_of(std::string("SELECT COALESCE(") + col +
                       ", '<null>') FROM inventory_records ORDER BY rowid DESC LIMIT 1");
    };
    // The request's operator keys are never taken, nor is a purchase order.
    EXPECT_EQ(bridge_json(manager, "stock_in",
                          R"({"productId":"g1","quantity":5,"operatorId":"e2",)"
                          R"("operator_id":"e2","purchaseOrderId":"po-1"})"),
              ok);
    // The stock of g1 runs on from call to call: 20 + 5 = 25, then 25 - 2 = 23, then a count sets
    // it to 30. Inserting a movement in between shifts the numbers after it.
    EXPECT_EQ(stock("g1"), 25);
    EXPECT_EQ(last("operator_id"), "小王");
    // The request gave no reason, so this is the default for goods received; the count further
    // down gets its own default in the same way.
    EXPECT_EQ(last("reason"), "手动入库");
    EXPECT_EQ(last("reference_id"), "<null>");
    EXPECT_EQ(bridge_json(stocker, "stock_out",
                          R"({"product_id":"g1","quantity":2,"reason":"院用",)"
                          R"("employeeId":"e2","employee_id":"e2"})"),
              ok);
    EXPECT_EQ(stock("g1"), 23);
    EXPECT_EQ(last("operator_id"), "stocker");
    EXPECT_EQ(last("reason"), "院用");
    EXPECT_EQ(bridge_json(manager, "stock_adjust",
                          R"({"productId":"g1","actual_quantity":30,"operatorId":"e2"})"),
              ok);
    EXPECT_EQ(stock("g1"), 30);
    EXPECT_EQ(last("operator_id"), "小王");
    EXPECT_EQ(last("reason"), "盘点调整");

    // The product g2 is counted down from 3 to 1, while g1 is counted at the 30 it already has.
    // Two items are therefore taken in but one is adjusted, and the discrepancy is reported by its
    // size, 2, not as -2.
    auto taking = bridge_json(manager, "batch_stock_adjust",
                              R"({"items":[{"product_id":"g2","actual_quantity":1},)"
                              R"({"product_id":"g1","actual_quantity":30}],"notes":"月盘",)"
                              R"("operator_id":"e2"})");
    EXPECT_EQ(taking["total_items"], 2) << taking;
    EXPECT_EQ(taking["adjusted_count"], 1);
    EXPECT_EQ(taking["total_discrepancy"], 2);
    EXPECT_EQ(stock("g2"), 1);
    EXPECT_EQ(last("operator_id"), "小王");
    EXPECT_EQ(text_of("SELECT notes FROM stock_takings WHERE id = ?1",
                      {taking["taking_id"].get<std::string>()}),
              "月盘");
}

TEST_F(BridgeInventory, NoOperatorKeyOfTheRequestNamesTheOperator) {
    // Every spelling of an operator or employee at once, on every movement, for both sessions.
    const std::string keys =
        R"("operatorId":"e2","operator_id":"e2","employeeId":"e2","employee_id":"e2")";
    // The quantities are chosen so that every row changes the stock of g1 and leaves one new
    // record. For the manager it goes 20, 21, 20, 7, 9, and for the second session 9, 10, 9, 7, 9.
    // A count equal to the stock on hand is not an adjustment, so other numbers could break the
    // check on the record count.
    const std::string rows[][2] = {
        {"stock_in", R"({"productId":"g1","quantity":1,)" + keys + "}"},
        {"stock_out", R"({"productId":"g1","quantity":1,)" + keys + "}"},
        {"stock_adjust", R"({"productId":"g1","actualQuantity":7,)" + keys + "}"},
        {"batch_stock_adjust",
         R"({"items":[{"product_id":"g1","actual_quantity":9}],)" + keys + "}"},
    };
    for (const auto& [token, name] : {std::pair{manager, "小王"}, std::pair{stocker, "stocker"}})
        for (const auto& [command, args] : rows) {
            auto before = count("SELECT COUNT(*) FROM inventory_records");
            // The reply of batch_stock_adjust is a summary and not a plain success, so the check
            // common to all four commands is that no error came back.
            auto reply = bridge_json(token, command, args);
            EXPECT_FALSE(reply.contains("error")) << command << reply;
            EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_records"), before + 1) << command;
            EXPECT_EQ(text_of("SELECT COALESCE(operator_id, '<null>') FROM inventory_records "
                              "ORDER BY rowid DESC LIMIT 1"),
                      name)
                << command;
        }
}

TEST_F(BridgeInventory, RefusedMovementsChangeNothing) {
    auto refused = [](const std::string& error) {
        return Json{{"success", false}, {"error", error}};
    };
    struct Case {
        const char* name;
        const char* args;
        Json want;
    };
    // The stock of g1 is 20, so taking out 21 is the smallest amount that fails. A missing product
    // id gets the same answer as too little stock. A null "actualQuantity" still counts as
    // present: it is refused, and the valid "actual_quantity" beside it is not used instead. In
    // the last case the count for g1 is valid and comes first, so the unchanged snapshot shows
    // that it was not kept when the second item failed.
    const std::vector<Case> cases{
        // A quantity that is not an integer is refused; none is 0, which the movements refuse.
        {"stock_in", R"({"productId":"g1","quantity":2.5})", refused("参数类型无效: quantity")},
        {"stock_in", R"({"productId":"g1"})", refused("数量必须大于0")},
        {"stock_out", R"({"productId":"g1","quantity":"3"})", refused("参数类型无效: quantity")},
        {"stock_out", R"({"productId":"g1","quantity":21})", refused("库存不足或产品不存在")},
        {"stock_out", R"({"quantity":1})", refused("库存不足或产品不存在")},
        // Without an integer count the adjustment would empty the good: refused.
        {"stock_adjust", R"({"productId":"g1"})", refused("参数错误: 缺少 actualQuantity")},
        {"stock_adjust", R"({"productId":"g1","actualQuantity":3.5})",
         refused("参数类型无效: actualQuantity")},
        {"stock_adjust", R"({"productId":"g1","actualQuantity":null,"actual_quantity":4})",
         refused("参数类型无效: actualQuantity")},
        {"batch_stock_adjust", "{}", refused("缺少items参数")},
        // One unknown good fails the whole stock-taking.
        {"batch_stock_adjust",
         R"({"items":[{"product_id":"g1","actual_quantity":1},)"
         R"({"product_id":"nope","actual_quantity":1}]})",
         Json()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        std::string before = store();
        auto r = bridge_json(stocker, c.name, c.args);
        // A null expectation stands for a refusal whose wording is left open; the reply must still
        // carry a text under "error".
        if (c.want.is_null()) {
            EXPECT_EQ(r["success"], false) << r;
            EXPECT_TRUE(r["error"].is_string()) << r;
        } else {
            EXPECT_EQ(r, c.want);
        }
        EXPECT_EQ(store(), before);
    }
    // These lists cannot be converted: one is no list, one item lacks its count and one lacks its
    // product. The error is checked by its prefix alone, since the rest depends on what failed to
    // convert.
    for (const char* items : {R"("x")", R"([{"product_id":"g1"}])", R"([{"actual_quantity":1}])"}) {
        SCOPED_TRACE(items);
        auto r =
            bridge_json(stocker, "batch_stock_adjust", std::string(R"({"items":)") + items + "}");
        EXPECT_EQ(r["success"], false);
        EXPECT_TRUE(r["error"].get<std::string>().starts_with("参数错误: ")) << r;
    }
    // None of the calls above may have left a trace, so g1 still has the 20 it was seeded with and
    // the ledger is empty.
    EXPECT_EQ(stock("g1"), 20);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_records"), 0);
}

TEST_F(BridgeInventory, LedgerTakingsAndStatsKeysAndForms) {
    ASSERT_EQ(bridge_json(stocker, "stock_in", R"({"productId":"g1","quantity":1})")["success"],
              true);
    ASSERT_EQ(bridge_json(stocker, "stock_out", R"({"productId":"g2","quantity":1})")["success"],
              true);
    // The stock-taking raises g3 from 0 to 4, and the ledger shows that difference as an "in"
    // record. Together with the two calls before it this makes the in, out, in that the cases
    // start from.
    ASSERT_EQ(bridge_json(stocker, "batch_stock_adjust",
                          R"({"items":[{"product_id":"g3","actual_quantity":4}]})")["total_items"],
              1);
    struct Case {
        const char* args;
        std::vector<std::string> types;
        std::int64_t per_page;
    };
    // When both spellings are sent, "productId" is used before "product_id". The keys
    // "record_type" and "date_from" are not read, which is why a start date in 2999 still lists
    // all three records. A page size above 200 is cut to 200, and a negative size or page falls
    // back to the defaults.
    const std::vector<Case> cases{
        {"{}", {"in", "out", "in"}, 20},
        // "type" is tried before "recordType".
        {R"({"type":"out","recordType":"in"})", {"out"}, 20},
        {R"({"recordType":"in"})", {"in", "in"}, 20},
        {R"({"record_type":"in"})", {"in", "out", "in"}, 20},
        {R"({"product_id":"g1"})", {"in"}, 20},
        {R"({"productId":"g3","product_id":"g1"})", {"in"}, 20},
        {R"({"perPage":500})", {"in", "out", "in"}, 200},
        {R"({"perPage":-5,"page":-2})", {"in", "out", "in"}, 20},
        {R"({"perPage":1,"page":2})", {"out"}, 1},
        {R"({"dateFrom":"2000-01-01","dateTo":"2000-01-02"})", {}, 20},
        {R"({"date_from":"2999-01-01"})", {"in", "out", "in"}, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = bridge_json(stocker, "get_stock_records", c.args);
        std::vector<std::string> types;
        for (const auto& row : r["data"]) types.push_back(row["type"]);
        // The same second: the ledger's order among equal times is not fixed, so compare sets.
        std::sort(types.begin(), types.end());
        std::vector<std::string> want = c.types;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(types, want) << r;
        EXPECT_EQ(r["per_page"], c.per_page);
        // This reply carries the number of pages, while the product list must not; the two reply
        // forms are kept apart on purpose by these checks.
        EXPECT_TRUE(r.contains("total_pages"));
    }
    auto page = bridge_json(stocker, "get_stock_records", R"({"type":"out"})");
    auto row = page["data"][0];
    EXPECT_EQ(row["product_name"], "面膜");
    EXPECT_EQ(row["operator_id"], "stocker");
    std::vector<std::string> keys;
    for (auto& [k, _] : row.items()) keys.push_back(k);
    // Json walks its members in key order, so the list can be compared directly, and an extra
    // member in the row fails as surely as a missing one.
    EXPECT_EQ(keys, (std::vector<std::string>{"after_quantity", "before_quantity", "created_at",
                                              "id", "operator_id", "product_id", "product_name",
                                              "quantity", "reason", "reference_id", "type"}));

    auto takings = bridge_json(stocker, "get_stock_takings", R"({"perPage":-1})");
    // Single movements do not open a stock-taking, so the one batch call above is all that is
    // listed.
    EXPECT_EQ(takings["total"], 1);
    EXPECT_EQ(takings["per_page"], 20);
    EXPECT_EQ(takings["data"][0]["status"], "confirmed");

    auto stats = bridge_json(stocker, "get_inventory_stats", R"({"ignored":1})");
    // The four are g1 to g4: the service s1 and the inactive g5 are not counted. The unknown
    // argument in the call has no effect.
    EXPECT_EQ(stats["total_products"], 4) << stats;
    EXPECT_TRUE(stats.contains("today_in") && stats.contains("today_out") &&
                stats.contains("low_stock_count"))
        << stats;
}

TEST_F(BridgeInventory, ProductAndCategoryMaintenance) {
    // Typed records: under "data" or the whole arguments; a record that does not convert calls
    // nothing.
    auto created = bridge_json(stocker, "create_product",
                               R"({"data":{"name":"新品","category":"skincare","type":"product",)"
                               R"("price":59,"stock_quantity":6,"unit":"瓶"}})");
    ASSERT_TRUE(created.contains("id")) << created;
    EXPECT_EQ(created["stock_quantity"], 6);
    EXPECT_EQ(created["unit"], "瓶");
    std::string id = created["id"];
    // The opening stock of 6 is booked as a movement of its own, so the ledger accounts for a new
    // product from its first piece.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_records WHERE product_id = ?1", {id}), 1);
    auto whole = bridge_json(stocker, "create_product",
                             R"({"name":"平铺","category":"skincare","type":"product","price":1})");
    EXPECT_EQ(whole["name"], "平铺") << whole;

    std::string before = store();
    auto bad =
        bridge_json(stocker, "create_product",
                    R"({"data":{"name":"x","category":"c","type":"product","price":"abc"}})");
    ASSERT_TRUE(bad.contains("error")) << bad;
    EXPECT_TRUE(bad["error"].get<std::string>().starts_with("参数解析失败: ")) << bad;
    EXPECT_EQ(bad.size(), 1u);
    EXPECT_EQ(store(), before);
    // The command's own bounds hold on this road too, in its words.
    for (const auto& [data, error] : std::initializer_list<std::pair<const char*, const char*>>{
             {R"({"name":"x","category":"c","type":"product","price":-99,"stock_quantity":-5})",
              "价格不能为负数"},
             {R"({"name":"x","category":"c","type":"service","price":1,"duration":-10})",
              "服务时长须在1到1440分钟之间"}}) {
        // The first record breaks two bounds, price and stock, and the price is the one reported.
        // These refusals carry "error" alone, without a "success" member.
        EXPECT_EQ(bridge_json(stocker, "create_product", std::string(R"({"data":)") + data + "}"),
                  (Json{{"error", error}}))
            << data;
    }
    EXPECT_EQ(store(), before);

    auto updated = bridge_json(stocker, "update_product",
                               R"({"id":")" + id +
                                   R"(","data":{"name":"新品二代","category":)"
                                   R"("skincare","type":"product","price":69}})");
    EXPECT_EQ(updated["name"], "新品二代") << updated;
    // The update sent neither unit nor stock, and both keep the values given at creation: a field
    // left out is not reset.
    EXPECT_EQ(updated["unit"], "瓶");
    EXPECT_EQ(updated["stock_quantity"], 6);
    EXPECT_TRUE(bridge_json(stocker, "update_product",
                            R"({"data":{"name":"x","category":"c","type":"product","price":1}})")
                    .contains("error"));
    EXPECT_EQ(bridge_json(stocker, "delete_product", R"({"id":")" + id + "\"}"),
              (Json{{"success", true}}));
    // Deleting a product clears its active flag and keeps the row, so ledger entries that name it
    // can still be joined to it.
    EXPECT_EQ(count("SELECT is_active FROM products WHERE id = ?1", {id}), 0);
    EXPECT_EQ(bridge_json(stocker, "delete_product", R"({"id":"nope"})"),
              (Json{{"success", false}, {"error", "产品不存在"}}));

    auto cats = bridge_json(stocker, "get_product_categories");
    ASSERT_TRUE(cats.is_array());
    auto n = cats.size();
    // The label is wrapped in full-width spaces (U+3000), which are trimmed as ordinary blanks
    // would be.
    auto cat = bridge_json(stocker, "create_category",
                           R"({"data":{"value":"hair","label":"　美发　","sort_order":9}})");
    EXPECT_EQ(cat["label"], "美发") << cat;
    EXPECT_EQ(cat["product_count"], 0);
    // The count is compared with the one taken before the call, so the test does not depend on how
    // many categories a new database starts with.
    EXPECT_EQ(bridge_json(stocker, "get_product_categories").size(), n + 1);
    // The clash is over the value "hair", though the message quotes the new label. This call also
    // passes the fields at the top level, without "data".
    EXPECT_EQ(bridge_json(stocker, "create_category", R"({"value":"hair","label":"又一个"})"),
              (Json{{"error", "分类 '又一个' 已存在"}}));
    auto typed = bridge_json(stocker, "create_category", R"({"data":{"value":1}})");
    EXPECT_TRUE(typed["error"].get<std::string>().starts_with("参数解析失败: ")) << typed;
    auto renamed = bridge_json(stocker, "update_category",
                               R"({"id":")" + cat["id"].get<std::string>() +
                                   R"(","data":{"value":"hair2","label":"美发"}})");
    EXPECT_EQ(renamed["value"], "hair2") << renamed;
    EXPECT_EQ(bridge_json(stocker, "delete_category",
                          R"({"id":")" + cat["id"].get<std::string>() + "\"}"),
              (Json{{"success", true}}));
    // Seeded products still belong to this category, so it cannot be deleted, unlike the unused
    // one just removed.
    auto in_use = text_of("SELECT id FROM product_categories WHERE value = 'skincare'");
    auto refused = bridge_json(stocker, "delete_category", R"({"id":")" + in_use + "\"}");
    EXPECT_EQ(refused["success"], false) << refused;
    EXPECT_TRUE(refused["error"].is_string());
}

TEST_F(BridgeInventory, ServiceConsumablesNeedAReadableList) {
    auto ok = Json{{"success", true}};
    // The second item gives no quantity and is stored with 1. It also shows that a good of type
    // "product" may be linked, not just one of type "consumable".
    EXPECT_EQ(bridge_json(stocker, "set_service_consumables",
                          R"({"service_id":"s1","consumables":[{"consumable_id":"g3",)"
                          R"("quantity":2},{"consumable_id":"g1"}]})"),
              ok);
    auto list = bridge_json(stocker, "get_service_consumables", R"({"service_id":"s1"})");
    ASSERT_EQ(list.size(), 2u) << list;
    EXPECT_EQ(list[0]["consumable_name"], "棉片");
    EXPECT_EQ(list[0]["quantity"], 2);
    EXPECT_EQ(list[1]["quantity"], 1);
    // Only "service_id" names the service.
    EXPECT_EQ(bridge_json(stocker, "get_service_consumables", R"({"serviceId":"s1"})"),
              Json::array());

    // A missing or broken list must not clear the links.
    struct Case {
        const char* args;
        Json want;
    };
    // An empty want is a null Json and stands for any refusal that starts with the parameter error
    // prefix. A call with "serviceId" is answered like one for an unknown service, because that
    // key is not read. The product g5 exists but is inactive, so it is refused by its id.
    const std::vector<Case> cases{
        {R"({"service_id":"s1"})", {{"success", false}, {"error", "参数错误: 缺少 consumables"}}},
        {R"({"service_id":"s1","consumables":"x"})", {}},
        {R"({"service_id":"s1","consumables":null})", {}},
        {R"({"service_id":"s1","consumables":[{"quantity":1}]})", {}},
        {R"({"service_id":"s1","consumables":[{"consumable_id":"g1","quantity":1.5}]})", {}},
        {R"({"service_id":"nope","consumables":[]})", {{"error", "服务项目不存在"}}},
        {R"({"serviceId":"s1","consumables":[]})", {{"error", "服务项目不存在"}}},
        {R"({"service_id":"s1","consumables":[{"consumable_id":"g5"}]})",
         {{"error", "耗材不存在或已停用: g5"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The snapshot holds the number of links, which is two at this point, so a refused call
        // that had already cleared them or replaced them with one would show.
        std::string before = store();
        auto r = bridge_json(stocker, "set_service_consumables", c.args);
        if (c.want.is_null()) {
            EXPECT_EQ(r["success"], false) << r;
            EXPECT_TRUE(r["error"].get<std::string>().starts_with("参数错误: ")) << r;
        } else {
            EXPECT_EQ(r, c.want);
        }
        EXPECT_EQ(store(), before);
    }
    // Only an explicit empty list clears them.
    EXPECT_EQ(
        bridge_json(stocker, "set_service_consumables", R"({"service_id":"s1","consumables":[]})"),
        ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM service_consumables"), 0);
}

}  // namespace
}  // namespace pos::test
