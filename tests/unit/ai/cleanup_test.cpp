// The pure functions of the AI family: reply clean-up, JSON extraction with its console lines,
// the industry alias table, status texts, body decoding and the base-address override rule.
#include <gtest/gtest.h>

#include "commands/ai/ai.hpp"
#include "net/http_client.hpp"
#include "platform/config.hpp"

namespace pos::commands::ai {
namespace {

// A block runs from an opening tag to the first matching close, which the nested case shows:
// removal stops at the inner </think> and leaves "b</think>c". Unpaired tags and uppercase tags
// stay as they are. The result is trimmed, including the ideographic space U+3000 and the no-break
// space U+00A0.
TEST(StripThinkTags, RemovesClosedBlocksOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<think>a</think>答案", "答案"},
        {"<thinking>第一行\n第二行</thinking>\n\n答案", "答案"},
        {"<reasoning>r</reasoning> x <think>y</think>z", "x z"},
        {"<think>a", "<think>a"},
        {"a</think>b", "a</think>b"},
        {"<THINK>a</THINK>b", "<THINK>a</THINK>b"},
        {"<think><think>a</think>b</think>c", "b</think>c"},
        {"\u3000 结果 \u00A0\n", "结果"},
        {"<think>x</think>", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(strip_think_tags(in), out) << in;
}

struct ExtractCase {
    std::string in;
    std::optional<std::string> out;
    std::string lines;  // standard error, exactly
};

// A cut-off object is cut just after a comma, stripped of trailing commas and closed again. In
// {"a": 1, "b": [1, 2 the last comma is at index 16, so the cut is at 17, and one ] and one }
// complete it. The depths in the messages cover the whole input, including what the cut drops: in
// the case with "d" the brace after the cut still counts, so depth=2 adds one } too many, the
// parse fails and the result is nullopt.
TEST(ExtractJson, TakesRepairsOrGivesUpAsTheStepsSay) {
    // Shared by the two inputs of 8 characters that have one open brace, no open bracket and no
    // comma to cut at, so no attempt line comes before it.
    const std::string cannot1 = "[JSON提取] 无法修复截断的JSON (depth=1, bracket_depth=0, len=8)\n";
    const std::vector<ExtractCase> cases = {
        {"  {\"a\":1}  ", "{\"a\":1}", ""},
        {"```json\n{\"a\":1}\n```", "{\"a\":1}", ""},
        {"```\n{\"a\":1}", "{\"a\":1}", ""},
        {"{\"a\": +5}", "{\"a\": 5}", ""},
        {"{\"a\": +5", std::nullopt, cannot1},
        {"{\"a\": [1,2,],}", "{\"a\": [1,2]}", ""},
        {R"({"a": "x,}", "b": [1,]})", R"({"a": "x}", "b": [1]})", ""},
        {"好的，结果如下：{\"a\":1} 以上。", "{\"a\":1}", ""},
        {"x {\"a\":1}{\"b\":2}", "{\"a\":1}", ""},
        {R"({"a": 1, "b": [1, 2)", R"({"a": 1, "b": [1]})",
         "[JSON提取] 尝试截断修复: cut at 17, depth=1, bracket_depth=1\n[JSON提取] 截断修复成功\n"},
        {R"({"a": 1,, "b")", R"({"a": 1})",
         "[JSON提取] 尝试截断修复: cut at 9, depth=1, bracket_depth=0\n[JSON提取] 截断修复成功\n"},
        {R"({"a": "x)", std::nullopt, cannot1},
        {"[1, 2", std::nullopt, ""},
        {R"({"a": {"b": 1}, "c": [1, {"d": "x)", std::nullopt,
         "[JSON提取] 尝试截断修复: cut at 24, depth=2, bracket_depth=1\n"
         "[JSON提取] 修复后解析失败，前300字符: {\"a\": {\"b\": 1}, \"c\": [1]}}\n"
         "[JSON提取] 无法修复截断的JSON (depth=2, bracket_depth=1, len=33)\n"},
        {R"(前言 {"a": "x\"}"})", std::nullopt, ""},
        {R"({"a": 1], "b": 2)", std::nullopt,
         "[JSON提取] 尝试截断修复: cut at 9, depth=1, bracket_depth=-1\n"
         "[JSON提取] 修复后解析失败，前300字符: {\"a\": 1]}\n"
         "[JSON提取] 无法修复截断的JSON (depth=1, bracket_depth=-1, len=16)\n"},
        {"没有JSON", std::nullopt, ""},
        {"42", "42", ""},
    };
    for (const auto& c : cases) {
        // The capture covers a single call, so its lines are compared with that case alone. It has
        // to be ended before the next one starts, as gtest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        auto r = extract_json(c.in);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, c.out) << c.in;
        EXPECT_EQ(err, c.lines) << c.in;
    }
}

