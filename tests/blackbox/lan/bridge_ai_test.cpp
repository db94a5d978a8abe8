// The AI rows of the bridge over the real LAN server, pointed at the fake AI service: each arm
// sends the fake exactly the request its desktop command sends (snake_case and camelCase keys,
// the bridge's defaults), answers in its own reply form, fails in its own failure form, and a
// device's long AI wait stalls no other device.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "commands/ai/ai.hpp"
#include "db/store.hpp"
#include "fake_ai.hpp"
#include "lan/bridge_test_support.hpp"

namespace pos::test {
namespace {

const std::string kDisabled(commands::ai::kAiDisabled);
constexpr const char* kNow = "2026-03-15 10:00:00";

// How an arm wraps the desktop command's answer.
enum class Form { data, success_data, content, value };

Json wrap(Form f, const Json& answer) {
    switch (f) {
        case Form::data:
            return Json{{"data", answer}};
        case Form::success_data:
            return Json{{"success", true}, {"data", answer}};
        case Form::content:
            return Json{{"content", answer}};
        case Form::value:
            return answer;
    }
    return answer;
}

Json wrap_error(Form f, const std::string& m) {
    if (f == Form::success_data) return Json{{"success", false}, {"error", m}};
    return Json{{"error", m}};
}

const std::vector<std::string> kAiKeys{
    "mobile.access",      "ai.access",     "ai.business_compass", "ai.customer_insight",
    "ai.sales_marketing", "customer.edit", "inventory.view"};

class BridgeAi : public BridgeFixture {
  protected:
    void SetUp() override {
        fake_ = std::make_unique<FakeAi>();
        setenv("HARLUN_NOW", kNow, 1);
        BridgeFixture::SetUp();
        // After the fixture's set-up, which points the maker's service at a closed port.
        setenv("HARLUN_MAKER_SERVICE_URL", fake_->base_url().c_str(), 1);
        add_small_store();
        exec(
            "UPDATE customers SET gender = 'female', member_level = 'gold', total_spending = 800 "
            "WHERE id = 'c1';"
            "INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) "
            "VALUES ('o1', 'N1', 'c1', 300, 'completed', '2026-03-10 09:00:00'), "
            "('o2', 'N2', 'c1', 200, 'completed', '2026-01-20 10:00:00');"
            "INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, "
            "subtotal, created_at) VALUES ('i1', 'o1', 'service', 'p1', '补水护理', 300, 1, 300, "
            "'2026-03-10 09:00:00');");
        set_setting("enable_ai", "true");
        set_setting("ai_model", "bridge-model");
        // Every customer is in this account's scope (the AI rows keep to it).
        std::string id = add_account("ai", "pw-ai", kAiKeys);
        exec(
            "INSERT INTO account_data_scopes (id, account_id, scope_key, scope_value) VALUES "
            "('s-ai', ?1, 'customer_scope', 'all')",
            {id});
        token_ = login("ai", "pw-ai");
        fake_->set_default(Json{{"content", "<think>先想想</think>  给您的回复  "}});
    }
    void TearDown() override {
        BridgeFixture::TearDown();
        unsetenv("HARLUN_MAKER_SERVICE_URL");
        unsetenv("HARLUN_NOW");
        fake_.reset();
    }

