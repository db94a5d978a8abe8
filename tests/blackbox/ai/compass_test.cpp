// The store compass through the harness: the snapshot's figures on a small store with the
// clock fixed, the diagnosis with and without JSON in the reply, the saved result, and the
// scenario simulation's daily limit.
#include <gtest/gtest.h>

#include "ai_fixture.hpp"
#include "commands/ai/ai.hpp"

namespace pos::test {
namespace {

namespace ai = pos::commands::ai;

class CompassTest : public AiFixture {
  protected:
    void SetUp() override {
        AiFixture::SetUp();
        setenv("HARLUN_NOW", "2026-03-15 10:00:00", 1);
    }
    void exec(const std::string& sql) {
        auto c = conn();
        auto r = c.exec(sql);
        ASSERT_TRUE(r) << r.error() << "\n" << sql;
    }
    // A store of known rows, inside and outside the windows of 2026-03-15 10:00:00.
    void small_store() {
        exec(R"sql(
PRAGMA foreign_keys = OFF;
DELETE FROM order_items; DELETE FROM orders; DELETE FROM customers; DELETE FROM products;
DELETE FROM coupons; DELETE FROM marketing_scheduled; DELETE FROM attendance;
DELETE FROM employees; DELETE FROM appointments; DELETE FROM customer_followups;
DELETE FROM package_cards; DELETE FROM customer_packages;
INSERT INTO customers (id, name, member_level, join_date, total_spending, visit_count, last_visit, points, balance, created_at, updated_at) VALUES
 ('c0','甲','gold','2026-03-15',900.0,3,'2026-03-14 09:00:00',10,5.5,'x','x'),
 ('c1','乙','normal','2026-03-10',100.0,1,NULL,0,0,'x','x'),
 ('c2','丙','normal','2026-02-13',50.0,1,NULL,0,0,'x','x'),
 ('c3','丁','normal','2026-02-12',0,0,NULL,0,0,'x','x'),
 ('c4','戊','normal','2026-01-14',0,0,NULL,0,0,'x','x'),
 ('c5','己','normal','2026-01-13',0,0,NULL,0,0,'x','x');
INSERT INTO orders (id, order_no, final_amount, status, created_at) VALUES
 ('o1','N1',1000.0,'completed','2026-03-14 09:00:00'),
 ('o2','N2',500.0,'completed','2026-03-01 12:00:00'),
 ('o3','N3',1200.0,'completed','2026-02-01 10:00:00'),
 ('o4','N4',999.0,'voided','2026-03-14 09:30:00'),
 ('o5','N5',50.0,'completed','2026-02-13 09:59:59');
INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, subtotal, created_at) VALUES
 ('i1','o1','service','s1','面部护理',300,2,600,'2026-03-14 09:00:00'),
 ('i2','o2','product','p2','精华液',500,1,500,'2026-03-01 12:00:00'),
 ('i3','o4','service','s1','面部护理',200,5,999,'2026-03-14 09:30:00');
INSERT INTO products (id, name, category, type, price, stock_quantity, low_stock_threshold, is_active, created_at, updated_at) VALUES
 ('p1','面部护理','护理','service',300,0,10,1,'x','x'),
 ('p2','精华液','护肤','product',500,2,5,1,'x','x'),
 ('p3','旧面膜','护肤','product',80,0,5,0,'x','x');
INSERT INTO coupons (id, name, type, value, total_count, used_count, start_date, end_date, is_active, created_at) VALUES
 ('k1','a','fixed',10,10,5,'2026-01-01','2026-03-15',1,'x'),
 ('k2','b','fixed',10,4,1,'2026-01-01','2026-03-14',1,'x'),
 ('k3','c','fixed',10,0,0,'2026-01-01','2026-12-31',0,'x');
INSERT INTO marketing_scheduled (id, content, status, created_at, updated_at) VALUES
 ('m1','a','published','2026-03-10 10:00:00','x'),
 ('m2','b','published','2026-03-11 10:00:00','x'),
 ('m3','c','published','2026-01-01 10:00:00','x'),
 ('m4','d','scheduled','2026-03-12 10:00:00','x'),
 ('m5','e','draft','2026-03-12 10:00:00','x'),
 ('m6','f','cancelled','2026-03-12 10:00:00','x');
INSERT INTO employees (id, name, role, status, created_at, updated_at) VALUES
 ('e1','技师一','technician','active','x','x'),
 ('e2','技师二','technician','active','x','x'),
 ('e3','技师三','technician','active','x','x'),
 ('e4','前台','receptionist','active','x','x'),
 ('e5','离职','technician','resigned','x','x');
INSERT INTO attendance (id, employee_id, date, status, created_at) VALUES
 ('a1','e1','2026-03-14','late','x'),
 ('a2','e1','2026-02-13','absent','x'),
 ('a3','e2','2026-02-12','late','x');
)sql");
    }
};

TEST_F(CompassTest, SnapshotFiguresFollowTheLocalClockWindows) {
    small_store();
    auto snap = ai::build_compass_snapshot();
    ASSERT_TRUE(snap) << snap.error();
    const Json& s = *snap;
    EXPECT_EQ(s.size(), 18u);
    EXPECT_EQ(s["orders_7d"], Json({{"count", 1}, {"revenue", 1000.0}, {"avg_order", 1000.0}}));
    EXPECT_EQ(s["orders_30d"], Json({{"count", 2}, {"revenue", 1500.0}, {"avg_order", 750.0}}));
    EXPECT_EQ(s["orders_90d"], Json({{"count", 4}, {"revenue", 2750.0}, {"avg_order", 687.5}}));
    // 1500 against 1250 (the order one second before the window's start counts as before).
    EXPECT_EQ(s["revenue_mom_growth_pct"], 20.0);
    EXPECT_EQ(
        s["recent_orders"],
        Json::parse(
            R"([{"order_no":"N1","amount":1000.0,"date":"2026-03-14 09:00:00","items":"面部护理x2"},
                              {"order_no":"N2","amount":500.0,"date":"2026-03-01 12:00:00","items":"精华液x1"}])"));
    // The voided order's lines sold nothing.
    EXPECT_EQ(s["bestsellers_30d"],
              Json::parse(R"([{"name":"面部护理","type":"service","qty":2,"revenue":600.0},
                              {"name":"精华液","type":"product","qty":1,"revenue":500.0}])"));
    // Goods only: the service with no stock is not listed.
    EXPECT_EQ(s["low_stock_alerts"], Json::parse(R"([{"name":"精华液","stock":2,"threshold":5}])"));
    EXPECT_EQ(s["coupons"], Json({{"active", 1}, {"avg_usage_rate", 0.38}}));
    EXPECT_EQ(s["marketing_30d"],
              Json({{"materials_count", 4}, {"schedule_execution_rate", 75.0}}));
    EXPECT_EQ(s["new_customer_trend"],
              Json({{"last_30d", 3}, {"prev_30d", 2}, {"growth_pct", 50.0}}));
    EXPECT_EQ(s["employees"]["active_technicians"], 3);
    EXPECT_EQ(s["employees"]["active_count"], 4);
    EXPECT_EQ(s["employees"]["per_capita_revenue_30d"], 500.0);
    EXPECT_EQ(s["attendance_30d"], Json({{"late", 1}, {"absent_or_leave", 1}, {"overtime", 0}}));
    const Json& top = s["top_customers"];
    ASSERT_EQ(top.size(), 6u);
    EXPECT_EQ(top[0], Json::parse(R"({"name":"甲","level":"gold","spending":900.0,"visits":3,
        "last_visit":"2026-03-14 09:00:00","points":10,"balance":5.5})"));
    EXPECT_EQ(top[1]["last_visit"], "");
    EXPECT_EQ(s["customer_overview"]["total"], 6);
    EXPECT_EQ(s["customer_overview"]["avg_spending"], 175.0);

    const std::string text = ai::prompt_json(s);
    EXPECT_TRUE(
        text.starts_with(R"({"appointments_30d":[],"attendance_30d":{"absent_or_leave":1,)"))
        << text;
    EXPECT_LT(text.find("\"orders_30d\""), text.find("\"orders_7d\""));
    EXPECT_NE(text.find("\"revenue\":1000.0"), std::string::npos);
}

TEST_F(CompassTest, EmptyStoreGivesZerosAndAMissingTableCostsOnlyItsFigure) {
    small_store();
    exec(
        "PRAGMA foreign_keys = OFF; DELETE FROM customers; DELETE FROM orders; DELETE FROM "
        "order_items; DELETE FROM "
        "products; DELETE FROM coupons; DELETE FROM marketing_scheduled; DELETE FROM employees; "
        "DELETE FROM attendance;");
    auto snap = ai::build_compass_snapshot();
    ASSERT_TRUE(snap) << snap.error();
    EXPECT_EQ(
        (*snap)["customer_overview"],
        Json::parse(R"({"total":0,"member_distribution":[],"avg_spending":0.0,"avg_visits":0.0})"));
    EXPECT_EQ((*snap)["employees"]["per_capita_revenue_30d"], 0.0);
    EXPECT_EQ((*snap)["revenue_mom_growth_pct"], 0.0);

    exec("PRAGMA foreign_keys = OFF; DROP TABLE appointments;");
    testing::internal::CaptureStderr();
    snap = ai::build_compass_snapshot();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(snap) << snap.error();
    EXPECT_EQ((*snap)["appointments_30d"], Json::array());
    EXPECT_TRUE(err.starts_with("compass: ")) << err;

    exec("PRAGMA foreign_keys = OFF; DROP TABLE customers;");
    snap = ai::build_compass_snapshot();
    ASSERT_FALSE(snap);
    EXPECT_TRUE(snap.error().starts_with("查询Top客户失败: ")) << snap.error();
    // In-process: the harness's start-up would create the table again.
    testing::internal::CaptureStderr();
    auto diagnosis = ai::ai_compass_analysis();
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(diagnosis);
    EXPECT_TRUE(diagnosis.error().starts_with("[罗盘] 数据聚合失败: 查询Top客户失败: "))
        << diagnosis.error();
}

TEST_F(CompassTest, DiagnosisSendsTheSnapshotAndTakesTheJsonOutOfTheReply) {
    small_store();
    exec("DELETE FROM settings WHERE key = 'store_name'");
    fake_->script(Json::array({
        {{"content",
          "<think>想想</think>好的，结果如下：{\"overall_score\": 80, \"dimensions\": []} 以上。"}},
        {{"content", "<reasoning>r</reasoning>暂时无法分析"}},
        {{"content", "[1, 2]"}},
    }));
    auto run = harness(
        {{"ai_compass_analysis", {}}, {"ai_compass_analysis", {}}, {"ai_compass_analysis", {}}});
    EXPECT_EQ(run.answers[0], Json::parse(R"({"ok":{"overall_score":80,"dimensions":[]}})"));
    EXPECT_EQ(run.answers[1], Json::parse(R"({"ok":{"raw_text":"暂时无法分析"}})"));
    EXPECT_EQ(run.answers[2], Json::parse(R"({"ok":[1,2]})"));
    EXPECT_NE(run.err.find("[罗盘] 开始调用AI API (timeout=300s, max_tokens=8192)...\n"),
              std::string::npos);
    EXPECT_NE(run.err.find("[罗盘] 无法从返回内容中提取JSON，返回raw_text\n"), std::string::npos);
    EXPECT_NE(run.err.find("[罗盘] JSON提取成功，长度: 39\n"), std::string::npos) << run.err;

    Json bodies = fake_->request_bodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0]["temperature"], 0.4);
    EXPECT_EQ(bodies[0]["max_tokens"], 8192);
    auto snap = ai::build_compass_snapshot();
    ASSERT_TRUE(snap);
    EXPECT_EQ(bodies[0]["messages"][1]["content"], "门店经营数据：\n" + ai::prompt_json(*snap));
    const std::string system = bodies[0]["messages"][0]["content"];
    EXPECT_TRUE(system.starts_with("你是门店的")) << system;
    EXPECT_TRUE(system.ends_with("\"difficulty\":\"easy|medium|hard\"}]\n}")) << system;
    for (const auto& t : traces()) EXPECT_EQ(t["timeout_ms"], 300000);
}