// Case and spaces count: "spa" and "SPA" are known, while "Spa" and " SPA" fall back to 美容, as do
// a missing value and an empty one.
TEST(NormalizeIndustryType, ExactAliasesOnly) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, "美容"}, {"", "美容"},         {"beauty", "美容"},
        {"spa", "SPA"},         {"SPA", "SPA"},       {"Spa", "美容"},
        {"SPA养生馆", "美容"},  {"spa养生馆", "SPA"}, {"美甲", "美甲美睫纹绣"},
        {"美容院", "美容"},     {" SPA", "美容"},     {"轻医美", "医美"},
        {"茶艺", "茶道馆"},     {"宠物店", "宠物店"}, {"宠物", "宠物美容"},
        {"私教", "健身"},       {"头疗", "头疗康养"}, {"comprehensive", "综合门店"},
    };
    for (const auto& [in, out] : cases) {
        std::optional<std::string_view> v;
        // The view points into the string held by cases, which outlives the call.
        if (in) v = *in;
        EXPECT_EQ(normalize_industry_type(v), out) << in.value_or("(none)");
    }
    // These names must map to themselves, so that normalizing a value a second time changes
    // nothing.
    for (const char* name :
         {"美容",     "医美",     "皮肤管理",   "美发",     "美甲美睫纹绣", "半永久纹绣",
          "SPA",      "足浴按摩", "瑜伽普拉提", "健身",     "宠物美容",     "摄影写真",
          "综合门店", "化妆造型", "口腔牙科",   "中医康养", "洗脸吧",       "头疗康养",
          "心灵疗愈", "汗蒸汤泉", "茶道馆",     "宠物店"})
        EXPECT_EQ(normalize_industry_type(std::string_view(name)), name);
}

// The whole text is compared, which fixes the key order as model, messages, temperature,
// max_tokens rather than alphabetical. Chinese text stays as it is, while newlines and quotes are
// escaped as JSON requires.
TEST(ChatRequestBody, KeyOrderCompactUnescaped) {
    EXPECT_EQ(
        chat_request_body("m", {{"system", "a"}, {"user", "b"}}, 0.5, 2048),
        R"({"model":"m","messages":[{"role":"system","content":"a"},{"role":"user","content":"b"}],"temperature":0.5,"max_tokens":2048})");
    EXPECT_EQ(
        chat_request_body("模型", {{"user", "你好\n\"引\""}}, 0.7, 1),
        "{\"model\":\"模型\",\"messages\":[{\"role\":\"user\",\"content\":\"你好\\n\\\"引\\\"\"}],"
        "\"temperature\":0.7,\"max_tokens\":1}");
}

// Unlike the chat body, the keys come out sorted. A whole real keeps its ".0", so 1280.0 does not
// turn into an integer, and text that is not valid UTF-8 gives an empty string.
TEST(PromptJson, SortedCompactWholeRealsAndEmptyOnInvalidText) {
    Json j = {{"b", 1280.0}, {"a", "店"}, {"c", 3}};
    EXPECT_EQ(prompt_json(j), R"({"a":"店","b":1280.0,"c":3})");
    EXPECT_EQ(prompt_json(Json{{"a", "\xff"}}), "");
}

