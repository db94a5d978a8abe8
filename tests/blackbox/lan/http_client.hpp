// A small HTTP/1.1 client over a plain loopback socket: it sends exactly the bytes a test
// asks for (odd headers, broken bodies) and reads the whole answer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pos::test {

struct HttpResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;

    // The first value of a header, "" when absent.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

// Sends raw request bytes to 127.0.0.1:port and reads the answer until the server closes or
// the content length is reached. head = true for answers to HEAD (no body follows).
HttpResponse http_raw(std::uint16_t port, const std::string& request_bytes, bool head = false);

// Sends raw bytes, then closes the sending side, then reads the answer.
HttpResponse http_raw_halfclose(std::uint16_t port, const std::string& request_bytes);

// A request with "Connection: close"; extra headers as "name: value" lines.
HttpResponse http_request(std::uint16_t port, const std::string& method, const std::string& target,
                          const std::vector<std::string>& headers = {},
                          const std::string& body = "", bool with_length = true);

}  // namespace pos::test
