// Command entries of the feedback family, with its face on the LAN bridge.
#include "commands/feedback/feedback.hpp"
#include "core/text.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::feedback {

namespace {

// The page holds feedback to 500 characters; a device is held to the same before anything is
// sent.
constexpr std::size_t kMaxContent = 500;

// LAN: the content as a text (empty when absent or not one), refused above the limit.
Result<std::string> lan_content(const Json* v) {
    std::string text = dispatch::lan_read::arg_string(v).value_or("");
    if (utf8_char_count(text) > kMaxContent) return fail("反馈内容不能超过500字");
    return text;
}

}  // namespace

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    // For the store's staff: the shared guest account only reads.
    r.add("submit_feedback", &submit_feedback,
          text("feedbackType").lan_keys("type", "feedback_type").or_default("suggestion"),
          text("feedbackContent").lan_keys("content", "feedback_content").lan_convert(&lan_content),
          opt_text("feedbackContact").lan_keys("contact", "feedback_contact"))
        .lan(LanReply::value_fail)
        .lan_slow()
        .task()
        .staff_only()
        .writes();
}

}  // namespace pos::commands::feedback
