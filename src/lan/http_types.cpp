#include "lan/http_types.hpp"

#include <cstdio>

#include "core/text.hpp"

namespace pos::lan {

namespace {
const std::string* find_header(const Headers& hs, std::string_view name) {
    for (const auto& [k, v] : hs)
        if (k == name) return &v;
    return nullptr;
}

// A reply that cannot be written as JSON (invalid UTF-8 in a text) is the server's fault.
Reply dump_or_500(const auto& body, unsigned status) {
    auto text = dump_compact(body);
    if (!text) return internal_error_reply("Failed to serialize response: " + text.error());
    return json_text_reply(std::move(*text), status);
}
}  // namespace

const std::string* Request::header(std::string_view name) const {
    return find_header(headers, name);
}

const std::string* Reply::header(std::string_view name) const {
    return find_header(headers, name);
}

void Reply::set_header(std::string name, std::string value) {
    for (auto& [k, v] : headers)
        if (k == name) {
            v = std::move(value);
            return;
        }
    headers.emplace_back(std::move(name), std::move(value));
}

Reply error_reply(const ApiError& e) {
    OJson body;
    body["success"] = false;
    body["error"] = e.message;
    return dump_or_500(body, e.status);
}

Reply internal_error_reply(std::string_view detail) {
    std::fprintf(stderr, "LAN internal error: %s\n", escape_for_log(detail).c_str());
    std::fflush(stderr);
    return error_reply({500, kUnavailable});
}

Reply unsupported_media_reply() {
    return error_reply({415, "请求格式不支持"});
}

Reply json_reply(const OJson& body, unsigned status) {
    return dump_or_500(body, status);
}

Reply json_reply(const Json& body, unsigned status) {
    return dump_or_500(body, status);
}

Reply json_text_reply(std::string text, unsigned status) {
    Reply r;
    r.status = status;
    r.content_type = "application/json";
    r.body = std::move(text);
    return r;
}

Reply text_reply(unsigned status, std::string text) {
    Reply r;
    r.status = status;
    r.content_type = "text/plain; charset=utf-8";
    r.body = std::move(text);
    return r;
}

Reply empty_reply(unsigned status) {
    Reply r;
    r.status = status;
    return r;
}

}  // namespace pos::lan
