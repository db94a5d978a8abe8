// The AI service client through the harness: the request it sends, and what it makes of
// every kind of answer.
#include <gtest/gtest.h>

#include <future>

#include "ai_fixture.hpp"
#include "commands/ai/ai.hpp"
#include "core/text.hpp"

namespace pos::test {
namespace {

namespace ai = pos::commands::ai;

class AiClientTest : public AiFixture {};

std::optional<std::string> header(const Json& request, std::string_view name) {
    for (const auto& h : request["headers"])
        if (iequals_ascii(h[0].get<std::string>(), name)) return h[1].get<std::string>();
    return std::nullopt;
}

TEST_F(AiClientTest, ChatSendsTheExactBodyWithNoHeaderOfItsOwnAndItsTimeOut) {
    set_setting("ai_model", "m");
    set_setting("store_name", "悦美");
    auto answer = harness1("chat_with_ai", {{"message", "b"}});
    EXPECT_EQ(answer, Json({{"ok", "好的"}}));

    const std::string system =
        "你是悦美的" + ai::get_industry_ai_value("system_role") + "。你擅长" +
        ai::get_industry_ai_value("domain_keywords") +
        "等领域。请用专业且友好的语气回答问题。回答要简洁实用，适合门店日常使用。";
    ASSERT_FALSE(ai::get_industry_ai_value("system_role").empty());
    Json requests = fake_->requests();
    ASSERT_EQ(requests.size(), 1u);
    const Json& r = requests[0];
    EXPECT_EQ(r["method"], "POST");
    EXPECT_EQ(r["path"], "/api/ai/chat/completions");
    EXPECT_EQ(r["body"].get<std::string>(),
              R"({"model":"m","messages":[{"role":"system","content":")" + system +
                  R"("},{"role":"user","content":"b"}],"temperature":0.7,"max_tokens":1024})");
    EXPECT_EQ(header(r, "Content-Type"), "application/json");
    for (const char* h : {"Authorization", "User-Agent", "X-Machine-Id", "Cookie"})
        EXPECT_FALSE(header(r, h)) << h;

    Json t = traces();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]["timeout_ms"], 120000);
    EXPECT_EQ(t[0]["url"], fake_->base_url() + "/api/ai/chat/completions");
}

TEST_F(AiClientTest, SwitchedOffUnlessExactlyTrueAndNothingIsSent) {
    for (const char* value : {"TRUE", "true ", "1", "false"}) {
        set_setting("enable_ai", value);
        auto run = harness(
            {{"chat_with_ai", {{"message", "b"}}}, {"ai_compass_analysis", Json::object()}});
        EXPECT_EQ(err_of(run.answers[0]), "AI功能未启用，请在设置中开启") << value;
        EXPECT_EQ(err_of(run.answers[1]), "[罗盘] AI配置读取失败: AI功能未启用，请在设置中开启");
        EXPECT_NE(run.err.find(std::string("[AI] enable_ai = ") + value + "\n"), std::string::npos)
            << run.err;
    }
    conn().execute("DELETE FROM settings WHERE key = 'enable_ai'").value();
    auto run = harness({{"chat_with_ai", {{"message", "b"}}}});
    EXPECT_EQ(err_of(run.answers[0]), "AI功能未启用，请在设置中开启");
    EXPECT_NE(run.err.find("[AI] enable_ai = false\n"), std::string::npos);
    EXPECT_TRUE(fake_->requests().empty());
}

TEST_F(AiClientTest, ModelDefaultsOnlyWhenTheRowIsMissing) {
    conn().execute("DELETE FROM settings WHERE key = 'ai_model'").value();
    auto run = harness({{"chat_with_ai", {{"message", "b"}}}});
    EXPECT_NE(run.err.find("[AI] config OK: url=" + fake_->base_url() +
                           "/api/ai/chat/completions, model=MiniMax-M2.7\n"),
              std::string::npos)
        << run.err;
    set_setting("ai_model", "");
    harness({{"chat_with_ai", {{"message", "b"}}}});
    Json bodies = fake_->request_bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]["model"], "MiniMax-M2.7");
    EXPECT_EQ(bodies[1]["model"], "");
}

