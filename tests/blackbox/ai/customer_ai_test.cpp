// The customer AI commands through the harness against the fake AI service: the exact prompts
// and request parameters on a small store, what the memory commands store (also under two
// extractions at once), each command's failures and the order of its checks, and refused
// arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "ai_fixture.hpp"
#include "commands/ai/ai.hpp"
#include "core/text.hpp"

namespace pos::test {
namespace {

namespace ai = pos::commands::ai;

// The wording is taken from the commands' own constant, so the tests compare against whatever text
// the commands use for the switched-off state.
const std::string kDisabled(ai::kAiDisabled);

// Each test starts from the same small store at a fixed time, scripts or defaults the replies of
// the fake AI service, runs commands through the harness, and then checks three places: the
// answers, the requests the fake received, and the rows left in the database. Counts and dates in
// the tests follow from the rows inserted in SetUp, so changing a row there shifts expectations in
// several tests.
class CustomerAiTest : public AiFixture {
  protected:
    void SetUp() override {
        AiFixture::SetUp();
        // The clock is pinned because stored update times and the 30-day, 90-day and twelve-month
        // windows are all checked to the second against this moment.
        setenv("HARLUN_NOW", "2026-03-15 10:00:00", 1);
        // The name is arbitrary, but sent() expects it in every request body it reads.
        set_setting("ai_model", "test-model");
        // Foreign keys go off so that rows may point at nothing, such as item i7 with its
        // technician ghost. The customers cover different cases: c1 has a full profile and orders
        // in every status, c2 has NULL phone, gender and last visit plus a bank ending in blanks
        // and a line feed, and c3 has a bank of blanks and four orders of three items each. Orders
        // o3, o4 and o5 are not completed and lie in time between o7 and o1, so a query that
        // ignored the status would pick up their items near the top.
        exec(R"sql(
PRAGMA foreign_keys = OFF;
DELETE FROM order_items; DELETE FROM orders; DELETE FROM customers; DELETE FROM products;
DELETE FROM employees; DELETE FROM industry_ai_config;
INSERT INTO industry_ai_config (industry_type, config_key, config_value) VALUES
 ('default','system_role','美容顾问'), ('default','domain_keywords','护肤'),
 ('default','service_terms','护理'), ('default','customer_terms','顾客'),
 ('default','technician_terms','美容师');
INSERT INTO customers (id, name, phone, gender, member_level, points, balance, join_date,
  personality_tags, allergy_history, preferences, total_spending, visit_count, last_visit,
  memory_bank, ai_tags, created_at, updated_at) VALUES
 ('c1','王丽','13800000001','female','gold',120,12.5,'2025-01-01','["爽快"]','花粉','{"a":1}',
  1280,6,'2026-03-01 10:00:00','','旧标签','x','x'),
 ('c2','李娜',NULL,NULL,'normal',0,0,'2025-01-01','[]','','{}',300.0,1,NULL,'X  ' || char(10),
  '','x','x'),
 ('c3','赵敏','13800000003','other','silver',5,1,'2025-01-01','[]','','{}',50.0,4,NULL,'   ',
  '','x','x');
INSERT INTO employees (id, name, role, status, created_at, updated_at) VALUES
 ('e1','小美','technician','active','x','x'), ('e2','小芳','technician','resigned','x','x');
INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) VALUES
 ('o7','N7','c1',88,'completed','2026-03-14 10:00:00'),
 ('o1','N1','c1',300,'completed','2026-03-10 09:00:00'),
 ('o3','N3','c1',999,'pending','2026-03-12 09:00:00'),
 ('o4','N4','c1',999,'voided','2026-03-13 09:00:00'),
 ('o5','N5','c1',999,'refunded','2026-03-13 10:00:00'),
 ('o2','N2','c1',200.5,'completed','2026-01-20 10:00:00'),
 ('o6','N6','c1',100,'completed','2025-10-01 10:00:00'),
 ('d1','D1','c3',10,'completed','2025-05-01 10:00:00'),
 ('d2','D2','c3',20,'completed','2025-05-02 10:00:00'),
 ('d3','D3','c3',30,'completed','2025-05-03 10:00:00'),
 ('d4','D4','c3',40,'completed','2025-05-04 10:00:00');
INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, subtotal,
  technician_id, created_at) VALUES
 ('i7','o7','product','p4','洗发',88,1,88,'ghost','x'),
 ('i1','o1','service','p1','面部护理',200,1,200,'e1','x'),
 ('i2','o1','product','p4','精华液',50,1,50,NULL,'x'),
 ('i3','o1','product','p6','面膜',50,1,50,NULL,'x'),
 ('i3b','o3','service','p1','不该出现',1,1,1,'e2','x'),
 ('i4b','o4','service','p1','不该出现',1,1,1,'e2','x'),
 ('i5b','o5','service','p1','不该出现',1,1,1,'e2','x'),
 ('i2a','o2','service','p2','肩颈按摩',200.5,1,200.5,'e2','x'),
 ('i6','o6','service','p3','旧项目',100,1,100,'e1','x'),
 ('j11','d1','service','p1','一号',1,1,1,NULL,'x'), ('j12','d1','service','p1','一号',1,1,1,NULL,'x'),
 ('j13','d1','service','p1','一号',1,1,1,NULL,'x'), ('j21','d2','service','p1','二号',1,1,1,NULL,'x'),
 ('j22','d2','service','p1','二号',1,1,1,NULL,'x'), ('j23','d2','service','p1','二号',1,1,1,NULL,'x'),
 ('j31','d3','service','p1','三号',1,1,1,NULL,'x'), ('j32','d3','service','p1','三号',1,1,1,NULL,'x'),
 ('j33','d3','service','p1','三号',1,1,1,NULL,'x'), ('j41','d4','service','p1','四号',1,1,1,NULL,'x'),
 ('j42','d4','service','p1','四号',1,1,1,NULL,'x'), ('j43','d4','service','p1','四号',1,1,1,NULL,'x');
INSERT INTO products (id, name, category, type, price, is_active, created_at, updated_at) VALUES
 ('p1','面部护理','护理','service',300,1,'x','x'),
 ('p2','肩颈按摩','按摩','service',198,1,'x','x'),
 ('p3','旧项目','护理','service',100,0,'x','x'),
 ('p4','精华液','护肤','product',50,1,'x','x'),
 ('p5','储值卡','service','product',1000,1,'x','x');
)sql");
    }

