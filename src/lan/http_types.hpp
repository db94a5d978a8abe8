// The LAN service's request and reply as plain values, so that route handlers are ordinary
// functions that build without the HTTP library.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"

namespace pos::lan {

using Headers = std::vector<std::pair<std::string, std::string>>;  // names in lower case

struct Request {
    std::string method;  // "GET", "POST", ...
    std::string path;    // the target's path, still percent-encoded
    std::string query;   // after the '?', empty when none
    Headers headers;
    std::string body;
    std::string peer;                           // the TCP peer's address
    std::map<std::string, std::string> params;  // path parameters of the matched route

    // The first value of a header (name in lower case), if any.
    const std::string* header(std::string_view name) const;
};

struct HttpReply {
    unsigned status = 200;
    std::string content_type;  // empty: no content-type header
    std::string body;
    Headers headers;
    // A file to stream instead of body (static files); its size is the content length.
    std::optional<std::filesystem::path> file;

    void set_header(std::string name, std::string value);
    const std::string* header(std::string_view name) const;
};

// Work a handler hands to the pool of slow handlers (waits of minutes on the network), so that
// the database thread that found it is free again at once; its reply is the answer.
struct SlowWork {
    std::function<HttpReply()> run;
};
// What a route handler answers: its reply, or the slow work that makes it.
using RouteAnswer = std::variant<HttpReply, SlowWork>;

// A handler's failure: answered with its status and {"success": false, "error": message},
// and a Retry-After header of the seconds given (a login refused by its pace).
struct ApiError {
    std::uint16_t status;
    std::string message;
    std::uint32_t retry_after = 0;
};

template <class T>
using ApiResult = std::expected<T, ApiError>;

// The two failure texts every road shares: the store or a file could not be reached, a read failed.
inline constexpr const char* kUnavailable = "服务暂时不可用";
inline constexpr const char* kQueryFailed = "查询失败";

inline std::unexpected<ApiError> api_fail(std::uint16_t status, std::string message) {
    return std::unexpected<ApiError>(ApiError{status, std::move(message)});
}

HttpReply error_reply(const ApiError& e);
// The store stayed locked through a whole wait (db::Fault::busy): 503 with Retry-After.
inline constexpr const char* kStoreBusy = "数据库正忙，请稍后重试";

// A fault of the service itself: the detail goes to the log (escaped), the device gets only
// 500 with kUnavailable; or, when the detail is the store's busy fault (db::fault_of), 503 with
// kStoreBusy and Retry-After. Every road that turns a store failure into a reply passes here.
HttpReply internal_error_reply(const Error& detail);
// 415 {"success": false, "error": "请求格式不支持"}: a POST body that is neither JSON nor, where
// the route takes uploads, form data. No cross-site form can send a body this service reads.
HttpReply unsupported_media_reply();
// A record or free object as "application/json".
HttpReply json_reply(const OJson& body, unsigned status = 200);
HttpReply json_reply(const Json& body, unsigned status = 200);
// A JSON text already written (core/json_writer.hpp).
HttpReply json_text_reply(std::string text, unsigned status = 200);
HttpReply text_reply(unsigned status, std::string text);
HttpReply empty_reply(unsigned status);

template <class T>
HttpReply reply_of(const ApiResult<T>& r) {
    if (!r) return error_reply(r.error());
    return json_reply(OJson(*r));
}

// A Result's failure as an ApiError of the status, with its text after the prefix.
template <class T>
ApiResult<T> api_status(Result<T>&& r, std::uint16_t status, std::string_view prefix = {}) {
    if (!r) return api_fail(status, std::string(prefix) + std::move(r).error());
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

// Any failure of a Result or an optional as the given error (the text of the failure is not
// for devices).
template <class T, class E>
ApiResult<T> api_or(std::expected<T, E>&& r, ApiError e) {
    if (!r) return std::unexpected(std::move(e));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}
template <class T>
ApiResult<T> api_or(std::optional<T>&& r, ApiError e) {
    if (!r) return std::unexpected(std::move(e));
    return std::move(*r);
}

}  // namespace pos::lan

// In a function that answers a HttpReply (a route handler, a step of one): the value of an
// ApiResult expression, or a return of its error_reply (ApiError's one road to a device). A Result
// or an optional goes through api_status or api_or first. Never inside a braced initializer (see
// POS_TRY).
#define POS_TRY_API(expr)                                                            \
    __extension__({                                                                  \
        auto&& pos_try_api_r_ = (expr);                                              \
        if (!pos_try_api_r_) return ::pos::lan::error_reply(pos_try_api_r_.error()); \
        std::move(pos_try_api_r_).value();                                           \
    })

// The same in a function that answers an ApiResult: a return of the error itself.
#define POS_TRY_API_VALUE(expr)                                                         \
    __extension__({                                                                     \
        auto&& pos_try_api_r_ = (expr);                                                 \
        if (!pos_try_api_r_) return std::unexpected(std::move(pos_try_api_r_).error()); \
        std::move(pos_try_api_r_).value();                                              \
    })