struct StatusCase {
    Json reply;
    bool ok;
    std::string text;  // the answer, or the error (a prefix when `prefix`)
    bool prefix = false;
    std::string line = "";  // a further line expected on standard error
};

TEST_F(AiClientTest, EveryKindOfAnswerGivesItsText) {
    const std::vector<StatusCase> cases = {
        {{{"status", 429}, {"body", "今日调用已达上限"}},
         false,
         "今日 AI 请求已达上限，请明天再试"},
        {{{"status", 429}, {"body", ""}}, false, "AI 请求过于频繁，请稍后再试"},
        {{{"status", 503}, {"body", "busy"}}, false, "AI 服务暂时不可用，请稍后重试"},
        {{{"status", 504}, {"body", ""}}, false, "AI 服务响应超时，请稍后重试"},
        {{{"status", 500}, {"body", "oops"}},
         false,
         "AI 服务返回错误 (500 Internal Server Error): oops",
         false,
         "[AI] Error response status=500 Internal Server Error: oops\n"},
        {{{"status", 404}, {"body", ""}}, false, "AI 服务返回错误 (404 Not Found): "},
        {{{"status", 599}, {"body", "x"}}, false, "AI 服务返回错误 (599 <unknown status code>): x"},
        // "错误" in GBK, named by the Content-Type.
        {{{"status", 500},
          {"headers", Json::array({Json::array({"Content-Type", "text/plain; charset=GBK"})})},
          {"body_b64", "tO3O8w=="}},
         false,
         "AI 服务返回错误 (500 Internal Server Error): 错误"},
        // Bytes that are no UTF-8 become U+FFFD.
        {{{"status", 400}, {"body_b64", "/w=="}},
         false,
         "AI 服务返回错误 (400 Bad Request): \uFFFD"},
        {{{"body", R"({"choices":[]})"}}, false, "AI响应为空"},
        {{{"body", "not json"}}, false, "解析AI响应失败: ", true, "[AI] JSON parse error: "},
        {{{"body", R"({"choices":[{"message":{"content":null}}]})"}},
         false,
         "解析AI响应失败: ",
         true},
        {{{"body", R"({"choices":[{"message":{}}]})"}}, false, "解析AI响应失败: ", true},
        {{{"content", "cut"}, {"truncate", true}}, false, "解析AI响应失败: ", true},
        {{{"content", "  你好  "}}, true, "你好"},
        {{{"content", "<think>x</think>\n\n结果"}}, true, "结果"},
        {{{"content", "<think>only</think>"}}, true, ""},
        {{{"body",
           R"({"id":1,"choices":[{"x":1,"message":{"role":"a","content":"c","r":2}}],"u":{}})"}},
         true,
         "c"},
    };
    Json script = Json::array();
    Calls calls;
    for (const auto& c : cases) {
        script.push_back(c.reply);
        calls.push_back({"chat_with_ai", {{"message", "q"}}});
    }
    fake_->script(script);
    auto run = harness(calls);
    ASSERT_EQ(run.answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const Json& a = run.answers[i];
        if (c.ok) {
            EXPECT_EQ(a, Json({{"ok", c.text}})) << i;
        } else if (c.prefix) {
            EXPECT_TRUE(err_of(a).starts_with(c.text) && err_of(a).size() > c.text.size())
                << i << ": " << a.dump();
        } else {
            EXPECT_EQ(err_of(a), c.text) << i;
        }
        if (!c.line.empty()) {
            EXPECT_NE(run.err.find(c.line), std::string::npos) << i << run.err;
        }
    }
    EXPECT_NE(run.err.find("[AI] Response status=429 <unknown status code> in 0s\n"),
              std::string::npos);
    EXPECT_NE(run.err.find("[AI] Response status=200 OK in 0s\n"), std::string::npos);
}