    // The one request sent: its system and user messages and its parameters.
    struct Sent {
        // The two messages are split out because the prompts are compared as whole strings.
        std::string system, user;
        Json body;
    };
    // Index i counts requests that reached the fake, not harness calls: a call refused earlier
    // leaves no body behind. The explicit size check is needed because EXPECT_GT does not stop the
    // function, and the fatal ASSERT form cannot be used in a function that returns a value; an
    // empty Sent then lets the caller's own checks fail without reading past the end.
    Sent sent(std::size_t i = 0) {
        Json bodies = fake_->request_bodies();
        EXPECT_GT(bodies.size(), i);
        if (bodies.size() <= i) return {};
        const Json& b = bodies[i];
        EXPECT_EQ(b["messages"].size(), 2u);
        EXPECT_EQ(b["messages"][0]["role"], "system");
        EXPECT_EQ(b["messages"][1]["role"], "user");
        EXPECT_EQ(b["model"], "test-model");
        // The result holds copies, so it stays valid after the local list of bodies is gone.
        return {b["messages"][0]["content"], b["messages"][1]["content"], b};
    }
    // The temperature can be compared exactly because a double written to JSON and read back keeps
    // its value. The timeout is checked on every trace recorded so far, not just on the one
    // belonging to s.
    void expect_params(const Sent& s, double temperature, int max_tokens) {
        EXPECT_EQ(s.body["temperature"], temperature);
        EXPECT_EQ(s.body["max_tokens"], max_tokens);
        for (const auto& t : traces()) EXPECT_EQ(t["timeout_ms"], 120000);
    }
    // A column name cannot be bound as an SQL parameter, so col is pasted into the text and must
    // be a literal from the test; the id is bound.
    std::string column(const std::string& col, const std::string& id) {
        return text_of("SELECT " + col + " FROM customers WHERE id = ?1", {id});
    }
};

// The phone reaches the AI service masked, never whole.
const std::string kC1Analysis =
    R"(姓名: 王丽, 手机: 138*****001, 性别: female, 会员等级: gold, 积分: 120, 余额: 12.50, 累计消费: 1280.00, 到店次数: 6, 最近到店: 2026-03-01 10:00:00, 性格标签: ["爽快"], 过敏史: 花粉, 偏好: {"a":1})";

// ---- memory bank and AI tags ----

TEST_F(CustomerAiTest, ServiceExtractSendsTheRecordAndAppendsTheEntryToTheBank) {
    // Replies are used up in order, one per request. The first carries a reasoning block that must
    // be cut off together with the blank after it, while the trailing dashes must survive although
    // they look like the separator between entries.
    fake_->script(Json::array(
        {{{"content", "<think>想</think> {\"tags\":[\"干性\"]}\n---"}}, {{"content", "第二"}}}));
    // Customer c1 starts with an empty bank and c2 with a stored one, so the two calls cover both
    // ways of adding an entry. The empty serviceText is a valid argument, unlike a missing one.
    auto run = harness({{"ai_service_extract",
                         {{"customerId", "c1"}, {"serviceText", "做了面部护理\n---\n皮肤干"}}},
                        {"ai_service_extract", {{"customerId", "c2"}, {"serviceText", ""}}}});
    EXPECT_EQ(run.answers[0], Json({{"ok", "{\"tags\":[\"干性\"]}\n---"}}));
    EXPECT_EQ(run.answers[1], Json({{"ok", "第二"}}));

    Sent s = sent();
    EXPECT_EQ(s.system,
              "你是美容顾问的服务记录分析专家。你擅长护肤等领域。从护理记录中提取关键信息。以JSON格"
              "式输出：\n"
              "- tags: [提取的标签数组，2-6字]\n- preferences: [客户偏好数组]\n"
              "- health_notes: [健康状况备注数组]\n- follow_up: [后续建议数组]\n"
              "- summary: 一句话总结本次护理要点\n标签要简短精准，只输出JSON。");
    // The line feeds and dashes inside the service text go into the prompt unescaped and
    // untrimmed.
    EXPECT_EQ(s.user, "客户：王丽\n服务记录：做了面部护理\n---\n皮肤干");
    expect_params(s, 0.3, 1024);

    // Into an empty bank: the entry alone; after a stored bank: the bank byte for byte, one
    // line feed, the entry. The record and the reply are stored as given, "---" and all.
    EXPECT_EQ(column("memory_bank", "c1"),
              "[服务记录]\n做了面部护理\n---\n皮肤干\n[AI提取]\n{\"tags\":[\"干性\"]}\n---\n---");
    // The old bank already ends in a line feed and one more is added as the joint, which gives the
    // two in a row after the blanks. The empty service text leaves an empty line of its own.
    EXPECT_EQ(column("memory_bank", "c2"), "X  \n\n[服务记录]\n\n[AI提取]\n第二\n---");
    // Local time, like every other writer of the table.
    EXPECT_EQ(column("updated_at", "c1"), "2026-03-15 10:00:00");
}

