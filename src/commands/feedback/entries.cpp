// Desktop command entries of the feedback family.
#include "commands/feedback/feedback.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::feedback {

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    r.add("submit_feedback", &submit_feedback, text("feedbackType"), text("feedbackContent"),
          opt_text("feedbackContact"));
}

}  // namespace pos::commands::feedback
