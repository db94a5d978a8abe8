// The analytics rows on the bridge over loopback HTTP: the key orders and dates each name reads
// against the desktop command run with the dates it should have received, the two failure
// forms and the sorted keys, the phone's summary (with the month's revenue, zeroing only what
// fails), today's figures alike on every road, the keys each name needs, and a device's report
// save (the offered name, one dialog at a time, no LAN thread held while it is open).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <sstream>

#include "commands/analytics/analytics.hpp"
#include "core/app_handle.hpp"
#include "core/clock.hpp"
#include "lan/bridge_test_support.hpp"
#include "lan/server.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

// With the takings and pay keys the answers equal the desktop's (fields_by_key_test holds the
// answers without them).
constexpr const char* kAllKeys =
    "mobile.access dashboard.view analytics.view analytics.staff_performance settings.backup "
    "dashboard.view_revenue employee.view_salary";

class BridgeAnalytics : public BridgeFixture {
  protected:
    void SetUp() override {
        set_fixed_now(*parse_datetime("2025-03-15 12:00:00", "%Y-%m-%d %H:%M:%S"));
        BridgeFixture::SetUp();
    }
    void TearDown() override {
        BridgeFixture::TearDown();
        set_fixed_now(std::nullopt);
    }

    std::string token_with(const std::string& username, const std::string& keys) {
        std::vector<std::string> list;
        std::istringstream in(keys);
        for (std::string k; in >> k;) list.push_back(k);
        add_account(username, "pw-" + username, list);
        return login(username, "pw-" + username);
    }

    // Three customers on three levels, two technicians, and completed orders today, yesterday
    // one second before midnight, on the first of the month and in the month before; a voided
    // and a pending order today count nowhere.
    void add_sales() {
        exec(
            "INSERT INTO employees (id, name, created_at, updated_at) VALUES "
            "('e1', '小王', '2025-01-01', '2025-01-01'), ('e2', '小张', '2025-01-01', "
            "'2025-01-01');"
            "INSERT INTO customers (id, name, member_level, join_date, created_at, updated_at) "
            "VALUES ('c1', '林', 'normal', '2025-03-02', '2025-01-01', '2025-01-01'), "
            "('c2', '陈', 'gold', '2025-01-01', '2025-01-01', '2025-01-01'), "
            "('c3', '周', 'silver', '2025-01-01', '2025-01-01', '2025-01-01');"
            "INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) "
            "VALUES ('o1', 'N1', 'c1', 100, 'completed', '2025-03-15 10:00:00'), "
            "('o2', 'N2', 'c2', 250.5, 'completed', '2025-03-15 11:30:00'), "
            "('o3', 'N3', 'c1', 999, 'voided', '2025-03-15 09:00:00'), "
            "('o4', 'N4', 'c3', 888, 'pending', '2025-03-15 09:30:00'), "
            "('o5', 'N5', 'c1', 50, 'completed', '2025-03-14 23:59:59'), "
            "('o6', 'N6', 'c3', 300, 'completed', '2025-03-01 00:00:00'), "
            "('o7', 'N7', 'c2', 70, 'completed', '2025-02-28 18:00:00');"
            "INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, "
            "subtotal, technician_id, commission_amount, created_at) VALUES "
            "('i1', 'o1', 'service', 's1', '面部护理', 100, 1, 100, 'e1', 10, '2025-03-15'), "
            "('i2', 'o2', 'service', 's2', '肩颈按摩', 250.5, 1, 250.5, 'e2', 25, '2025-03-15'), "
            "('i5', 'o5', 'service', 's1', '面部护理', 50, 1, 50, 'e1', 5, '2025-03-14'), "
            "('i6', 'o6', 'service', 's2', '肩颈按摩', 300, 1, 300, 'e2', 30, '2025-03-01'), "
            "('i7', 'o7', 'service', 's1', '面部护理', 70, 1, 70, 'e1', 7, '2025-02-28');"
            "INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) "
            "VALUES ('p1', 'c1', '2025-03-15 10:00:00', 'completed', '2025-03-01'), "
            "('p2', 'c3', '2025-03-01 14:00:00', 'completed', '2025-02-01'), "
            "('p3', 'c2', '2025-02-28 15:00:00', 'completed', '2025-02-01'), "
            "('p4', 'c2', '2025-03-20 15:00:00', 'pending', '2025-03-01');"
            "INSERT INTO attendance (id, employee_id, date, status, created_at) VALUES "
            "('t1', 'e1', '2025-03-10', 'normal', '2025-03-10'), "
            "('t2', 'e2', '2025-02-27', 'normal', '2025-02-27');");
    }

