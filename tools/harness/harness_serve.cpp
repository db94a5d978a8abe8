// A small blocking HTTP/1.1 server on 127.0.0.1 for browser tests: static files of the web
// build with the host shim injected, and the invoke endpoint backed by the real dispatcher.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/time.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/json.hpp"
#include "core/mime.hpp"
#include "harness.hpp"
#include "host/bridge.hpp"

namespace pos::harness {

namespace {

// An empty file comes back as "" with found set to true, so callers must test found, not the text,
// to tell it from a file that could not be opened.
std::string read_file(const std::filesystem::path& p, bool& found) {
    std::ifstream in(p, std::ios::binary);
    found = static_cast<bool>(in);
    if (!found) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Scripts, styles and pages are UTF-8 text.
std::string content_type(const std::filesystem::path& p) {
    auto type = media_type_for_extension(p.extension().string());
    if (!type) return "application/octet-stream";
    std::string out(*type);
    if (out == "text/html" || out == "text/javascript" || out == "text/css")
        out += "; charset=utf-8";
    return out;
}

// One send may take only part of the data, so off advances by what was accepted: if 60000 of
// 100000 bytes go first, the next call starts at byte 60000. An error ends the loop quietly, and
// the caller is not told.
void send_all(int fd, const std::string& data) {
    std::size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<std::size_t>(n);
    }
}

void respond(int fd, int status, const std::string& type, const std::string& body) {
    const char* reason = status == 200   ? "OK"
                         : status == 404 ? "Not Found"
                         : status == 400 ? "Bad Request"
                                         : "Error";
    // Content-Length counts the bytes of the final body, so any change to the body must come
    // before this call. The connection serves one request, which is why it announces the close,
    // and no-store makes the browser fetch rebuilt files again.
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                       "\r\nContent-Type: " + type +
                       "\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    send_all(fd, head + body);
}

// Reads one request: method, path (without query) and body.
bool read_request(int fd, std::string& method, std::string& path, std::string& body) {
    std::string data;
    char buf[65536];
    std::size_t header_end = std::string::npos;
    while (header_end == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        data.append(buf, static_cast<std::size_t>(n));
        // The whole buffer is searched each time, because the blank line may be split between two
        // reads. Without it, the header may grow to about 1 MiB before the request is dropped.
        header_end = data.find("\r\n\r\n");
        if (data.size() > (1u << 20) && header_end == std::string::npos) return false;
    }
    std::istringstream head(data.substr(0, header_end));
    std::string target, version;
    head >> method >> target >> version;
    std::size_t length = 0;
    std::string line;
    // Takes the rest of the request line, so the loop below starts at the first header.
    std::getline(head, line);
    while (std::getline(head, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Lines still end in a carriage return here. The conversion skips the leading space and
        // stops at the first non-digit, so " 42\r" gives 42.
        if (key == "content-length") length = std::stoul(line.substr(colon + 1));
    }
    // The reads above may already hold the start of the body. With a length of 10 and 4 bytes
    // here, the loop waits for 6 more; without a Content-Length the length stays 0 and nothing
    // more is read.
    body = data.substr(header_end + 4);
    while (body.size() < length) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        body.append(buf, static_cast<std::size_t>(n));
    }
    auto q = target.find('?');
    path = q == std::string::npos ? target : target.substr(0, q);
    return true;
}

void handle(int fd, AppHandle& app, const ServeOptions& opt) {
    std::string method, path, body;
    if (!read_request(fd, method, path, body)) return;
    if (method == "POST" && path == "/__harness/invoke") {
        auto message = host::read_invoke_message(body);
        if (!message) {
            respond(fd, 400, "application/json", R"({"err":"harness: bad request"})");
            return;
        }
        // A command that fails is also answered with 200, its error inside the envelope; 400 is
        // kept for a body that cannot be read as a message.
        respond(fd, 200, "application/json",
                run_call(app, std::move(message->cmd), std::move(message->args)));
        return;
    }
    if (path == "/__harness/shim.js") {
        // Read again for each request, so an edited shim takes effect on the next page load.
        bool found = false;
        std::string js = read_file(opt.shim_file, found);
        respond(fd, found ? 200 : 404, "text/javascript; charset=utf-8", js);
        return;
    }
    if (method != "GET" && method != "HEAD") {
        respond(fd, 404, "text/plain", "not found");
        return;
    }
    // Static files; never outside the web folder.
    if (path.find("..") != std::string::npos || path.empty() || path[0] != '/') {
        respond(fd, 404, "text/plain", "not found");
        return;
    }
    std::filesystem::path file = opt.web_dir / path.substr(1);
    bool found = false;
    std::string content;
    if (path != "/" && std::filesystem::is_regular_file(file)) content = read_file(file, found);
    if (!found) {
        // A missing "/app.js" gets a 404, so that a script request is not answered with a page. A
        // path such as "/sales/new" has no extension and falls through to the index, where the
        // page's own routing can take it.
        if (std::filesystem::path(path).has_extension() && path != "/") {
            respond(fd, 404, "text/plain", "not found");
            return;
        }
        // Reassigning file matters: the shim check and the content type below go by its extension,
        // not by the requested path.
        file = opt.web_dir / "index.html";  // single-page fallback
        content = read_file(file, found);
        if (!found) {
            respond(fd, 404, "text/plain", "no index.html");
            return;
        }
    }
    if (file.extension() == ".html" && !opt.shim_file.empty()) {
        // The tag goes straight after "<head>", which is 6 characters long, so the shim runs
        // before the scripts that follow it in the page. A page without that exact text gets the
        // tag at its very start.
        auto head = content.find("<head>");
        std::string tag = "<script src=\"/__harness/shim.js\"></script>";
        if (head != std::string::npos)
            content.insert(head + 6, tag);
        else
            content = tag + content;
    }
    respond(fd, 200, content_type(file), content);
}

}  // namespace

// Returns only when binding or listening fails; otherwise it loops until the process ends. The
// detached threads hold app and opt by reference, so both must outlive them, and app must accept
// calls from several threads at once.
int serve(AppHandle& app, const ServeOptions& opt) {
    std::signal(SIGPIPE, SIG_IGN);  // a browser closing early must not end the server
    int server = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(opt.port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(server, 64) != 0) {
        std::perror("pos-harness serve");
        return 1;
    }
    // With port 0 the system picks a free port, and this call writes the chosen one back into addr
    // for the line below. That line comes after listen, so whoever reads it can connect at once.
    socklen_t len = sizeof addr;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
    std::printf("listening on 127.0.0.1:%d\n", ntohs(addr.sin_port));
    // Output to a pipe is buffered, so without the flush a waiting test would not see the port.
    std::fflush(stdout);
    for (;;) {
        int fd = ::accept(server, nullptr, nullptr);
        if (fd < 0) continue;
        // One thread per connection: the page loads assets in parallel while commands run.
        // An idle browser connection must not hold its thread for the life of the server.
        timeval timeout{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // The descriptor is captured by value because the loop moves on to the next one; the
        // thread closes it once handle returns, whichever way the request ended.
        std::thread([fd, &app, &opt] {
            handle(fd, app, opt);
            ::close(fd);
        }).detach();
    }
}

}  // namespace pos::harness
