// The checkout, order, coupon, package-card and printer rows on the bridge, over HTTP against
// the real LAN server: a phone sale end to end, the reply form of every row, the price and
// discount refusals that leave the store unchanged, the typed-record refusals, the bridge's own
// order list (paging, day range, customer, order scope), and the creator and operator taken
// from the session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "lan/bridge_test_support.hpp"

namespace pos::test {
namespace {

// The tables a refused or unreadable request must leave as they were. The tests pass this list to
// snapshot() before and after the call and compare the two results, so a table a checkout can
// write to has to be listed here for a stray write to be noticed: stock, coupon use and the
// customer row as well as the order itself.
const std::vector<std::string> kStoreTables = {
    "orders",    "order_items",       "payments", "coupon_usage", "coupons",
    "customers", "inventory_records", "products", "package_cards"};

// Compared with the whole reply body, so a refusal that carried one more field, such as the name
// of the lacking key, would fail the test.
const Json kDenied = {{"error", "没有权限执行该操作"}, {"success", false}};

// Nothing is seeded on set-up: a test calls add_catalogue() itself, before the first request that
// names svc1, prd1, pk1 or cp1. BridgeOrderList builds on this class but fills the store with its
// own orders.
class BridgeOrders : public BridgeFixture {
  protected:
    // The small store, a service (100), a good (30, 10 in stock), a package card (500) and a
    // fixed coupon of 10 valid today.
    void add_catalogue() {
        add_small_store();
        // The service has no stock (NULL) while the good has 10, so the stock sums in the tests
        // follow prd1 alone. The coupon's dates are counted from the current local day, one day
        // either side, so it is valid on whatever day the tests run.
        exec(
            "INSERT INTO products (id, name, category, type, price, stock_quantity, created_at, "
            "updated_at) VALUES "
            "('svc1', '面部护理', 'c', 'service', 100, NULL, '2024-01-01', '2024-01-01'), "
            "('prd1', '精华液', 'c', 'product', 30, 10, '2024-01-01', '2024-01-01');"
            "INSERT INTO package_cards (id, name, price, created_at, updated_at) VALUES "
            "('pk1', '十次卡', 500, '2024-01-01', '2024-01-01');"
            "INSERT INTO coupons (id, name, type, value, total_count, start_date, end_date, "
            "created_at) VALUES ('cp1', '立减券', 'fixed', 10, 100, date('now', 'localtime', "
            "'-1 day'), date('now', 'localtime', '+1 day'), '2024-01-01')");
    }

    // One payment wrapped in an array, the form `payments` takes in an order. The amount is not
    // worked out from the items; the caller passes the sum that is due.
    static Json cash(double amount) {
        return Json::array({{{"method", "cash"}, {"amount", amount}}});
    }