TEST_F(CustomerAiTest, ServiceExtractFailuresStoreNothing) {
    // The bank is read before the calls so the comparison at the end proves that not one byte of
    // it changed.
    const std::string bank = column("memory_bank", "c2");
    // Three replies serve five calls, because the last two calls are refused for their arguments
    // and send no request.
    fake_->script(Json::array({
        {{"content", "<think>只有推理</think>"}},
        {{"status", 500}, {"body", "boom"}},
        {{"content", "给不存在的客户"}},
    }));
    auto run = harness({
        {"ai_service_extract", {{"customerId", "c2"}, {"serviceText", "a"}}},
        {"ai_service_extract", {{"customerId", "c2"}, {"serviceText", "b"}}},
        {"ai_service_extract", {{"customerId", "nope"}, {"serviceText", "c"}}},
        {"ai_service_extract", {{"customerId", "c2"}}},
        {"ai_service_extract", {{"customerId", 7}, {"serviceText", "d"}}},
    });
    // The reply holds nothing but a reasoning block, so nothing is left after it is cut, and that
    // counts as a failure rather than as an empty entry.
    EXPECT_EQ(err_of(run.answers[0]), "AI响应为空");
    // Only the start with the status is pinned; what follows the number is left open.
    EXPECT_TRUE(err_of(run.answers[1]).starts_with("AI 服务返回错误 (500")) << run.answers[1];
    // The AI is still asked for an unknown customer, but the page must not report a record
    // that was stored nowhere.
    EXPECT_EQ(err_of(run.answers[2]), "客户不存在");
    // An unknown id gives an empty name in the prompt instead of stopping the call before the
    // request.
    EXPECT_EQ(sent(2).user, "客户：\n服务记录：c");
    EXPECT_NE(err_of(run.answers[3])
                  .find("invalid args `serviceText` for command "
                        "`ai_service_extract`"),
              std::string::npos);
    // A number is not converted to text; the error names the argument by its camel-case key.
    EXPECT_NE(err_of(run.answers[4]).find("invalid args `customerId`"), std::string::npos);
    EXPECT_EQ(fake_->requests().size(), 3u);
    EXPECT_EQ(column("memory_bank", "c2"), bank);
    // All seeded rows have the text x as update time, so any other value would betray a write to
    // any customer, not just to c2.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE updated_at <> 'x'"), 0);

    set_setting("enable_ai", "false");
    EXPECT_EQ(err_of(harness1("ai_service_extract", {{"customerId", "c2"}, {"serviceText", "e"}})),
              kDisabled);
    // The count stays at three: with the switch off, the command fails before anything is sent.
    EXPECT_EQ(fake_->requests().size(), 3u);
}

TEST_F(CustomerAiTest, TwoExtractionsFinishingTogetherBothKeepTheirEntries) {
    // Both replies are held back until release(), so neither command can finish before the other
    // has sent its request.
    fake_->script(Json::array(
        {{{"content", "甲"}, {"hold", "head"}}, {{"content", "乙"}, {"hold", "head"}}}));
    // Each thread writes only its own result, and the results are read after both joins, so they
    // need no lock.
    HarnessRun a, b;
    std::thread ta([&] {
        a = harness({{"ai_service_extract", {{"customerId", "c1"}, {"serviceText", "1"}}}});
    });
    std::thread tb([&] {
        b = harness({{"ai_service_extract", {{"customerId", "c1"}, {"serviceText", "2"}}}});
    });
    // Two held replies mean that both commands are past their request and still waiting. A command
    // that read the bank before asking the AI and wrote it back afterwards would now hold an
    // outdated copy and drop the other entry.
    EXPECT_EQ(fake_->await_held(2), 2);
    fake_->release();
    ta.join();
    tb.join();
    ASSERT_EQ(a.answers.size(), 1u);
    ASSERT_EQ(b.answers.size(), 1u);
    EXPECT_TRUE(a.answers[0].contains("ok")) << a.answers[0];
    EXPECT_TRUE(b.answers[0].contains("ok")) << b.answers[0];
    const std::string bank = column("memory_bank", "c1");
    EXPECT_TRUE(bank.starts_with("[服务记录]\n")) << bank;
    // One entry has four line feeds: after the heading, the text, the second heading and the
    // reply. Two entries make eight, and the joint between them is the ninth, so a lost or doubled
    // entry changes the count.
    EXPECT_EQ(std::count(bank.begin(), bank.end(), '\n'), 9) << bank;
    // The check stops before the reply, because which thread's request arrives first, and so which
    // reply each text gets, is not fixed.
    for (const auto& entry : {"[服务记录]\n1\n[AI提取]\n", "[服务记录]\n2\n[AI提取]\n"})
        EXPECT_NE(bank.find(entry), std::string::npos) << bank;
}

// Customer c2 is analysed twice on purpose: the second reply must replace the first one in
// ai_tags, where the service extraction would add to the bank.
TEST_F(CustomerAiTest, MemoryAnalyzeSendsProfileAndBankAndReplacesTheTags) {
    fake_->script(Json::array(
        {{{"content", "{\"tags\":1}"}}, {{"content", "不是JSON"}}, {{"content", "三"}}}));
    auto run = harness({{"ai_memory_analyze", {{"customerId", "c1"}}},
                        {"ai_memory_analyze", {{"customerId", "c2"}}},
                        {"ai_memory_analyze", {{"customerId", "c2"}}},
                        {"ai_memory_analyze", {{"customerId", "c3"}}}});
    EXPECT_EQ(run.answers[0], Json({{"ok", "{\"tags\":1}"}}));
    // The reply is not required to be JSON; it is handed back, and stored, as it came.
    EXPECT_EQ(run.answers[1], Json({{"ok", "不是JSON"}}));
    // The log line is looked for in the harness run's error output, separate from the answers.
    EXPECT_NE(run.err.find("[AI] ai_memory_analyze called, customer_id=c1\n"), std::string::npos);

    Sent s = sent();
    EXPECT_EQ(s.system,
              "你是资深美容顾问。你擅长护肤等领域。根据顾客基础数据和记忆库（历史护理记录中AI提取的"
              "有效信息）进行全面分析。以JSON格式输出：\n"
              "- tags: { positive: [正面标签], risk: [风险标签], opportunity: [机会标签] }\n"
              "- recommendations: [{ name: 护理名, reason: 推荐理由, estimated_price: 预估价格, "
              "script: 推荐话术 }]\n"
              "- summary: 综合分析总结（200字以内）\n- visit_summary: [消费/护理摘要数组]\n"
              "- care_suggestions: [关怀建议数组]\n"
              "- condensed_tags: [最核心的5-10个标签，合并去重]\n"
              "标签简短(2-6字)，分析要基于记忆库中的真实数据，实用具体。");
    // The bank of c1 is the empty string, so a fixed note takes its place in the prompt. Money is
    // written with two decimals, so the stored 12.5 becomes 12.50.
    EXPECT_EQ(
        s.user,
        R"(客户数据：姓名:王丽, 手机:138*****001, 性别:female, 等级:gold, 积分:120, 余额:12.50, 累计消费:1280.00, 到店:6, 最近到店:2026-03-01 10:00:00, 性格:["爽快"], 过敏:花粉, 偏好:{"a":1})"
        "\n\n记忆库：\n（暂无记忆库数据）");
    expect_params(s, 0.5, 2048);
    // The NULL phone, gender and last visit of c2 turn into empty text after their labels, and the
    // bank goes in with its trailing blanks and line feed.
    EXPECT_EQ(sent(1).user,
              "客户数据：姓名:李娜, 手机:, 性别:, 等级:normal, 积分:0, 余额:0.00, 累计消费:300.00, "
              "到店:1, 最近到店:, 性格:[], 过敏:, 偏好:{}\n\n记忆库：\nX  \n");
    // A bank of blanks is not empty.
    EXPECT_TRUE(sent(3).user.ends_with("\n\n记忆库：\n   "));

    EXPECT_EQ(column("ai_tags", "c1"), "{\"tags\":1}");
    // Two analyses ran for c2, and only the later reply is left.
    EXPECT_EQ(column("ai_tags", "c2"), "三");
    EXPECT_EQ(column("updated_at", "c2"), "2026-03-15 10:00:00");
}