TEST_F(AiClientTest, RefusedConnectionGivesTheConnectionText) {
    // A port that was free a moment ago: nothing listens there.
    std::string url = fake_->base_url();
    fake_.reset();
    setenv("HARLUN_MAKER_SERVICE_URL", url.c_str(), 1);
    auto run = harness({{"chat_with_ai", {{"message", "b"}}}});
    EXPECT_EQ(err_of(run.answers[0]), "AI 服务连接失败: 无法连接到服务器。请检查网络连接。");
    EXPECT_NE(run.err.find("s: kind=timeout=false, connect=true, msg="), std::string::npos)
        << run.err;
}

TEST_F(AiClientTest, TimeOutEndsTheCallWithTheTimeOutText) {
    fake_->script(Json::array({{{"silent", true}}, {{"content", "late"}, {"hold", "body"}}}));
    ai::AiConfig config{fake_->base_url() + "/api/ai/chat/completions", "m"};
    testing::internal::CaptureStderr();
    auto r = ai::call_ai_chat(config, {{"user", "a"}}, 0.5, 10, 1);
    // The head arrives, then the body stalls: a body-read failure, not a send failure.
    auto cut = ai::call_ai_chat(config, {{"user", "a"}}, 0.5, 10, 1);
    std::string err = testing::internal::GetCapturedStderr();
    fake_->release();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "AI 服务响应超时，请稍后重试");
    EXPECT_NE(err.find("s: kind=timeout=true, connect=false, msg="), std::string::npos) << err;
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().starts_with("解析AI响应失败: ")) << cut.error();
}

TEST_F(AiClientTest, OverrideMustBeHttpsOrLoopbackAndUserInfoIsMasked) {
    setenv("HARLUN_MAKER_SERVICE_URL", "http://example.com", 1);
    testing::internal::CaptureStderr();
    auto c = ai::get_ai_config();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->endpoint, "https://api.harlunai.com/api/ai/chat/completions");
    EXPECT_NE(err.find("HARLUN_MAKER_SERVICE_URL ignored"), std::string::npos);

    setenv("HARLUN_MAKER_SERVICE_URL", "https://user:secret@ai.example.com/", 1);
    testing::internal::CaptureStderr();
    c = ai::get_ai_config();
    err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->endpoint, "https://user:secret@ai.example.com/api/ai/chat/completions");
    EXPECT_EQ(err.find("secret"), std::string::npos) << err;
    EXPECT_NE(err.find("url=https://***@ai.example.com/api/ai/chat/completions"), std::string::npos)
        << err;
}

TEST_F(AiClientTest, AiCallsInFlightDelayNoOtherCommand) {
    fake_->set_default({{"content", "迟到"}, {"hold", "head"}});
    // More held calls than the task pool starts with.
    constexpr int kHeld = 9;
    std::vector<std::future<dispatch::Answer>> answers;
    for (int i = 0; i < kHeld; ++i) {
        auto p = std::make_shared<std::promise<dispatch::Answer>>();
        answers.push_back(p->get_future());
        dispatch::Call call{"chat_with_ai", Json{{"message", std::to_string(i)}}, &app_};
        ASSERT_TRUE(dispatch::dispatch_command(std::move(call),
                                               [p](dispatch::Answer a) { p->set_value(a); }));
    }
    EXPECT_EQ(fake_->await_held(kHeld), kHeld);
    // While every one of them waits, an ordinary command and another task answer at once.
    EXPECT_EQ(call_err("load_compass_result"), "暂无诊断记录");
    set_setting("enable_ai", "false");
    EXPECT_EQ(call_err("chat_with_ai", R"({"message":"x"})"), "AI功能未启用，请在设置中开启");
    for (auto& f : answers)
        EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    fake_->release();
    for (auto& f : answers) {
        auto a = f.get();
        ASSERT_TRUE(a) << a.error();
        EXPECT_EQ(*a, "\"迟到\"");
    }
}

}  // namespace
}  // namespace pos::test