    std::string login_keys(const std::string& user, const std::vector<std::string>& keys) {
        add_account(user, "pw-" + user, keys);
        return login(user, "pw-" + user);
    }
    // The request bodies the fake received from index `from` on.
    std::vector<Json> bodies_since(std::size_t from) {
        Json all = fake_->request_bodies();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    std::size_t received() { return fake_->request_bodies().size(); }

    std::unique_ptr<FakeAi> fake_;
    std::string token_;
};

TEST_F(BridgeAi, EachArmSendsTheDesktopRequestAndWrapsItsAnswer) {
    struct Case {
        const char* name;
        const char* desktop;  // the desktop command's arguments
        std::vector<const char*> lan;
        Form form;
    };
    const std::vector<Case> cases{
        {"ai_customer_care",
         R"({"customerId":"c1","careType":"post_service"})",
         {R"({"customer_id":"c1"})", R"({"customerId":"c1","careType":"post_service"})"},
         Form::data},
        {"ai_customer_care",
         R"({"customerId":"c1","careType":"birthday","tone":"活泼"})",
         {R"({"customer_id":"c1","care_type":"birthday","tone":"活泼"})"},
         Form::data},
        {"ai_upsell_recommend",
         R"({"customerId":"c1"})",
         {R"({"customer_id":"c1"})", R"({"customerId":"c1"})"},
         Form::data},
        {"ai_dormant_wakeup",
         R"({"customerIds":["c3","c1","c3"]})",
         {R"({"customer_ids":["c3","c1","c3"]})", R"({"customerIds":["c3","c1","c3"]})"},
         Form::data},
        {"ai_dormant_wakeup", R"({"customerIds":[]})", {"{}"}, Form::data},
        {"ai_sales_scripts",
         R"({"customerId":"c1","dilemma":"嫌贵","targetProductId":"p1","tone":"casual"})",
         {R"({"customer_id":"c1","dilemma":"嫌贵","target_product_id":"p1","tone":"casual"})",
          R"({"customerId":"c1","dilemma":"嫌贵","targetProductId":"p1","tone":"casual"})"},
         Form::data},
        {"ai_customer_forecast", "{}", {"{}"}, Form::data},
        {"ai_service_extract",
         R"({"customerId":"c1","serviceText":"做了补水"})",
         {R"({"customer_id":"c1","service_text":"做了补水"})",
          R"({"customerId":"c1","serviceText":"做了补水"})"},
         Form::data},
        {"ai_memory_analyze", R"({"customerId":"c1"})", {R"({"customer_id":"c1"})"}, Form::data},
        {"get_marketing_suggestions", "{}", {"{}"}, Form::data},
        {"ai_generate_marketing_content", R"({"contentType":"moments"})", {"{}"}, Form::data},
        {"ai_generate_marketing_content",
         R"({"contentType":"douyin","customPrompt":"新品上市","hookType":"question"})",
         {R"({"content_type":"douyin","custom_prompt":"新品上市","hook_type":"question",)"
          R"("platforms":"x","optimizeTitle":"y"})",
          R"({"contentType":"douyin","customPrompt":"新品上市","hookType":"question"})"},
         Form::data},
        {"analyze_customer",
         R"({"customerId":"c1"})",
         {R"({"customer_id":"c1"})"},
         Form::success_data},
        {"generate_birthday_message",
         R"({"customerId":"c1","templateType":"friendly"})",
         {R"({"customer_id":"c1"})", R"({"customer_id":"c1","template_type":"Warm"})"},
         Form::success_data},
        {"generate_birthday_message",
         R"({"customerId":"c1","templateType":"luxury"})",
         {R"({"customer_id":"c1","template_type":"luxury"})"},
         Form::success_data},
        {"chat_with_ai",
         R"({"message":"今天忙吗","context":"[{\"role\":\"user\",\"content\":\"a\"},{\"role\":\"assistant\",\"content\":\"b\"}]"})",
         {R"({"message":"今天忙吗","context":"[{\"role\":\"user\",\"content\":\"a\"},{\"role\":\"assistant\",\"content\":\"b\"}]"})"},
         Form::success_data},
        // A null context is none, as on the desktop.
        {"chat_with_ai",
         R"({"message":"你好"})",
         {R"({"message":"你好","context":null})"},
         Form::success_data},
        {"chat_with_ai", R"({"message":""})", {"{}"}, Form::success_data},
        {"forecast_revenue", R"({"months":3})", {"{}"}, Form::content},
        {"forecast_revenue", R"({"months":6})", {R"({"months":6})"}, Form::content},
        {"ai_compass_analysis", "{}", {"{}"}, Form::value},
        {"ai_compass_scenario",
         R"({"scenario":"提升复购","currentMetrics":{}})",
         {R"({"scenario":"提升复购"})"},
         Form::value},
        {"ai_compass_scenario",
         R"({"scenario":"提升复购","currentMetrics":{"customer_power":60}})",
         {R"({"scenario":"提升复购","current_metrics":{"customer_power":60}})"},
         Form::value},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.desktop);
        std::size_t from = received();
        Json answer = call_ok(c.name, c.desktop);
        for (const char* args : c.lan) {
            SCOPED_TRACE(args);
            auto r = bridge(token_, c.name, args);
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(json(r), wrap(c.form, answer));
        }
        auto sent = bodies_since(from);
        ASSERT_EQ(sent.size(), 1 + c.lan.size());
        EXPECT_EQ(sent[0]["model"], "bridge-model");
        for (std::size_t i = 1; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i], sent[0]);
        }
        if (c.form != Form::value) {
            EXPECT_EQ(answer, "给您的回复");
        }
    }
    // What the storing arms kept is the reply they answered.
    EXPECT_EQ(text_of("SELECT ai_tags FROM customers WHERE id = 'c1'"), "给您的回复");
    EXPECT_EQ(count("SELECT (length(memory_bank) - length(replace(memory_bank, '[AI提取]', ''))) "
                    "/ length('[AI提取]') FROM customers WHERE id = 'c1'"),
              3);
}

TEST_F(BridgeAi, FailuresInEachArmsFormAndTheFakeUntouched) {
    struct Case {
        const char* name;
        const char* args;
        Form form;
        std::string error;  // the whole text, or its start when it ends with "…"
    };
    const std::string not_found = "客户不存在…";
    // AI on: the arguments the bridge reads differently from the desktop.
    const std::vector<Case> reading{
        // The first key present wins, and a value of the wrong type is refused.
        {"ai_customer_care", R"({"customer_id":5,"customerId":"c1"})", Form::data,
         "参数类型无效: customer_id"},
        {"ai_dormant_wakeup", R"({"customer_ids":["c3",5,"c1"]})", Form::data,
         "参数类型无效: customer_ids"},
        {"ai_dormant_wakeup", R"({"customerIds":"c1"})", Form::data, "参数类型无效: customer_ids"},
        {"chat_with_ai", R"({"message":5,"context":7})", Form::success_data,
         "参数类型无效: message"},
        {"chat_with_ai", R"({"message":"你好","context":[{"role":"user","content":"a"}]})",
         Form::success_data, "参数类型无效: context"},
        {"forecast_revenue", R"({"months":6.5})", Form::content, "参数类型无效: months"},
        {"forecast_revenue", R"({"months":"6"})", Form::content, "参数类型无效: months"},
        {"forecast_revenue", R"({"months":null})", Form::content, "参数类型无效: months"},
        {"analyze_customer", R"({"customerId":"c1"})", Form::success_data, "客户不存在"},
        {"generate_birthday_message", R"({"customerId":"c1"})", Form::success_data, "客户不存在"},
        {"ai_upsell_recommend", "{}", Form::data, not_found},
    };
    // AI off: every arm refuses with the switch's text at the step its command checks it.
    const std::vector<Case> switched_off{
        {"ai_customer_care", R"({"customer_id":"c1"})", Form::data, kDisabled},
        {"ai_upsell_recommend", R"({"customer_id":"c1"})", Form::data, kDisabled},
        {"ai_dormant_wakeup", "{}", Form::data, kDisabled},
        {"ai_sales_scripts", R"({"customer_id":"c1"})", Form::data, kDisabled},
        {"ai_customer_forecast", "{}", Form::data, kDisabled},
        {"ai_service_extract", R"({"customer_id":"c1"})", Form::data, kDisabled},
        {"ai_memory_analyze", R"({"customer_id":"c1"})", Form::data, kDisabled},
        {"ai_memory_analyze", R"({"customer_id":"nobody"})", Form::data, "客户不存在"},
        {"get_marketing_suggestions", "{}", Form::data, kDisabled},
        {"ai_generate_marketing_content", "{}", Form::data, kDisabled},
        {"analyze_customer", R"({"customer_id":"c1"})", Form::success_data, kDisabled},
        {"generate_birthday_message", R"({"customer_id":"c1"})", Form::success_data, kDisabled},
        {"generate_birthday_message", R"({"customer_id":"nobody"})", Form::success_data,
         "客户不存在"},
        {"chat_with_ai", R"({"message":"你好","context":"店里"})", Form::success_data, kDisabled},
        {"forecast_revenue", "{}", Form::content, kDisabled},
        {"ai_compass_analysis", "{}", Form::value, "[罗盘] AI配置读取失败: " + kDisabled},
        {"ai_compass_scenario", "{}", Form::value, "[罗盘-情景] AI配置读取失败: " + kDisabled},
    };
    auto check = [&](const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + c.args);
            auto r = bridge(token_, c.name, c.args);
            EXPECT_EQ(r.status, 200);
            Json body = json(r);
            std::string m = body.value("error", "");
            if (c.error.ends_with("…")) {
                std::string start = c.error.substr(0, c.error.size() - std::string("…").size());
                EXPECT_TRUE(m.starts_with(start)) << m;
                EXPECT_GT(m.size(), start.size());
            } else {
                EXPECT_EQ(m, c.error);
            }
            EXPECT_EQ(body, wrap_error(c.form, m));
        }
    };
    std::string before = text_of("SELECT memory_bank || '/' || ai_tags FROM customers");
    check(reading);
    set_setting("enable_ai", "false");
    check(switched_off);
    EXPECT_EQ(received(), 0u);
    EXPECT_EQ(text_of("SELECT memory_bank || '/' || ai_tags FROM customers"), before);

    // No completed order in the last twelve months: refused before the switch is read.
    exec("UPDATE orders SET created_at = '2024-01-01 10:00:00'");
    EXPECT_EQ(bridge_json(token_, "forecast_revenue"),
              (Json{{"error", "没有足够的历史数据来进行预测"}}));
    // The AI service's own failures reach the device unchanged.
    set_setting("enable_ai", "true");
    fake_->script(Json::array({Json{{"status", 429}}, Json{{"status", 429}}}));
    std::string desktop = call_err("ai_customer_forecast");
    EXPECT_EQ(bridge_json(token_, "ai_customer_forecast"), (Json{{"error", desktop}}));
}