TEST_F(CustomerAiTest, MemoryAnalyzeFailuresKeepTheTags) {
    // The seeded tags of c2 are empty, so a value is put in first; otherwise tags wiped by a
    // failure would look the same as tags left alone.
    exec("UPDATE customers SET ai_tags = '旧' WHERE id = 'c2'");
    // Customer c9 exists, but its preferences are NULL, which the profile line does not accept.
    exec(
        "INSERT INTO customers (id, name, member_level, join_date, preferences, created_at, "
        "updated_at) VALUES ('c9','坏','normal','2025-01-01',NULL,'x','x')");
    fake_->script(
        Json::array({{{"content", "  <think>x</think>  "}}, {{"status", 503}, {"body", ""}}}));
    auto run = harness({{"ai_memory_analyze", {{"customerId", "c2"}}},
                        {"ai_memory_analyze", {{"customerId", "c2"}}},
                        {"ai_memory_analyze", {{"customerId", "nope"}}},
                        {"ai_memory_analyze", {{"customerId", "c9"}}},
                        {"ai_memory_analyze", Json::object()}});
    EXPECT_EQ(err_of(run.answers[0]), "AI响应为空");
    // A 503 is answered with a general sentence asking to try again later, unlike the 500 in the
    // extraction test, whose message shows the status.
    EXPECT_EQ(err_of(run.answers[1]), "AI 服务暂时不可用，请稍后重试");
    EXPECT_EQ(err_of(run.answers[2]), "客户不存在");
    // A NULL where the line needs text reads as no customer.
    EXPECT_EQ(err_of(run.answers[3]), "客户不存在");
    EXPECT_NE(err_of(run.answers[4]).find("invalid args `customerId`"), std::string::npos);
    // Only the two calls for c2 reached the service; the unknown customer, c9 and the missing
    // argument all failed earlier.
    EXPECT_EQ(fake_->requests().size(), 2u);
    EXPECT_EQ(column("ai_tags", "c2"), "旧");
    EXPECT_EQ(column("updated_at", "c2"), "x");

    // The customer is read before the switch.
    set_setting("enable_ai", "false");
    // With the switch off, an unknown customer still gets the customer error and a known one gets
    // the switch error, which shows which check comes first.
    run = harness({{"ai_memory_analyze", {{"customerId", "nope"}}},
                   {"ai_memory_analyze", {{"customerId", "c2"}}}});
    EXPECT_EQ(err_of(run.answers[0]), "客户不存在");
    EXPECT_EQ(err_of(run.answers[1]), kDisabled);
}

// ---- customer analysis ----

TEST_F(CustomerAiTest, AnalyzeCustomerSendsTheProfileAndTheTenNewestCompletedItemLines) {
    fake_->set_default({{"content", "分析"}});
    auto run = harness({{"analyze_customer", {{"customerId", "c1"}}},
                        {"analyze_customer", {{"customerId", "c2"}}},
                        {"analyze_customer", {{"customerId", "c3"}}}});
    EXPECT_EQ(run.answers[0], Json({{"ok", "分析"}}));
    Sent s = sent();
    EXPECT_EQ(s.system,
              "你是一位专业的美容顾问。你擅长护肤等领域。请根据客户数据提供深入分析。以JSON格式输出"
              "，包含以下字段：\n"
              "- tags: { positive: [正面标签数组], risk: [风险标签数组], opportunity: "
              "[机会标签数组] }\n"
              "- recommendations: [{ name: 护理名, reason: 推荐理由, estimated_price: 预估价格, "
              "script: 推荐话术 }]\n"
              "- summary: 综合分析总结文字\n- visit_summary: 最近消费摘要数组\n"
              "请用中文，标签简短(2-6字)，分析实用具体。");
    expect_params(s, 0.7, 2048);
    // The message has five fixed lines up to the purchase heading, and c1 has six item lines on
    // completed orders: one on o7, three on o1, one on o2 and one on o6. That makes eleven.
    auto lines = split(s.user, '\n');
    ASSERT_EQ(lines.size(), 11u) << s.user;
    EXPECT_EQ(lines[0], "请分析以下客户数据：");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "客户信息：" + kC1Analysis);
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "近期消费记录：");
    // The newest completed order comes first. The pending, voided and refunded orders are newer
    // than o1 and would show up on the next lines if the status were ignored.
    EXPECT_EQ(lines[5], "2026-03-14 10:00:00 | product | 洗发 | 88.00");
    // One order of three items: three lines with its time and amount.
    EXPECT_EQ(std::set<std::string>(lines.begin() + 6, lines.begin() + 9),
              (std::set<std::string>{"2026-03-10 09:00:00 | service | 面部护理 | 300.00",
                                     "2026-03-10 09:00:00 | product | 精华液 | 300.00",
                                     "2026-03-10 09:00:00 | product | 面膜 | 300.00"}));
    EXPECT_EQ(lines[9], "2026-01-20 10:00:00 | service | 肩颈按摩 | 200.50");
    EXPECT_EQ(lines[10], "2025-10-01 10:00:00 | service | 旧项目 | 100.00");

    // No completed orders: the heading and one line feed.
    EXPECT_EQ(sent(1).user,
              "请分析以下客户数据：\n\n客户信息：姓名: 李娜, 手机: , 性别: , 会员等级: normal, "
              "积分: 0, 余额: 0.00, 累计消费: 300.00, 到店次数: 1, 最近到店: , 性格标签: [], "
              "过敏史: , 偏好: {}\n\n近期消费记录：\n");
    // Twelve item lines: the ten of the newest orders, the oldest order cut part-way.
    lines = split(sent(2).user, '\n');
    // Five fixed lines and ten item lines: three each from d4, d3 and d2, and one from d1. The
    // limit therefore counts items, not orders.
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_TRUE(lines[5].starts_with("2025-05-04 10:00:00 | service | 四号 | 40.00"));
    EXPECT_EQ(lines[14], "2025-05-01 10:00:00 | service | 一号 | 10.00");
}

