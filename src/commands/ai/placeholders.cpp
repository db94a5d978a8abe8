// AI commands whose features are not built: they read their arguments, touch nothing and
// return a fixed result.
#include "commands/ai/ai.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/record_json.hpp"

namespace pos::commands::ai {

Result<ConversationMessage> send_ai_message(std::string, std::string) {
    return ConversationMessage{new_uuid(), "assistant", "AI功能开发中，敬请期待。", now_text()};
}
Result<std::string> ask_about_customer(std::string, std::string) {
    return std::string("AI客户分析功能开发中。");
}
Result<std::string> generate_daily_briefing() {
    return std::string("AI日报功能开发中。");
}
Result<std::vector<AiInsight>> get_ai_insights() {
    return std::vector<AiInsight>{};
}
Result<std::vector<AiConversation>> get_ai_conversations() {
    return std::vector<AiConversation>{};
}
Result<Json> get_schedule_suggestions() {
    return Json::array();
}
Status delete_ai_conversation(std::string) {
    return ok();
}
Result<std::string> generate_marketing_plan() {
    return std::string("AI营销方案生成功能开发中。");
}

}  // namespace pos::commands::ai