// The AI rows that name a customer keep to the caller's customer scope: e1's technician
// ("served") reaches c1, whom e1 served, and neither c2 (served by e2) nor c3 (by nobody). One
// out of scope answers as an unknown customer answers a caller who sees every customer, asks
// the AI service nothing and stores nothing; the wake-up list keeps only its in-scope ids.
TEST_F(BridgeAi, CustomerRowsKeepToTheCustomerScope) {
    std::string id = add_account("tech", "pw-tech", kAiKeys);
    exec("UPDATE user_accounts SET employee_id = 'e1' WHERE id = ?1", {id});
    exec(
        "INSERT INTO account_data_scopes (id, account_id, scope_key, scope_value) VALUES "
        "('s-tech', ?1, 'customer_scope', 'served')",
        {id});
    std::string tech = login("tech", "pw-tech");
    exec("UPDATE customers SET memory_bank = '旧记忆-' || id, ai_tags = '旧标签-' || id");

    // Each row with the key that names the customer (both spellings where the row reads both)
    // and its other arguments.
    struct Case {
        const char* name;
        const char* key;
        Json rest = Json::object();
        std::string args(const std::string& customer) const {
            Json a = rest;
            a[key] = customer;
            return a.dump();
        }
    };
    const std::vector<Case> cases{
        {"ai_service_extract", "customer_id", {{"service_text", "做了补水"}}},
        {"ai_service_extract", "customerId", {{"serviceText", "做了补水"}}},
        {"ai_memory_analyze", "customer_id"},
        {"ai_memory_analyze", "customerId"},
        {"analyze_customer", "customer_id"},
        {"ai_customer_care", "customer_id"},
        {"ai_customer_care", "customerId", {{"careType", "birthday"}, {"tone", "活泼"}}},
        {"ai_upsell_recommend", "customerId"},
        {"ask_about_customer", "customer_id", {{"question", "她喜欢什么?"}}},
        {"ai_sales_scripts", "customer_id", {{"dilemma", "嫌贵"}}},
        {"generate_birthday_message", "customer_id"},
    };
    const std::string stored = "SELECT group_concat(id || memory_bank || ai_tags) FROM customers";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args("c2"));
        // The answer for an unknown customer, to a caller who sees every customer.
        Json unknown = json(bridge(token_, c.name, c.args("nobody")));
        const std::string before = text_of(stored);
        std::size_t from = received();
        for (const char* other : {"c2", "c3"}) {
            auto r = bridge(tech, c.name, c.args(other));
            EXPECT_EQ(r.status, 200) << other;
            EXPECT_EQ(json(r), unknown) << other;
        }
        EXPECT_EQ(received(), from);
        EXPECT_EQ(text_of(stored), before);
        // The technician's own customer is reached (the placeholder answers alike for all).
        Json own = json(bridge(tech, c.name, c.args("c1")));
        if (c.name != std::string_view("ask_about_customer")) {
            EXPECT_NE(own, unknown) << own;
        }
    }
    // The memory rows stored for c1 alone.
    EXPECT_EQ(text_of("SELECT ai_tags FROM customers WHERE id = 'c1'"), "给您的回复");
    EXPECT_EQ(text_of("SELECT ai_tags || memory_bank FROM customers WHERE id = 'c2'"),
              "旧标签-c2旧记忆-c2");

    // The wake-up asks about the in-scope ids only: the request a caller who sees every
    // customer sends for c1 alone, whatever spelling and order the others come in.
    std::size_t from = received();
    EXPECT_EQ(bridge_json(token_, "ai_dormant_wakeup", R"({"customer_ids":["c1"]})"),
              (Json{{"data", "给您的回复"}}));
    for (const char* args :
         {R"({"customer_ids":["c2","c1","c3","c2"]})", R"({"customerIds":["c1","c3"]})"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(bridge_json(tech, "ai_dormant_wakeup", args), (Json{{"data", "给您的回复"}}));
    }
    // Nothing in scope: asked about nobody, as for unknown ids.
    EXPECT_EQ(bridge_json(tech, "ai_dormant_wakeup", R"({"customer_ids":["c2","c3"]})"),
              (Json{{"data", "给您的回复"}}));
    bridge_json(token_, "ai_dormant_wakeup", R"({"customer_ids":["nobody"]})");
    auto sent = bodies_since(from);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_NE(sent[0].dump().find("林小姐"), std::string::npos);
    EXPECT_EQ(sent[1], sent[0]);
    EXPECT_EQ(sent[2], sent[0]);
    EXPECT_EQ(sent[3], sent[4]);
    for (const auto& body : sent) {
        EXPECT_EQ(body.dump().find("陈女士"), std::string::npos) << body;
        EXPECT_EQ(body.dump().find("周先生"), std::string::npos) << body;
    }
}

