// Staff feedback posted to the maker's service; nothing is kept locally.
#pragma once

#include <optional>
#include <string>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"

namespace pos::commands::feedback {

struct FeedbackResult {
    bool success = false;

    static constexpr auto fields() {
        using R = FeedbackResult;
        return std::tuple{field("success", &R::success)};
    }
};

// The request body: {"contact","content","type"} in that order, contact null when not given.
std::string feedback_body(const std::string& type, const std::string& content,
                          const std::optional<std::string>& contact);

// Posts the texts unchanged; success when the service answers 2xx.
Result<FeedbackResult> submit_feedback(std::string feedback_type, std::string feedback_content,
                                       std::optional<std::string> feedback_contact);

}  // namespace pos::commands::feedback
