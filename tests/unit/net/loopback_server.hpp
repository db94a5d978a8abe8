// A small HTTP/1.1 server on a loopback port for the client tests: one thread per connection,
// the handler given the parsed request and the socket to answer on.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pos::test {

// One parsed request. Headers keep their arrival order and their duplicates; a lookup returns the
// first match.
struct SeenRequest {
    std::string method, target, version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Compares names without regard to case. An absent header and an empty one both give "", so
    // use has_header to tell them apart.
    std::string header(const std::string& name) const {
        for (const auto& [k, v] : headers) {
            if (k.size() != name.size()) continue;
            bool same = true;
            for (size_t i = 0; i < k.size(); ++i)
                same = same && std::tolower(static_cast<unsigned char>(k[i])) ==
                                   std::tolower(static_cast<unsigned char>(name[i]));
            if (same) return v;
        }
        return "";
    }
    bool has_header(const std::string& name) const {
        for (const auto& [k, v] : headers)
            if (strcasecmp(k.c_str(), name.c_str()) == 0) return true;
        return false;
    }
};

// send may take just part of the data, so this loops until everything is handed over. MSG_NOSIGNAL
// turns a closed peer into a false return instead of a signal that would end the test process.
inline bool send_all(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Each line in extra_headers must bring its own \r\n, because the blank line is added straight
// after it. For example, body "not here" with "X-Reason: gone\r\n" yields Content-Length: 8, then
// that header, then the body.
inline std::string response(int status, const std::string& body,
                            const std::string& extra_headers = "") {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra_headers +
           "\r\n" + body;
}

// Blocks until the peer closes the connection (how a stalled server waits without sleeping).
inline void wait_for_close(int fd) {
    char buf[256];
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
}

// One acceptor thread hands each connection to a worker thread running serve. The mutex guards the
// lists that these threads and the test share. A null handler leaves the port listening with
// nobody accepting.
class LoopbackServer {
  public:
    using Handler = std::function<void(int fd, const SeenRequest& req)>;

    explicit LoopbackServer(Handler handler, int backlog = 16) : handler_(std::move(handler)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays 0, so the kernel picks a free one and getsockname reads it back. Tests
        // can then run side by side without agreeing on ports.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, backlog);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (handler_) acceptor_ = std::thread([this] { accept_loop(); });
    }
    // The order matters. Shutting down the listener wakes accept, and once the acceptor is joined
    // no new workers appear. Shutting down the client sockets wakes workers blocked in recv so
    // they can be joined. The close comes last, so a descriptor number cannot be reused while a
    // worker still holds it.
    ~LoopbackServer() {
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (acceptor_.joinable()) acceptor_.join();
        std::lock_guard lock(mutex_);
        for (int c : clients_) ::shutdown(c, SHUT_RDWR);
        for (auto& t : workers_) t.join();
        for (int c : clients_) ::close(c);
    }
    int port() const { return port_; }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<SeenRequest> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    void accept_loop() {
        while (!stopping_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::lock_guard lock(mutex_);
            clients_.push_back(c);
            workers_.emplace_back([this, c] { serve(c); });
        }
    }
    void serve(int c) {
        // Lives across requests on the same connection, because a read may bring in bytes that
        // belong to the next one.
        std::string buf;
        for (;;) {
            SeenRequest req;
            size_t end;
            while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
                char tmp[4096];
                ssize_t n = ::recv(c, tmp, sizeof tmp, 0);
                if (n <= 0) return finish(c);
                buf.append(tmp, static_cast<size_t>(n));
            }
            std::string head = buf.substr(0, end);
            buf.erase(0, end + 4);
            size_t line_end = head.find("\r\n");
            std::string first = head.substr(0, line_end);
            // For "GET /loop HTTP/1.1" the spaces are at 3 and 9, so the target is the 5
            // characters from position 4.
            auto s1 = first.find(' '), s2 = first.rfind(' ');
            req.method = first.substr(0, s1);
            req.target = first.substr(s1 + 1, s2 - s1 - 1);
            req.version = first.substr(s2 + 1);
            size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
            while (pos < head.size()) {
                size_t e = head.find("\r\n", pos);
                // The last header line has no line break of its own, since head stops before the
                // blank line.
                if (e == std::string::npos) e = head.size();
                std::string line = head.substr(pos, e - pos);
                // Split at the first colon, so a value such as a URL keeps its later ones.
                auto colon = line.find(':');
                if (colon != std::string::npos) {
                    std::string v = line.substr(colon + 1);
                    while (!v.empty() && v.front() == ' ') v.erase(0, 1);
                    req.headers.emplace_back(line.substr(0, colon), v);
                }
                pos = e + 2;
            }
            // Without a Content-Length the body counts as empty.
            size_t length =
                req.has_header("Content-Length") ? std::stoul(req.header("Content-Length")) : 0;
            while (buf.size() < length) {
                char tmp[4096];
                ssize_t n = ::recv(c, tmp, sizeof tmp, 0);
                if (n <= 0) return finish(c);
                buf.append(tmp, static_cast<size_t>(n));
            }
            req.body = buf.substr(0, length);
            buf.erase(0, length);
            {
                // Recorded before the handler answers, so a client holding its answer finds the
                // request in seen(). The lock ends with this block, so a slow handler does not
                // hold up the other threads.
                std::lock_guard lock(mutex_);
                seen_.push_back(req);
            }
            handler_(c, req);
        }
    }
    // Sockets are closed by the destructor, after every worker has ended.
    void finish(int) {}

    // Called from the worker threads without a lock, so state shared between connections needs its
    // own protection.
    Handler handler_;
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<int> clients_;
    std::vector<std::thread> workers_;
    std::vector<SeenRequest> seen_;
};

}  // namespace pos::test