// No prompt carries a whole phone: every request about the customer holds it masked.
TEST_F(CustomerAiTest, EveryPromptAboutACustomerCarriesThePhoneMasked) {
    fake_->set_default({{"content", "{}"}});
    auto run = harness({{"analyze_customer", {{"customerId", "c1"}}},
                        {"ai_memory_analyze", {{"customerId", "c1"}}},
                        {"ai_customer_care",
                         {{"customerId", "c1"}, {"careType", "post_service"}, {"tone", "专业"}}},
                        {"ai_upsell_recommend", {{"customerId", "c1"}}},
                        {"ai_service_extract", {{"customerId", "c1"}, {"serviceText", "护理"}}}});
    const Json bodies = fake_->request_bodies();
    // Five bodies for five calls show that no command failed before sending, which would leave its
    // prompt unchecked. The answers are printed to show which one did.
    ASSERT_EQ(bodies.size(), 5u) << Json(run.answers).dump();
    int masked = 0;
    for (const auto& b : bodies) {
        // The whole body is searched, not just the user message. The last argument keeps Chinese
        // text unescaped, so a failure prints readably.
        const std::string text = b.dump(-1, ' ', false);
        EXPECT_EQ(text.find("13800000001"), std::string::npos) << text;
        if (text.find("138*****001") != std::string::npos) ++masked;
    }
    // The analysis, the memory analysis and the care message send the profile.
    EXPECT_GE(masked, 3);
}

// Three calls with the switch off tell the stages apart: the unknown customer is reported as such,
// the known one meets the switch, and the snake-case key is not accepted in place of customerId.
TEST_F(CustomerAiTest, AnalyzeCustomerChecksTheCustomerBeforeTheSwitch) {
    set_setting("enable_ai", "false");
    auto run = harness({{"analyze_customer", {{"customerId", "nope"}}},
                        {"analyze_customer", {{"customerId", "c1"}}},
                        {"analyze_customer", {{"customer_id", "c1"}}}});
    EXPECT_EQ(err_of(run.answers[0]), "客户不存在");
    EXPECT_EQ(err_of(run.answers[1]), kDisabled);
    EXPECT_NE(err_of(run.answers[2]).find("invalid args `customerId`"), std::string::npos);
    EXPECT_EQ(fake_->requests().size(), 0u);
}

// ---- value and churn forecast ----

TEST_F(CustomerAiTest, ForecastSendsTheFiftyTopSpendersWithTheirLocalWindowCounts) {
    // Fifty-two more customers, all below the three of the store.
    exec(R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 52)
INSERT INTO customers (id, name, member_level, join_date, total_spending, created_at, updated_at)
SELECT 'x' || i, '客' || i, 'normal', '2025-01-01', i * 0.5, 'x', 'x' FROM n;
-- On the window bounds of 2026-03-15 10:00:00: 90 days back is 2025-12-15 10:00:00.
INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) VALUES
 ('b1','B1','c2',1,'completed','2025-12-15 10:00:00'),
 ('b2','B2','c2',1,'completed','2025-12-15 09:59:59'),
 ('b3','B3','c2',1,'completed','2026-02-13 10:00:00');
)sql");
    // One default reply serves every request, so nothing has to be scripted for the later call on
    // the empty store.
    fake_->set_default({{"content", "{\"summary\":\"s\"}"}});
    EXPECT_EQ(harness1("ai_customer_forecast"), Json({{"ok", "{\"summary\":\"s\"}"}}));
    Sent s = sent();
    EXPECT_EQ(
        s.system,
        "你是美容顾问的经营分析师。你擅长护肤等领域。根据顾客数据分析：1)顾客分层（金牌/银牌/"
        "普通/流失风险）；2)每位顾客的流失概率和升级概率（0-100%）；3)资源分配建议。以JSON输出，"
        "包含：summary（总览文字）、customers数组（每项含id,name,segment,churn_probability,"
        "upgrade_probability,action_suggestion）、resource_advice数组（每项含segment,advice,"
        "priority(high/medium/low)）。");
    expect_params(s, 0.5, 2048);
    // The window bounds are inclusive. Thirty days back is 2026-02-13 10:00:00, so b3 counts for
    // c2; ninety days back takes in b1 but not b2, one second earlier, which gives 1 and 2. For
    // c1, o7 and o1 fall in the short window and o2 joins them in the long one, which gives 2 and
    // 3. A NULL last visit becomes an empty string.
    const std::string head =
        R"(客户数据：[{"balance":12.5,"id":"c1","last_visit":"2026-03-01 10:00:00","member_level":"gold","name":"王丽","orders_30d":2,"orders_90d":3,"points":120,"total_spending":1280.0,"visit_count":6},{"balance":0.0,"id":"c2","last_visit":"","member_level":"normal","name":"李娜","orders_30d":1,"orders_90d":2,"points":0,"total_spending":300.0,"visit_count":1},)";
    EXPECT_TRUE(s.user.starts_with(head)) << s.user;
    // The prefix is cut off by its length in bytes, as both strings are UTF-8.
    Json list = Json::parse(s.user.substr(std::string("客户数据：").size()));
    // The store now holds 55 customers. After c1, c2 and c3 there is room for 47, from x52 with 26
    // spent down to x6 with 3, and x1 to x5 are left out.
    ASSERT_EQ(list.size(), 50u);
    EXPECT_EQ(list[2]["id"], "c3");
    // Orders outside the window give a zero, not a missing key.
    EXPECT_EQ(list[2]["orders_90d"], 0);
    EXPECT_EQ(list[3]["id"], "x52");
    EXPECT_EQ(list[49]["id"], "x6");  // x52 .. x6 follow, highest first

    // Orders still refer to these customers, so foreign keys are switched off again before the
    // delete.
    exec("PRAGMA foreign_keys = OFF; DELETE FROM customers;");
    harness1("ai_customer_forecast");
    // An empty store is no error: the AI is still asked, with an empty list.
    EXPECT_EQ(sent(1).user, "客户数据：[]");

    set_setting("enable_ai", "false");
    EXPECT_EQ(err_of(harness1("ai_customer_forecast")), kDisabled);
    EXPECT_EQ(fake_->requests().size(), 2u);
}