    Json desktop(const std::string& name, const std::string& args) {
        auto a = call(name, args);
        EXPECT_TRUE(a) << name << " " << args << " " << (a ? "" : a.error());
        return a ? Json::parse(*a) : Json();
    }
};

TEST_F(BridgeAnalytics, EachNameReadsItsKeysAndDates) {
    add_sales();
    const std::string token = token_with("boss", kAllKeys);
    struct Case {
        const char* name;
        const char* sent;     // the bridge's arguments
        const char* desktop;  // the desktop call the bridge must equal
        std::size_t rows;     // list length, or the dashboard's today_orders
    };
    const std::string today = R"({"startDate":"2025-03-15","endDate":"2025-03-15"})";
    const std::string march = R"({"startDate":"2025-03-01","endDate":"2025-03-31"})";
    const std::string spring = R"({"startDate":"2025-02-01","endDate":"2025-03-31"})";
    const std::string none = R"({"startDate":"","endDate":""})";
    const std::vector<Case> cases{
        // Missing dates are absent: the command's own default is today.
        {"get_dashboard_stats", "{}", "{}", 2},
        {"get_dashboard_stats", R"({"date":"2025-03-01"})", "{}", 2},
        {"get_dashboard_stats",
         R"({"start_date":"2025-03-01","startDate":"2025-02-01","endDate":"2025-03-31"})",
         march.c_str(), 4},
        {"get_dashboard_stats", R"({"startDate":"2025-02-01","end_date":"2025-03-31"})",
         spring.c_str(), 5},
        // camelCase first; missing or empty is today.
        {"get_revenue_trend", "{}", today.c_str(), 1},
        {"get_revenue_trend", R"({"startDate":"","endDate":""})", today.c_str(), 1},
        {"get_revenue_trend", R"({"start_date":"2025-03-01","endDate":"2025-03-31"})",
         march.c_str(), 3},
        {"get_revenue_trend",
         R"({"startDate":"2025-02-01","start_date":"2025-03-01","end_date":"2025-03-31"})",
         spring.c_str(), 4},
        {"get_service_ranking", "{}", today.c_str(), 2},
        {"get_service_ranking", R"({"start_date":"2025-02-01","endDate":"2025-03-31"})",
         spring.c_str(), 2},
        // snake_case first; a missing date is the empty text, which matches no day.
        {"get_technician_performance", "{}", none.c_str(), 0},
        {"get_technician_performance",
         R"({"start_date":"2025-03-01","startDate":"2025-02-01","endDate":"2025-03-31"})",
         march.c_str(), 2},
        {"get_time_slot_analysis", "{}", none.c_str(), 0},
        {"get_time_slot_analysis", R"({"startDate":"2025-02-01","end_date":"2025-03-31"})",
         spring.c_str(), 4},
        // snake_case only: camelCase dates are ignored.
        {"get_customer_analysis", march.c_str(), none.c_str(), 3},
        {"get_customer_analysis", R"({"start_date":"2025-03-01","end_date":"2025-03-31"})",
         march.c_str(), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.sent);
        Json got = bridge_json(token, c.name, c.sent);
        EXPECT_EQ(got, desktop(c.name, c.desktop));
        if (got.is_array())
            EXPECT_EQ(got.size(), c.rows);
        else
            EXPECT_EQ(got["today_orders"], c.rows);
    }
    // A date that is no text is refused, null included (the desktop needs a text).
    for (const char* sent :
         {R"({"startDate":5,"endDate":""})", R"({"startDate":"","endDate":null})"})
        EXPECT_EQ(
            bridge_json(token, "get_revenue_trend", sent),
            (Json{{"error", std::string("参数类型无效: ") +
                                (std::string(sent).find("5") != std::string::npos ? "startDate"
                                                                                  : "endDate")}}))
            << sent;
    // The empty range of the performance report really is empty, not today's.
    EXPECT_EQ(desktop("get_technician_performance", today).size(), 2u);
    // Customer analysis with the window: c1's two March orders, c3's one.
    Json levels = bridge_json(token, "get_customer_analysis",
                              R"({"start_date":"2025-03-01","end_date":"2025-03-31"})");
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[1]["member_level"], "normal");
    EXPECT_EQ(levels[1]["visit_count"], 2);
    EXPECT_EQ(levels[1]["total_spending"], 150.0);
}

