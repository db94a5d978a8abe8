/*
 * Builds the feedback as JSON and posts it to the maker's service in a single request. Getting no
 * response at all is an error, while a response with a refusing status is still a result, with
 * success false.
 */
#include "commands/feedback/feedback.hpp"

#include "core/record_json.hpp"
#include "net/http_client.hpp"
#include "platform/config.hpp"

namespace pos::commands::feedback {

std::string feedback_body(const std::string& type, const std::string& content,
                          const std::optional<std::string>& contact) {
    OJson body;
    body["contact"] = opt_json(contact);
    body["content"] = content;
    body["type"] = type;
    // Bytes that are not valid UTF-8 become the replacement character; the default strict handler
    // would throw on them.
    return body.dump(-1, ' ', false, OJson::error_handler_t::replace);
}

Result<FeedbackResult> submit_feedback(std::string feedback_type, std::string feedback_content,
                                       std::optional<std::string> feedback_contact) {
    auto client = POS_TRY(net::create_http_client());
    net::Request request;
    request.method = "POST";
    request.url = config::maker_service_base_url() + "/api/license/feedback";
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = feedback_body(feedback_type, feedback_content, feedback_contact);
    net::Exchange e = client.exchange(request);
    // The failure is dereferenced only here, where no response came.
    if (!e.response) return fail("提交失败: " + net::failure_text(*e.failure, "反馈服务"));
    // Only the status counts; a body that fails to arrive after it changes nothing.
    return FeedbackResult{e.response->success()};
}

}  // namespace pos::commands::feedback
