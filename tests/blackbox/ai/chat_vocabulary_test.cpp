// The store chat's context rules, the industry vocabulary's fallbacks and commands, and the
// placeholder commands, through the harness.
#include <gtest/gtest.h>

#include "ai_fixture.hpp"
#include "commands/ai/ai.hpp"

namespace pos::test {
namespace {

namespace ai = pos::commands::ai;

class ChatVocabularyTest : public AiFixture {};

TEST_F(ChatVocabularyTest, ContextTurnsGoBetweenSystemAndUserOrAreDroppedWhole) {
    const std::string three =
        R"([{"role":"user","content":"一"},{"role":"assistant","content":"二","x":1},{"role":"system","content":"三"}])";
    const std::vector<std::pair<Json, std::size_t>> cases = {
        {Json{{"message", "q"}}, 2},
        {Json{{"message", "q"}, {"context", nullptr}}, 2},
        {Json{{"message", "q"}, {"context", "[]"}}, 2},
        {Json{{"message", "q"}, {"context", three}}, 5},
        {Json{{"message", "q"}, {"context", "not json"}}, 2},
        {Json{{"message", "q"}, {"context", R"({"role":"user","content":"a"})"}}, 2},
        {Json{{"message", "q"}, {"context", R"([{"role":"user","content":"a"},{"role":"user"}])"}},
         2},
        {Json{{"message", "q"}, {"context", R"([{"role":"user","content":"a"}] x)"}}, 2},
        {Json{{"message", ""}}, 2},
    };
    Calls calls;
    for (const auto& c : cases) calls.push_back({"chat_with_ai", c.first});
    auto run = harness(calls);
    Json bodies = fake_->request_bodies();
    ASSERT_EQ(bodies.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Json& m = bodies[i]["messages"];
        ASSERT_EQ(m.size(), cases[i].second) << i;
        EXPECT_EQ(m[0]["role"], "system");
        EXPECT_EQ(m.back(), Json({{"role", "user"}, {"content", cases[i].first["message"]}})) << i;
    }
    EXPECT_EQ(bodies[3]["messages"][2], Json({{"role", "assistant"}, {"content", "二"}}));
    EXPECT_EQ(bodies[3]["messages"][3], Json({{"role", "system"}, {"content", "三"}}));

    // A context sent as an array value instead of a text is refused before any work.
    auto refused = harness1("chat_with_ai", {{"message", "q"}, {"context", Json::array()}});
    EXPECT_NE(err_of(refused).find("invalid args `context` for command `chat_with_ai`"),
              std::string::npos)
        << refused;
    EXPECT_EQ(fake_->requests().size(), cases.size());
}

TEST_F(ChatVocabularyTest, StoreNameDefaultsOnlyWithoutARow) {
    conn().execute("DELETE FROM settings WHERE key = 'store_name'").value();
    harness1("chat_with_ai", {{"message", "q"}});
    set_setting("store_name", "");
    harness1("chat_with_ai", {{"message", "q"}});
    Json bodies = fake_->request_bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_TRUE(bodies[0]["messages"][0]["content"].get<std::string>().starts_with("你是门店的"));
    EXPECT_TRUE(bodies[1]["messages"][0]["content"].get<std::string>().starts_with("你是的"));
}

TEST_F(ChatVocabularyTest, VocabularyFallsBackToDefaultAndNeverFails) {
    auto c = conn();
    c.exec(R"sql(
DELETE FROM industry_ai_config WHERE config_key IN ('k_ind', 'k_def', 'k_empty');
INSERT INTO industry_ai_config VALUES ('default','k_def','默认'), ('default','k_ind','默认'),
  ('美容','k_ind','美容值'), ('SPA','k_ind','SPA值'), ('美甲美睫纹绣','k_ind','美甲值'),
  ('美容','k_empty',''), ('default','k_empty','默认');
)sql")
        .value();
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, "美容值"}, {"beauty", "美容值"}, {"spa", "SPA值"},   {"SPA", "SPA值"},
        {"Spa", "美容值"},        {"美甲", "美甲值"},   {" SPA", "美容值"}, {"美容院", "美容值"},
        {"SPA养生馆", "美容值"},  {"宠物店", "默认"},
    };
    for (const auto& [industry, value] : cases) {
        if (industry)
            set_setting("industry_type", *industry);
        else
            c.execute("DELETE FROM settings WHERE key = 'industry_type'").value();
        EXPECT_EQ(ai::get_industry_ai_value("k_ind"), value) << industry.value_or("(none)");
        EXPECT_EQ(ai::get_industry_ai_value("k_def"), "默认");
        EXPECT_EQ(ai::get_industry_ai_value("no_such_key"), "");
        // Several keys in one read, each resolved as alone, in the order asked.
        const auto [ind, def, none, ind_again] =
            ai::get_industry_ai_values("k_ind", "k_def", "no_such_key", "k_ind");
        EXPECT_EQ(ind, value);
        EXPECT_EQ(def, "默认");
        EXPECT_EQ(none, "");
        EXPECT_EQ(ind_again, value);
    }
    set_setting("industry_type", "美容");
    EXPECT_EQ(ai::get_industry_ai_value("k_empty"), "");
    EXPECT_EQ(ai::get_industry_ai_values("k_empty", "k_def")[0], "");

