/*
 * Checks the insight report for a customer, which combines figures from the customer row with
 * figures drawn from orders. The first test varies only the customer row, with no orders present,
 * and walks the limits of risk class, visit frequency and suggestions. The second adds orders and
 * items, including ones that must be ignored, to check preferred services and monthly spending.
 * Both depend on a clock fixed at noon on 10 May 2026, so changing it shifts the day counts and
 * the six-month bound.
 */
#include <gtest/gtest.h>

#include "customer_fixture.hpp"

namespace pos::test {
namespace {

class CustomerInsights : public CustomerStore {
  protected:
    void SetUp() override {
        CustomerStore::SetUp();
        fix_now("2026-05-10 12:00:00");
    }
    Json insight(const std::string& id) {
        return call_ok("get_customer_insights", Json{{"id", id}}.dump());
    }
};

TEST_F(CustomerInsights, RiskClassesFrequencyAndSuggestions) {
    struct Case {
        const char* set;  // columns of the customer row
        // Risk follows calendar days since last_visit: 30 (10 April) is active, 31 and 60
        // medium_risk, 61 and 90 high_risk, 91 churned. Time of day must not count: 8 February
        // 23:00 is under 91 full days before noon on 10 May, yet is churned. No visits gives new;
        // a NULL last_visit, or one without a time part, gives unknown; a future visit is active.
        const char* risk;
        // Frequency is visits per 30-day month since joining, with at least one month assumed:
        // joined 26 March is 45 days or 1.5 months, so 3 visits give 2. An unreadable or future
        // join date leaves the plain visit count. Average is spending per visit, 1000 / 4 = 250,
        // and 0 without visits.
        double frequency, average;
        // The order matters: risk advice first, then balance, then points. A balance above zero
        // adds a line even when 0.004 prints as 0.00, while -1 adds none; points need more than
        // 1000.
        std::vector<std::string> suggestions;
    } cases[] = {
        {"visit_count = 0, balance = 88.5, points = 1001",
         "new",
         0,
         0,
         {"新客户，建议做好首次服务体验", "可提供新客优惠促进二次到店",
          "客户储值余额 88.50，可推荐使用余额消费", "客户积分 1001，可提醒积分兑换"}},
        {"visit_count = 2, last_visit = NULL, join_date = '2026-05-10', points = 1000",
         "unknown",
         2,
         0,
         {}},
        {"visit_count = 1, last_visit = '2024-05-01', join_date = '2026-05-10'",
         "unknown",
         1,
         0,
         {}},
        {"visit_count = 4, total_spending = 1000, last_visit = '2026-04-10 23:59:59', "
         "join_date = '2026-05-10'",
         "active",
         4,
         250,
         {"客户活跃度高，可推荐升级会员等级", "适合推荐高价值服务项目"}},
        {"visit_count = 3, last_visit = '2026-04-09 00:00:00', join_date = '2026-03-26'",
         "medium_risk",
         2,
         0,
         {"客户到店频率有所降低，建议加强互动"}},
        {"visit_count = 3, last_visit = '2026-03-11 08:00:00', join_date = 'not a date'",
         "medium_risk",
         3,
         0,
         {"客户到店频率有所降低，建议加强互动"}},
        {"visit_count = 3, last_visit = '2026-03-10 08:00:00', join_date = '2027-01-01'",
         "high_risk",
         3,
         0,
         {"该客户有流失风险，建议安排回访关怀", "可推送个性化服务推荐"}},
        {"visit_count = 1, last_visit = '2026-02-09 08:00:00', join_date = '2026-05-10', "
         "balance = -1",
         "high_risk",
         1,
         0,
         {"该客户有流失风险，建议安排回访关怀", "可推送个性化服务推荐"}},
        {"visit_count = 1, last_visit = '2026-02-08 23:00:00', join_date = '2026-05-10', "
         "balance = 0.004",
         "churned",
         1,
         0,
         {"该客户已超过90天未到店，建议主动联系回访", "可提供专属回归优惠吸引返店",
          "客户储值余额 0.00，可推荐使用余额消费"}},
        {"visit_count = 1, last_visit = '2026-05-11 09:00:00', join_date = '2026-05-10'",
         "active",
         1,
         0,
         {"客户活跃度高，可推荐升级会员等级", "适合推荐高价值服务项目"}},
    };
    int n = 0;
    for (const auto& cs : cases) {
        std::string id = "k" + std::to_string(++n);
        add_customer(id, "客", "2026-01-01 10:00:00", cs.set);
        Json j = insight(id);
        EXPECT_EQ(j["risk_level"], cs.risk) << cs.set;
        EXPECT_DOUBLE_EQ(j["visit_frequency"].get<double>(), cs.frequency) << cs.set;
        EXPECT_DOUBLE_EQ(j["average_spending"].get<double>(), cs.average) << cs.set;
        EXPECT_EQ(j["suggestions"], Json(cs.suggestions)) << cs.set;
        EXPECT_EQ(j["customer"]["id"], id);
        // Without orders the lists are empty arrays, not null.
        EXPECT_EQ(j["preferred_services"], Json::array());
        EXPECT_EQ(j["spending_trend"], Json::array());
        EXPECT_TRUE(j["preferred_technician_name"].is_null());
    }
    EXPECT_EQ(call_err("get_customer_insights", R"({"id":"nobody"})"),
              "Customer not found: Query returned no rows");
}

TEST_F(CustomerInsights, FiguresFromOrders) {
    add_customer(
        "m", "常客", "2026-01-01 10:00:00",
        "visit_count = 5, last_visit = '2026-05-01 10:00:00', preferred_technician = 'e1'");
    add_customer("other", "别人");
    // Several rows are decoys: o1 falls one second before the same clock time six months back, o6
    // is voided, o7 belongs to another customer and o8 has no readable date.
    exec(R"SQL(
INSERT INTO employees (id, name, created_at, updated_at) VALUES ('e1', '小美', '2026-01-01', '2026-01-01');
INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) VALUES
  ('o1', 'N1', 'm', 80, 'completed', '2025-11-10 11:59:59'),
  ('o2', 'N2', 'm', 20.25, 'completed', '2025-11-20 09:00:00'),
  ('o3', 'N3', 'm', 100, 'completed', '2026-03-05 10:00:00'),
  ('o4', 'N4', 'm', 50.5, 'completed', '2026-03-20 10:00:00'),
  ('o5', 'N5', 'm', 300, 'completed', '2026-05-01 10:00:00'),
  ('o6', 'N6', 'm', 999, 'voided', '2026-04-01 10:00:00'),
  ('o7', 'N7', 'other', 777, 'completed', '2026-04-01 10:00:00'),
  ('o8', 'N8', 'm', 5, 'completed', 'garbage');
INSERT INTO order_items (id, order_id, type, item_id, item_name, price, subtotal, created_at) VALUES
  ('i1', 'o3', 'service', 's1', '面部护理', 100, 100, '2026-03-05'),
  ('i2', 'o4', 'service', 's1', '面部护理', 50, 50, '2026-03-20'),
  ('i3', 'o5', 'service', 's2', '肩颈按摩', 100, 100, '2026-05-01'),
  ('i4', 'o5', 'product', 'g1', '面霜', 100, 100, '2026-05-01'),
  ('i5', 'o5', 'product', 'g1', '面霜', 100, 100, '2026-05-01'),
  ('i6', 'o6', 'service', 's3', '脱毛', 999, 999, '2026-04-01'),
  ('i7', 'o7', 'service', 's4', '美甲', 777, 777, '2026-04-01');
)SQL");
    auto text = call("get_customer_insights", R"({"id":"m"})");
    ASSERT_TRUE(text) << text.error();
    Json j = Json::parse(*text);
    // Completed orders hold s1 twice and s2 once, hence this order. Product g1 also occurs twice
    // but is not a service.
    EXPECT_EQ(j["preferred_services"], Json({"面部护理", "肩颈按摩"}));
    EXPECT_EQ(j["preferred_technician_name"], "小美");
    // o1 lies before the six-month bound; the unparseable month is left out.
    EXPECT_EQ(j["spending_trend"], Json::parse(R"([{"month":"2025-11","amount":20.25},)"
                                               R"({"month":"2026-03","amount":150.5},)"
                                               R"({"month":"2026-05","amount":300.0}])"));
    // Json treats 300 and 300.0 as equal, so only the raw text can show that the amount keeps its
    // decimal point.
    EXPECT_NE(text->find(R"({"month":"2026-05","amount":300.0})"), std::string::npos) << *text;
    EXPECT_TRUE(text->starts_with(R"({"customer":{"id":"m",)"));
    EXPECT_NE(text->find(R"(},"visit_frequency":)"), std::string::npos);
    EXPECT_NE(text->find(R"(,"risk_level":"active","suggestions":[)"), std::string::npos);

    // An unknown preferred technician leaves the name empty without an error.
    exec("UPDATE customers SET preferred_technician = 'e-gone' WHERE id = 'm'");
    EXPECT_TRUE(insight("m")["preferred_technician_name"].is_null());
}

}  // namespace
}  // namespace pos::test
