// The dashboard figures and today's summary through the real dispatcher on a fixed clock.
#include <gtest/gtest.h>

#include <vector>

#include "analytics_fixture.hpp"
#include "commands/analytics/analytics.hpp"
#include "commands/analytics/statements.hpp"
#include "db/summaries.hpp"

namespace pos::test {
namespace {

class Dashboard : public AnalyticsStore {
  protected:
    void SetUp() override {
        AnalyticsStore::SetUp();
        customer("c1", "normal", "2025-03-02");
        customer("c2", "gold", "2025-03-01");
        customer("c3", "silver", "2025-02-28");
        order("o1", "c1", 100.0, "2025-03-15 09:10:00");
        order("o2", "c1", 50.5, "2025-03-15 09:40:00");
        order("o3", std::nullopt, 20.25, "2025-03-15 14:00:00");
        order("o4", "c2", 999.0, "2025-03-15 10:00:00", "voided");
        order("o5", "c2", 888.0, "2025-03-15 10:00:00", "pending");
        order("o6", "c3", 777.0, "2025-03-15 10:00:00", "refunded");
        order("o7", "c2", 30.0, "2025-03-14 23:59:59");
        order("o8", "c3", 40.0, "2025-03-16 00:00:00");
        order("o9", "c3", 60.0, "2025-02-28 23:59:59");
        order("o10", "c2", 70.0, "2025-03-01 00:00:00");
        line({.id = "l1", .order_id = "o1", .name = "面部护理", .subtotal = 100.0});
        line({.id = "l2", .order_id = "o1", .name = "面部护理", .subtotal = 0.0});
        line({.id = "l3", .order_id = "o1", .name = "精华液", .subtotal = 80.0, .type = "product"});
        line({.id = "l4", .order_id = "o2", .name = "肩颈按摩", .subtotal = 50.5});
        // Another catalogue entry of the same name shares its entry.
        line(
            {.id = "l5", .order_id = "o3", .name = "面部护理", .subtotal = 20.25, .item_id = "s2"});
        line({.id = "l6", .order_id = "o4", .name = "头皮护理", .subtotal = 999.0});
        line({.id = "l7", .order_id = "o7", .name = "肩颈按摩", .subtotal = 30.0});
        appointment("a1", "c1", "2025-03-15 10:00", "cancelled");
        appointment("a2", "c1", "2025-03-15 11:30", "no_show");
        appointment("a3", "c2", "2025-03-15 13:00", "pending");
        appointment("a4", "c2", "2025-03-15 11:59", "confirmed");
        appointment("a5", "c3", "2025-04-02 10:00", "confirmed");
        appointment("a6", "c3", "2025-03-20 10:00", "completed");
        product("p1", "product", 5, 10);
        product("p2", "consumable", 10, 10);
        product("p3", "product", 11, 10);
        product("p4", "service", 0, 10);
        product("p5", "product", 0, 10, false);
    }
};

struct WindowCase {
    const char* name;
    const char* args;
    double revenue;
    std::int64_t orders, customers, appointments;
    Json top_services, hourly;
};

TEST_F(Dashboard, EveryFigureForEachWindowForm) {
    const Json today_top = Json::parse(
        R"([{"service_name":"面部护理","count":3,"revenue":120.25},
            {"service_name":"肩颈按摩","count":1,"revenue":50.5}])");
    const Json today_hours = Json::parse(R"([{"hour":9,"count":2},{"hour":14,"count":1}])");
    const Json range_top = Json::parse(
        R"([{"service_name":"面部护理","count":3,"revenue":120.25},
            {"service_name":"肩颈按摩","count":2,"revenue":80.5}])");
    const WindowCase cases[] = {
        {"no dates: today", "{}", 170.75, 3, 1, 4, today_top, today_hours},
        {"both dates today", R"({"startDate":"2025-03-15","endDate":"2025-03-15"})", 170.75, 3, 1,
         4, today_top, today_hours},
        {"only the start, today", R"({"startDate":"2025-03-15","endDate":null})", 170.75, 3, 1, 4,
         today_top, today_hours},
        {"only the start, yesterday: up to today's end", R"({"startDate":"2025-03-14"})", 200.75, 4,
         2, 4, range_top,
         Json::parse(R"([{"hour":9,"count":2},{"hour":14,"count":1},{"hour":23,"count":1}])")},
        {"a range", R"({"startDate":"2025-03-14","endDate":"2025-03-15"})", 200.75, 4, 2, 4,
         range_top,
         Json::parse(R"([{"hour":9,"count":2},{"hour":14,"count":1},{"hour":23,"count":1}])")},
        {"empty dates: everything", R"({"startDate":"","endDate":""})", 370.75, 7, 3, 6,
         Json::parse(R"([{"service_name":"面部护理","count":3,"revenue":120.25},
                         {"service_name":"肩颈按摩","count":2,"revenue":80.5}])"),
         Json::parse(R"([{"hour":0,"count":2},{"hour":9,"count":2},{"hour":14,"count":1},
                         {"hour":23,"count":2}])")},
        {"a month text: the whole month", R"({"startDate":"2025-03","endDate":"2025-03"})", 310.75,
         6, 3, 5, range_top,
         Json::parse(R"([{"hour":0,"count":2},{"hour":9,"count":2},{"hour":14,"count":1},
                         {"hour":23,"count":1}])")},
        {"start after end", R"({"startDate":"2025-03-16","endDate":"2025-03-14"})", 0.0, 0, 0, 0,
         Json::array(), Json::array()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Json s = call_ok("get_dashboard_stats", k.args);
        EXPECT_EQ(s["today_revenue"], k.revenue);
        EXPECT_EQ(s["today_orders"], k.orders);
        EXPECT_EQ(s["today_customers"], k.customers);
        EXPECT_EQ(s["today_appointments"], k.appointments);
        EXPECT_EQ(s["top_services"], k.top_services);
        EXPECT_EQ(s["hourly_distribution"], k.hourly);
        // The month, the open appointments and low stock ignore the window.
        EXPECT_EQ(s["month_revenue"], 310.75);
        EXPECT_EQ(s["month_orders"], 6);
        EXPECT_EQ(s["new_customers_month"], 2);
        EXPECT_EQ(s["pending_appointments"], 2);
        EXPECT_EQ(s["low_stock_products"], 2);
        EXPECT_TRUE(s["today_revenue"].is_number_float());
        EXPECT_TRUE(s["month_revenue"].is_number_float());
    }
}