// ---- care and wake-up messages ----

TEST_F(CustomerAiTest, CareSendsProfilePurchasesAndTheLabelsOfKindAndTone) {
    fake_->set_default({{"content", "亲爱的王丽"}});
    EXPECT_EQ(harness1("ai_customer_care",
                       {{"customerId", "c1"}, {"careType", "post_service"}, {"tone", "专业"}}),
              Json({{"ok", "亲爱的王丽"}}));
    Sent s = sent();
    EXPECT_EQ(
        s.system,
        "你是美容顾问的顾客关怀助手。你擅长护肤等领域。根据客户信息生成个性化的术后/服务后关怀"
        "消息。要求：语气专业正式不生硬，包含客户姓名、最近做的护理、具体注意事项。80-200字。只"
        "输出消息内容，不要输出标题或解释。");
    expect_params(s, 0.8, 512);
    // The JSON parts are written on a single line each, so splitting at line feeds gives exactly
    // the four labelled lines.
    auto lines = split(s.user, '\n');
    ASSERT_EQ(lines.size(), 4u) << s.user;
    // The tags and preferences stay strings in the profile, which is why their inner quotes are
    // escaped.
    EXPECT_EQ(
        lines[0],
        R"(客户信息：{"gender":"female","last_visit":"2026-03-01 10:00:00","member_level":"gold","name":"王丽","personality_tags":"[\"爽快\"]","phone":"138*****001","preferences":"{\"a\":1}","total_spending":1280.0,"visit_count":6})");
    ASSERT_TRUE(lines[1].starts_with("最近消费："));
    Json purchases = Json::parse(lines[1].substr(std::string("最近消费：").size()));
    // Five of the six completed item lines of c1 are sent; the one from October, on o6, is cut
    // off.
    ASSERT_EQ(purchases.size(), 5u);
    EXPECT_EQ(purchases[0], Json({{"date", "2026-03-14 10:00:00"}, {"service", "洗发"}}));
    EXPECT_EQ(purchases[4], Json({{"date", "2026-01-20 10:00:00"}, {"service", "肩颈按摩"}}));
    // Comparing parsed JSON ignores key order and spacing, so the raw start of the text is checked
    // as well.
    EXPECT_TRUE(lines[1].starts_with(R"(最近消费：[{"date":"2026-03-14 10:00:00","service":)"));
    EXPECT_EQ(lines[2], "关怀类型：术后/服务后关怀");
    EXPECT_EQ(lines[3], "语气风格：专业正式");

    // The extra field is the word that follows the tone in the system prompt; it is empty for the
    // professional tone.
    struct Case {
        Json args;
        std::string label, tone, extra;
    };
    // Kinds and tones are matched exactly. Birthday with a capital and an empty kind fall back to
    // the daily care label, and the English word professional falls back to the warm tone, as do a
    // missing and a null tone.
    const std::vector<Case> cases = {
        {{{"careType", "birthday"}}, "生日祝福", "温暖亲切", "自然"},
        {{{"careType", "Birthday"}, {"tone", "温暖"}}, "日常关怀", "温暖亲切", "自然"},
        {{{"careType", "daily"}, {"tone", nullptr}}, "日常关怀", "温暖亲切", "自然"},
        {{{"careType", "season"}, {"tone", "活泼"}}, "换季提醒", "活泼有趣", "自然"},
        {{{"careType", "holiday"}, {"tone", "professional"}}, "节日问候", "温暖亲切", "自然"},
        {{{"careType", "anniversary"}, {"tone", "专业"}}, "到店纪念", "专业正式", ""},
        {{{"careType", ""}}, "日常关怀", "温暖亲切", "自然"},
    };
    Calls calls;
    // Each case is copied because the list is const and the customer id still has to be added to
    // its arguments.
    for (auto c : cases) {
        c.args["customerId"] = "c2";
        calls.push_back({"ai_customer_care", c.args});
    }
    harness(calls);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Request 0 was the one for c1 above, so case i is found at i + 1.
        Sent t = sent(i + 1);
        // For the first case the search text reads 生成个性化的生日祝福消息。要求：语气温暖亲切自然不生硬，.
        EXPECT_NE(t.system.find("生成个性化的" + cases[i].label + "消息。要求：语气" +
                                cases[i].tone + cases[i].extra + "不生硬，"),
                  std::string::npos)
            << i << t.system;
        // Customer c2 has no orders, so the purchases are an empty list in every case.
        EXPECT_TRUE(t.user.ends_with("\n最近消费：[]\n关怀类型：" + cases[i].label +
                                     "\n语气风格：" + cases[i].tone))
            << i << t.user;
    }
    EXPECT_TRUE(sent(1).user.starts_with(
        R"(客户信息：{"gender":"","last_visit":"","member_level":"normal","name":"李娜","personality_tags":"[]","phone":"","preferences":"{}","total_spending":300.0,"visit_count":1})"));
}

