// The outbound HTTP client (libcurl). One client per operation: it is made at the operation's
// start and dropped at its end, so no connection outlives the operation. TLS verifies the
// certificate and the host name against the system's trusted certificates; proxies come from
// the usual environment variables (http_proxy, https_proxy, no_proxy, all_proxy).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace pos::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct ClientSettings {
    // Zero: no limit.
    std::chrono::milliseconds total_timeout{0};    // from connecting until the body is read
    std::chrono::milliseconds connect_timeout{0};  // including the TLS handshake
    int max_redirects = 10;
    // A CA file trusted in place of the system's certificates; empty: the system's.
    std::string ca_file;
    // A transfer that moves fewer than low_speed_bytes a second for low_speed_time ends as a
    // time-out (FailureKind::timeout). Zero time: no such limit.
    std::uint32_t low_speed_bytes = 0;
    std::chrono::seconds low_speed_time{0};
    // A transfer in which no byte moves either way for this long ends as a time-out
    // (FailureKind::timeout): a peer that froze is told this long after it froze, not after the
    // low-speed average has run down as well. Looked at about once a second. Zero: no such rule.
    std::chrono::milliseconds stall_after{0};
};

struct BasicAuth {
    std::string user, password;
};

// Called as the body arrives or leaves: bytes so far and the total (0 when unknown). Returning
// false aborts the request.
using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

struct Request {
    std::string method = "GET";  // any method, PROPFIND and MKCOL too
    std::string url;
    Headers query;  // appended percent-encoded
    Headers headers;
    std::optional<std::string> body;
    std::optional<BasicAuth> basic_auth;
    std::optional<std::chrono::milliseconds> timeout;  // replaces the client's total time-out
    Progress download_progress;
    Progress upload_progress;
    // When set, the body is handed here piece by piece instead of being kept.
    std::function<bool(std::string_view chunk)> on_body;
    // When set, told the status of the final response head before any of its body; returning
    // false aborts the request.
    std::function<bool(long status)> on_head;
};

struct Response {
    long status = 0;
    std::string reason;  // the reason phrase of the status line as the server wrote it
    Headers headers;     // names as the server wrote them, in order
    std::string body;
    bool success() const { return status >= 200 && status <= 299; }
    // The first header of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
    Result<Json> json() const;
};

// Why a request got no complete response.
enum class FailureKind {
    timeout,  // the total time-out ran out, or the transfer stalled (low_speed_time, stall_after)
    connect,  // no connection was made (name resolution included)
    other,
};

struct SendFailure {
    FailureKind kind = FailureKind::other;
    std::string message;  // the library's error text
};

// What one request came to: the response head (when it arrived, with the time since the start
// of the request), and the failure that ended the exchange, if any. A failure after the head
// is a failure to read the body; the body read so far stays in the response.
struct Exchange {
    std::optional<Response> response;
    std::chrono::steady_clock::duration head_after{};
    std::optional<SendFailure> failure;
};

// Request helpers.
Request get(std::string url);
Request post_json(std::string url, const Json& body);

class HttpClient {
  public:
    explicit HttpClient(ClientSettings settings);
    ~HttpClient();
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;

    const ClientSettings& settings() const { return settings_; }
    // The response of any status; the error text of the library when no response came
    // (no connection, time-out, TLS failure, aborted by a progress callback).
    Result<Response> send(const Request& request) const;
    // The same request, with the failure kind and the arrival of the head told apart.
    Exchange exchange(const Request& request) const;

  private:
    friend Result<HttpClient> make_client(ClientSettings settings);
    ClientSettings settings_;
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// Builds a client. Error "Failed to create HTTP client: {}" when the library cannot give one.
Result<HttpClient> make_client(ClientSettings settings);

// The client of the maker's service requests (update check, feedback, industry catalogue):
// 15 seconds for the whole exchange, 10 seconds to connect, no default headers (no User-Agent).
// HARLUN_MAKER_CA_FILE names a CA file trusted instead of the system's (the tests' loopback
// certificate).
Result<HttpClient> create_http_client();

// "{code} {reason phrase}" with the standard phrase of the code, "{code} <unknown status code>"
// for a code that has none.
std::string status_text(long code);
// "{code} {reason}" with the server's own reason phrase, else status_text(code).
std::string response_status_text(const Response& r);
// The standard reason phrase of a status code; empty when it has none.
std::string_view reason_phrase(long code);
// The body as UTF-8 text by the charset the Content-Type names (UTF-8 when it names none or
// one the system cannot convert); undecodable bytes become U+FFFD.
std::string decode_body_text(std::string_view body, std::optional<std::string_view> content_type);

// A failure to reach `service` (e.g. "更新服务") as a user reads it: the Chinese text of its
// kind first, the library's description after it. "无法连接{service}：{}" when no connection
// was made, "{service}响应超时：{}" on a time-out, "与{service}通信失败：{}" otherwise.
std::string failure_text(const SendFailure& failure, std::string_view service);

// The query text of the pairs, each name and value percent-encoded.
std::string encode_query(const Headers& pairs);

}  // namespace pos::net
