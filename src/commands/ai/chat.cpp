// The store assistant chat: one answer per question; the caller keeps the history.
#include "commands/ai/ai.hpp"
#include "core/bounds.hpp"

namespace pos::commands::ai {
namespace {

// The earlier turns, or nothing when the text is not an array of {role, content} texts.
std::optional<std::vector<ChatMessage>> read_turns(const std::string& context) {
    auto parsed = parse_json(context);
    // A parse failure and a document that is not an array end the same way, as nothing, while an
    // empty array gives an empty list of turns.
    if (!parsed || !parsed->is_array()) return std::nullopt;
    std::vector<ChatMessage> turns;
    for (const auto& t : *parsed) {
        if (!t.is_object()) return std::nullopt;
        auto role = t.find("role");
        auto content = t.find("content");
        // One bad entry drops the whole history, so the model never sees a conversation with gaps.
        // The end tests come first because role and content may only be dereferenced once found.
        if (role == t.end() || content == t.end() || !role->is_string() || !content->is_string())
            return std::nullopt;
        turns.push_back({role->get<std::string>(), content->get<std::string>()});
    }
    return turns;
}

}  // namespace

Result<std::string> chat_with_ai(std::string message, std::optional<std::string> context) {
    if (!bounds::clean_text(message, bounds::kLongTextMax)) return fail("消息内容无效");
    AiConfig config = POS_TRY(get_ai_config());
    std::string store_name = prompt_store_name();
    // The names and the bindings pair up by position, so both lists change together.
    const auto [role, keywords] = get_industry_ai_values("system_role", "domain_keywords");
    std::vector<ChatMessage> messages;
    messages.push_back({"system", "你是" + store_name + "的" + role + "。你擅长" + keywords +
                                      "等领域。请用专业且友好的语气回答问题。回答要简洁实用，"
                                      "适合门店日常使用。"});
    // The turns go between the system text and the new question, keeping the conversation in
    // order. An unreadable context is ignored and the question is still answered.
    if (context) {
        if (auto turns = read_turns(*context))
            messages.insert(messages.end(), turns->begin(), turns->end());
    }
    messages.push_back({"user", std::move(message)});
    return call_ai_chat(config, std::move(messages), 0.7, 1024, 120);
}

}  // namespace pos::commands::ai