TEST_F(BridgeAnalytics, RepliesHaveSortedKeysAndTheirOwnFailureForms) {
    add_sales();
    const std::string token = token_with("boss", kAllKeys);
    EXPECT_EQ(bridge(token, "get_revenue_trend").body,
              R"([{"date":"2025-03-15","orders":2,"revenue":350.5}])");
    // Every reply is the desktop's value with its keys sorted.
    for (const char* name : {"get_service_ranking", "get_technician_performance"}) {
        auto a = call(name, R"({"startDate":"2025-02-01","endDate":"2025-03-31"})");
        ASSERT_TRUE(a) << a.error();
        auto r = bridge(token, name, R"({"start_date":"2025-02-01","end_date":"2025-03-31"})");
        EXPECT_EQ(r.body, Json::parse(*a).dump()) << name;
        EXPECT_NE(r.body, *a) << name;
    }
    std::string dash = bridge(token, "get_dashboard_stats").body;
    EXPECT_EQ(dash.rfind(R"({"hourly_distribution":[{"count":1,"hour":10},)", 0), 0u) << dash;
    EXPECT_NE(dash.find(R"("top_services":[{"count":1,"revenue":)"), std::string::npos) << dash;

    // A failure answers in the row's form with the implementation's text; which step fails
    // depends on whether a pooled connection prepared the statement before the schema change.
    const std::string range = R"({"start_date":"2025-03-01","end_date":"2025-03-31"})";
    auto failure = [&](const std::string& name, bool with_success, const char* report) {
        SCOPED_TRACE(name);
        Json r = bridge_json(token, name, range);
        EXPECT_EQ(r.size(), with_success ? 2u : 1u) << r;
        if (with_success) {
            EXPECT_EQ(r["success"], false);
        }
        const std::string text = r.value("error", "");
        EXPECT_TRUE(text.starts_with("Failed to ") && text.find(report) != std::string::npos &&
                    text.find("no such table") != std::string::npos)
            << r;
    };
    // Without order lines: the dashboard and the ranking answer {"error"}, the performance
    // {"success": false, "error"}.
    // The daily summaries' trigger on orders names the order lines: it goes with them.
    exec("DROP TRIGGER summary_orders_au");
    exec("DROP TABLE order_items");
    failure("get_dashboard_stats", false, "top services");
    failure("get_service_ranking", false, "service ranking");
    failure("get_technician_performance", true, "technician performance");
    // Without orders: the trend answers {"error"}, the time slots and the customer analysis
    // {"success": false, "error"}; the summary still answers, with only its order figures 0.
    exec("ALTER TABLE orders RENAME TO orders_gone");
    failure("get_revenue_trend", false, "revenue trend");
    failure("get_time_slot_analysis", true, "time slot");
    failure("get_customer_analysis", true, "customer analysis");
    auto summary = bridge(token, "get_today_summary");
    EXPECT_EQ(summary.status, 200);
    EXPECT_EQ(summary.body,
              R"({"month_revenue":0.0,"today_customers":0,"today_orders":0,"today_revenue":0.0,)"
              R"("total_customers":3})");
}

