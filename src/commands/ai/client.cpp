// The client of the maker's AI service: one request per call, no retry, no pooling.
#include <chrono>
#include <cstdio>

#include "commands/ai/ai.hpp"
#include "commands/settings/settings.hpp"
#include "db/store.hpp"
#include "net/http_client.hpp"
#include "platform/config.hpp"

namespace pos::commands::ai {
namespace {

// The cast truncates, so 1.9 seconds is logged as 1.
long long whole_seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

// The error of a reply that could not be read or has the wrong shape; an empty optional when
// the content was read.
Result<std::optional<std::string>> read_content(const std::string& body) {
    auto parsed = parse_json(body);
    if (!parsed) return fail(parsed.error());
    const Json& j = *parsed;
    if (!j.is_object()) return fail("invalid type: expected a JSON object");
    auto choices = j.find("choices");
    if (choices == j.end()) return fail("missing field `choices`");
    if (!choices->is_array()) return fail("invalid type: `choices` is not an array");
    // No choices is a readable reply without an answer, not a malformed one: call_ai_chat reports
    // it as an empty response instead of a parse error.
    if (choices->empty()) return std::optional<std::string>{};
    const Json& first = (*choices)[0];
    // The key is tested before the lookup because operator[] on a const JSON object must not be
    // given an absent key.
    if (!first.is_object() || !first.contains("message"))
        return fail("missing field `message` in the first choice");
    const Json& m = first["message"];
    if (!m.is_object() || !m.contains("content"))
        return fail("missing field `content` in the first choice's message");
    // A null content ends here as well, as a type error.
    if (!m["content"].is_string()) return fail("invalid type: `content` is not a string");
    return std::optional<std::string>(m["content"].get<std::string>());
}

}  // namespace

void log_line(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Found by argument-dependent lookup, this conversion is what lets chat_request_body assign the
// whole message vector to a JSON value.
void to_json(OJson& j, const ChatMessage& m) {
    j = OJson{{"role", m.role}, {"content", m.content}};
}

std::string mask_userinfo(std::string_view url) {
    auto scheme = url.find("://");
    std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    // The search for @ stops at the path, query or fragment, where the sign has no special
    // meaning.
    auto end = url.find_first_of("/?#", start);
    std::string_view authority =
        url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // The last @ is the separator, so a password that itself holds an @ is masked in full.
    auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, start)) + "***" + std::string(url.substr(start + at));
}

Result<AiConfig> get_ai_config() {
    // Both settings on one connection; a store that cannot be read has AI switched off.
    auto conn = db::get_connection();
    if (!conn) {
        log_line("[AI] enable_ai = false");
        return fail(std::string(kAiDisabled));
    }
    return get_ai_config(*conn);
}

Result<AiConfig> get_ai_config(db::Connection& conn) {
    auto setting = [&](std::string_view key) { return settings::get_setting(conn, key); };
    std::string enabled = setting("enable_ai").value_or("false");
    log_line("[AI] enable_ai = " + enabled);
    // Only the exact text "true" switches AI on. An absent setting counts as "false", and so does
    // any other spelling.
    if (enabled != "true") return fail(std::string(kAiDisabled));
    AiConfig config;
    config.endpoint = config::maker_service_base_url() + std::string(kChatPath);
    config.model = setting("ai_model").value_or(std::string(kDefaultModel));
    log_line("[AI] config OK: url=" + mask_userinfo(config.endpoint) + ", model=" + config.model);
    return config;
}

std::string chat_request_body(const std::string& model, const std::vector<ChatMessage>& messages,
                              double temperature, std::int64_t max_tokens) {
    OJson body;
    body["model"] = model;
    body["messages"] = messages;
    body["temperature"] = temperature;
    body["max_tokens"] = max_tokens;
    // Invalid UTF-8 in a text is written as U+FFFD rather than failing the request.
    return body.dump(-1, ' ', false, OJson::error_handler_t::replace);
}