    // An unreadable store gives the empty text for every key.
    c = db::Connection();
    std::filesystem::remove(db_file());
    std::filesystem::create_directory(db_file());
    EXPECT_EQ(ai::get_industry_ai_value("system_role"), "");
    EXPECT_EQ(ai::get_industry_ai_values("system_role", "domain_keywords")[1], "");
}

TEST_F(ChatVocabularyTest, CommandsTakeTheIndustryAsGiven) {
    auto run = harness({
        {"update_industry_ai_config",
         {{"industryType", "beauty"}, {"configKey", "k_new"}, {"configValue", "v1"}}},
        {"update_industry_ai_config",
         {{"industryType", "beauty"}, {"configKey", "k_new"}, {"configValue", "v2"}}},
        {"update_industry_ai_config",
         {{"industryType", "beauty"}, {"configKey", "a_key"}, {"configValue", "v0"}}},
        {"list_industry_ai_configs", {{"industryType", "beauty"}}},
        {"get_industry_ai_config", {{"industryType", "beauty"}, {"configKey", "k_new"}}},
        {"get_industry_ai_config", {{"industryType", "nobody"}, {"configKey", "system_role"}}},
        {"get_industry_ai_config", {{"industryType", "美容"}, {"configKey", "no_such_key"}}},
        {"list_industry_ai_configs", {{"industryType", "nobody"}}},
        {"update_industry_ai_config", {{"industryType", "beauty"}, {"configKey", "k"}}},
    });
    EXPECT_EQ(run.answers[0], Json({{"ok", nullptr}}));
    EXPECT_EQ(
        run.answers[3],
        Json::parse(R"({"ok":[{"industry_type":"beauty","config_key":"a_key","config_value":"v0"},
                                    {"industry_type":"beauty","config_key":"k_new","config_value":"v2"}]})"));
    EXPECT_EQ(run.answers[4], Json({{"ok", "v2"}}));
    auto role = conn().query_value<std::string>(
        "SELECT config_value FROM industry_ai_config WHERE industry_type = 'default' AND "
        "config_key = 'system_role'");
    ASSERT_TRUE(role);
    EXPECT_EQ(run.answers[5], Json({{"ok", *role}}));
    EXPECT_EQ(run.answers[6], Json({{"ok", nullptr}}));
    EXPECT_EQ(run.answers[7], Json({{"ok", Json::array()}}));
    EXPECT_NE(err_of(run.answers[8]).find("configValue"), std::string::npos);
}

TEST_F(ChatVocabularyTest, PlaceholdersAnswerTheSameWithAiOnOrOff) {
    for (const char* enabled : {"true", "false"}) {
        set_setting("enable_ai", enabled);
        auto run = harness({
            {"send_ai_message", {{"conversationId", "none"}, {"message", "hi"}}},
            {"send_ai_message", {{"conversationId", "none"}, {"message", "hi"}}},
            {"ask_about_customer", {{"customerId", "none"}, {"question", "?"}}},
            {"generate_daily_briefing", {}},
            {"get_ai_insights", {}},
            {"get_ai_conversations", {}},
            {"get_schedule_suggestions", {}},
            {"delete_ai_conversation", {{"id", "x"}}},
            {"send_ai_message", {{"conversationId", "none"}}},
        });
        const Json& m = run.answers[0]["ok"];
        ASSERT_TRUE(m.is_object()) << run.answers[0];
        EXPECT_EQ(m["role"], "assistant");
        EXPECT_EQ(m["content"], "AI功能开发中，敬请期待。");
        EXPECT_EQ(m["id"].get<std::string>().size(), 36u);
        EXPECT_NE(m["id"], run.answers[1]["ok"]["id"]);
        EXPECT_EQ(run.answers[2], Json({{"ok", "AI客户分析功能开发中。"}}));
        EXPECT_EQ(run.answers[3], Json({{"ok", "AI日报功能开发中。"}}));
        for (int i : {4, 5, 6}) EXPECT_EQ(run.answers[i], Json({{"ok", Json::array()}}));
        EXPECT_EQ(run.answers[7], Json({{"ok", nullptr}}));
        EXPECT_NE(err_of(run.answers[8]).find("message"), std::string::npos);
    }
    EXPECT_TRUE(fake_->requests().empty());
    EXPECT_EQ(ai::generate_marketing_plan().value(), "AI营销方案生成功能开发中。");
}

TEST_F(ChatVocabularyTest, SendAiMessageKeepsItsFieldOrder) {
    auto out =
        run_harness(home(), {"call", "send_ai_message", R"({"conversationId":"c","message":"m"})"});
    auto at = [&](const char* k) { return out.find(std::string("\"") + k + "\""); };
    EXPECT_LT(at("id"), at("role"));
    EXPECT_LT(at("role"), at("content"));
    EXPECT_LT(at("content"), at("created_at"));
}

}  // namespace
}  // namespace pos::test