TEST_F(BridgeAi, CompassDocumentsStoredResultAndPlaceholders) {
    // A reply holding JSON answers the document itself, keys in byte order at every level.
    fake_->script(Json::array(
        {Json{{"content", "诊断如下```json\n{\"overall_score\":72,\"b\":{\"z\":1,\"a\":2}}\n```"}},
         Json{{"content", "没有JSON"}}}));
    auto r = bridge(token_, "ai_compass_analysis");
    EXPECT_EQ(json(r), (Json{{"b", {{"a", 2}, {"z", 1}}}, {"overall_score", 72}}));
    EXPECT_LT(r.body.find("\"a\""), r.body.find("\"z\""));
    EXPECT_LT(r.body.find("\"b\""), r.body.find("\"overall_score\""));
    EXPECT_EQ(bridge_json(token_, "ai_compass_analysis"), (Json{{"raw_text", "没有JSON"}}));

    EXPECT_EQ(bridge_json(token_, "load_compass_result"), (Json{{"error", "暂无诊断记录"}}));
    // A save without a text would store "" over the saved diagnosis: refused, nothing written.
    for (auto [args, error] : {std::pair{"{}", "参数错误: 缺少 result"},
                               std::pair{R"({"result":5})", "参数类型无效: result"},
                               std::pair{R"({"result":null})", "参数类型无效: result"}}) {
        SCOPED_TRACE(args);
        Json refused = bridge_json(token_, "save_compass_result", args);
        EXPECT_EQ(refused.value("error", ""), error) << refused;
        EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key LIKE 'compass_analysis%'"), 0);
    }
    EXPECT_EQ(bridge_json(token_, "save_compass_result", R"({"result":"{\"overall_score\":72}"})"),
              (Json{{"success", true}}));
    EXPECT_EQ(bridge_json(token_, "save_compass_result", "{}").value("error", "").empty(), false);
    EXPECT_EQ(bridge_json(token_, "load_compass_result"),
              (Json{{"result", "{\"overall_score\":72}"}, {"time", kNow}}));
    EXPECT_EQ(call_ok("load_compass_result")["result"], "{\"overall_score\":72}");

    struct Case {
        const char* name;
        const char* args;
        Json reply;
    };
    const std::vector<Case> cases{
        {"generate_daily_briefing", "{}", Json{{"content", "AI日报功能开发中。"}}},
        {"generate_marketing_plan", "{}", Json{{"content", "AI营销方案生成功能开发中。"}}},
        {"ask_about_customer", R"({"customer_id":"nobody","question":"?"})",
         Json{{"content", "AI客户分析功能开发中。"}}},
        {"get_ai_insights", "{}", Json::array()},
        {"get_ai_conversations", "{}", Json::array()},
        {"get_schedule_suggestions", "{}", Json::array()},
        {"get_inventory_suggestions", "{}", Json::array()},
        {"delete_ai_conversation", R"({"id":"x"})", Json{{"success", true}}},
        {"refresh_customer_insight", R"({"id":"c1"})", Json{{"success", true}}},
        {"refresh_customer_insight", "{}", Json{{"success", true}}},
    };
    std::string customers = text_of("SELECT group_concat(id || name || updated_at) FROM customers");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bridge_json(token_, c.name, c.args), c.reply);
    }
    EXPECT_EQ(text_of("SELECT group_concat(id || name || updated_at) FROM customers"), customers);
    Json m1 = bridge_json(token_, "send_ai_message");
    Json m2 = bridge_json(token_, "send_ai_message", R"({"conversation_id":"c","content":"hi"})");
    EXPECT_NE(m1["id"], m2["id"]);
    m1.erase("id");
    EXPECT_EQ(m1, (Json{{"role", "assistant"},
                        {"content", "AI功能开发中，敬请期待。"},
                        {"created_at", kNow}}));
    EXPECT_EQ(received(), 2u);
}

