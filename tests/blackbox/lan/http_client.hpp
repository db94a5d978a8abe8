// A small HTTP/1.1 client over a plain loopback socket: it sends exactly the bytes a test
// asks for (odd headers, broken bodies) and reads the whole answer.
#pragma once

#include <chrono>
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

// Sends the same request as http_request, then closes the connection without reading the
// answer: a device that left the network once its request was out.
void http_send_and_leave(std::uint16_t port, const std::string& method, const std::string& target,
                         const std::vector<std::string>& headers = {},
                         const std::string& body = "");

// As http_request, from the loopback address `source` (127.0.0.2, ...), so that one test can
// play several devices on the shop's network.
HttpResponse http_request_from(const std::string& source, std::uint16_t port,
                               const std::string& method, const std::string& target,
                               const std::vector<std::string>& headers = {},
                               const std::string& body = "");

// One loopback connection driven step by step, for what the server does while a client is
// slow or holds its connection. Every read waits at most the bound it is given.
class RawConnection {
  public:
    // `from`: the loopback address to speak from ("127.0.0.7"), so that a test can be several
    // peers; empty for 127.0.0.1.
    explicit RawConnection(std::uint16_t port, const std::string& from = "");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Sends what it can; false when the server no longer reads (it refused early).
    bool send(const std::string& bytes);
    // One whole answer; status 0 when none came within the bound. After a 101 the bytes that
    // follow are left for read_bytes.
    HttpResponse read_response(std::chrono::milliseconds within);
    // Exactly n bytes; fewer when the server closed or the bound passed.
    std::string read_bytes(std::size_t n, std::chrono::milliseconds within);
    // Whether the server closed the connection within the bound (anything it sent first is
    // dropped).
    bool closed_within(std::chrono::milliseconds within);
    // Whether bytes from the server wait to be read within the bound (none is taken).
    bool readable_within(std::chrono::milliseconds within);
    // Whether the server ended the connection within the bound, read nothing: for a client that
    // never takes its answers.
    bool ended_unread_within(std::chrono::milliseconds within);
    void close();

  private:
    int fd_ = -1;
    std::string pending_;  // bytes received beyond the last answer
};

}  // namespace pos::test
