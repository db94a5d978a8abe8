// One day of the shop rung up through the real checkout (a member's order with a coupon, a
// walk-in's order with a discounted service line and a product line, a booking for later) and
// every figure the dashboard and the reports page read from the commands, in one table: read
// while the day is today (from the rows) and the day after (from its daily summaries).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analytics_fixture.hpp"

namespace pos::test {
namespace {

class SeededDay : public AnalyticsStore {
  protected:
    void SetUp() override {
        AnalyticsStore::SetUp();
        product("s-face", "service", 0, 0);
        product("s-neck", "service", 0, 0);
        product("p-serum", "product", 10, 0);
        employee("e1", "李娜");
        employee("e2", "王芳");
        customer("m1", "gold", "2025-03-15");
        customer("c2", "normal", "2025-01-01");
        run("INSERT INTO coupons (id, name, type, value, total_count, start_date, end_date, "
            "created_at) VALUES ('cp1', '满减券', 'fixed', 100, 10, '2025-03-01', '2025-03-31', "
            "'2025-01-01 09:00:00')",
            {});
        // The member: 300 + 200 at list price, 100 off by the coupon: the order takes 400.
        checkout(Json::parse(R"({"customer_id":"m1","coupon_id":"cp1",
            "items":[{"type":"service","item_id":"s-face","item_name":"面部护理","price":300,
                      "technician_id":"e1"},
                     {"type":"service","item_id":"s-neck","item_name":"肩颈按摩","price":200,
                      "technician_id":"e2"}],
            "payments":[{"method":"wechat","amount":400}]})"));
        // The walk-in: the service at 60 % (180) and a product line of 150, no technician.
        checkout(Json::parse(R"({
            "items":[{"type":"service","item_id":"s-face","item_name":"面部护理","price":300,
                      "discount_rate":0.6,"technician_id":"e1"},
                     {"type":"product","item_id":"p-serum","item_name":"精华液","price":150}],
            "payments":[{"method":"cash","amount":330}]})"));
        appointment("a1", "m1", "2025-03-15 15:00");
    }

    void checkout(const Json& data) { call_ok("create_order", Json{{"data", data}}.dump()); }
};

struct Figure {
    const char* name;
    Json actual;
    Json expected;
};

TEST_F(SeededDay, EveryFigureIsWhatTheDayTook) {
    const std::string week = R"({"startDate":"2025-03-09","endDate":"2025-03-15"})";
    // Read on the day itself, and the day after, when the day comes from its summaries.
    for (const char* now : {"2025-03-15 12:00:00", "2025-03-16 09:00:00"}) {
        SCOPED_TRACE(now);
        set_fixed_now(*parse_datetime(now, "%Y-%m-%d %H:%M:%S"));
        const bool on_the_day = std::string(now).starts_with("2025-03-15");
        Json day =
            call_ok("get_dashboard_stats", R"({"startDate":"2025-03-15","endDate":"2025-03-15"})");
        Json range = call_ok("get_dashboard_stats", week);
        Json staff = call_ok("get_technician_performance", week);
        Json services = call_ok("get_service_ranking", week);
        Json trend = call_ok("get_revenue_trend", week);
        Json levels = call_ok("get_customer_analysis", week);
        Json slots = call_ok("get_time_slot_analysis", week);
        ASSERT_EQ(staff.size(), 2u);
        ASSERT_EQ(services.size(), 2u);
        ASSERT_EQ(levels.size(), 2u);

        const std::vector<Figure> figures = {
            // The figure cards: what was paid, walk-ins in revenue but not among customers.
            {"今日营收 / 总收入", day["today_revenue"], 730.0},
            {"总收入 of the range", range["today_revenue"], 730.0},
            {"订单数", range["today_orders"], 2},
            {"到店客户数", range["today_customers"], 1},
            {"新增客户 (joined that day)", day["today_new_customers"], 1},
            {"待服务", day["pending_appointments"], on_the_day ? 1 : 0},
            {"预约 of the day", day["today_appointments"], 1},
            {"7日营收趋势", trend, Json::parse(R"([{"date":"2025-03-15","revenue":730.0,
                                                   "orders":2}])")},
            // The staff ranking: each line's part of what its order took, so the coupon
            // lowers both of the member's lines (240 and 160 of 400) and the discounted line
            // counts 180, not its list price.
            {"业绩排行 first", staff[0]["technician_name"], "李娜"},
            {"业绩排行 first revenue", staff[0]["revenue"], 420.0},
            {"业绩排行 first orders", staff[0]["service_count"], 2},
            {"业绩排行 second", staff[1]["technician_name"], "王芳"},
            {"业绩排行 second revenue", staff[1]["revenue"], 160.0},
            // With the product line (no technician) the lines add up to the day's revenue.
            {"staff + product = revenue",
             staff[0]["revenue"].get<double>() + staff[1]["revenue"].get<double>() + 150.0, 730.0},
            // The service ranking: lines counted, takings of the lines, the unit takings' mean.
            {"服务 first", services[0]["service_name"], "面部护理"},
            {"服务 first count", services[0]["count"], 2},
            {"服务 first revenue", services[0]["revenue"], 420.0},
            {"服务 first avg_price", services[0]["avg_price"], 210.0},
            {"服务 second", services[1]["service_name"], "肩颈按摩"},
            {"服务 second count", services[1]["count"], 1},
            {"服务 second revenue", services[1]["revenue"], 160.0},
            {"top_services", range["top_services"],
             Json::parse(R"([{"service_name":"面部护理","count":2,"revenue":420.0},
                             {"service_name":"肩颈按摩","count":1,"revenue":160.0}])")},
            // The customer tiles: every customer by level, the member's order among them.
            {"levels", levels, Json::parse(R"([
                {"member_level":"gold","customer_count":1,"total_spending":400.0,
                 "avg_spending":400.0,"visit_count":1,"avg_visits":1.0},
                {"member_level":"normal","customer_count":1,"total_spending":0.0,
                 "avg_spending":0.0,"visit_count":0,"avg_visits":0.0}])")},
            {"本月新客", range["new_customers_month"], 1},
            // The heat map: the booking at 15:00 on a Saturday, with its customer's order.
            {"时段", slots, Json::parse(R"([{"time_slot":"15:00","date":"2025-03-15",
                                              "appointment_count":1,"revenue":400.0}])")},
        };
        for (const auto& f : figures) EXPECT_EQ(f.actual, f.expected) << f.name;
    }
}

}  // namespace
}  // namespace pos::test