    // Sends the order nested under "data". The tests that put the order fields at the top level
    // call bridge() directly instead.
    HttpResponse checkout(const std::string& token, const Json& data) {
        return bridge(token, "create_order", Json{{"data", data}}.dump());
    }
};

// Follows one sale through its life with two kinds of session: `desk` is linked to employee e2,
// `boss` to no employee. That difference decides whether a sale is booked to an employee id or to
// an account id. The steps build on each other, since the stock and list counts further down
// include both sales.
TEST_F(BridgeOrders, PhoneSaleAndVoidAreBookedToTheSession) {
    add_catalogue();
    std::string desk = login_role("desk", "role-receptionist", "e2");
    // The account is added and logged in as two steps because its id is needed later: with no
    // employee behind the session, that id is what created_by and operator_id must hold.
    std::string boss_id = add_role_account("boss", "role-manager");
    std::string boss = login("boss", "pw-boss");

    // A member's sale with a technician, goods, the coupon and one payment; the device's own
    // creator is ignored.
    Json sale{{"customer_id", "c1"},
              {"items", Json::array({line("service", "svc1", 100, {{"technician_id", "e1"}}),
                                     line("product", "prd1", 30, {{"quantity", 2}})})},
              {"payments", cash(150)},
              {"coupon_id", "cp1"},
              {"created_by", "someone-else"}};
    auto r = checkout(desk, sale);
    ASSERT_EQ(r.status, 200) << r.body;
    Json detail = json(r);
    ASSERT_TRUE(detail.contains("order")) << detail;
    const Json& order = detail["order"];
    EXPECT_EQ(order["created_by"], "e2");
    // One service at 100 and two goods at 30 make 160; the fixed coupon takes off 10, leaving 150.
    // The single cash payment is exactly 150, which is why the status is "paid".
    EXPECT_EQ(order["total_amount"], 160.0);
    EXPECT_EQ(order["discount_amount"], 10.0);
    EXPECT_EQ(order["final_amount"], 150.0);
    EXPECT_EQ(order["payment_status"], "paid");
    EXPECT_EQ(detail["customer_name"], "林小姐");
    EXPECT_EQ(detail["items"].size(), 2u);
    EXPECT_EQ(detail["payments"].size(), 1u);
    // Sorted keys at every level, as the bridge sends every value.
    std::vector<std::string> keys;
    for (auto& [k, _] : order.items()) keys.push_back(k);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    std::string id = order["id"];
    // The stored row is checked besides the reply, so "someone-else" can't have reached the table
    // behind a correct-looking answer.
    EXPECT_EQ(text_of("SELECT created_by FROM orders WHERE id = ?1", {id}), "e2");
    // 10 in stock less the 2 sold.
    EXPECT_EQ(count("SELECT stock_quantity FROM products WHERE id = 'prd1'"), 8);
    EXPECT_EQ(count("SELECT used_count FROM coupons WHERE id = 'cp1'"), 1);

    // The order fields at the top level check out too; a session without an employee books
    // the sale to its account.
    auto top = bridge(
        boss, "create_order",
        Json{{"items", Json::array({line("product", "prd1", 30)})}, {"payments", cash(30)}}.dump());
    ASSERT_EQ(top.status, 200) << top.body;
    // Here the account id stands in for the employee id that the sale of `desk` was booked to.
    EXPECT_EQ(json(top)["order"]["created_by"], boss_id);

    // The list shows the sale with its lines.
    Json list = bridge_json(desk, "get_orders");
    // Both sales are expected although `desk` made one of them: the receptionist's list isn't
    // narrowed to her own orders, unlike the technician's in PagingDaysCustomerAndScope.
    ASSERT_EQ(list["data"].size(), 2u);
    Json listed;
    // Looked up by id rather than by position, because the two sales are made moments apart and
    // their order in the list is not what is tested here. If the id is absent, `listed` stays null
    // and the assertion below stops the test before the fields are read.
    for (const auto& o : list["data"])
        if (o["id"] == id) listed = o;
    ASSERT_FALSE(listed.is_null()) << list;
    EXPECT_EQ(listed["customer_name"], "林小姐");
    EXPECT_EQ(listed["final_amount"], 150.0);
    EXPECT_EQ(listed["items"].size(), 2u);

    // Voiding needs billing.void; the operator of the returns is the session's, whatever the
    // device names.
    EXPECT_EQ(bridge(desk, "void_order", Json{{"id", id}}.dump()).status, 403);
    EXPECT_EQ(bridge_json(boss, "void_order",
                          Json{{"id", id}, {"operatorId", "x"}, {"operator_id", "y"}}.dump()),
              (Json{{"success", true}}));
    EXPECT_EQ(text_of("SELECT status FROM orders WHERE id = ?1", {id}), "voided");
    // 10 less 2 for this sale and 1 for the boss's sale leaves 7; the void puts the 2 back, giving
    // 9. The boss's own sale stays booked.
    EXPECT_EQ(count("SELECT stock_quantity FROM products WHERE id = 'prd1'"), 9);
    // DISTINCT folds the return records into one value if they agree. A record written under "x"
    // or "y" would appear in the joined text and break the equality.
    EXPECT_EQ(text_of("SELECT group_concat(DISTINCT operator_id) FROM inventory_records WHERE "
                      "reference_id = ?1 AND type = 'return'",
                      {id}),
              boss_id);
    // A second void is the implementation's refusal in the fail form.
    Json again = bridge_json(boss, "void_order", Json{{"id", id}}.dump());
    EXPECT_EQ(again["success"], false);
    EXPECT_TRUE(again["error"].is_string());
}

// The technician may check out but not give discounts; the receptionist may give discounts but not
// change prices; the manager may change prices. Running the refused cases first leaves the order
// count at the end to prove both halves: the allowed sales were booked and the refused ones were
// not.
TEST_F(BridgeOrders, DiscountAndPriceRulesRefuseBeforeTheCheckout) {
    add_catalogue();
    std::string tech = login_role("tech", "role-technician", "e1");
    std::string desk = login_role("desk", "role-receptionist", "e2");
    std::string boss = login_role("boss", "role-manager");
    // Builds the order fields and then copies `extra` over them, so a case can add a coupon,
    // points or a customer. `paid` is the sum the case itself claims is due: 95 for 100 less 5, or
    // 80 for 100 at a rate of 0.8.
    auto sale = [](Json items, double paid, Json extra = Json::object()) {
        Json d{{"items", std::move(items)}, {"payments", cash(paid)}};
        for (auto& [k, v] : extra.items()) d[k] = v;
        return d;
    };
    const Json svc = Json::array({line("service", "svc1", 100)});
    // `token` points at one of the session strings above, so those must outlive the table. `args`
    // is the complete arguments object, which lets a case choose between the "data" form and the
    // top-level form.
    struct Case {
        const char* what;
        const std::string* token;
        Json args;
    };
    // The first five cases lack the discount key and the last five lack the price key. Each group
    // ends with the same kind of request at the top level, so leaving out "data" can't get round
    // the check. 29.99 against a catalogue price of 30 shows that a difference of 0.01 already
    // counts as a changed price, and "nope" has no catalogue price to match at all.
    const std::vector<Case> refused{
        {"manual discount", &tech, Json{{"data", sale(svc, 95, {{"discount_amount", 5}})}}},
        {"coupon", &tech, Json{{"data", sale(svc, 90, {{"coupon_id", "cp1"}})}}},
        {"points", &tech,
         Json{{"data", sale(svc, 99, {{"points_used", 100}, {"customer_id", "c1"}})}}},
        {"line rate", &tech,
         Json{{"data",
               sale(Json::array({line("service", "svc1", 100, {{"discount_rate", 0.8}})}), 80)}}},
        {"discount at the top level", &tech, sale(svc, 95, {{"discount_amount", 5}})},
        {"service price", &desk,
         Json{{"data", sale(Json::array({line("service", "svc1", 90)}), 90)}}},
        {"good price", &desk,
         Json{{"data", sale(Json::array({line("product", "prd1", 29.99)}), 29.99)}}},
        {"item not in the catalogue", &desk,
         Json{{"data", sale(Json::array({line("product", "nope", 1)}), 1)}}},
        {"package price", &desk,
         Json{{"data", sale(Json::array({line("package", "pk1", 400)}), 400)}}},
        {"price at the top level", &desk, sale(Json::array({line("service", "svc1", 1)}), 1)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // Taken afresh for each case, so a failure is reported against the case that changed the
        // store and not against those after it.
        std::string before = snapshot(kStoreTables);
        auto r = bridge(*c.token, "create_order", c.args.dump());
        EXPECT_EQ(r.status, 403) << r.body;
        EXPECT_EQ(json(r), kDenied);
        EXPECT_EQ(snapshot(kStoreTables), before);
    }

    // The catalogue's prices need no key beyond the checkout's; a package sells at its card's
    // price; a manager may change prices.
    const std::vector<Case> allowed{
        {"catalogue prices", &tech,
         Json{
             {"data", sale(Json::array({line("service", "svc1", 100), line("product", "prd1", 30)}),
                           130)}}},
        {"package at its price", &desk,
         Json{{"data",
               sale(Json::array({line("package", "pk1", 500)}), 500, {{"customer_id", "c1"}})}}},
        {"discount with the key", &desk, Json{{"data", sale(svc, 95, {{"discount_amount", 5}})}}},
        {"changed price with the key", &boss,
         Json{{"data", sale(Json::array({line("service", "svc1", 88)}), 88)}}},
    };
    for (const auto& c : allowed) {
        SCOPED_TRACE(c.what);
        auto r = bridge(*c.token, "create_order", c.args.dump());
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(json(r).contains("order")) << r.body;
    }
    // One order for each of the four allowed cases. The ten refused requests ran on the same store
    // and must have added none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 4);
}

// Sends records of the wrong shape as a manager, whose keys cover these commands, so the reply
// comes from the conversion and not from the permission check. The cases cover a null record, a
// string or number where a list or object belongs, a missing required field, and no arguments at
// all.
TEST_F(BridgeOrders, TypedRecordsThatDoNotConvertCallNothing) {
    add_catalogue();
    std::string boss = login_role("boss", "role-manager");
    const std::vector<std::pair<const char*, Json>> cases{
        {"create_order", Json{{"data", nullptr}}},
        {"create_order", Json{{"data", {{"items", "none"}, {"payments", Json::array()}}}}},
        {"create_order", Json::object()},
        {"create_coupon", Json{{"coupon", 5}}},
        {"create_coupon", Json{{"name", "无类型"}}},
        {"update_coupon", Json{{"id", "cp1"}, {"coupon", "x"}}},
        {"create_package_card", Json{{"card", {{"name", "卡"}}}}},
        {"update_package_card", Json{{"id", "pk1"}, {"card", Json::array({1})}}},
    };
    for (const auto& [name, args] : cases) {
        SCOPED_TRACE(std::string(name) + " " + args.dump());
        std::string before = snapshot(kStoreTables);
        Json r = bridge_json(boss, name, args.dump());
        // The reply holds "error" alone. A "success" field beside it would be the fail form, which
        // belongs to other refusals.
        ASSERT_EQ(r.size(), 1u) << r;
        ASSERT_TRUE(r["error"].is_string()) << r;
        // rfind with start position 0 can match only at the beginning, so this tests that the
        // message starts with the prefix; what follows it is left open.
        EXPECT_EQ(r["error"].get<std::string>().rfind("参数解析失败: ", 0), 0u) << r;
        EXPECT_EQ(snapshot(kStoreTables), before);
    }
}

// Walks the commands in one store, and the order matters: the signature is asked for before and
// after its file exists, and the coupon and card created here are the ones then updated and
// deleted.
TEST_F(BridgeOrders, ReplyFormsOfEveryRow) {
    add_catalogue();
    std::string boss = login_role("boss", "role-manager");
    // The order is written straight to the table, without lines or payments. The usage row records
    // that c1 has already used cp1, which the available-coupon checks below rely on.
    exec(
        "INSERT INTO orders (id, order_no, customer_id, total_amount, final_amount, status, "
        "created_at) VALUES ('o1', 'N1', 'c1', 100, 100, 'completed', '2024-03-01 10:00:00');"
        "INSERT INTO coupon_usage (id, coupon_id, customer_id, order_id, discount_amount, "
        "created_at) VALUES ('u1', 'cp1', 'c1', 'o1', 10, '2024-03-01')");

    // Orders: the value, or the fail form.
    Json one = bridge_json(boss, "get_order", R"({"id":"o1"})");
    EXPECT_EQ(one["order"]["order_no"], "N1");
    EXPECT_EQ(one["has_signature"], false);
    // With no id the command still answers in the fail form, with "success" false and a message,
    // rather than as an unreadable record.
    Json missing = bridge_json(boss, "get_order", "{}");
    EXPECT_EQ(missing["success"], false);
    EXPECT_TRUE(missing["error"].is_string());
    Json no_void = bridge_json(boss, "void_order", "{}");
    EXPECT_EQ(no_void["success"], false);
    EXPECT_TRUE(no_void["error"].is_string());

    // Signatures: {"data": ...}, under orderId then order_id.
    EXPECT_EQ(bridge_json(boss, "get_signature_base64", R"({"orderId":"o1"})"),
              (Json{{"data", nullptr}}));
    // The two files have different contents and one id is the beginning of the other, so a lookup
    // by prefix, or one that prefers order_id when both are sent, would return the wrong bytes.
    std::filesystem::create_directories(data_dir() / "signatures");
    std::ofstream(data_dir() / "signatures" / "o1.png", std::ios::binary) << "PNG";
    std::ofstream(data_dir() / "signatures" / "o10.png", std::ios::binary) << "OTHER";
    // The three bytes "PNG" are UE5H in base64, with no padding. They are not a real image: the
    // file's bytes are returned as they are, under a PNG data URL.
    Json sig{{"data", "data:image/png;base64,UE5H"}};
    EXPECT_EQ(bridge_json(boss, "get_signature_base64", R"({"orderId":"o1"})"), sig);
    EXPECT_EQ(bridge_json(boss, "get_signature_base64", R"({"order_id":"o1"})"), sig);
    EXPECT_EQ(bridge_json(boss, "get_signature_base64", R"({"orderId":"o1","order_id":"o10"})"),
              sig);
    EXPECT_EQ(bridge_json(boss, "get_signature_base64", "{}"), (Json{{"error", "无效的订单ID"}}));
    // The same order answered false above; the only change since is the file in the signatures
    // folder.
    EXPECT_EQ(bridge_json(boss, "get_order", R"({"id":"o1"})")["has_signature"], true);

    // Coupons: values, and ok / err forms. The available list is read under customer_id only.
    Json coupons = bridge_json(boss, "list_coupons");
    ASSERT_TRUE(coupons.is_array());
    EXPECT_EQ(coupons.size(), 1u);
    // c1 gets an empty list because of the usage row, while c2 still sees cp1. The third call
    // names c1 as customerId, which is not read, so the used coupon is listed again.
    EXPECT_EQ(bridge_json(boss, "get_available_coupons", R"({"customer_id":"c1"})"), Json::array());
    EXPECT_EQ(bridge_json(boss, "get_available_coupons", R"({"customer_id":"c2"})").size(), 1u);
    EXPECT_EQ(bridge_json(boss, "get_available_coupons", R"({"customerId":"c1"})").size(), 1u);
    Json made =
        bridge_json(boss, "create_coupon",
                    R"({"coupon":{"name":"新券","type":"percentage","value":15,)"
                    R"("total_count":5,"start_date":"2024-01-01","end_date":"2099-01-01"}})");
    ASSERT_TRUE(made["id"].is_string()) << made;
    EXPECT_EQ(made["used_count"], 0);
    std::string cid = made["id"];
    // Only the name differs from the created coupon, but the full record is sent, as the command
    // takes a whole typed coupon and not a set of changes.
    EXPECT_EQ(bridge_json(boss, "update_coupon",
                          Json{{"id", cid},
                               {"coupon",
                                {{"name", "改名券"},
                                 {"type", "percentage"},
                                 {"value", 15},
                                 {"total_count", 5},
                                 {"start_date", "2024-01-01"},
                                 {"end_date", "2099-01-01"}}}}
                              .dump()),
              (Json{{"success", true}}));
    // SQLite writes a real number joined into text with its decimal part, hence "15.0" although 15
    // was sent.
    EXPECT_EQ(text_of("SELECT name || '/' || value FROM coupons WHERE id = ?1", {cid}),
              "改名券/15.0");
    // The implementation's own failure (the table refuses the type) in the err form.
    Json bad = bridge_json(boss, "update_coupon",
                           Json{{"id", cid},
                                {"coupon",
                                 {{"name", "坏券"},
                                  {"type", "bogus"},
                                  {"value", 1},
                                  {"total_count", 1},
                                  {"start_date", "2024-01-01"},
                                  {"end_date", "2099-01-01"}}}}
                               .dump());
    // The err form has no "success" field, unlike the fail form of the order commands.
    EXPECT_FALSE(bad.contains("success")) << bad;
    ASSERT_TRUE(bad["error"].is_string()) << bad;
    // The message must not start with the conversion prefix. That shows the record was readable
    // and the failure came later, when the table refused the type.
    EXPECT_EQ(bad["error"].get<std::string>().rfind("参数解析失败", 0), std::string::npos) << bad;
    EXPECT_EQ(bridge_json(boss, "delete_coupon", Json{{"id", cid}}.dump()),
              (Json{{"success", true}}));
    // Counted by id, because cp1 is still in the table.
    EXPECT_EQ(count("SELECT COUNT(*) FROM coupons WHERE id = ?1", {cid}), 0);

    // Package cards.
    EXPECT_EQ(bridge_json(boss, "list_package_cards").size(), 1u);
    Json card = bridge_json(boss, "create_package_card", R"({"card":{"name":"年卡","price":999}})");
    ASSERT_TRUE(card["id"].is_string()) << card;
    std::string kid = card["id"];
    EXPECT_EQ(bridge_json(boss, "update_package_card",
                          Json{{"id", kid}, {"card", {{"name", "年卡"}, {"price", 888}}}}.dump()),
              (Json{{"success", true}}));
    EXPECT_EQ(text_of("SELECT name || '/' || price FROM package_cards WHERE id = ?1", {kid}),
              "年卡/888.0");
    EXPECT_EQ(bridge_json(boss, "delete_package_card", Json{{"id", kid}}.dump()),
              (Json{{"success", true}}));

    // The test receipt, and its file saved on the store PC.
    Json print = bridge_json(boss, "test_print");
    // Only the form of the receipt is checked, a flag and a text, not its wording.
    EXPECT_EQ(print["success"], true);
    ASSERT_TRUE(print["content"].is_string());
    // With HARLUN_TEST_SAVE_PATH unset no target is chosen, and the command answers as if the user
    // had closed the save dialog. This has to run before the variable is set below.
    EXPECT_EQ(bridge_json(boss, "save_test_print", R"({"content":"x"})"),
              (Json{{"error", "用户取消了保存"}}));
    auto target = home() / "receipt.txt";
    ::setenv("HARLUN_TEST_SAVE_PATH", target.c_str(), 1);
    // Both replies are gathered while the variable is set and compared after it is cleared, so it
    // does not stay behind for other tests in the process.
    Json saved = bridge_json(boss, "save_test_print", Json{{"content", "小票"}}.dump());
    ::setenv("HARLUN_TEST_SAVE_PATH", "file:///tmp/x.txt", 1);
    Json url = bridge_json(boss, "save_test_print", R"({"content":"x"})");
    ::unsetenv("HARLUN_TEST_SAVE_PATH");
    EXPECT_EQ(saved, (Json{{"path", target.string()}, {"success", true}}));
    // Reads the file back, since a reply with the right path would not prove that the text was
    // written, or that its non-ASCII characters survived.
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "小票");
    EXPECT_EQ(url, (Json{{"error", "无效路径"}}));

    // The store PC's printer list is no bridge name: nobody holds the key it needs.
    auto printers = bridge(boss, "list_printers");
    EXPECT_EQ(printers.status, 403);
    EXPECT_EQ(json(printers)["error"], "没有权限执行该操作");
}

// Orders are inserted directly and not sold through the bridge, because the list tests need known
// ids, times and creators.
class BridgeOrderList : public BridgeOrders {
  protected:
    // On the small store: 205 orders an hour apart from 2024-01-01 01:00 (o001) to 2024-01-09 13:00
    // (o205), the odd ones of customer c1; o001-o003 created by e1, o004 by the account
    // `tech_account`; o205 with two lines, o204 with none.
    void add_orders(const std::string& tech_account) {
        // Row i gives its number to the id, the total and the hour. For i = 4: id o004, no
        // customer (the CASE has no ELSE, so even rows get NULL), total 4, final 3, created at
        // 04:00 by ?1. The zero padding keeps the ids in the same order as the times.
        exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 205) "
            "INSERT INTO orders (id, order_no, customer_id, total_amount, discount_amount, "
            "final_amount, status, created_at, created_by) SELECT printf('o%03d', i), "
            "printf('N%03d', i), CASE WHEN i % 2 = 1 THEN 'c1' END, i, 1, i - 1, 'completed', "
            "datetime('2024-01-01 00:00:00', '+' || i || ' hours'), CASE WHEN i <= 3 THEN 'e1' "
            "WHEN i = 4 THEN ?1 ELSE 'someone' END FROM n",
            {tech_account});
        // One line has a technician and the other has none, so the list must give a name for the
        // first and null for the second without dropping the line.
        exec(
            "INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, "
            "subtotal, technician_id, created_at) VALUES "
            "('i1', 'o205', 'service', 's', '护理', 100, 1, 100, 'e1', '2024-01-09'), "
            "('i2', 'o205', 'product', 'p', '精华', 30, 2, 60, NULL, '2024-01-09')");
    }