TEST_F(BridgeAi, LongAiCallsStallNoOtherDevice) {
    std::string second = login_keys("ai2", {"mobile.access", "ai.business_compass"});
    std::string third = login_keys("viewer", {"mobile.access", "customer.view"});
    fake_->script(Json::array({Json{{"hold", "head"}, {"content", "甲"}},
                               Json{{"hold", "head"}, {"content", "乙"}},
                               Json{{"hold", "head"}, {"content", "丙"}}}));
    Json a, b, c;
    std::thread t1([&] { a = json(bridge(token_, "chat_with_ai", R"({"message":"x"})")); });
    std::thread t2([&] { b = json(bridge(second, "forecast_revenue")); });
    // A row whose scope rule borrowed a connection to check the customer gives it back.
    std::thread t3(
        [&] { c = json(bridge(token_, "ai_customer_care", R"({"customer_id":"c1"})")); });
    EXPECT_EQ(fake_->await_held(3), 3);
    // The AI requests are waiting at the service; a third device is answered meanwhile, and
    // so is a backup-style wait for every borrowed store connection.
    auto page = bridge_json(third, "get_customers");
    EXPECT_EQ(page["page"], 1) << page;
    {
        auto store = db::ExclusiveStore::acquire(std::chrono::milliseconds(2000));
        EXPECT_TRUE(store) << store.error();
    }
    EXPECT_EQ(fake_->waiting(), 3);
    fake_->release();
    t1.join();
    t2.join();
    t3.join();
    std::set<std::string> got{a.value("data", ""), b.value("content", ""), c.value("data", "")};
    EXPECT_EQ(got, (std::set<std::string>{"甲", "乙", "丙"}));
}

}  // namespace
}  // namespace pos::test