TEST_F(CompassTest, SavedResultRoundTripsUnchangedAndKeepsItsFirstCreation) {
    EXPECT_EQ(err_of(harness1("load_compass_result")), "暂无诊断记录");
    setenv("HARLUN_NOW", "2026-03-15 10:00:00", 1);
    harness1("save_compass_result", {{"result", "not json {"}});
    setenv("HARLUN_NOW", "2026-03-16 11:00:00", 1);
    auto run =
        harness({{"save_compass_result", {{"result", R"({"a":1})"}}}, {"load_compass_result", {}}});
    EXPECT_EQ(run.answers[0], Json({{"ok", nullptr}}));
    EXPECT_EQ(run.answers[1],
              Json({{"ok", {{"result", R"({"a":1})"}, {"time", "2026-03-16 11:00:00"}}}}));
    auto c = conn();
    auto created = c.query_value<std::string>(
        "SELECT created_at || '|' || updated_at FROM settings WHERE key = 'compass_analysis'");
    EXPECT_EQ(*created, "2026-03-15 10:00:00|2026-03-16 11:00:00");
    c.execute("DELETE FROM settings WHERE key = 'compass_analysis_time'").value();
    EXPECT_EQ(harness1("load_compass_result"),
              Json({{"ok", {{"result", R"({"a":1})"}, {"time", ""}}}}));
    EXPECT_NE(err_of(harness1("save_compass_result")).find("result"), std::string::npos);
}