    // Keeps the order of the reply, so comparing the result checks the sorting, newest first, as
    // well as the selection.
    static std::vector<std::string> ids(const Json& reply) {
        std::vector<std::string> out;
        for (const auto& o : reply["data"]) out.push_back(o["id"]);
        return out;
    }
};

TEST_F(BridgeOrderList, PagingDaysCustomerAndScope) {
    add_small_store();
    // Must come before add_orders(), which writes this account's id into o004 as its creator.
    std::string tech_account = add_role_account("tech", "role-technician", "e1");
    add_orders(tech_account);
    std::string boss = login_role("boss", "role-manager");

    // Without arguments the list gives the first page of 50, so the newest orders, o205 down to
    // o156.
    Json first = bridge_json(boss, "get_orders");
    ASSERT_EQ(first.size(), 1u) << "no total, page or page size";
    ASSERT_EQ(first["data"].size(), 50u);
    const Json& newest = first["data"][0];
    // The object is compared whole: a field added to or dropped from the list's reply fails here.
    // The creator, for one, is not among the fields sent.
    EXPECT_EQ(newest, (Json{{"id", "o205"},
                            {"order_no", "N205"},
                            {"customer_id", "c1"},
                            {"total_amount", 205.0},
                            {"discount_amount", 1.0},
                            {"final_amount", 204.0},
                            {"status", "completed"},
                            {"created_at", "2024-01-09 13:00:00"},
                            {"customer_name", "林小姐"},
                            {"items", Json::array({{{"name", "护理"},
                                                    {"type", "service"},
                                                    {"price", 100.0},
                                                    {"quantity", 1},
                                                    {"subtotal", 100.0},
                                                    {"technician_name", "小王"}},
                                                   {{"name", "精华"},
                                                    {"type", "product"},
                                                    {"price", 30.0},
                                                    {"quantity", 2},
                                                    {"subtotal", 60.0},
                                                    {"technician_name", nullptr}}})}}));
    // The second row is o204, which has no lines and, being even, no customer. Missing lines come
    // as an empty array, a missing customer as null.
    EXPECT_EQ(first["data"][1]["items"], Json::array());
    EXPECT_TRUE(first["data"][1]["customer_id"].is_null());
    EXPECT_TRUE(first["data"][1]["customer_name"].is_null());

    // `size` is the number of rows on the page asked for, not of all matches. `first_id` is null
    // where the page is empty and there is no first row to compare.
    struct Case {
        const char* name;
        const char* args;
        std::size_t size;
        const char* first_id;
    };
    // perPage stops at 200: page 2 of "500" skips 200 of 205 and leaves o005 to o001. A page below
    // 1, or sent as text, counts as page 1, and per_page is not read. An incomplete date range
    // filters nothing, and a date_range of the wrong type still hides dateRange. get_orders
    // ignores customer_id. c1 has the 103 odd orders, so its second page of 50 starts at 205 - 2 ×
    // 50 = 105, and on 2024-01-02 it has the 12 odd hours from 25 to 47. An empty customer_id
    // filters nothing.
    const std::vector<Case> cases{
        {"get_orders", R"({"page":2,"perPage":500})", 5, "o005"},
        {"get_orders", R"({"page":2,"perPage":100})", 100, "o105"},
        {"get_orders", R"({"page":"2"})", 50, "o205"},
        {"get_orders", R"({"per_page":10})", 50, "o205"},
        {"get_orders", R"({"page":0,"perPage":3})", 3, "o205"},
        {"get_orders", R"({"page":-1})", 50, "o205"},
        {"get_orders", R"({"perPage":0})", 0, nullptr},
        // Hours 24-47 fall on 2024-01-02.
        {"get_orders", R"({"date_range":"2024-01-02,2024-01-02","perPage":200})", 24, "o047"},
        {"get_orders", R"({"dateRange":"2024-01-02,2024-01-03","perPage":200})", 48, "o071"},
        {"get_orders", R"({"date_range":"2024-01-02,2024-01-02","dateRange":"x"})", 24, "o047"},
        {"get_orders", R"({"date_range":",2024-01-02"})", 50, "o205"},
        {"get_orders", R"({"date_range":"2024-01-02"})", 50, "o205"},
        {"get_orders", R"({"date_range":"2024-01-02,2024-01-02,2024-01-03"})", 50, "o205"},
        {"get_orders", R"({"date_range":5,"dateRange":"2024-01-02,2024-01-02"})", 50, "o205"},
        {"get_orders", R"({"customer_id":"c1","perPage":200})", 200, "o205"},
        {"get_customer_orders", R"({"customer_id":"c1","perPage":200})", 103, "o205"},
        {"get_customer_orders", R"({"customerId":"c1","page":2})", 50, "o105"},
        {"get_customer_orders", R"({"customer_id":"c2"})", 0, nullptr},
        {"get_customer_orders", R"({"customer_id":"","perPage":200})", 200, "o205"},
        {"get_customer_orders", R"({"customer_id":"c1","date_range":"2024-01-02,2024-01-02"})", 12,
         "o047"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        Json r = bridge_json(boss, c.name, c.args);
        // Stops the test on a wrong size, so the first row is not read from an empty page.
        ASSERT_EQ(r["data"].size(), c.size);
        if (c.first_id) {
            EXPECT_EQ(r["data"][0]["id"], c.first_id);
        }
    }

    // Order scope "own": the orders created by the session's employee or account.
    std::string tech = login("tech", "pw-tech");
    // o004 is matched by the account id and o001 to o003 by employee e1, so both identities of the
    // one session count as its own.
    EXPECT_EQ(ids(bridge_json(tech, "get_orders")),
              (std::vector<std::string>{"o004", "o003", "o002", "o001"}));
    // The scope and the customer filter apply together: of the four own orders, o002 and o004 are
    // even and have no customer.
    EXPECT_EQ(ids(bridge_json(tech, "get_customer_orders", R"({"customer_id":"c1"})")),
              (std::vector<std::string>{"o003", "o001"}));
    std::string trainee = login_role("trainee", "role-trainee");
    // An account that created no orders gets an empty list, not a refusal.
    EXPECT_EQ(bridge_json(trainee, "get_orders")["data"], Json::array());
}

// The orders themselves stay readable, so this also shows that the list is not sent with its lines
// silently left out.
TEST_F(BridgeOrderList, DatabaseFailureIsOperationFailed) {
    add_small_store();
    add_orders("nobody");
    std::string boss = login_role("boss", "role-manager");
    // A store whose order lines cannot be read fails the whole list.
    exec("ALTER TABLE order_items RENAME TO order_items_gone");
    // Uses bridge() to see the HTTP status. The body is compared whole, which keeps SQLite's own
    // message about the missing table out of the reply.
    auto r = bridge(boss, "get_orders");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(json(r), (Json{{"error", "操作失败"}, {"success", false}}));
}

}  // namespace
}  // namespace pos::test