// Sends one request and turns each outcome into either the cleaned answer or a message for the
// user. It blocks until the exchange ends, so callers release their database connection first.
Result<std::string> call_ai_chat(const AiConfig& config, std::vector<ChatMessage> messages,
                                 double temperature, std::int64_t max_tokens,
                                 std::uint64_t timeout_secs) {
    std::string body = chat_request_body(config.model, messages, temperature, max_tokens);
    net::ClientSettings settings;
    settings.total_timeout = std::chrono::seconds(timeout_secs);
    auto client = net::make_client(settings);
    if (!client) return fail(client.error());

    net::Request request;
    request.method = "POST";
    request.url = config.endpoint;
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(body);
    // This clock only serves the failure line below; when a head arrived, the exchange brings its
    // own time.
    auto start = std::chrono::steady_clock::now();
    net::Exchange ex = client->exchange(request);

    // Without a response the failure must be set, as it is dereferenced at once. Both can be
    // present together, when the head arrived but the body broke off.
    if (!ex.response) {
        const net::SendFailure& f = *ex.failure;
        bool is_timeout = f.kind == net::FailureKind::timeout;
        bool is_connect = f.kind == net::FailureKind::connect;
        log_line("[AI] Request failed after " +
             std::to_string(whole_seconds(std::chrono::steady_clock::now() - start)) +
             "s: kind=timeout=" + (is_timeout ? "true" : "false") +
             ", connect=" + (is_connect ? "true" : "false") + ", msg=" + f.message);
        if (is_timeout) return fail("AI 服务响应超时，请稍后重试");
        if (is_connect) return fail("AI 服务连接失败: 无法连接到服务器。请检查网络连接。");
        return fail("AI 服务请求失败: " + f.message + "。请检查网络连接。");
    }

    const net::Response& response = *ex.response;
    const long code = response.status;
    const std::string status = net::status_text(code);
    log_line("[AI] Response status=" + status + " in " + std::to_string(whole_seconds(ex.head_after)) +
         "s");
    // A body cut off after the head reads as the text received so far where only the text is
    // shown; the reply itself must be whole.
    auto body_text = [&] {
        if (ex.failure) return std::string();
        return net::decode_body_text(response.body, response.header("Content-Type"));
    };
    // These three codes are handled before the general range test, which would otherwise report
    // them with the bare status and body.
    if (code == 429) {
        // The service uses 429 for two cases, told apart by the body: text containing "上限" means
        // the daily quota is used up, anything else means requests come too fast.
        if (body_text().find("上限") != std::string::npos)
            return fail("今日 AI 请求已达上限，请明天再试");
        return fail("AI 请求过于频繁，请稍后再试");
    }
    if (code == 503) return fail("AI 服务暂时不可用，请稍后重试");
    if (code == 504) return fail("AI 服务响应超时，请稍后重试");
    if (code < 200 || code > 299) {
        std::string text = body_text();
        log_line("[AI] Error response status=" + status + ": " + text);
        return fail("AI 服务返回错误 (" + status + "): " + text);
    }
    // Tested before the body is parsed, so the error names the broken transfer rather than a JSON
    // syntax error.
    if (ex.failure) {
        log_line("[AI] JSON parse error: " + ex.failure->message);
        return fail("解析AI响应失败: " + ex.failure->message);
    }
    auto content = read_content(body_text());
    if (!content) {
        log_line("[AI] JSON parse error: " + content.error());
        return fail("解析AI响应失败: " + content.error());
    }
    // The result holds an optional, hence the double dereference below. Only a missing choice is
    // caught here: content that is an empty string, or nothing but think blocks, is returned as an
    // empty answer.
    if (!*content) return fail("AI响应为空");
    return strip_think_tags(trim_unicode(**content));
}

// dump throws on text that is not valid UTF-8. The prompt then goes out without the data instead
// of the command failing, so an empty return means the value could not be written.
std::string prompt_json(const Json& value) {
    try {
        return value.dump();
    } catch (const std::exception&) {
        return {};
    }
}

// The generic word for a store stands in when no name is set, so the prompts still read as
// sentences.
std::string prompt_store_name() {
    return settings::get_setting("store_name").value_or("门店");
}

}  // namespace pos::commands::ai
