// Pay, cost, takings and staff phones over the real LAN service, per seeded role and the
// guest: each member answers its stored value, null, a masked phone, or the request is refused
// by its key. The booking form's technician list keeps only what the form shows.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "lan/routes_test_support.hpp"

namespace pos::test {
namespace {

class FieldsByKey : public RoutesFixture {
  protected:
    void SetUp() override {
        RoutesFixture::SetUp();
        add_small_store();
        exec(
            "UPDATE employees SET base_salary = 3000, commission_rate = 0.1, hire_date = "
            "'2024-01-01' WHERE id = 'e1';"
            "UPDATE employees SET base_salary = 5000, commission_rate = 0.2, hire_date = "
            "'2024-02-01' WHERE id = 'e2';");
        ensure_service();
        exec("UPDATE products SET cost_price = 40 WHERE id = 'svc'");
        order_ = checkout(std::string("c1"), 100, std::string("e1"));
        exec("UPDATE order_items SET technician_id = 'e1', commission_amount = 12");
    }

    // The member of the element with the id in a list (or of the object itself for no id);
    // the status of the request beside it.
    struct Read {
        int status = 0;
        Json value;
    };
    static Json pick(const Json& list, const std::string& id, const std::string& member) {
        if (id.empty()) return list.value(member, Json("absent"));
        for (const auto& e : list)
            if (e.value("id", "") == id) return e.value(member, Json("absent"));
        return "no such element";
    }
    Read from_bridge(const std::string& token, const std::string& name, const char* list_key,
                     const std::string& id, const std::string& member) {
        auto r = bridge(token, name);
        if (r.status != 200) return {r.status, nullptr};
        Json body = json(r);
        return {200, pick(list_key ? body[list_key] : body, id, member)};
    }
    Read from_route(const std::string& token, const std::string& path, const std::string& id,
                    const std::string& member) {
        auto r = get(path, {bearer(token)});
        if (r.status != 200) return {r.status, nullptr};
        return {200, pick(json(r)["data"], id, member)};
    }
    std::string order_;
};

TEST_F(FieldsByKey, FieldTablePerRoleAndGuest) {
    std::map<std::string, std::string> tokens{
        {"manager", login_role("manager", "role-manager")},
        {"receptionist", login_role("receptionist", "role-receptionist")},
        {"technician", login_role("technician", "role-technician", "e1")},
        {"trainee", login_role("trainee", "role-trainee")},
        {"guest", json(post_json("/api/auth/guest", ""))["token"].get<std::string>()},
    };
    const std::vector<std::string> roles{"manager", "receptionist", "technician", "trainee",
                                         "guest"};
    using Reader = std::function<Read(const std::string& token)>;
    auto employees = [&](std::string id, std::string member) -> Reader {
        return [=, this](const std::string& t) {
            return from_bridge(t, "get_employees", nullptr, id, member);
        };
    };
    // One row per member; one cell per role in the order above: a JSON value, "null", or the
    // refusal's status.
    struct Row {
        std::string what;
        Reader read;
        std::vector<std::string> cells;
    };
    const std::vector<Row> table{
        // Another employee's pay: the salary key; the booking form and the cashier's technician
        // choice (no employee.view) show none of it.
        {"e2 base_salary",
         employees("e2", "base_salary"),
         {"5000", "null", "null", "null", "null"}},
        {"e2 commission_rate",
         employees("e2", "commission_rate"),
         {"0.2", "null", "null", "null", "null"}},
        {"e2 monthly_revenue",
         employees("e2", "monthly_revenue"),
         {"0", "null", "null", "null", "null"}},
        // The caller's own record is whole.
        {"e1 base_salary",
         employees("e1", "base_salary"),
         {"3000", "null", "3000", "null", "null"}},
        {"e1 monthly_revenue",
         employees("e1", "monthly_revenue"),
         {"100", "null", "100", "null", "null"}},
        // Phones: whole with employee.edit or for the own record, masked for other viewers.
        {"e2 phone",
         employees("e2", "phone"),
         {R"("13900000002")", "null", "null", "null", R"("139*****002")"}},
        {"e1 phone",
         employees("e1", "phone"),
         {R"("13900000001")", "null", R"("13900000001")", "null", R"("139*****001")"}},
        // The booking form keeps the technician's name and status only.
        {"e2 hire_date",
         employees("e2", "hire_date"),
         {R"("2024-02-01")", "null", "null", "null", R"("2024-02-01")"}},
        {"e2 name",
         employees("e2", "name"),
         {R"("小张")", R"("小张")", R"("小张")", R"("小张")", R"("小张")"}},
        {"e2 can_book", employees("e2", "can_book"), {"true", "true", "true", "true", "true"}},
        // A line's commission is its technician's pay; an order out of scope is unknown.
        {"order line commission_amount",
         [&](const std::string& t) -> Read {
             auto r = bridge(t, "get_order", Json{{"id", order_}}.dump());
             if (r.status != 200) return {r.status, nullptr};
             Json body = json(r);
             if (!body.contains("items")) return {200, "unknown order"};
             return {200, body["items"][0].value("commission_amount", Json("absent"))};
         },
         {"12", "null", "12", R"("unknown order")", R"("unknown order")"}},
        // Cost prices: inventory.view_cost.
        {"cost_price",
         [&](const std::string& t) {
             return from_bridge(t, "get_products", "data", "svc", "cost_price");
         },
         {"40", "null", "null", "null", "null"}},
        {"price",
         [&](const std::string& t) {
             return from_bridge(t, "get_products", "data", "svc", "price");
         },
         {"100", "100", "100", "100", "100"}},
        // Takings: dashboard.view_revenue; counts stay.
        {"dashboard today_revenue",
         [&](const std::string& t) {
             return from_bridge(t, "get_dashboard_stats", nullptr, "", "today_revenue");
         },
         {"100", "100", "null", "null", "403"}},
        {"dashboard month_revenue",
         [&](const std::string& t) {
             return from_bridge(t, "get_dashboard_stats", nullptr, "", "month_revenue");
         },
         {"100", "100", "null", "null", "403"}},
        {"dashboard today_orders",
         [&](const std::string& t) {
             return from_bridge(t, "get_dashboard_stats", nullptr, "", "today_orders");
         },
         {"1", "1", "1", "1", "403"}},
        {"summary today_revenue",
         [&](const std::string& t) {
             return from_bridge(t, "get_analytics_summary", nullptr, "", "today_revenue");
         },
         {"100", "403", "403", "403", "null"}},
        {"summary today_orders",
         [&](const std::string& t) {
             return from_bridge(t, "get_analytics_summary", nullptr, "", "today_orders");
         },
         {"1", "403", "403", "403", "1"}},
        {"today summary month_revenue",
         [&](const std::string& t) {
             return from_bridge(t, "get_today_summary", nullptr, "", "month_revenue");
         },
         {"100", "403", "403", "403", "null"}},
        {"phone todayRevenue",
         [&](const std::string& t) {
             return from_route(t, "/api/phone/dashboard", "", "todayRevenue");
         },
         {"100", "100", "null", "null", "403"}},
        {"phone monthRevenue",
         [&](const std::string& t) {
             return from_route(t, "/api/phone/dashboard", "", "monthRevenue");
         },
         {"100", "100", "null", "null", "403"}},
        {"phone todayOrders",
         [&](const std::string& t) {
             return from_route(t, "/api/phone/dashboard", "", "todayOrders");
         },
         {"1", "1", "1", "1", "403"}},
        {"phone totalRevenue",
         [&](const std::string& t) {
             return from_route(t, "/api/phone/analytics/summary", "", "totalRevenue");
         },
         {"100", "403", "403", "403", "null"}},
        {"phone staff phone",
         [&](const std::string& t) { return from_route(t, "/api/phone/employees", "e2", "phone"); },
         {R"("13900000002")", "403", "403", "403", R"("139*****002")"}},
    };
    for (const auto& row : table) {
        ASSERT_EQ(row.cells.size(), roles.size()) << row.what;
        for (std::size_t i = 0; i < roles.size(); ++i) {
            SCOPED_TRACE(row.what + " as " + roles[i]);
            Read got = row.read(tokens[roles[i]]);
            const std::string& cell = row.cells[i];
            if (cell == "403") {
                EXPECT_EQ(got.status, 403);
                continue;
            }
            ASSERT_EQ(got.status, 200);
            EXPECT_EQ(got.value, Json::parse(cell));
        }
    }
}

TEST_F(FieldsByKey, BookingListKeepsOnlyTheFormsMembers) {
    std::string booker = login_role("receptionist", "role-receptionist");
    Json list = bridge_json(booker, "get_employees");
    ASSERT_EQ(list.size(), 2u);
    const std::set<std::string> kept{"id", "name", "role", "status", "can_book", "avatar"};
    for (const auto& e : list)
        for (const auto& [key, value] : e.items()) {
            SCOPED_TRACE(key);
            if (kept.count(key))
                EXPECT_FALSE(value.is_null());
            else
                EXPECT_TRUE(value.is_null()) << value;
        }
}

TEST_F(FieldsByKey, StaffWritesAnswerShapedRecords) {
    // employee.edit without the salary key: the written record comes back without its pay.
    add_account("editor", "pw-editor", {"mobile.access", "employee.edit", "employee.view"});
    std::string editor = login("editor", "pw-editor");
    Json r = bridge_json(editor, "update_employee",
                         R"({"id":"e2","data":{"name":"小张","phone":"13900000002"}})");
    EXPECT_TRUE(r["base_salary"].is_null()) << r;
    EXPECT_EQ(r["phone"], "13900000002");
    EXPECT_EQ(text_of("SELECT base_salary || '' FROM employees WHERE id = 'e2'"), "5000.0");
}

// The reports answer their amounts (takings, average prices, spending) only to a holder of
// dashboard.view_revenue: the guest and a technician who may read the reports get null there,
// their counts kept; the manager gets every figure.
TEST_F(FieldsByKey, ReportAmountsNeedTheRevenueKey) {
    exec(
        "INSERT INTO appointments (id, customer_id, technician_id, appointment_time, status, "
        "created_at) VALUES ('a-today', 'c1', 'e1', '2026-03-10 10:00:00', 'completed', 't')");
    // A technician given the reports' key, without the revenue key.
    const std::string tech = add_account("tech", "pw-tech", {"mobile.access", "analytics.view"});
    exec("UPDATE user_accounts SET role_id = 'role-technician', employee_id = 'e1' WHERE id = ?1",
         {tech});
    std::map<std::string, std::string> tokens{
        {"guest", json(http_request(port(), "POST", "/api/auth/guest"))["token"]},
        {"technician", login("tech", "pw-tech")},
        {"manager", login_role("boss", "role-manager")},
    };
    const std::string day = R"({"start_date":"2026-03-10","end_date":"2026-03-10",)"
                            R"("startDate":"2026-03-10","endDate":"2026-03-10"})";
    struct Report {
        std::string name;
        std::vector<std::string> amounts, counts;
    } reports[] = {
        {"get_revenue_trend", {"revenue"}, {"orders"}},
        {"get_service_ranking", {"revenue", "avg_price"}, {"count"}},
        {"get_customer_analysis", {"total_spending", "avg_spending"}, {"customer_count"}},
        {"get_time_slot_analysis", {"revenue"}, {"appointment_count"}},
    };
    for (const auto& [who, token] : tokens) {
        for (const auto& report : reports) {
            SCOPED_TRACE(who + " " + report.name);
            Json rows = bridge_json(token, report.name, day);
            ASSERT_TRUE(rows.is_array() && !rows.empty()) << rows;
            for (const auto& row : rows) {
                for (const auto& m : report.amounts) {
                    ASSERT_TRUE(row.contains(m)) << m << row;
                    if (who == "manager")
                        EXPECT_TRUE(row[m].is_number()) << m << row;
                    else
                        EXPECT_TRUE(row[m].is_null()) << m << row;
                }
                for (const auto& m : report.counts) EXPECT_TRUE(row[m].is_number()) << m << row;
            }
        }
    }
}

}  // namespace
}  // namespace pos::test