// A window of whole months and partial edges counts each customer once, whether they are
// found in a month's bits (after the first read filled them), in an edge day, or in both, and
// follows voids, refunds, an order given to another customer and a late order on an old day.
TEST_F(AnalyticsStore, TheWindowsCustomersCountEachCustomerOnceAcrossMonthsAndEdges) {
    for (const char* id : {"c1", "c2", "c3", "c4"}) customer(id);
    order("o1", "c1", 10.0, "2024-12-05 10:00:00");
    order("o2", "c1", 10.0, "2025-03-15 09:00:00");  // today, never in a month's bits
    order("o3", "c2", 10.0, "2024-11-20 10:00:00");  // the partial first month
    order("o4", "c2", 10.0, "2025-01-31 23:59:59");
    order("o5", "c3", 10.0, "2025-01-10 10:00:00", "voided");
    order("o6", "c4", 10.0, "2024-11-14 23:59:59");  // a second before the window
    order("o7", std::nullopt, 10.0, "2024-12-24 12:00:00");
    order("o8", "c4", 10.0, "2025-02-01 00:00:00", "pending");
    const std::string window = R"({"startDate":"2024-11-15","endDate":"2025-03-15"})";
    auto customers = [&] {
        return call_ok("get_dashboard_stats", window)["today_customers"].get<std::int64_t>();
    };
    auto plain = [&] {
        return count(
            "SELECT COUNT(DISTINCT customer_id) FROM orders WHERE status = 'completed' AND "
            "created_at BETWEEN '2024-11-15 00:00:00' AND '2025-03-15 23:59:59'");
    };
    EXPECT_EQ(customers(), 2);
    EXPECT_GT(count("SELECT COUNT(*) FROM summary_customer_years"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM summary_days WHERE kind = 'months' AND day IN "
                    "('2024-12', '2025-01', '2025-02')"),
              3);
    const std::pair<const char*, std::int64_t> writes[] = {
        {"UPDATE orders SET status = 'refunded' WHERE id = 'o1'", 2},  // c1 still today
        {"UPDATE orders SET customer_id = 'c3' WHERE id = 'o4'", 3},   // c2 still on the edge
        {"UPDATE orders SET status = 'voided' WHERE id = 'o3'", 2},
        {"UPDATE orders SET status = 'completed' WHERE id = 'o8'", 3},
        {"UPDATE orders SET created_at = '2024-11-15 00:00:00' WHERE id = 'o6'", 3},
        {"INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) "
         "VALUES ('o9', 'N9', 'c2', 5, 'completed', '2024-12-31 23:59:59')",
         4},
        {"UPDATE orders SET status = 'voided' WHERE customer_id = 'c4'", 3},
    };
    for (const auto& [write, n] : writes) {
        SCOPED_TRACE(write);
        exec(write);
        EXPECT_EQ(customers(), n);
        EXPECT_EQ(customers(), plain());
    }
    auto c = conn();
    auto differing = db::check_summaries(c);
    ASSERT_TRUE(differing) << differing.error();
    EXPECT_TRUE(differing->empty());
}