TEST_F(BridgeAnalytics, TheSummaryCountsTodaysCompletedOrdersAndTheMonth) {
    const std::string token =
        token_with("viewer", "mobile.access analytics.view dashboard.view_revenue");
    const std::int64_t seeded = count("SELECT COUNT(*) FROM customers");
    EXPECT_EQ(json(bridge(token, "get_today_summary")), (Json{{"month_revenue", 0.0},
                                                              {"today_customers", 0},
                                                              {"today_orders", 0},
                                                              {"today_revenue", 0.0},
                                                              {"total_customers", seeded}}));
    add_sales();
    // Today: o1 and o2 (o5 is yesterday 23:59:59; voided and pending count nowhere). The
    // month: o1, o2, o5 and o6 (from the first at 00:00:00).
    EXPECT_EQ(bridge(token, "get_today_summary").body,
              R"({"month_revenue":700.5,"today_customers":2,"today_orders":2,)"
              R"("today_revenue":350.5,"total_customers":)" +
                  std::to_string(seeded + 3) + "}");
    // Arguments change nothing.
    EXPECT_EQ(bridge_json(token, "get_today_summary", R"({"date":"2025-03-01"})"),
              bridge_json(token, "get_today_summary"));
    // The desktop answers the same record in its declared order; the older summary answers
    // the desktop's four figures on both roads.
    auto desk = call("get_today_summary");
    ASSERT_TRUE(desk) << desk.error();
    EXPECT_EQ(*desk, R"({"today_revenue":350.5,"today_orders":2,"today_customers":2,)"
                     R"("total_customers":)" +
                         std::to_string(seeded + 3) + R"(,"month_revenue":700.5})");
    EXPECT_EQ(bridge(token, "get_analytics_summary").body,
              R"({"today_appointments":1,"today_customers":2,"today_orders":2,)"
              R"("today_revenue":350.5})");
}