TEST_F(CompassTest, ScenarioAllowsSixRunsPerLocalDayCountedBeforeTheSwitchIsRead) {
    set_setting("enable_ai", "false");
    setenv("HARLUN_NOW", "2026-03-15 23:59:00", 1);
    Calls seven(7, {"ai_compass_scenario", {{"scenario", "x"}, {"currentMetrics", nullptr}}});
    auto run = harness(seven);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(err_of(run.answers[i]),
                  "[罗盘-情景] AI配置读取失败: AI功能未启用，请在设置中开启");
    EXPECT_EQ(err_of(run.answers[6]), "算力不足，今日情景模拟次数已用完，请明日再试");
    auto count = [&](const std::string& date) {
        return conn().query_value<std::string>(
            "SELECT value FROM settings WHERE key = 'compass_scenario_count_" + date + "'");
    };
    EXPECT_EQ(*count("2026-03-15"), "6");

    // The next local day has a counter of its own; a counter that is no number reads as 0.
    set_setting("enable_ai", "true");
    setenv("HARLUN_NOW", "2026-03-16 00:01:00", 1);
    conn()
        .execute(
            "INSERT INTO settings (key, value, created_at, updated_at) VALUES "
            "('compass_scenario_count_2026-03-16', 'abc', 'x', 'x')")
        .value();
    fake_->script(Json::array({{{"content", "没有JSON"}}}));
    Json metrics = Json::parse(R"([{"key":"customer_power","label":"客群力","score":70}])");
    run = harness({{"ai_compass_scenario", {{"scenario", ""}, {"currentMetrics", metrics}}},
                   {"ai_compass_scenario", {{"scenario", "x"}}}});
    EXPECT_EQ(run.answers[0], Json::parse(R"({"ok":{"raw_text":"没有JSON"}})"));
    EXPECT_NE(err_of(run.answers[1]).find("currentMetrics"), std::string::npos);
    EXPECT_EQ(*count("2026-03-16"), "1");
    EXPECT_EQ(*count("2026-03-15"), "6");

    Json bodies = fake_->request_bodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["temperature"], 0.5);
    EXPECT_EQ(bodies[0]["max_tokens"], 2048);
    EXPECT_EQ(bodies[0]["messages"][1]["content"], "请分析情景：");
    const std::string system = bodies[0]["messages"][0]["content"];
    EXPECT_NE(system.find("的六维度评分：[\n  {\n    \"key\": \"customer_power\",\n"),
              std::string::npos)
        << system;
    EXPECT_NE(system.find("请针对情景「」进行模拟分析，输出严格JSON："), std::string::npos);
    EXPECT_EQ(traces()[0]["timeout_ms"], 180000);
}

}  // namespace
}  // namespace pos::test