TEST_F(CustomerAiTest, CareChecksTheSwitchFirstAndRefusesBadArguments) {
    auto run = harness({
        {"ai_customer_care", {{"customerId", "nope"}, {"careType", "birthday"}}},
        {"ai_customer_care", {{"customerId", "c1"}}},
        {"ai_customer_care", {{"customerId", "c1"}, {"careType", "x"}, {"tone", 3}}},
        {"ai_customer_care", {{"customerId", Json::array()}, {"careType", "x"}}},
    });
    EXPECT_EQ(err_of(run.answers[0]), "客户不存在: Query returned no rows");
    EXPECT_NE(err_of(run.answers[1]).find("invalid args `careType`"), std::string::npos);
    // A number is refused as a tone, while null and a missing tone are accepted and mean the
    // default.
    EXPECT_NE(err_of(run.answers[2]).find("invalid args `tone`"), std::string::npos);
    EXPECT_NE(err_of(run.answers[3]).find("invalid args `customerId`"), std::string::npos);
    EXPECT_EQ(fake_->requests().size(), 0u);

    set_setting("enable_ai", "false");
    // The unknown customer gave the customer error above; with the switch off the same id gives
    // the switch error, so here the switch is read before the customer, the reverse of the
    // analysis commands.
    EXPECT_EQ(err_of(harness1("ai_customer_care", {{"customerId", "nope"}, {"careType", "x"}})),
              kDisabled);
}

TEST_F(CustomerAiTest, WakeupListsTheFoundIdsInOrderWithTheirLastTechnician) {
    fake_->set_default({{"content", "不是数组"}});
    // The first call mixes an unknown id, which is skipped without an error, with a repeated one,
    // which is listed twice. An empty list is valid and still sends a request, but a plain string,
    // a list with a number in it and a missing argument are refused.
    auto run = harness({{"ai_dormant_wakeup", {{"customerIds", {"nope", "c1", "c2", "c1"}}}},
                        {"ai_dormant_wakeup", {{"customerIds", Json::array()}}},
                        {"ai_dormant_wakeup", {{"customerIds", "c1"}}},
                        {"ai_dormant_wakeup", {{"customerIds", {"c1", 2}}}},
                        {"ai_dormant_wakeup", Json::object()}});
    EXPECT_EQ(run.answers[0], Json({{"ok", "不是数组"}}));
    EXPECT_EQ(run.answers[1], Json({{"ok", "不是数组"}}));
    for (int i : {2, 3, 4})
        EXPECT_NE(err_of(run.answers[i]).find("invalid args `customerIds`"), std::string::npos)
            << run.answers[i];
    ASSERT_EQ(fake_->requests().size(), 2u);

    Sent s = sent();
    EXPECT_EQ(s.system,
              "你是美容顾问的顾客唤醒助手。你擅长护肤等领域。为每个沉睡顾客生成一段个性化唤醒消息。"
              "要求：提及客户历史消费护理、点名上次服务的美容师名字、语气温暖不过度推销。每人80-150"
              "字。以JSON数组输出，每项包含customer_id、customer_name、content字段。");
    expect_params(s, 0.7, 2048);
    // The latest completed order sold goods by an unknown technician; the treatment before it
    // names the technician.
    const std::string c1 =
        R"({"id":"c1","last_technician":"小美","last_visit":"2026-03-01 10:00:00","name":"王丽","preferences":"{\"a\":1}","total_spending":1280.0})";
    // Without any orders there is no technician to name, and the field stays as an empty string.
    const std::string c2 =
        R"({"id":"c2","last_technician":"","last_visit":"","name":"李娜","preferences":"{}","total_spending":300.0})";
    // The given order is kept: the skipped id leaves no gap, and c1 stands before and after c2.
    EXPECT_EQ(s.user, "沉睡客户列表：[" + c1 + "," + c2 + "," + c1 + "]");
    EXPECT_EQ(sent(1).user, "沉睡客户列表：[]");

    set_setting("enable_ai", "false");
    EXPECT_EQ(err_of(harness1("ai_dormant_wakeup", {{"customerIds", {"c1"}}})), kDisabled);
}

// ---- upsell ----

TEST_F(CustomerAiTest, UpsellSendsProfileDoneItemsAndActiveServices) {
    fake_->set_default({{"content", "[]"}});
    // The known customers differ in their history: c1 has completed purchases, c2 has none. The
    // other two calls fail before a request is sent.
    auto run = harness({{"ai_upsell_recommend", {{"customerId", "c1"}}},
                        {"ai_upsell_recommend", {{"customerId", "c2"}}},
                        {"ai_upsell_recommend", {{"customerId", "nope"}}},
                        {"ai_upsell_recommend", {{"customerId", 1}}}});
    EXPECT_EQ(run.answers[0], Json({{"ok", "[]"}}));
    EXPECT_EQ(err_of(run.answers[2]), "客户不存在: Query returned no rows");
    EXPECT_NE(err_of(run.answers[3]).find("invalid args `customerId`"), std::string::npos);
    ASSERT_EQ(fake_->requests().size(), 2u);

    Sent s = sent();
    EXPECT_EQ(
        s.system,
        "你是美容顾问的智能推荐助手。你擅长护肤等领域。根据顾客画像和消费记录，推荐3-5个适合的"
        "加购护理。以JSON数组输出，每项包含：name(护理名)、reason(推荐理由)、price(预估价格)、"
        "script(推荐话术)、confidence(匹配度0-100整数)、category(类别)。");
    expect_params(s, 0.7, 1024);
    auto lines = split(s.user, '\n');
    ASSERT_EQ(lines.size(), 3u) << s.user;
    // This profile carries no phone and no personality tags, unlike the one for care messages.
    EXPECT_EQ(
        lines[0],
        R"(客户：{"gender":"female","last_visit":"2026-03-01 10:00:00","member_level":"gold","name":"王丽","preferences":"{\"a\":1}","total_spending":1280.0,"visit_count":6})");
    const std::string done_head = "已做过的项目：";
    ASSERT_TRUE(lines[1].starts_with(done_head));
    std::vector<std::string> done;
    // The names are split at commas and trimmed, so the test does not depend on blanks around the
    // separator.
    for (const auto& part : split(lines[1].substr(done_head.size()), ','))
        done.push_back(trim(part));
    EXPECT_EQ(std::set<std::string>(done.begin(), done.end()),
              (std::set<std::string>{"洗发", "面部护理", "精华液", "面膜", "肩颈按摩", "旧项目"}));
    // The set above would hide a repeated name, so the plain count is needed to show that each
    // name stands once. Items of orders that are not completed are absent.
    EXPECT_EQ(done.size(), 6u);
    // Active products of the type service: not the inactive one, not the category "service".
    ASSERT_TRUE(lines[2].starts_with("可选项目：["));
    Json options = Json::parse(lines[2].substr(std::string("可选项目：").size()));
    std::set<std::string> names;
    // The options are compared as dumped objects in a set, which fixes their keys and values but
    // leaves their order open.
    for (const auto& o : options) names.insert(o.dump());
    EXPECT_EQ(names, (std::set<std::string>{R"({"name":"面部护理","price":300.0})",
                                            R"({"name":"肩颈按摩","price":198.0})"}));

    // With nothing bought, the label stays with nothing after it.
    EXPECT_EQ(split(sent(1).user, '\n')[1], "已做过的项目：");
    exec("DELETE FROM products");
    harness1("ai_upsell_recommend", {{"customerId", "c2"}});
    EXPECT_TRUE(sent(2).user.ends_with("\n可选项目：[]"));

    set_setting("enable_ai", "false");
    // The id is unknown too, yet the switch error is returned, so the switch is read first here.
    EXPECT_EQ(err_of(harness1("ai_upsell_recommend", {{"customerId", "nope"}})), kDisabled);
}

