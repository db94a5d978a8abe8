// The figures a phone's work leaves in the store, over HTTP against the real LAN server: the
// service lines of a phone sale carry the technician the phone chose, a phone booking lasts as
// long as its service, and every session reads the store's name and logo.
#include <gtest/gtest.h>

#include "lan/bridge_test_support.hpp"

namespace pos::test {
namespace {

class PhoneFigures : public BridgeFixture {
  protected:
    // The small store, a 90-minute service with a 10 % store-wide commission and a good.
    void add_catalogue() {
        add_small_store();
        exec(
            "INSERT INTO products (id, name, category, type, price, duration, stock_quantity, "
            "created_at, updated_at) VALUES "
            "('svc1', '面部护理', 'c', 'service', 100, 90, NULL, '2024-01-01', '2024-01-01'), "
            "('svc0', '修眉', 'c', 'service', 20, 0, NULL, '2024-01-01', '2024-01-01'), "
            "('prd1', '精华液', 'c', 'product', 30, 0, 10, '2024-01-01', '2024-01-01');"
            "INSERT INTO service_commission_rates (id, service_id, employee_id, commission_rate, "
            "is_active, created_at, updated_at) VALUES ('r1', 'svc1', NULL, 0.1, 1, "
            "'2024-01-01', '2024-01-01')");
    }
    // The phone's checkout: the lines as given, one cash payment.
    Json phone_sale(const std::string& token, const Json& items, double amount) {
        Json data{{"customer_id", "c1"},
                  {"items", items},
                  {"payments", Json::array({{{"method", "cash"}, {"amount", amount}}})}};
        return bridge_json(token, "create_order", Json{{"data", data}}.dump());
    }
    std::string technicians_of(const std::string& order_id) {
        return text_of(
            "SELECT group_concat(item_id || '=' || COALESCE(technician_id, '-') || '/' || "
            "commission_amount, ',') FROM (SELECT * FROM order_items WHERE order_id = ?1 "
            "ORDER BY item_id)",
            {order_id});
    }
    Json book(const std::string& token, Json data) {
        data["customer_id"] = "c3";
        data["source"] = "manual";
        return bridge_json(token, "create_appointment", Json{{"data", data}}.dump());
    }
};

TEST_F(PhoneFigures, APhoneSaleEarnsCommissionForTheTechnicianItNames) {
    add_catalogue();
    const std::string desk = login_role("desk", "role-receptionist", "e2");
    const std::string tech = login_role("tech", "role-technician", "e1");

    // The receptionist rings up e1's facial: e1 earns the commission, the sale is booked to
    // the receptionist, and a line without a technician gets none (never the receptionist).
    Json sale = phone_sale(desk,
                           Json::array({line("service", "svc1", 100, {{"technician_id", "e1"}}),
                                        line("service", "svc0", 20), line("product", "prd1", 30)}),
                           150);
    ASSERT_TRUE(sale.contains("order")) << sale;
    const std::string id = sale["order"]["id"];
    EXPECT_EQ(sale["order"]["created_by"], "e2");
    EXPECT_EQ(technicians_of(id), "prd1=-/0.0,svc0=-/0.0,svc1=e1/10.0");
    for (const auto& item : sale["items"]) {
        if (item["item_id"] == "svc1") {
            EXPECT_EQ(item["technician_name"], "小王");
        }
    }
    // The technician's own service record and commission show the sale; the receptionist's
    // show nothing of it.
    Json records = bridge_json(tech, "get_employee_commissions", R"({"employee_id":"e1"})");
    EXPECT_NE(records.dump().find("10.0"), std::string::npos) << records;
    EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE technician_id = 'e2'"), 0);

    // Only an active technician open for bookings may be named.
    exec(
        "INSERT INTO employees (id, name, status, can_book, created_at, updated_at) VALUES "
        "('gone', '离职员工', 'resigned', 1, '2024-01-01', '2024-01-01'), "
        "('off', '停用员工', 'inactive', 1, '2024-01-01', '2024-01-01'), "
        "('away', '休假员工', 'on_leave', 1, '2024-01-01', '2024-01-01'), "
        "('desk2', '前台', 'active', 0, '2024-01-01', '2024-01-01')");
    const std::vector<std::string> tables = {"orders", "order_items", "payments", "products"};
    for (const char* who : {"gone", "off", "away", "desk2", "nobody"}) {
        SCOPED_TRACE(who);
        std::string before = snapshot(tables);
        auto r = bridge(
            desk, "create_order",
            Json{{"data",
                  {{"items", Json::array({line("product", "prd1", 30),
                                          line("service", "svc1", 100, {{"technician_id", who}})})},
                   {"payments", Json::array({{{"method", "cash"}, {"amount", 130}}})}}}}
                .dump());
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_EQ(json(r), (Json{{"error", "所选技师不在职或不可预约"}, {"success", false}}));
        EXPECT_EQ(snapshot(tables), before);
    }
    // The technician sells their own service.
    Json own = phone_sale(
        tech, Json::array({line("service", "svc1", 100, {{"technician_id", "e1"}})}), 100);
    ASSERT_TRUE(own.contains("order")) << own;
    EXPECT_EQ(technicians_of(own["order"]["id"]), "svc1=e1/10.0");
}

TEST_F(PhoneFigures, APhoneBookingLastsAsLongAsItsService) {
    add_catalogue();
    const std::string tech = login_role("tech", "role-technician", "e1");
    struct Case {
        const char* name;
        Json data;
        std::int64_t minutes;
    } cases[] = {
        {"the phone's default 60 for a 90-minute service",
         {{"appointment_time", "2030-06-01 09:00"}, {"duration", 60}, {"service_id", "svc1"}},
         90},
        {"a longer slot chosen on purpose is kept",
         {{"appointment_time", "2030-06-02 09:00"}, {"duration", 120}, {"service_id", "svc1"}},
         120},
        {"no duration at all",
         {{"appointment_time", "2030-06-03 09:00"}, {"service_id", "svc1"}},
         90},
        {"a service without a duration keeps the chosen one",
         {{"appointment_time", "2030-06-04 09:00"}, {"duration", 30}, {"service_id", "svc0"}},
         30},
        {"no service", {{"appointment_time", "2030-06-05 09:00"}, {"duration", 30}}, 30},
        {"a goods id is no service",
         {{"appointment_time", "2030-06-06 09:00"}, {"duration", 30}, {"service_id", "prd1"}},
         30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json a = book(tech, c.data);
        ASSERT_TRUE(a.contains("id")) << a;
        EXPECT_EQ(a["duration"], c.minutes);
        EXPECT_EQ(
            count("SELECT duration FROM appointments WHERE id = ?1", {a["id"].get<std::string>()}),
            c.minutes);
    }

    // The overlap check now sees the whole service: 10:00 clashes with 09:00 + 90 minutes.
    Json first = book(tech, {{"appointment_time", "2030-07-01 09:00"},
                             {"duration", 60},
                             {"service_id", "svc1"},
                             {"technician_id", "e1"}});
    ASSERT_TRUE(first.contains("id")) << first;
    const std::string before = snapshot({"appointments"});
    Json clash =
        book(tech,
             {{"appointment_time", "2030-07-01 10:00"}, {"duration", 60}, {"technician_id", "e1"}});
    ASSERT_TRUE(clash.contains("error")) << clash;
    EXPECT_TRUE(clash["error"].get<std::string>().starts_with("时间冲突：该技师在此时段已有预约"))
        << clash;
    EXPECT_EQ(snapshot({"appointments"}), before);
}

TEST_F(PhoneFigures, EverySessionReadsTheStoreNameAndLogoOnly) {
    set_setting("store_name", "花漾美学");
    set_setting("store_logo", "data:image/png;base64,AAAA");
    const std::string plain = plain_token();
    // The plain session may not read the settings themselves.
    EXPECT_EQ(bridge(plain, "get_settings").status, 403);

    auto r = get("/api/store/brand", {bearer(plain)});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json(r),
              (Json{{"store_logo", "data:image/png;base64,AAAA"}, {"store_name", "花漾美学"}}));

    // Without a session, nothing.
    EXPECT_EQ(get("/api/store/brand").status, 401);
    EXPECT_EQ(get("/api/store/brand", {bearer("not-a-token")}).status, 401);
}

}  // namespace
}  // namespace pos::test
