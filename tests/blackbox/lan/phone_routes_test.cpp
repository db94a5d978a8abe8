// The phone's home figures and short lists over the real LAN server: reply shapes and key
// order, the completed-only summary, masking per key, the data scopes per seeded role, and
// every keyed route's 403 for an account without its key.
#include <gtest/gtest.h>

#include "lan/routes_test_support.hpp"

namespace pos::test {
namespace {

using PhoneRoutes = RoutesFixture;

// The bodies are compared as raw text because the key order, and the difference between null, 0
// and 0.0, are part of what is pinned here.
TEST_F(PhoneRoutes, DashboardOfAnEmptyStoreAndItsKeyOrder) {
    std::string token = login_role("tech", "role-technician");
    auto r = get("/api/phone/dashboard", {bearer(token)});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.header("content-type"), "application/json");
    // A technician may not see the takings: they answer null, the counts stay.
    EXPECT_EQ(r.body,
              R"({"data":{"birthdayReminders":0,"monthOrders":0,"monthRevenue":null,)"
              R"("pendingAppointments":0,"revenueTrend":[],"todayCustomers":0,"todayOrders":0,)"
              R"("todayRevenue":null}})");
    // With the key, an empty store answers 0.0 for the takings, so null means "not allowed" and
    // never "nothing sold".
    std::string front = login_role("front", "role-receptionist");  // dashboard.view_revenue
    EXPECT_EQ(get("/api/phone/dashboard", {bearer(front)}).body,
              R"({"data":{"birthdayReminders":0,"monthOrders":0,"monthRevenue":0.0,)"
              R"("pendingAppointments":0,"revenueTrend":[],"todayCustomers":0,"todayOrders":0,)"
              R"("todayRevenue":0.0}})");
    // Query parameters are ignored; no token is 401 in the LAN error body.
    EXPECT_EQ(get("/api/phone/dashboard?x=1", {bearer(token)}).body, r.body);
    auto none = get("/api/phone/dashboard");
    EXPECT_EQ(none.status, 401);
    EXPECT_EQ(json(none), (Json{{"success", false}, {"error", "缺少认证信息"}}));
}

// Each checkout is placed in time by the fix_now before it, so the order of these calls decides
// which day and month a sale belongs to. Moving a checkout across a fix_now changes the expected
// figures.
TEST_F(PhoneRoutes, DashboardFiguresAndTheCompletedOnlySummary) {
    add_small_store();
    ensure_service();
    fix_now("2026-02-28 12:00:00");
    std::string last_month = checkout("c3", 50);
    // One second before midnight is the last moment of yesterday: this sale must stay out of
    // today's figures but still count for March.
    fix_now("2026-03-09 23:59:59");
    std::string yesterday = checkout("c3", 70);
    fix_now("2026-03-10 09:00:00");
    checkout("c1", 100);
    std::string voided = checkout("c2", 30);
    ASSERT_TRUE(call("void_order", Json{{"id", voided}}.dump()));
    checkout(std::nullopt, 20);  // no customer: counts as an order, adds no customer
    std::string refunded = checkout("c3", 40);
    // The status is written straight to the table, so only the effect of a refunded order on the
    // figures is tested, not the refund operation.
    exec("UPDATE orders SET status = 'refunded' WHERE id = ?1", {refunded});
    // The rows sit around the clock set below, 10:00:00. p4 is pending but one second past, so it
    // drops out; p2 lies ahead but is already in progress. The confirmed p1 and the pending p3
    // remain, which gives 2.
    exec(
        "INSERT INTO appointments (id, customer_id, technician_id, appointment_time, duration, "
        "status, created_at, updated_at) VALUES "
        "('p1', 'c1', 'e1', '2026-03-10 10:00:00', 60, 'confirmed', '2026', '2026'), "
        "('p2', 'c1', 'e1', '2026-03-10 11:00:00', 60, 'in_progress', '2026', '2026'), "
        "('p3', 'c1', 'e1', '2027-01-05 11:00:00', 60, 'pending', '2026', '2026'), "
        "('p4', 'c1', 'e1', '2026-03-10 09:59:59', 60, 'pending', '2026', '2026')");
    fix_now("2026-03-10 10:00:00");

    std::string token = login_role("front", "role-receptionist");
    Json d = get_json("/api/phone/dashboard", token)["data"];
    // Today's completed sales are 100 for c1 and 20 without a customer: 2 orders, 120. The voided
    // 30 and the refunded 40 are left out.
    EXPECT_EQ(d["todayOrders"], 2);
    EXPECT_DOUBLE_EQ(d["todayRevenue"].get<double>(), 120.0);
    // Every order of today adds its customer, whatever its status: c1, c2 and c3.
    EXPECT_EQ(d["todayCustomers"], 3);
    // The month adds yesterday's 70 to today's 120, giving 3 orders and 190. The 50 from 28
    // February belongs to the month before.
    EXPECT_EQ(d["monthOrders"], 3);
    EXPECT_DOUBLE_EQ(d["monthRevenue"].get<double>(), 190.0);
    EXPECT_EQ(d["pendingAppointments"], 2);  // p1 at this very second, and p3 next year
    // Comparing values alone would accept 120 and 120.0 alike, so the number types are checked
    // separately.
    EXPECT_TRUE(d["todayRevenue"].is_number_float());
    EXPECT_TRUE(d["todayOrders"].is_number_integer());
    // Without dashboard.view_revenue the same figures come without their takings.
    Json tech =
        get_json("/api/phone/dashboard", login_role("tech", "role-technician", "e1"))["data"];
    EXPECT_TRUE(tech["todayRevenue"].is_null());
    EXPECT_TRUE(tech["monthRevenue"].is_null());
    EXPECT_EQ(tech["todayOrders"], 2);
    EXPECT_EQ(tech["monthOrders"], 3);

    // The summary counts completed orders only: the voided and refunded ones are no takings.
    std::string manager = login_role("boss", "role-manager");
    auto s = get("/api/phone/analytics/summary", {bearer(manager)});
    ASSERT_EQ(s.status, 200) << s.body;
    // The summary has no month limit: 50 + 70 + 100 + 20 gives 240 over 4 orders, February's sale
    // included.
    EXPECT_EQ(s.body, R"({"data":{"totalCustomers":3,"totalOrders":4,"totalRevenue":240.0}})");
    (void)last_month;
    (void)yesterday;
}

TEST_F(PhoneRoutes, ListsMaskPhonesUnlessTheKeyIsHeld) {
    add_small_store();
    exec("UPDATE appointments SET notes = '首次' WHERE id = 'a1'");
    std::string receptionist = login_role("front", "role-receptionist");  // view_sensitive
    // This account holds the three view keys but neither customer.view_sensitive nor
    // employee.edit. Its scopes are set to "all" so that it sees the same rows as a wider role,
    // and a difference in the answers comes from masking rather than from filtered rows. The
    // account must exist before its scope rows, which name its id.
    std::string manager_less = [&] {
        add_account("viewer", "pw-viewer",
                    {"mobile.access", "customer.view", "appointment.view", "employee.view"});
        exec(
            "INSERT INTO account_data_scopes (id, account_id, scope_key, scope_value) VALUES "
            "('s1', 'acc-viewer', 'customer_scope', 'all'), "
            "('s2', 'acc-viewer', 'appointment_scope', 'all')");
        return login("viewer", "pw-viewer");
    }();

    Json full = get_json("/api/phone/appointments", receptionist)["data"];
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[0]["id"], "a2");  // the latest appointment time first
    // Comparing the whole object also fails on an extra key, so a new field in the reply has to be
    // added here on purpose.
    EXPECT_EQ(full[1], (Json{{"customerName", "林小姐"},
                             {"customerPhone", "13812345678"},
                             {"duration", 60},
                             {"id", "a1"},
                             {"notes", "首次"},
                             {"scheduledAt", "2024-05-01 10:00:00"},
                             {"status", "pending"},
                             {"technicianName", "小王"}}));
    Json masked = get_json("/api/phone/appointments", manager_less)["data"];
    ASSERT_EQ(masked.size(), 2u);
    EXPECT_EQ(masked[1]["customerPhone"], "138*****678");
    EXPECT_EQ(masked[0]["customerPhone"], "******");  // a six-character phone
    // The notes of a2 were not set by this test, and they answer as an empty string, not null.
    EXPECT_EQ(masked[0]["notes"], "");

