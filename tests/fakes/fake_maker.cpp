/*
 * Runs the fake maker's service as a child process, over HTTPS or plain HTTP, and hands out
 * loopback ports for other tests. With TLS the constructor first obtains the process-wide
 * certificate, passes its paths to the child and keeps the certificate path, which control() then
 * needs to trust the service. Process start and stop are shared with the fake AI through
 * spawn_fake and stop_fake.
 */
#include "fake_maker.hpp"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "core/text.hpp"
#include "fake_ai.hpp"
#include "net/http_client.hpp"

extern char** environ;

namespace pos::test {
namespace fs = std::filesystem;

namespace {
// The certificate's folder goes with the process, so test runs leave nothing in /tmp.
// Only the process that made it removes it (a forked child that exits must not).
struct CertificateFolder {
    fs::path dir;
    pid_t owner = 0;
    ~CertificateFolder() {
        if (dir.empty() || owner != ::getpid()) return;
        // The error_code form keeps a failed removal from throwing out of a destructor, which
        // would end the process.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};
}  // namespace

const LoopbackCertificate& loopback_certificate() {
    static CertificateFolder folder;
    static const LoopbackCertificate made = [] {
        // mkdtemp writes the final name over the X characters, so this must be a writable array,
        // not a pointer to a literal.
        char pattern[] = "/tmp/fake-maker-cert-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("fake maker: mkdtemp failed");
        fs::path dir(pattern);
        folder.dir = dir;
        folder.owner = ::getpid();
        LoopbackCertificate c{(dir / "cert.pem").string(), (dir / "key.pem").string()};
        // The address is given as subjectAltName because clients check an IP host against that
        // entry; -nodes leaves the key unencrypted, so no passphrase is asked for.
        std::string cmd =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            c.key + "' -out '" + c.cert + "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("fake maker: openssl cannot make a certificate");
        return c;
    }();
    return made;
}

namespace {
// Binds a loopback socket to a port the system picks; the caller closes it or keeps it.
int bound_loopback(int& port) {
    // Close-on-exec keeps spawned fakes from inheriting the socket and holding its port after this
    // process lets go.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("loopback port: socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The zeroed sin_port asks the system for a free port; getsockname then writes the chosen one
    // back into addr.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("loopback port: bind failed");
    }
    port = ntohs(addr.sin_port);
    return fd;
}
}  // namespace

int free_port() {
    int port = 0;
    ::close(bound_loopback(port));
    return port;
}

int refused_port() {
    // Bound but never listening: a connection is refused at once, and the port stays ours.
    static const int port = [] {
        int p = 0;
        bound_loopback(p);  // held open for the life of the process
        return p;
    }();
    return port;
}

FakeMaker::FakeMaker(bool tls) : tls_(tls) {
    unset_proxies();
    std::vector<std::string> words{POS_PYTHON3, POS_FAKE_MAKER_SCRIPT};
    if (tls) {
        const auto& c = loopback_certificate();
        ca_file_ = c.cert;
        words.insert(words.end(), {"--cert", c.cert, "--key", c.key});
    }
    port_ = spawn_fake("fake maker", std::move(words), pid_);
}

FakeMaker::~FakeMaker() {
    stop_fake(pid_);
}

std::string FakeMaker::base_url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

Json FakeMaker::control(const std::string& method, const std::string& route,
                        const std::string& body) const {
    // ca_file_ is empty without TLS; with it, the self-signed certificate must be named here or
    // the client would refuse the connection.
    net::ClientSettings settings{std::chrono::seconds(30), {}, 0, ca_file_};
    auto client = net::make_client(settings);
    if (!client) throw std::runtime_error(client.error());
    net::Request r;
    r.method = method;
    r.url = base_url() + "/_fake/" + route;
    if (method == "POST") {
        r.headers.emplace_back("Content-Type", "application/json");
        r.body = body;
    }
    auto resp = client->send(r);
    if (!resp) throw std::runtime_error("fake maker control: " + resp.error());
    return Json::parse(resp->body);
}

void FakeMaker::script(const std::string& path, const Json& replies) {
    control("POST", "script", Json{{"path", path}, {"replies", replies}}.dump());
}

Json FakeMaker::requests() const {
    return control("GET", "requests", "");
}

std::string FakeMaker::header(const Json& request, const std::string& name) {
    for (const auto& h : request["headers"])
        if (iequals_ascii(h[0].get<std::string>(), name)) return h[1].get<std::string>();
    return "<none>";
}

}  // namespace pos::test