// The dashboard's "新增客户": customers whose join day lies in the window, its first and last
// days included.
TEST_F(Dashboard, NewCustomersOfTheWindow) {
    customer("c4", "normal", "2025-03-15");
    customer("c5", "normal", "2025-03-14");
    customer("c6", "gold", "2025-03-15");
    const std::pair<const char*, std::int64_t> cases[] = {
        {"{}", 2},
        {R"({"startDate":"2025-03-15","endDate":"2025-03-15"})", 2},
        {R"({"startDate":"2025-03-14"})", 3},
        {R"({"startDate":"2025-03-14","endDate":"2025-03-15"})", 3},
        {R"({"startDate":"2025-03-01","endDate":"2025-03-02"})", 2},
        {R"({"startDate":"2025-03-01","endDate":"2025-03-01"})", 1},
        {R"({"startDate":"2025-03","endDate":"2025-03"})", 5},
        {R"({"startDate":"","endDate":""})", 6},
        {R"({"startDate":"2025-03-16","endDate":"2025-03-14"})", 0},
    };
    for (const auto& [args, n] : cases) {
        SCOPED_TRACE(args);
        Json s = call_ok("get_dashboard_stats", args);
        EXPECT_EQ(s["today_new_customers"], n);
        EXPECT_EQ(s["new_customers_month"], 5);
    }
    // A customer made through the real command today counts at once.
    call_ok("create_customer", R"({"data":{"name":"新客","phone":"13800000000"}})");
    EXPECT_EQ(call_ok("get_dashboard_stats")["today_new_customers"], 3);
}

// The month's figures end where the next month begins: an order or a customer dated ahead (a
// clock moved back) is not this month's, its last second is; read before and after the
// summaries hold the month's earlier days.
TEST_F(Dashboard, TheMonthEndsWhereTheNextBegins) {
    order("o11", "c1", 5.0, "2025-03-31 23:59:59");
    order("o12", "c1", 1000.0, "2025-04-01 00:00:00");
    order("o13", "c2", 2000.0, "2026-01-10 10:00:00");
    customer("c4", "normal", "2025-03-31");
    customer("c5", "normal", "2025-04-01");
    for (int read = 0; read < 2; ++read) {
        SCOPED_TRACE(read);
        Json s = call_ok("get_dashboard_stats");
        EXPECT_EQ(s["month_revenue"], 315.75);
        EXPECT_EQ(s["month_orders"], 7);
        EXPECT_EQ(s["new_customers_month"], 3);
    }
}

