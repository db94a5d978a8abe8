/*
 * Builds replies as plain values and looks up their headers. JSON bodies pass through one
 * serializer step, which turns a failed dump into an internal error; that error is logged and
 * answered through error_reply, which serializes again. The loop ends there because the second
 * body holds only a fixed text.
 */
#include "lan/http_types.hpp"

#include <cstdio>

#include "core/text.hpp"
#include "db/sqlite.hpp"

namespace pos::lan {

namespace {
// Compares exactly, so the name must be in lower case. The pointer refers into the list and is
// good only until the headers change.
const std::string* find_header(const Headers& hs, std::string_view name) {
    for (const auto& [k, v] : hs)
        if (k == name) return &v;
    return nullptr;
}

// A reply that cannot be written as JSON (invalid UTF-8 in a text) is the server's fault.
HttpReply dump_or_500(const auto& body, unsigned status) {
    auto text = dump_compact(body);
    if (!text) return internal_error_reply("Failed to serialize response: " + text.error());
    return json_text_reply(std::move(*text), status);
}
}  // namespace

const std::string* Request::header(std::string_view name) const {
    return find_header(headers, name);
}

const std::string* HttpReply::header(std::string_view name) const {
    return find_header(headers, name);
}

// Overwrites the first entry of that name, so repeated calls leave one header, not two.
void HttpReply::set_header(std::string name, std::string value) {
    for (auto& [k, v] : headers)
        if (k == name) {
            v = std::move(value);
            return;
        }
    headers.emplace_back(std::move(name), std::move(value));
}

HttpReply error_reply(const ApiError& e) {
    OJson body;
    body["success"] = false;
    body["error"] = e.message;
    // If e.message cannot be serialized, this reply is the fallback 500, not e.status.
    HttpReply reply = dump_or_500(body, e.status);
    if (e.retry_after > 0) reply.set_header("retry-after", std::to_string(e.retry_after));
    return reply;
}

HttpReply internal_error_reply(const Error& detail) {
    std::fprintf(stderr, "LAN internal error: %s\n", escape_for_log(detail).c_str());
    std::fflush(stderr);
    if (db::fault_of(detail).kind == db::Fault::busy) {
        // The store stayed locked through the whole wait: nothing was written, and the same
        // request (a cart with its key) is welcome again shortly.
        return error_reply({503, kStoreBusy, 1});
    }
    return error_reply({500, kUnavailable});
}

HttpReply unsupported_media_reply() {
    return error_reply({415, "请求格式不支持"});
}

HttpReply json_reply(const OJson& body, unsigned status) {
    return dump_or_500(body, status);
}

HttpReply json_reply(const Json& body, unsigned status) {
    return dump_or_500(body, status);
}

// The text is not checked here, so the caller must pass complete JSON.
HttpReply json_text_reply(std::string text, unsigned status) {
    HttpReply r;
    r.status = status;
    r.content_type = "application/json";
    r.body = std::move(text);
    return r;
}

HttpReply text_reply(unsigned status, std::string text) {
    HttpReply r;
    r.status = status;
    r.content_type = "text/plain; charset=utf-8";
    r.body = std::move(text);
    return r;
}

HttpReply empty_reply(unsigned status) {
    HttpReply r;
    r.status = status;
    return r;
}

}  // namespace pos::lan