    auto customers = get("/api/phone/customers", {bearer(manager_less)});
    ASSERT_EQ(customers.status, 200);
    Json c = json(customers)["data"];
    EXPECT_EQ(c["total"], 3);
    // By last visit, the customer who never came last.
    ASSERT_EQ(c["customers"].size(), 3u);
    EXPECT_EQ(c["customers"][0]["id"], "c1");
    EXPECT_EQ(c["customers"][1]["id"], "c3");
    EXPECT_EQ(c["customers"][2]["id"], "c2");
    // An unset birthday or gender answers null, and tags is the text "[]", not a JSON array.
    EXPECT_EQ(c["customers"][0], (Json{{"birthday", nullptr},
                                       {"gender", nullptr},
                                       {"id", "c1"},
                                       {"lastVisit", "2024-03-01"},
                                       {"memberLevel", "normal"},
                                       {"name", "林小姐"},
                                       {"phone", "138*****678"},
                                       {"tags", "[]"},
                                       {"totalSpending", 0.0},
                                       {"visitCount", 0}}));
    EXPECT_TRUE(customers.body.starts_with(R"({"data":{"customers":[{"birthday":)"))
        << customers.body;
    EXPECT_EQ(get_json("/api/phone/customers", receptionist)["data"]["customers"][0]["phone"],
              "13812345678");