// Today's figures come from today's buckets up to the current minute and the rows since: the
// first read makes the day's bucket, a later one folds in the minutes since as a bucket of
// their own; an order after them adds without touching them, a write into their minutes takes
// a mark away (and the next read makes the day's buckets again). Every answer equals the one
// of the rows alone.
TEST_F(Dashboard, TodayIsItsBucketsUpToThisMinuteAndTheRowsSince) {
    set_fixed_now(*parse_datetime("2025-03-15 14:00:30", "%Y-%m-%d %H:%M:%S"));
    auto chain = [&] {
        return text_of(
            "SELECT group_concat(day || '>' || until, ',') FROM (SELECT day, until FROM "
            "summary_days WHERE kind = 'orders' AND substr(day, 1, 10) = '2025-03-15' ORDER BY "
            "day)");
    };
    auto folded = [&] {
        return count(
            "SELECT SUM(orders) FROM summary_orders WHERE substr(day, 1, 10) = '2025-03-15'");
    };
    auto today = [&] {
        Json s = call_ok("get_dashboard_stats");
        return Json{s["today_revenue"], s["today_orders"],        s["today_customers"],
                    s["top_services"],  s["hourly_distribution"], s["month_revenue"],
                    s["month_orders"]};
    };
    const Json top = Json::parse(R"([{"count":3,"revenue":120.25,"service_name":"面部护理"},
                                     {"count":1,"revenue":50.5,"service_name":"肩颈按摩"}])");
    Json first = today();
    EXPECT_EQ(first,
              (Json{170.75, 3, 1, top,
                    Json::parse(R"([{"count":2,"hour":9},{"count":1,"hour":14}])"), 310.75, 6}));
    EXPECT_EQ(chain(), "2025-03-15>2025-03-15 14:00:00");
    EXPECT_EQ(folded(), 2);  // the order of 14:00 is in the rows

    order("o20", "c3", 9.0, "2025-03-15 14:10:00");
    Json second = today();
    EXPECT_EQ(second[0], 179.75);
    EXPECT_EQ(second[1], 4);
    EXPECT_EQ(second[2], 2);
    EXPECT_EQ(chain(), "2025-03-15>2025-03-15 14:00:00");  // untouched

    order("o21", "c2", 1.0, "2025-03-15 08:00:00");
    EXPECT_EQ(chain(), "<null>");  // a write into its minutes took it away
    Json third = today();
    EXPECT_EQ(third[0], 180.75);
    EXPECT_EQ(third[1], 5);
    EXPECT_EQ(chain(), "2025-03-15>2025-03-15 14:00:00");

    // Later minutes are folded in as a bucket of their own; the answers stay the rows'.
    set_fixed_now(*parse_datetime("2025-03-15 15:05:10", "%Y-%m-%d %H:%M:%S"));
    EXPECT_EQ(today(), third);
    EXPECT_EQ(chain(), "2025-03-15>2025-03-15 14:00:00,2025-03-15 14:00:00>2025-03-15 15:05:00");
    EXPECT_EQ(folded(), 5);
    // A write into the last minutes takes only their mark: they are folded in again.
    order("o22", "c1", 2.0, "2025-03-15 14:30:00");
    EXPECT_EQ(chain(), "2025-03-15>2025-03-15 14:00:00");
    EXPECT_EQ(today()[0], 182.75);
    EXPECT_EQ(chain(), "2025-03-15>2025-03-15 14:00:00,2025-03-15 14:00:00>2025-03-15 15:05:00");
    EXPECT_EQ(folded(), 6);
    // One into the first: the day is made again whole.
    order("o23", "c1", 3.0, "2025-03-15 10:00:00");
    EXPECT_EQ(chain(), "2025-03-15 14:00:00>2025-03-15 15:05:00");
    EXPECT_EQ(today()[0], 185.75);
    EXPECT_EQ(chain(), "2025-03-15>2025-03-15 15:05:00");
    EXPECT_EQ(folded(), 7);
    EXPECT_EQ(call_ok("get_dashboard_stats")["today_orders"],
              call_ok("get_dashboard_stats",
                      R"({"startDate":"2025-03-15","endDate":"2025-03-15"})")["today_orders"]);
    // Past midnight yesterday's buckets of some minutes are made one whole day's.
    set_fixed_now(*parse_datetime("2025-03-16 09:00:00", "%Y-%m-%d %H:%M:%S"));
    EXPECT_EQ(call_ok("get_dashboard_stats",
                      R"({"startDate":"2025-03-14","endDate":"2025-03-15"})")["today_orders"],
              8);
    EXPECT_EQ(chain(), "2025-03-15>2025-03-16");
    EXPECT_EQ(folded(), 7);
}

TEST_F(Dashboard, TheTopServicesStopAtFive) {
    for (int i = 0; i < 7; ++i) {
        std::string id = "x" + std::to_string(i);
        order(id, std::nullopt, 1.0, "2025-03-15 08:00:00");
        for (int n = 0; n <= i; ++n)
            line({.id = id + "-" + std::to_string(n),
                  .order_id = id,
                  .name = "服务" + std::to_string(i),
                  .subtotal = 1.0});
    }
    Json s = call_ok("get_dashboard_stats");
    ASSERT_EQ(s["top_services"].size(), 5u);
    EXPECT_EQ(s["top_services"][0]["service_name"], "服务6");
    EXPECT_EQ(s["top_services"][0]["count"], 7);
    EXPECT_EQ(s["top_services"][4]["count"], 3);
}