// ---- revenue forecast ----

TEST_F(CustomerAiTest, RevenueForecastSendsTheMonthLinesOfTheLocalTwelveMonthWindow) {
    // The window opens at 2025-03-15 10:00:00: r1 is one second too early and r2 is just in, so
    // March 2025 shows 50.00 and not 150.00. In April, r5 has no customer and a zero amount, so it
    // adds an order but no client: 12345.60, 3 orders, 2 clients. The date of r10 is no date at
    // all, and as text it sorts after the bound, so a plain text comparison would let it in.
    exec(R"sql(
PRAGMA foreign_keys = OFF; DELETE FROM order_items; DELETE FROM orders;
INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) VALUES
 ('r1','R1','c1',100,'completed','2025-03-15 09:59:59'),
 ('r2','R2','c1',50,'completed','2025-03-15 10:00:00'),
 ('r3','R3','c1',10000,'completed','2025-04-02 10:00:00'),
 ('r4','R4','c2',2345.6,'completed','2025-04-20 10:00:00'),
 ('r5','R5',NULL,0,'completed','2025-04-21 10:00:00'),
 ('r6','R6','c1',999,'pending','2025-05-01 10:00:00'),
 ('r7','R7','c1',999,'voided','2025-05-01 10:00:00'),
 ('r8','R8','c1',999,'refunded','2025-05-01 10:00:00'),
 ('r9','R9','c2',88,'completed','2026-03-14 10:00:00'),
 ('r10','R10','c2',7,'completed','garbage');
)sql");
    fake_->set_default({{"content", "预测"}});
    // Months are clamped, not refused, when out of range: 0 and -5 become 1, and 24 becomes 12. A
    // number in quotes, a missing value and 2147483648, one more than a signed 32-bit integer can
    // hold, are refused as arguments.
    auto run = harness({{"forecast_revenue", {{"months", 6}}},
                        {"forecast_revenue", {{"months", 0}}},
                        {"forecast_revenue", {{"months", -5}}},
                        {"forecast_revenue", {{"months", 24}}},
                        {"forecast_revenue", {{"months", "6"}}},
                        {"forecast_revenue", {{"months", 2147483648LL}}},
                        {"forecast_revenue", Json::object()}});
    EXPECT_EQ(run.answers[0], Json({{"ok", "预测"}}));
    for (int i : {4, 5, 6})
        EXPECT_NE(err_of(run.answers[i]).find("invalid args `months`"), std::string::npos)
            << run.answers[i];
    ASSERT_EQ(fake_->requests().size(), 4u);

    Sent s = sent();
    EXPECT_EQ(
        s.system,
        "你是美容顾问的数据分析师。请根据历史营收数据分析趋势，预测未来6个月的营收。请提供：1."
        "趋势分析 2.每月预测金额 3.建议措施。请用JSON格式输出预测数据，同时附上文字分析。");
    expect_params(s, 0.5, 2048);
    // Months without completed orders get no line, so April 2025 is followed directly by March
    // 2026.
    EXPECT_EQ(s.user,
              "以下是过去12个月的营收数据：\n2025-03: 营收 50.00, 订单 1, 客户 1\n"
              "2025-04: 营收 12345.60, 订单 3, 客户 2\n2026-03: 营收 88.00, 订单 1, 客户 1\n\n"
              "请预测未来6个月的营收趋势。");
    // Each pair is a request index and the number of months expected in both messages; index 0 was
    // the unclamped 6.
    for (auto [i, n] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 12}}) {
        EXPECT_NE(sent(i).system.find("预测未来" + std::to_string(n) + "个月的营收。"),
                  std::string::npos);
        EXPECT_TRUE(sent(i).user.ends_with("请预测未来" + std::to_string(n) + "个月的营收趋势。"));
    }

    // Orders older than the window: no data, told before the switch is read.
    exec("DELETE FROM orders WHERE created_at >= '2025-03-15 10:00:00'");
    set_setting("enable_ai", "false");
    EXPECT_EQ(err_of(harness1("forecast_revenue", {{"months", 3}})),
              "没有足够的历史数据来进行预测");
    // One completed order inside the window is enough data to get past the first check and reach
    // the switch.
    exec(
        "INSERT INTO orders (id, order_no, final_amount, status, created_at) VALUES "
        "('r11','R11',1,'completed','2026-03-01 10:00:00')");
    EXPECT_EQ(err_of(harness1("forecast_revenue", {{"months", 3}})), kDisabled);
    EXPECT_EQ(fake_->requests().size(), 4u);
}

}  // namespace
}  // namespace pos::test
