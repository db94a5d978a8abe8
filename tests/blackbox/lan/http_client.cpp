/*
 * Speaks HTTP/1.1 to the server over plain loopback sockets, so tests control the exact bytes sent
 * and see the answer as it arrived. One-shot requests pass through exchange(), which connects,
 * sends, reads until complete() is satisfied or the server closes, and hands the bytes to parse().
 * RawConnection keeps its socket open across calls and holds bytes received but not yet consumed
 * in pending_, which is what allows several answers, or a change of protocol, on one connection.
 * Both ways find the end of a body by Content-Length; without that header, only the server's close
 * ends it.
 */
#include "lan/http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace pos::test {

// The name must be given in lower case, since parse() stores names that way. The first of several
// equal headers wins. An absent header and an empty one both give "", and has_header() tells them
// apart.
std::string HttpResponse::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (k == name) return v;
    return "";
}

bool HttpResponse::has_header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (k == name) return true;
    return false;
}

namespace {
// Turns the received bytes into a response. Without the blank line that ends the headers, it
// returns the response as constructed. With `head` set the body is left out, because the
// Content-Length of a HEAD answer describes a body that is not sent.
HttpResponse parse(const std::string& raw, bool head) {
    HttpResponse r;
    auto end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return r;
    std::string head_text = raw.substr(0, end);
    std::size_t line_end = head_text.find("\r\n");
    std::string status_line = head_text.substr(0, line_end);
    // In "HTTP/1.1 200 OK" the code stands at positions 9 to 11, so the line needs at least 12
    // characters.
    if (status_line.size() >= 12) r.status = std::stoi(status_line.substr(9, 3));
    // An answer may consist of the status line alone; the position then starts at the end and the
    // loop below is skipped.
    std::size_t pos = line_end == std::string::npos ? head_text.size() : line_end + 2;
    while (pos < head_text.size()) {
        std::size_t e = head_text.find("\r\n", pos);
        if (e == std::string::npos) e = head_text.size();
        std::string line = head_text.substr(pos, e - pos);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            // Header names are case-insensitive in HTTP. Storing one form lets the lookups compare
            // exactly.
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            r.headers.emplace_back(name, value);
        }
        pos = e + 2;
    }
    // Everything after the blank line is taken first, then cut to Content-Length, so bytes of a
    // following answer are not counted as body. A body that arrived short stays short.
    if (!head) r.body = raw.substr(end + 4);
    if (!head && r.has_header("content-length"))
        r.body.resize(std::min(r.body.size(), std::stoul(r.header("content-length"))));
    return r;
}

// Whether the answer in buf is complete (so a kept-alive connection need not be waited on).
bool complete(const std::string& buf, bool head) {
    auto end = buf.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    // Only the header part is passed, with `head` set, so that parse() does not handle a body that
    // may still be arriving.
    HttpResponse r = parse(buf.substr(0, end + 4), true);
    // An interim answer is not the final one, so reading must go on.
    if (r.status == 100) return false;
    if (r.status == 101) return true;  // the connection changes protocol: no body
    if (head || r.status == 304 || r.status == 204) return true;
    // Without a length the end cannot be seen in the bytes. The callers then read until the server
    // closes.
    if (!r.has_header("content-length")) return false;
    // With the blank line found at 120, the body starts at 124. A buffer of 129 bytes then
    // completes a Content-Length of 5, and 128 does not.
    return buf.size() - (end + 4) >= std::stoul(r.header("content-length"));
}
}  // namespace

namespace {
// `from`: the loopback address the client speaks from ("127.0.0.2"), empty for the system's
// choice.
int connect_loopback(std::uint16_t port, const std::string& from = "") {
    // The caller owns the returned descriptor. On failure the function throws, closing the socket
    // first if it was already open.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    if (!from.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // The port of `local` stays 0, so the system picks a free one and only the address is
        // fixed.
        if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            throw std::runtime_error("bind to " + from + " failed");
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("connect failed");
    }
    return fd;
}

// Waits for data (or the peer's close) until the deadline; false when the time ran out.
bool readable_before(int fd, std::chrono::steady_clock::time_point deadline) {
    // A deadline that has passed is raised to 0 below, which makes poll() look once and return. A
    // negative timeout would make it wait without end.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) > 0;
}
}  // namespace

RawConnection::RawConnection(std::uint16_t port, const std::string& from)
    : fd_(connect_loopback(port, from)) {}

RawConnection::~RawConnection() {
    close();
}