TEST_F(Dashboard, AnOrderAtMidnightBelongsToTheNewDay) {
    set_fixed_now(*parse_datetime("2025-03-16 00:00:00", "%Y-%m-%d %H:%M:%S"));
    Json s = call_ok("get_dashboard_stats");
    EXPECT_EQ(s["today_revenue"], 40.0);
    EXPECT_EQ(s["today_orders"], 1);
    EXPECT_EQ(s["hourly_distribution"], Json::parse(R"([{"hour":0,"count":1}])"));
    // From now on: both of today's open appointments lie in the past now.
    EXPECT_EQ(s["pending_appointments"], 1);
}

TEST_F(Dashboard, AnOrderWithAnUnreadableTimeIsLeftOutOfTheHours) {
    order("bad", "c1", 5.0, "2025-03-15 xx");
    Json s = call_ok("get_dashboard_stats");
    EXPECT_EQ(s["today_orders"], 4);
    EXPECT_EQ(s["hourly_distribution"],
              Json::parse(R"([{"hour":9,"count":2},{"hour":14,"count":1}])"));
}

// A single day's customers, counted in the day's index entries, are those of the day's rows:
// each customer once, a time that is no time of the day ("xx") and one past its prefix but
// before the next day ("2025-03-32") the day's too for the completed orders, as the summaries
// bucket a day; a sale without a customer no one. The phone's count of every status takes the
// date's prefix. Both follow the writes, as the plain statements over the rows do.
TEST_F(AnalyticsStore, ADaysCustomersFromItsIndexEntriesAreThoseOfItsRows) {
    for (const char* id : {"c1", "c2", "c3", "c4", "c5"}) customer(id);
    order("o1", "c1", 10.0, "2025-03-31 10:00:00");
    order("o2", "c1", 10.0, "2025-03-31 xx");
    order("o3", "c2", 10.0, "2025-03-32 10:00:00");
    order("o4", "c1", 10.0, "2025-03-4");
    order("o5", std::nullopt, 10.0, "2025-03-31 11:00:00");
    order("o6", std::nullopt, 10.0, "2025-03-32 11:00:00");
    order("o7", "c3", 10.0, "2025-03-31 12:00:00", "voided");
    order("o8", "c4", 10.0, "2025-04-01 00:00:00");
    order("o9", "c5", 10.0, "2025-03-30 23:59:59");
    const std::string window = R"({"startDate":"2025-03-31","endDate":"2025-03-31"})";
    auto completed = [&] {
        return call_ok("get_dashboard_stats", window)["today_customers"].get<std::int64_t>();
    };
    auto every = [&] {
        auto c = conn();
        auto n = c.query_value<std::int64_t>(std::string(commands::analytics::sql::kDayCustomers),
                                             {std::string("2025-03-31")});
        EXPECT_TRUE(n) << n.error();
        return n ? *n : -1;
    };
    auto plain_completed = [&] {
        return count(
            "SELECT COUNT(DISTINCT customer_id) FROM orders WHERE status = 'completed' AND "
            "created_at >= '2025-03-31' AND created_at < '2025-04-01'");
    };
    auto plain_every = [&] {
        return count(
            "SELECT COUNT(DISTINCT customer_id) FROM orders WHERE created_at >= '2025-03-31' AND "
            "created_at < '2025-03-32'");
    };
    EXPECT_EQ(completed(), 2);
    EXPECT_EQ(every(), 2);
    const std::pair<const char*, std::pair<std::int64_t, std::int64_t>> writes[] = {
        {"UPDATE orders SET status = 'completed' WHERE id = 'o7'", {3, 2}},
        // c1 is left only past the prefix.
        {"UPDATE orders SET status = 'refunded' WHERE id IN ('o1', 'o2')", {3, 2}},
        {"UPDATE orders SET status = 'voided' WHERE id = 'o4'", {2, 2}},
        // c2 both within the prefix and past it.
        {"UPDATE orders SET customer_id = 'c2' WHERE id = 'o7'", {1, 2}},
        {"UPDATE orders SET created_at = '2025-03-31 23:59:59' WHERE id = 'o9'", {2, 3}},
        {"UPDATE orders SET customer_id = 'c5' WHERE id = 'o3'", {2, 3}},
        // c5's order within the prefix no longer completed: the one past it counts.
        {"UPDATE orders SET status = 'voided' WHERE id = 'o9'", {2, 3}},
    };
    for (const auto& [write, n] : writes) {
        SCOPED_TRACE(write);
        exec(write);
        EXPECT_EQ(completed(), n.first);
        EXPECT_EQ(every(), n.second);
        EXPECT_EQ(completed(), plain_completed());
        EXPECT_EQ(every(), plain_every());
    }
}

