// The sync, order, product and commission routes over the real LAN server: reply shapes, key
// order and limits, the order scope per role, the failed sync write, and the commission rules
// (own employee, another employee, the write key).
#include <gtest/gtest.h>

#include "lan/routes_test_support.hpp"

namespace pos::test {
namespace {

using OrderRoutes = RoutesFixture;

// The clock stands at 2026-03-10 10:00:00 here, as the created_at of an order checked out in a
// later test shows, and the window of pending records is measured back from it.
TEST_F(OrderRoutes, SyncListsTheLastDayAndRecordsTheAcknowledgement) {
    std::string token = login_role("boss", "role-manager");
    // Cleared after the login, so that the exact counts and bodies below rest on the three rows
    // inserted next and nothing logged earlier.
    exec("DELETE FROM operation_logs");
    // The rows probe the edge of the window: 'old' lies 25 hours back and is left out, 'edge' lies
    // exactly 24 hours back and is still in, and 'new' is one minute old. That gives a
    // pending_count of 2.
    exec(
        "INSERT INTO operation_logs (id, action_type, module, description, created_at) VALUES "
        "('old', 'x', 'm', 'd', '2026-03-09 09:00:00'), "
        "('edge', 'x', 'm', 'd', '2026-03-09 10:00:00'), "
        "('new', 'update', 'customer', '改资料', '2026-03-10 09:59:00')");
    auto r = get("/api/sync/pending", {bearer(token)});
    ASSERT_EQ(r.status, 200);
    // Compared as raw text, so the key order counts as well as the values. The newest record comes
    // first.
    EXPECT_EQ(r.body,
              R"({"success":true,"pending_count":2,"records":[{"action_type":"update",)"
              R"("created_at":"2026-03-10 09:59:00","description":"改资料","id":"new",)"
              R"("module":"customer"},{"action_type":"x","created_at":"2026-03-09 10:00:00",)"
              R"("description":"d","id":"edge","module":"m"}]})");

    // The ids are counted as sent, neither merged nor looked up: the same unknown id three times
    // gives a confirmed_count of 3. The extra key "other" does no harm.
    auto c = post_json("/api/sync/confirm", R"({"ids":["a","a","a"],"other":1})", {bearer(token)});
    ASSERT_EQ(c.status, 200) << c.body;
    EXPECT_EQ(c.body,
              R"({"success":true,"confirmed_count":3,"message":"confirmed 3 sync records"})");
    // Confirming takes nothing off the list. It writes a log row of its own, which falls inside
    // the window, so 2 pending records become 3 and the new one leads.
    Json after = get_json("/api/sync/pending", token);
    EXPECT_EQ(after["pending_count"], 3);
    EXPECT_EQ(after["records"][0]["action_type"], "sync_confirm");
    EXPECT_EQ(after["records"][0]["module"], "api");
    EXPECT_EQ(after["records"][0]["description"], "sync confirmed: 3 records");

    // A body without ids is refused by the reader, before the session; no token is 401.
    auto bad = post_json("/api/sync/confirm", "{}");
    EXPECT_EQ(bad.status, 422);
    EXPECT_EQ(bad.body.find("\"success\""), std::string::npos);
    EXPECT_EQ(post_json("/api/sync/confirm", R"({"ids":[]})").status, 401);
    // Three seeded rows plus one confirmation make 4: the two refused calls above logged nothing,
    // and 'old' is still stored although the list leaves it out.
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs"), 4);
}

TEST_F(OrderRoutes, SyncConfirmWhoseWriteFailsIsNoSuccess) {
    std::string token = login_role("boss", "role-manager");
    // The trigger aborts just the insert of a sync_confirm row, so other log writes still work and
    // the failure is pinned to the confirmation. Its text 'disk full' must not reach the client;
    // the reply carries a fixed message instead.
    exec(
        "CREATE TRIGGER no_sync BEFORE INSERT ON operation_logs WHEN NEW.action_type = "
        "'sync_confirm' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    auto r = post_json("/api/sync/confirm", R"({"ids":["a"]})", {bearer(token)});
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(json(r), (Json{{"success", false}, {"error", "同步确认失败"}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs WHERE action_type = 'sync_confirm'"), 0);
}

TEST_F(OrderRoutes, OneOrderWithItsLinesAndTheOrderScope) {
    add_small_store();
    ensure_service();
    // The third argument decides who may see the order later: this one belongs to e1, the employee
    // the technician is logged in as below, and the next one to e2.
    std::string own = checkout("c1", 88, "e1");
    std::string others = checkout(std::nullopt, 20, "e2");
    std::string manager = login_role("boss", "role-manager");
    auto r = get("/api/orders/" + own, {bearer(manager)});
    ASSERT_EQ(r.status, 200);
    Json j = json(r);
    // Checked on the raw text, because the position of created_at as the first key of the order is
    // part of what is pinned.
    EXPECT_TRUE(r.body.starts_with(R"({"success":true,"order":{"created_at":)")) << r.body;
    Json order = j["order"];
    EXPECT_EQ(order["customer_id"], "c1");
    EXPECT_EQ(order["customer_name"], "林小姐");
    EXPECT_DOUBLE_EQ(order["final_amount"].get<double>(), 88.0);
    EXPECT_EQ(order["status"], "completed");
    EXPECT_EQ(order["created_at"], "2026-03-10 10:00:00");
    EXPECT_TRUE(order["order_no"].is_string());
    EXPECT_EQ(order["items"], (Json{{{"item_name", "面部护理"},
                                     {"price", 88.0},
                                     {"quantity", 1},
                                     {"subtotal", 88.0},
                                     {"type", "service"}}}));
    Json other = get_json("/api/orders/" + others, manager)["order"];
    EXPECT_EQ(other["customer_id"], nullptr);
    EXPECT_EQ(other["customer_name"], nullptr);
    // With its lines gone the order is still found, and items is an empty list rather than null or
    // an error.
    exec("DELETE FROM order_items WHERE order_id = ?1", {others});
    EXPECT_EQ(get_json("/api/orders/" + others, manager)["order"]["items"], Json::array());
    // Unknown, and outside a technician's own orders: 200 with no order.
    EXPECT_EQ(get("/api/orders/nope", {bearer(manager)}).body, R"({"success":false,"order":null})");
    // An order of another employee gets the same body as an unknown id, so the reply does not tell
    // a technician that the order exists.
    std::string tech = login_role("tech", "role-technician", "e1");
    EXPECT_EQ(get_json("/api/orders/" + own, tech)["success"], true);
    EXPECT_EQ(get("/api/orders/" + others, {bearer(tech)}).body,
              R"({"success":false,"order":null})");
}

TEST_F(OrderRoutes, OrderListAndTheTabletsCurrentOrder) {
    add_small_store();
    ensure_service();
    // Logged in at the day's clock: a session "used" ahead of the clock would count as expired.
    fix_now("2026-03-10 08:00:00");
    std::string manager = login_role("boss", "role-manager");
    EXPECT_EQ(get("/api/tablet/order/current", {bearer(manager)}).body, R"({"order":null})");
    // The day's only order so far is voided, and a voided order is not offered as the current one:
    // the reply stays null.
    std::string voided = checkout("c1", 10, "e2");
    ASSERT_TRUE(call("void_order", Json{{"id", voided}}.dump()));
    EXPECT_EQ(get("/api/tablet/order/current", {bearer(manager)}).body, R"({"order":null})");
    // The clock moves before each further checkout so that every order has its own created_at. The
    // newest-first checks below depend on that order: voided 08:00, pending 09:00, completed
    // 09:30, refunded 09:45.
    fix_now("2026-03-10 09:00:00");
    std::string pending = checkout("c2", 20, "e1");
    // The status is set directly in the table, since a checkout leaves the order completed.
    exec("UPDATE orders SET status = 'pending' WHERE id = ?1", {pending});
    fix_now("2026-03-10 09:30:00");
    std::string completed = checkout(std::nullopt, 30, "e2");
    fix_now("2026-03-10 09:45:00");
    std::string refunded = checkout("c1", 40, "e2");
    exec("UPDATE orders SET status = 'refunded' WHERE id = ?1", {refunded});

    auto cur = get("/api/tablet/order/current", {bearer(manager)});
    // The refunded order of 09:45 is the newest but is passed over, so the completed one of 09:30
    // is current. The older pending order would qualify too, as the technician's reply at the end
    // shows.
    Json current = json(cur)["order"];
    EXPECT_EQ(current["id"], completed);
    EXPECT_EQ(current["services"], Json::array());  // lines are not read
    EXPECT_EQ(current["customerName"], nullptr);
    EXPECT_TRUE(
        cur.body.starts_with(R"({"order":{"createdAt":"2026-03-10 09:30:00","customerName")"))
        << cur.body;

    // Unlike the current order, the list keeps refunded and voided orders, newest first: refunded,
    // completed, pending, voided.
    Json list = get_json("/api/phone/orders", manager)["data"];
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]["id"], refunded);
    EXPECT_EQ(list[0]["status"], "refunded");
    EXPECT_EQ(list[3]["status"], "voided");
    // The order number is generated, so it is taken from the reply itself; the comparison still
    // fixes the set of keys and the other values.
    EXPECT_EQ(list[1], (Json{{"createdAt", "2026-03-10 09:30:00"},
                             {"customerName", nullptr},
                             {"id", completed},
                             {"orderNo", list[1]["orderNo"]},
                             {"status", "completed"},
                             {"totalAmount", 30.0}}));
    // A technician sees the orders it created; its current order is the pending one.
    std::string tech = login_role("tech", "role-technician", "e1");
    Json own = get_json("/api/phone/orders", tech)["data"];
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]["id"], pending);
    EXPECT_EQ(get_json("/api/tablet/order/current", tech)["order"]["id"], pending);
}

TEST_F(OrderRoutes, OrderListHoldsAtMostAHundred) {
    std::string manager = login_role("boss", "role-manager");
    auto c = conn();
    // All the inserts run on the one connection that opened the transaction, and the commit must
    // come before the server is asked for the list.
    exec(c, "BEGIN");
    // Each order is one second later than the last, from 10:10:00 for o1000 to 10:11:44 for o1104.
    // Minutes start at 10 and seconds are padded to two digits, so the text sorts in time order.
    for (int i = 0; i < 105; ++i)
        exec(c,
             "INSERT INTO orders (id, order_no, total_amount, final_amount, status, created_at) "
             "VALUES (?1, ?1, 1, ?2, 'completed', ?3)",
             {"o" + std::to_string(1000 + i), static_cast<double>(i),
              "2026-03-01 10:" + std::to_string(10 + i / 60) + ":" + (i % 60 < 10 ? "0" : "") +
                  std::to_string(i % 60)});
    exec(c, "COMMIT");
    Json list = get_json("/api/phone/orders", manager)["data"];
    ASSERT_EQ(list.size(), 100u);
    // Of 105 orders the 100 newest remain, o1104 down to o1005. The amount 104 comes from
    // final_amount, as total_amount is 1 in every row.
    EXPECT_EQ(list[0]["id"], "o1104");
    EXPECT_DOUBLE_EQ(list[0]["totalAmount"].get<double>(), 104.0);
    EXPECT_EQ(list[99]["id"], "o1005");
}

TEST_F(OrderRoutes, ProductsByNameWithEveryTypeAndAtMostTwoHundred) {
    std::string tech = login_role("tech", "role-technician");
    // Stock and duration are NULL here and read as 0 in the reply. The 0 after the price is the
    // same flag that keeps s2 out of the commission rates below, yet this product is listed.
    add_product("p-a", "A霜", "product", 12.5, 0, "NULL", "NULL");
    add_product("p-b", "B护理", "service", 100, 1, "0", "60");
    auto r = get("/api/phone/products", {bearer(tech)});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body,
              R"({"data":[{"duration":0,"id":"p-a","name":"A霜","price":12.5,"stockQuantity":0,)"
              R"("type":"product"},{"duration":60,"id":"p-b","name":"B护理","price":100.0,)"
              R"("stockQuantity":0,"type":"service"}]})");
    auto c = conn();
    exec(c, "BEGIN");
    for (int i = 0; i < 205; ++i)
        exec(c,
             "INSERT INTO products (id, name, category, type, price, created_at, updated_at) "
             "VALUES (?1, ?1, 'c', 'consumable', 1, '2026', '2026')",
             {"z" + std::to_string(100 + i)});
    exec(c, "COMMIT");
    Json all = get_json("/api/phone/products", tech)["data"];
    ASSERT_EQ(all.size(), 200u);
    // The names sort as "A霜", "B护理", then z100 onwards. Two places are taken, which leaves 198 for
    // the z names: z100 to z297.
    EXPECT_EQ(all[199]["id"], "z297");
}

TEST_F(OrderRoutes, CommissionRatesAndTheWriteKey) {
    add_small_store();
    add_product("s1", "面部护理", "service", 100);
    add_product("s2", "停用项目", "service", 100, 0);
    add_product("p1", "面霜", "product", 50);
    add_account("payroll", "pw-payroll", {"mobile.access", "employee.view_salary"});
    add_account("services", "pw-services", {"mobile.access", "settings.services"});
    std::string payroll = login("payroll", "pw-payroll");
    std::string services = login("services", "pw-services");

    // The view key reads the rates but no longer writes them.
    Json rates = get_json("/api/commissions/rates", payroll);
    EXPECT_EQ(rates["success"], true);
    // Of the three products just one is listed: s2 has its flag at 0 and p1 is no service.
    ASSERT_EQ(rates["rates"].size(), 1u);
    // No rate has been stored yet, so the row falls back to a rate of 0, the service's own id as
    // id, and no employee.
    EXPECT_EQ(rates["rates"][0], (Json{{"category", "c"},
                                       {"commission_rate", 0.0},
                                       {"employee_id", nullptr},
                                       {"employee_name", nullptr},
                                       {"id", "s1"},
                                       {"price", 100.0},
                                       {"service_id", "s1"},
                                       {"service_name", "面部护理"}}));
    // Taken after the logins and the read, so that only the refused write lies between the two
    // fingerprints.
    std::string before = fingerprint();
    auto refused = post_json("/api/commissions/rates",
                             R"({"service_id":"s1","commission_rate":0.3})", {bearer(payroll)});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(json(refused)["error"], "没有权限执行该操作");
    EXPECT_EQ(fingerprint(), before);

    auto set = post_json("/api/commissions/rates",
                         R"({"service_id":"s1","employee_id":"e1","commission_rate":0.3})",
                         {bearer(services)});
    ASSERT_EQ(set.status, 200) << set.body;
    EXPECT_EQ(set.body, R"({"success":true})");
    // The employee_id in the body is accepted but not stored: the rate applies to the service as a
    // whole, and the list then shows 0.3 for s1.
    EXPECT_EQ(count("SELECT COUNT(*) FROM service_commission_rates WHERE employee_id IS NOT NULL"),
              0);
    EXPECT_DOUBLE_EQ(
        get_json("/api/commissions/rates", services)["rates"][0]["commission_rate"].get<double>(),
        0.3);
    // An empty error means the write succeeds. Both ends of the range, 0 and 1, are allowed; a
    // product that is no service and the flagged s2 both answer as not found.
    struct Case {
        std::string body;
        int status;
        std::string error;
    } cases[] = {
        {R"({"service_id":"s1","commission_rate":1.5})", 500,
         "Commission rate must be between 0 and 1"},
        {R"({"service_id":"s1","commission_rate":-0.1})", 500,
         "Commission rate must be between 0 and 1"},
        {R"({"service_id":"s1","commission_rate":1})", 200, ""},
        {R"({"service_id":"s1","commission_rate":0})", 200, ""},
        {R"({"service_id":"p1","commission_rate":0.1})", 500, "Service not found"},
        {R"({"service_id":"s2","commission_rate":0.1})", 500, "Service not found"},
    };
    for (const auto& c : cases) {
        auto r = post_json("/api/commissions/rates", c.body, {bearer(services)});
        EXPECT_EQ(r.status, c.status) << c.body << " " << r.body;
        if (!c.error.empty()) {
            EXPECT_EQ(json(r)["error"], c.error) << c.body;
        }
    }
    // A missing commission_rate is refused as a malformed body with 422, whereas a rate out of
    // range gets 500.
    EXPECT_EQ(
        post_json("/api/commissions/rates", R"({"service_id":"s1"})", {bearer(services)}).status,
        422);
}

TEST_F(OrderRoutes, EmployeeCommissionsOwnOtherAndTheSalaryKey) {
    add_small_store();
    std::string tech = login_role("tech", "role-technician", "e1");
    add_account("services", "pw-services", {"mobile.access", "settings.services"});
    std::string services = login("services", "pw-services");
    add_account("payroll", "pw-payroll", {"mobile.access", "employee.*"});
    std::string payroll = login("payroll", "pw-payroll");

    auto own = get("/api/commissions/e1", {bearer(tech)});
    ASSERT_EQ(own.status, 200) << own.body;
    // An employee without commissions gets zeros written as 0.0 and an empty list, in this key
    // order.
    EXPECT_EQ(own.body, R"({"total_commission":0.0,"today_commission":0.0,"month_commission":0.0,)"
                        R"("records":[]})");
    // Two different refusals: the technician asks for someone other than e1, and the
    // settings.services key, which may write the rates, does not open another employee's
    // commissions.
    for (const auto& token : {tech, services}) {
        auto other = get("/api/commissions/e2", {bearer(token)});
        EXPECT_EQ(other.status, 403);
        EXPECT_EQ(json(other), (Json{{"success", false}, {"error", "没有权限访问该员工数据"}}));
    }
    // The wildcard employee.* is enough to read another employee's figures.
    EXPECT_EQ(get("/api/commissions/e2", {bearer(payroll)}).status, 200);
    // An unknown employee is no error for an account with that key; the records are simply empty.
    EXPECT_EQ(get_json("/api/commissions/nobody", payroll)["records"], Json::array());
}

}  // namespace
}  // namespace pos::test