// Today's figures read alike through the desktop's commands, the bridge and both phone
// routes: the day's completed orders, customers, bookings and new customers, the month and
// the store's totals, on a store with orders, bookings and customers of today and yesterday.
TEST_F(BridgeAnalytics, TodaysFiguresAreTheSameOnEveryRoad) {
    const std::int64_t seeded = count("SELECT COUNT(*) FROM customers");
    add_sales();
    // c4 joined today, c5 yesterday with an order one second before midnight; p5 is booked
    // later today, p6 was yesterday and is still pending.
    exec(
        "INSERT INTO customers (id, name, member_level, join_date, created_at, updated_at) "
        "VALUES ('c4', '吴', 'normal', '2025-03-15', '2025-03-15', '2025-03-15'), "
        "('c5', '郑', 'normal', '2025-03-14', '2025-03-14', '2025-03-14');"
        "INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) "
        "VALUES ('o8', 'N8', 'c5', 30.25, 'completed', '2025-03-14 23:59:59');"
        "INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) "
        "VALUES ('p5', 'c4', '2025-03-15 16:00:00', 'pending', '2025-03-15'), "
        "('p6', 'c5', '2025-03-14 15:00:00', 'pending', '2025-03-14');");
    const std::string token = token_with("boss", kAllKeys);
    auto route = [&](const std::string& target) {
        auto r = get(target, {bearer(token)});
        EXPECT_EQ(r.status, 200) << target << " " << r.body;
        return json(r)["data"];
    };
    const std::map<std::string, Json> answers{
        {"desktop dashboard", desktop("get_dashboard_stats", "{}")},
        {"desktop summary", desktop("get_analytics_summary", "{}")},
        {"desktop today", desktop("get_today_summary", "{}")},
        {"bridge dashboard", bridge_json(token, "get_dashboard_stats")},
        {"bridge summary", bridge_json(token, "get_analytics_summary")},
        {"bridge today", bridge_json(token, "get_today_summary")},
        {"phone dashboard", route("/api/phone/dashboard")},
        {"phone summary", route("/api/phone/analytics/summary")},
    };
    auto all = commands::analytics::today_figures(
        {.visitors = true, .total_customers = true, .total_orders = true});
    ASSERT_TRUE(all) << all.error();
    const Json figures = OJson(*all);

    using Where = std::vector<std::pair<std::string, std::string>>;
    struct Figure {
        const char* member;  // of today's figures
        Json value;
        Where where;  // the answers that tell it, and under which key
    };
    const std::vector<Figure> table{
        {"today_revenue",
         350.5,
         {{"desktop dashboard", "today_revenue"},
          {"desktop summary", "today_revenue"},
          {"desktop today", "today_revenue"},
          {"bridge dashboard", "today_revenue"},
          {"bridge summary", "today_revenue"},
          {"bridge today", "today_revenue"},
          {"phone dashboard", "todayRevenue"}}},
        {"today_orders",
         2,
         {{"desktop dashboard", "today_orders"},
          {"desktop summary", "today_orders"},
          {"desktop today", "today_orders"},
          {"bridge dashboard", "today_orders"},
          {"bridge summary", "today_orders"},
          {"bridge today", "today_orders"},
          {"phone dashboard", "todayOrders"}}},
        // c1 and c2 completed; c3's pending order and c1's voided one add no customer.
        {"today_customers",
         2,
         {{"desktop dashboard", "today_customers"},
          {"desktop summary", "today_customers"},
          {"desktop today", "today_customers"},
          {"bridge dashboard", "today_customers"},
          {"bridge summary", "today_customers"},
          {"bridge today", "today_customers"}}},
        // Every status: c1, c2 and c3.
        {"today_visitors", 3, {{"phone dashboard", "todayCustomers"}}},
        {"today_appointments",
         2,
         {{"desktop dashboard", "today_appointments"},
          {"desktop summary", "today_appointments"},
          {"bridge dashboard", "today_appointments"},
          {"bridge summary", "today_appointments"}}},
        {"today_new_customers",
         1,
         {{"desktop dashboard", "today_new_customers"},
          {"bridge dashboard", "today_new_customers"}}},
        // o1, o2, o5, o6 and o8.
        {"month_revenue",
         730.75,
         {{"desktop dashboard", "month_revenue"},
          {"desktop today", "month_revenue"},
          {"bridge dashboard", "month_revenue"},
          {"bridge today", "month_revenue"},
          {"phone dashboard", "monthRevenue"}}},
        {"month_orders",
         5,
         {{"desktop dashboard", "month_orders"},
          {"bridge dashboard", "month_orders"},
          {"phone dashboard", "monthOrders"}}},
        // c1, c4 and c5.
        {"new_customers_month",
         3,
         {{"desktop dashboard", "new_customers_month"},
          {"bridge dashboard", "new_customers_month"}}},
        // p4 next week and p5 this afternoon; p6 is past.
        {"pending_appointments",
         2,
         {{"desktop dashboard", "pending_appointments"},
          {"bridge dashboard", "pending_appointments"},
          {"phone dashboard", "pendingAppointments"}}},
        {"total_revenue", 800.75, {{"phone summary", "totalRevenue"}}},
        {"total_orders", 6, {{"phone summary", "totalOrders"}}},
        {"total_customers",
         seeded + 5,
         {{"desktop today", "total_customers"},
          {"bridge today", "total_customers"},
          {"phone summary", "totalCustomers"}}},
    };
    ASSERT_EQ(table.size(), figures.size());
    for (const auto& f : table) {
        SCOPED_TRACE(f.member);
        EXPECT_EQ(figures.at(f.member), f.value);
        for (const auto& [answer, key] : f.where) {
            SCOPED_TRACE(answer);
            EXPECT_EQ(answers.at(answer).at(key), f.value);
        }
    }
}