TEST_F(Dashboard, TheDesktopKeepsFieldOrderAndTheBridgeFormSortsKeys) {
    auto answer = call("get_dashboard_stats");
    ASSERT_TRUE(answer) << answer.error();
    OJson desk = OJson::parse(*answer);
    std::vector<std::string> keys;
    for (auto it = desk.begin(); it != desk.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"today_revenue", "today_orders", "today_customers",
                                              "today_appointments", "month_revenue", "month_orders",
                                              "new_customers_month", "pending_appointments",
                                              "low_stock_products", "top_services",
                                              "hourly_distribution", "today_new_customers"}));
    EXPECT_EQ(desk["top_services"][0].dump(),
              R"({"service_name":"面部护理","count":3,"revenue":120.25})");
    EXPECT_EQ(desk["hourly_distribution"][0].dump(), R"({"hour":9,"count":2})");

    auto stats = commands::analytics::get_dashboard_stats(std::nullopt, std::nullopt);
    ASSERT_TRUE(stats) << stats.error();
    Json lan = OJson(*stats);
    std::vector<std::string> sorted;
    for (auto it = lan.begin(); it != lan.end(); ++it) sorted.push_back(it.key());
    EXPECT_EQ(sorted, (std::vector<std::string>{
                          "hourly_distribution", "low_stock_products", "month_orders",
                          "month_revenue", "new_customers_month", "pending_appointments",
                          "today_appointments", "today_customers", "today_new_customers",
                          "today_orders", "today_revenue", "top_services"}));
    EXPECT_EQ(lan["hourly_distribution"][0].dump(), R"({"count":2,"hour":9})");
    EXPECT_EQ(lan["top_services"][0].dump(),
              R"({"count":3,"revenue":120.25,"service_name":"面部护理"})");
    EXPECT_EQ(Json::parse(*answer), lan);
}

TEST_F(Dashboard, ADateThatIsNotTextFailsBeforeAnyWork) {
    EXPECT_EQ(call_err("get_dashboard_stats", R"({"startDate":20250315})")
                  .rfind("invalid args `startDate` for command `get_dashboard_stats`", 0),
              0u);
    EXPECT_EQ(call_err("get_dashboard_stats", R"({"startDate":"2025-03-15","endDate":[]})")
                  .rfind("invalid args `endDate` for command `get_dashboard_stats`", 0),
              0u);
}

TEST_F(Dashboard, TheSummaryHoldsTodaysFourFiguresInFieldOrder) {
    auto answer = call("get_analytics_summary");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(
        *answer,
        R"({"today_revenue":170.75,"today_orders":3,"today_customers":1,"today_appointments":4})");
}

TEST_F(AnalyticsStore, AnEmptyStoreGivesZerosAndEmptyLists) {
    EXPECT_EQ(call_ok("get_dashboard_stats"),
              Json::parse(R"({"today_revenue":0.0,"today_orders":0,"today_customers":0,
                  "today_appointments":0,"month_revenue":0.0,"month_orders":0,
                  "new_customers_month":0,"pending_appointments":0,"low_stock_products":0,
                  "top_services":[],"hourly_distribution":[],"today_new_customers":0})"));
    EXPECT_EQ(
        *call("get_analytics_summary"),
        R"({"today_revenue":0.0,"today_orders":0,"today_customers":0,"today_appointments":0})");
}

TEST_F(AnalyticsStore, AFigureThatCannotBeComputedReadsZeroButTheServicesFail) {
    customer("c1");
    order("o1", "c1", 10.0, "2025-03-15 09:00:00");
    run("DROP TABLE appointments", {});
    Json summary = call_ok("get_analytics_summary");
    EXPECT_EQ(summary["today_revenue"], 10.0);
    EXPECT_EQ(summary["today_appointments"], 0);
    Json s = call_ok("get_dashboard_stats");
    EXPECT_EQ(s["today_orders"], 1);
    EXPECT_EQ(s["pending_appointments"], 0);

    run("DROP TABLE order_items", {});
    EXPECT_EQ(call_err("get_dashboard_stats"),
              "Failed to prepare top services query: 数据库操作失败：no such table: order_items");
}

}  // namespace
}  // namespace pos::test