    // Staff phones are masked like customers' without employee.edit; only active staff, by
    // name.
    exec(
        "INSERT INTO employees (id, name, phone, status, created_at, updated_at) VALUES "
        "('e3', '阿离', '13900000003', 'resigned', '2024', '2024')");
    Json staff = get_json("/api/phone/employees", manager_less)["data"];
    ASSERT_EQ(staff.size(), 2u);
    // In UTF-8 张 is E5 BC A0 and 王 is E7 8E 8B, so byte order puts 小张 first. An order by
    // pronunciation, wang before zhang, would turn the two around and break this check.
    EXPECT_EQ(staff[0], (Json{{"id", "e2"},  // 小张 sorts before 小王 by bytes
                              {"name", "小张"},
                              {"phone", "139*****002"},
                              {"role", "technician"},
                              {"status", "active"}}));
    std::string manager = login_role("boss", "role-manager");  // employee.edit
    EXPECT_EQ(get_json("/api/phone/employees", manager)["data"][0]["phone"], "13900000002");
}

// The scope is applied through the employee the account is linked to, so the third argument of
// login_role decides which rows come back.
TEST_F(PhoneRoutes, ListsKeepToTheSessionsDataScopes) {
    add_small_store();
    // A technician sees the appointments it serves and the customers it served.
    std::string tech = login_role("tech", "role-technician", "e1");
    Json a = get_json("/api/phone/appointments", tech)["data"];
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]["id"], "a1");
    Json c = get_json("/api/phone/customers", tech)["data"];
    // The total counts only the customers within the scope, so it does not reveal how many others
    // the store has.
    EXPECT_EQ(c["total"], 1);
    EXPECT_EQ(c["customers"][0]["id"], "c1");
    // A trainee sees no customer; a technician without an employee sees nothing of its own.
    std::string trainee = login_role("trainee", "role-trainee", "e2");
    EXPECT_EQ(get_json("/api/phone/customers", trainee)["data"],
              (Json{{"customers", Json::array()}, {"total", 0}}));
    EXPECT_EQ(get_json("/api/phone/appointments", trainee)["data"][0]["id"], "a2");
    std::string loose = login_role("loose", "role-technician");
    // Without a linked employee the answer is still a success with an empty array; it must not
    // fall back to the full list.
    EXPECT_EQ(get_json("/api/phone/appointments", loose)["data"], Json::array());
    // The manager's scopes are "all".
    std::string manager = login_role("boss", "role-manager");
    EXPECT_EQ(get_json("/api/phone/appointments", manager)["data"].size(), 2u);
    EXPECT_EQ(get_json("/api/phone/customers", manager)["data"]["total"], 3);
}