// Each of these Chinese characters takes three bytes in UTF-8, so two of them are 6 bytes. A limit
// beyond the end returns the whole text.
TEST(FirstChars, CountsCharactersNotBytes) {
    EXPECT_EQ(first_chars("门店经营", 2), "门店");
    EXPECT_EQ(first_chars("ab", 5), "ab");
}

TEST(MaskUserinfo, HidesCredentialsOnly) {
    EXPECT_EQ(mask_userinfo("https://u:p@h.example/x"), "https://***@h.example/x");
    // An @ after the first slash of the path is not userinfo, so this address stays unchanged.
    EXPECT_EQ(mask_userinfo("https://h.example/x@y"), "https://h.example/x@y");
    EXPECT_EQ(mask_userinfo("http://127.0.0.1:9/api"), "http://127.0.0.1:9/api");
}

}  // namespace
}  // namespace pos::commands::ai

namespace pos::net {
namespace {

TEST(StatusText, StandardPhraseOrUnknown) {
    EXPECT_EQ(status_text(503), "503 Service Unavailable");
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(413), "413 Content Too Large");
    // A code without a standard phrase keeps its number and gets a placeholder.
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

TEST(DecodeBodyText, CharsetOfTheContentTypeAndReplacement) {
    EXPECT_EQ(decode_body_text("\xb4\xed\xce\xf3", "text/plain; charset=GBK"), "错误");
    // The charset name may be quoted, and gb2312 decodes the same bytes as GBK does.
    EXPECT_EQ(decode_body_text("\xb4\xed\xce\xf3", "text/plain; charset=\"gb2312\""), "错误");
    EXPECT_EQ(decode_body_text("caf\xe9", "text/plain;charset=ISO-8859-1"), "café");
    EXPECT_EQ(decode_body_text("好", std::nullopt), "好");
    // The literal is split because a hex escape takes every hex digit that follows: written
    // together, the b would become part of \xff.
    EXPECT_EQ(decode_body_text("a\xff"
                               "b",
                               "application/json"),
              "a\uFFFDb");
    // These are the first two of the three bytes of 好; the cut-off sequence becomes one
    // replacement character, not two.
    EXPECT_EQ(decode_body_text("a\xe5\xa5", std::nullopt), "a\uFFFD");
    EXPECT_EQ(decode_body_text("x", "text/plain; charset=no-such-set"), "x");
}

}  // namespace
}  // namespace pos::net

namespace pos::config {
namespace {

TEST(MakerServiceUrl, HttpsOrLoopbackHttpOnly) {
    for (const char* ok : {"https://ai.example.com", "https://u@x.example/",
                           "http://127.0.0.1:8080", "http://[::1]:9", "http://localhost:1/"})
        EXPECT_TRUE(acceptable_maker_service_url(ok)) << ok;
    for (const char* no : {"http://example.com", "http://127.0.0.1.evil.com", "ftp://127.0.0.1",
                           "http://localhost.example", "https://", "127.0.0.1:80"})
        EXPECT_FALSE(acceptable_maker_service_url(no)) << no;
}

TEST(MakerServiceUrl, DefaultIsTheOriginAndOverrideDropsTrailingSlash) {
    // Cleared first so that a value from the caller's environment cannot hide the default, and
    // again at the end because the environment is shared by the whole process. The two differing
    // answers also show that the address is not cached after the first call.
    unsetenv("HARLUN_MAKER_SERVICE_URL");
    EXPECT_EQ(maker_service_base_url(), std::string(kMakerServiceOrigin));
    setenv("HARLUN_MAKER_SERVICE_URL", "http://127.0.0.1:5/", 1);
    EXPECT_EQ(maker_service_base_url(), "http://127.0.0.1:5");
    unsetenv("HARLUN_MAKER_SERVICE_URL");
}

}  // namespace
}  // namespace pos::config
