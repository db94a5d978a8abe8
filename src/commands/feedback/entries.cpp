// Command entries of the feedback family, with its face on the LAN bridge.
#include "commands/feedback/feedback.hpp"
#include "core/text.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::feedback {

namespace {

// The page holds feedback to 500 characters; a device is held to the same before anything is
// sent.
constexpr std::size_t kMaxContent = 500;

}  // namespace

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    const auto content = text("feedbackContent").lan_keys("content", "feedback_content");
    r.add("submit_feedback", &submit_feedback,
          text("feedbackType").lan_keys("type", "feedback_type").or_default("suggestion"), content,
          opt_text("feedbackContact").lan_keys("contact", "feedback_contact"))
        .lan(LanReply::value_fail)
        .pre_check([content](const Call& call) -> std::optional<LanResult> {
            auto text = read_arg(call, content);
            if (text && utf8_char_count(*text) > kMaxContent)
                return LanResult{200, Json{{"success", false}, {"error", "反馈内容不能超过500字"}}};
            return std::nullopt;
        })
        .lan_slow();
}

}  // namespace pos::commands::feedback