TEST_F(PhoneRoutes, ListLimits) {
    std::string manager = login_role("boss", "role-manager");
    // The inserts share one connection so that BEGIN and COMMIT enclose all 420 of them in a
    // single transaction.
    auto c = conn();
    exec(c, "BEGIN");
    for (int i = 0; i < 210; ++i) {
        char t[32];
        // The index becomes hours and minutes, so a higher index is a later time: 209 gives
        // 03:29:00. That makes the expected order of both lists predictable.
        std::snprintf(t, sizeof t, "2025-01-01 %02d:%02d:00", i / 60, i % 60);
        exec(c,
             "INSERT INTO customers (id, name, join_date, last_visit, created_at, updated_at) "
             "VALUES (?1, ?2, '2024', ?3, '2024', '2024')",
             {"k" + std::to_string(i), "客" + std::to_string(i),
              i == 0 ? db::Param(nullptr) : db::Param(std::string(t))});
        exec(c,
             "INSERT INTO appointments (id, customer_id, appointment_time, duration, status, "
             "created_at, updated_at) VALUES (?1, 'k0', ?2, 30, ?3, '2024', '2024')",
             {"ap" + std::to_string(i), std::string(t), i % 2 ? "cancelled" : "pending"});
    }
    // Other connections see the rows only after the commit, so it has to come before the requests.
    exec(c, "COMMIT");
    Json cs = get_json("/api/phone/customers", manager)["data"];
    // 210 customers are stored, but the total is 200: it is the length of the capped list, not the
    // number in the store.
    EXPECT_EQ(cs["total"], 200);
    EXPECT_EQ(cs["customers"][0]["id"], "k209");
    Json as = get_json("/api/phone/appointments", manager)["data"];
    ASSERT_EQ(as.size(), 100u);
    EXPECT_EQ(as[0]["id"], "ap209");
    // Odd indexes are cancelled, so the first row shows that this list does not filter by status.
    EXPECT_EQ(as[0]["status"], "cancelled");
    EXPECT_EQ(as[0]["customerName"], "客0");
    EXPECT_EQ(as[0]["technicianName"], nullptr);
    // The cap keeps the newest 100 rows: counting down from ap209, the entry at index 99 is ap110.
    EXPECT_EQ(as[99]["id"], "ap110");
}

// Every keyed route refuses an account holding only mobile.access, and changes nothing.
TEST_F(PhoneRoutes, EveryKeyedRouteRefusesAnAccountWithoutItsKey) {
    add_small_store();
    ensure_service();
    // A real order is used so that the routes naming it aim at a record that exists, and the
    // refusal cannot be mistaken for a missing order.
    std::string order = checkout("c1", 10);
    std::string token = plain_token();
    struct Case {
        const char* method;
        std::string target;
        std::string body;
        // Only the photo upload overrides this default, since its boundary has to match the
        // delimiter in its body.
        std::string content_type = "application/json";
    } cases[] = {
        {"GET", "/api/phone/dashboard", ""},
        {"GET", "/api/phone/analytics/summary", ""},
        {"GET", "/api/phone/appointments", ""},
        {"GET", "/api/phone/customers", ""},
        {"GET", "/api/phone/employees", ""},
        {"GET", "/api/phone/orders", ""},
        {"GET", "/api/phone/products", ""},
        {"GET", "/api/orders/" + order, ""},
        {"GET", "/api/tablet/order/current", ""},
        {"GET", "/api/sync/pending", ""},
        {"POST", "/api/sync/confirm", R"({"ids":["x"]})"},
        {"POST", "/api/signatures",
         Json{{"order_id", order}, {"image_data", "iVBORw0KGgo="}}.dump()},
        {"GET", "/api/signatures/" + order, ""},
        {"POST", "/api/photos",
         "--b\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\nx\r\n--b--\r\n",
         "multipart/form-data; boundary=b"},
        {"GET", "/api/commissions/rates", ""},
        {"POST", "/api/commissions/rates", R"({"service_id":"svc","commission_rate":0.2})"},
        {"GET", "/api/commissions/e1", ""},
    };
    // The fingerprint is taken after the store, the order and the session are set up, as those
    // writes would otherwise count as changes.
    std::string before = fingerprint();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::vector<std::string> h{bearer(token)};
        if (std::string(c.method) == "POST") h.push_back("Content-Type: " + c.content_type);
        auto r = http_request(port(), c.method, c.target, h, c.body);
        EXPECT_EQ(r.status, 403) << r.body;
        // The commissions of a single employee are refused with a text of their own, about access
        // to that employee's data; the other routes share the general one.
        std::string text =
            c.target == "/api/commissions/e1" ? "没有权限访问该员工数据" : "没有权限执行该操作";
        EXPECT_EQ(json(r), (Json{{"success", false}, {"error", text}}));
    }
    EXPECT_EQ(fingerprint(), before);
    // The fingerprint is backed by a look at the disk: a refused upload must not even leave its
    // folder behind.
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "signatures"));
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "photos"));
}

}  // namespace
}  // namespace pos::test