void RawConnection::close() {
    // Safe to repeat: the descriptor is set to -1 afterwards, so the destructor does not close it
    // a second time after an explicit close().
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool RawConnection::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
        // a closed connection into an error return; otherwise SIGPIPE could end the test process.
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

HttpResponse RawConnection::read_response(std::chrono::milliseconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    char chunk[65536];
    while (!complete(pending_, false)) {
        // On a timeout the bytes received so far stay in pending_, so a later call can continue
        // with them.
        if (!readable_before(fd_, deadline)) return {};
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        pending_.append(chunk, static_cast<std::size_t>(n));
    }
    HttpResponse r = parse(pending_, false);
    // After 101 the bytes that follow belong to the new protocol. With the body cleared, only the
    // headers are removed from pending_ and the rest waits for read_bytes().
    if (r.status == 101) r.body.clear();
    auto end = pending_.find("\r\n\r\n");
    // Removes exactly one answer: headers to position 120, 4 bytes of blank line and a body of 5
    // make 129. What lies beyond is kept for the next read.
    std::size_t used = end == std::string::npos ? pending_.size() : end + 4 + r.body.size();
    pending_.erase(0, std::min(used, pending_.size()));
    return r;
}

std::string RawConnection::read_bytes(std::size_t n, std::chrono::milliseconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    char chunk[65536];
    while (pending_.size() < n) {
        if (!readable_before(fd_, deadline)) break;
        ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        pending_.append(chunk, static_cast<std::size_t>(got));
    }
    // May hold fewer than n bytes when the time ran out or the server closed, so callers must
    // check the size.
    std::string out = pending_.substr(0, n);
    pending_.erase(0, out.size());
    return out;
}

bool RawConnection::closed_within(std::chrono::milliseconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    char chunk[65536];
    // Received data is thrown away while waiting for the close, so this suits only the end of a
    // connection. One deadline covers the whole loop, and steady data does not extend it.
    for (;;) {
        if (!readable_before(fd_, deadline)) return false;
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return true;
    }
}

bool RawConnection::readable_within(std::chrono::milliseconds within) {
    // Bytes already taken from the socket count too; poll() alone would no longer report them.
    return !pending_.empty() || readable_before(fd_, std::chrono::steady_clock::now() + within);
}

bool RawConnection::ended_unread_within(std::chrono::milliseconds within) {
    // A close (or reset) of the server shows without taking any of the bytes still queued.
    pollfd p{fd_, POLLRDHUP, 0};
    // POLLHUP and POLLERR are reported without being asked for. POLLIN is left out of the request
    // so that waiting data does not end the wait early.
    return ::poll(&p, 1, static_cast<int>(within.count())) > 0 &&
           (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

namespace {
// Declared ahead for the two callers below. The default source stands only here, as C++ does not
// allow it to be repeated in the definition.
HttpResponse exchange(std::uint16_t port, const std::string& request_bytes, bool head,
                      bool half_close, const std::string& source = "");
}

HttpResponse http_raw(std::uint16_t port, const std::string& request_bytes, bool head) {
    return exchange(port, request_bytes, head, false);
}

HttpResponse http_raw_halfclose(std::uint16_t port, const std::string& request_bytes) {
    return exchange(port, request_bytes, false, true);
}

namespace {
HttpResponse exchange(std::uint16_t port, const std::string& request_bytes, bool head,
                      bool half_close, const std::string& source) {
    // The reads below have no deadline: a server that neither completes its answer nor closes
    // would hold the test here.
    int fd = connect_loopback(port, source);
    std::size_t sent = 0;
    while (sent < request_bytes.size()) {
        ssize_t n =
            ::send(fd, request_bytes.data() + sent, request_bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may refuse early (413) and stop reading
        sent += static_cast<std::size_t>(n);
    }
    // Tells the server that no more input will come, while its answer can still be received.
    if (half_close) ::shutdown(fd, SHUT_WR);
    std::string buf;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buf.append(chunk, static_cast<std::size_t>(n));
        // Skip an interim "100 Continue".
        if (buf.starts_with("HTTP/1.1 100")) {
            // Erased only once its blank line has arrived, after which complete() judges the final
            // answer.
            auto e = buf.find("\r\n\r\n");
            if (e != std::string::npos) buf.erase(0, e + 4);
        }
        if (complete(buf, head)) break;
    }
    ::close(fd);
    return parse(buf, head);
}
}  // namespace

namespace {
std::string request_text(const std::string& method, const std::string& target,
                         const std::vector<std::string>& headers, const std::string& body,
                         bool with_length) {
    std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& h : headers) req += h + "\r\n";
    // A POST without a body still states "Content-Length: 0". Turning `with_length` off lets a
    // test send a body whose length is not announced, or supply its own header.
    if (with_length && (!body.empty() || method == "POST"))
        req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Asks the server to close after answering, which also ends an answer that has no
    // Content-Length.
    req += "Connection: close\r\n\r\n";
    req += body;
    return req;
}
}  // namespace

HttpResponse http_request(std::uint16_t port, const std::string& method, const std::string& target,
                          const std::vector<std::string>& headers, const std::string& body,
                          bool with_length) {
    // HEAD must be passed on, or the reader would wait for the body that Content-Length announces.
    return http_raw(port, request_text(method, target, headers, body, with_length),
                    method == "HEAD");
}

void http_send_and_leave(std::uint16_t port, const std::string& method, const std::string& target,
                         const std::vector<std::string>& headers, const std::string& body) {
    // Closes without reading anything, so the server loses its client while the request may still
    // be in progress. The result of send() is not reported.
    RawConnection c(port);
    c.send(request_text(method, target, headers, body, true));
    c.close();
}

HttpResponse http_request_from(const std::string& source, std::uint16_t port,
                               const std::string& method, const std::string& target,
                               const std::vector<std::string>& headers, const std::string& body) {
    return exchange(port, request_text(method, target, headers, body, true), method == "HEAD",
                    false, source);
}

}  // namespace pos::test