TEST_F(BridgeAnalytics, EachNameNeedsItsKey) {
    const Json denied{{"error", "没有权限执行该操作"}, {"success", false}};
    struct Case {
        const char* keys;
        std::vector<std::string> allowed;
    };
    const std::vector<std::string> names{
        "get_dashboard_stats",    "get_analytics_summary",      "get_today_summary",
        "get_revenue_trend",      "get_service_ranking",        "get_customer_analysis",
        "get_time_slot_analysis", "get_technician_performance", "save_report_csv"};
    const std::vector<Case> cases{
        {"mobile.access", {}},
        {"mobile.access dashboard.view", {"get_dashboard_stats"}},
        {"mobile.access analytics.view",
         {"get_analytics_summary", "get_today_summary", "get_revenue_trend", "get_service_ranking",
          "get_customer_analysis", "get_time_slot_analysis"}},
        {"mobile.access analytics.staff_performance", {"get_technician_performance"}},
        {"mobile.access settings.backup", {"save_report_csv"}},
        {"mobile.access analytics.*",
         {"get_analytics_summary", "get_today_summary", "get_revenue_trend", "get_service_ranking",
          "get_customer_analysis", "get_time_slot_analysis", "get_technician_performance"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string token = token_with("u" + std::to_string(n++), c.keys);
        for (const auto& name : names) {
            SCOPED_TRACE(std::string(c.keys) + " " + name);
            auto r = bridge(token, name);
            bool allowed = std::find(c.allowed.begin(), c.allowed.end(), name) != c.allowed.end();
            if (allowed) {
                EXPECT_EQ(r.status, 200) << r.body;
            } else {
                EXPECT_EQ(r.status, 403) << r.body;
                EXPECT_EQ(json(r), denied);
            }
        }
    }
}

// The store PC's dialog as a device's save meets it: it records what it was offered and,
// when held, stays open until the test lets it answer.
class StorePcDialog : public AppHandle {
  public:
    std::optional<fs::path> answer;
    std::optional<std::string> url;
    std::atomic<bool> hold = false;
    std::vector<std::string> offered;
    std::vector<FileFilter> filters;
    std::string title = "unset";
    std::promise<void> opened;
    std::promise<void> release;

    void emit(std::string_view, const Json&) override {}
    SaveChoice save_dialog(const std::string& t, const std::string& name,
                           const std::vector<FileFilter>& f) override {
        title = t;
        offered.push_back(name);
        filters = f;
        if (hold) {
            opened.set_value();
            release.get_future().wait();
        }
        return {answer, url};
    }
    fs::path app_config_dir() override { return {}; }
    void exit_application(int) override {}
};

class BridgeReportSave : public BridgeAnalytics {
  protected:
    // A second server on the same store, whose dialog is the test's; one I/O thread and one
    // database thread, so that a held thread would show.
    std::uint16_t serve_with(StorePcDialog& dialog) {
        auto s = lan::LanServer::start(
            dialog, {.address = "127.0.0.1", .port = 0, .io_threads = 1, .db_threads = 1});
        EXPECT_TRUE(s) << (s ? "" : s.error());
        server_ = std::move(*s);
        return server_->port();
    }
    void TearDown() override {
        server_.reset();
        BridgeAnalytics::TearDown();
    }
    // The second server's start ends the sessions of the last run: log in through it.
    std::string device_token(std::uint16_t port) {
        add_account("boss", "pw-boss",
                    {"mobile.access", "settings.backup", "analytics.view", "dashboard.view"});
        auto r = http_request(port, "POST", "/api/auth/login", {"Content-Type: application/json"},
                              R"({"username":"boss","password":"pw-boss"})");
        EXPECT_EQ(r.status, 200) << r.body;
        return json(r).value("token", "");
    }
    HttpResponse save(std::uint16_t port, const std::string& token, const Json& args) {
        return http_request(port, "POST", "/api/bridge",
                            {"Content-Type: application/json", bearer(token)},
                            Json{{"command", "save_report_csv"}, {"args", args}}.dump());
    }
    static std::string read_bytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::unique_ptr<lan::LanServer> server_;
    TempDir out_;
};

TEST_F(BridgeReportSave, TheOfferedNameIsABareCsvFileAndTheBytesAreKept) {
    StorePcDialog dialog;
    const std::uint16_t port = serve_with(dialog);
    const std::string token = device_token(port);
    const fs::path file = out_.path() / "chosen.csv";
    std::ofstream(file, std::ios::binary) << std::string(1000, 'x');
    dialog.answer = file;
    const Json saved{{"path", file.string()}, {"success", true}};

    auto r = save(port, token, Json::object());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(json(r), saved);
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(dialog.title, "");
    ASSERT_EQ(dialog.filters.size(), 1u);
    EXPECT_EQ(dialog.filters[0].name, "CSV");

    const std::string csv = "\xEF\xBB\xBF订单号,金额\n\"N1\",100";
    EXPECT_EQ(json(save(port, token, {{"filename", "../../.ssh/订单\x01报表"}, {"content", csv}})),
              saved);
    EXPECT_EQ(read_bytes(file), csv);
    // Content that is not a text is refused before any dialog; absent it is the empty default.
    EXPECT_EQ(json(save(port, token, {{"filename", "C:\\tmp\\a.CSV"}, {"content", 7}})),
              (Json{{"error", "参数类型无效: content"}, {"success", false}}));
    EXPECT_EQ(read_bytes(file), csv);
    EXPECT_EQ(json(save(port, token, {{"filename", "C:\\tmp\\a.CSV"}})), saved);
    EXPECT_EQ(read_bytes(file), "");
    EXPECT_EQ((std::vector<std::string>{"report.csv", "订单报表.csv", "a.CSV"}), dialog.offered);

    dialog.answer.reset();
    EXPECT_EQ(json(save(port, token, {{"filename", "r.csv"}})),
              (Json{{"error", "用户取消了保存"}, {"success", false}}));
    dialog.url = "smb://server/share/r.csv";
    EXPECT_EQ(json(save(port, token, {{"filename", "r.csv"}})),
              (Json{{"error", "无效路径"}, {"success", false}}));
    dialog.url.reset();
    dialog.answer = out_.path() / "no-such-folder" / "r.csv";
    Json failed = json(save(port, token, {{"filename", "r.csv"}}));
    EXPECT_EQ(failed["success"], false);
    EXPECT_TRUE(failed["error"].get<std::string>().starts_with("保存文件失败: ")) << failed;
}

TEST_F(BridgeReportSave, OneDialogAtATimeAndNoLanThreadHeld) {
    StorePcDialog dialog;
    const std::uint16_t port = serve_with(dialog);
    const std::string token = device_token(port);
    dialog.answer = out_.path() / "first.csv";
    dialog.hold = true;

    auto first = std::async(std::launch::async, [&] {
        return save(port, token, {{"content", "first"}});
    });
    dialog.opened.get_future().wait();
    // While the dialog is open the single I/O and database threads still answer, and a second
    // save is told to wait without opening a dialog.
    auto second = save(port, token, {{"content", "second"}});
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(json(second),
              (Json{{"error", "已有保存对话框打开，请稍后再试"}, {"success", false}}));
    auto summary =
        http_request(port, "POST", "/api/bridge", {"Content-Type: application/json", bearer(token)},
                     R"({"command":"get_analytics_summary"})");
    EXPECT_EQ(summary.status, 200) << summary.body;
    EXPECT_EQ(dialog.offered.size(), 1u);

    dialog.hold = false;
    dialog.release.set_value();
    auto done = first.get();
    EXPECT_EQ(json(done),
              (Json{{"path", (out_.path() / "first.csv").string()}, {"success", true}}));
    EXPECT_EQ(read_bytes(out_.path() / "first.csv"), "first");
    // The dialog closed: the next save opens one again.
    EXPECT_EQ(json(save(port, token, {{"content", "third"}}))["success"], true);
    EXPECT_EQ(read_bytes(out_.path() / "first.csv"), "third");
}

}  // namespace
}  // namespace pos::test
