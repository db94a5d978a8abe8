// The fake maker's service (fake_maker.py) from C++ tests: HTTPS on a free loopback port with a
// certificate made at test time (trusted through HARLUN_MAKER_CA_FILE), or plain HTTP; scripted
// per path and read back through its control routes.
#pragma once

#include <sys/types.h>

#include <string>

#include "core/json.hpp"

namespace pos::test {

class FakeMaker {
  public:
    explicit FakeMaker(bool tls = true);
    ~FakeMaker();
    FakeMaker(const FakeMaker&) = delete;
    FakeMaker& operator=(const FakeMaker&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:{port}" (or http), the base address to give the program.
    std::string base_url() const;
    // The certificate file to trust (empty without TLS).
    const std::string& ca_file() const { return ca_file_; }

    // Replies for the requests of one path (without query), in order; the last one repeats.
    void script(const std::string& path, const Json& replies);
    // Every request so far: method, path with query, headers, body.
    Json requests() const;
    // The value of a recorded request's header (case-insensitive), or "<none>".
    static std::string header(const Json& request, const std::string& name);

  private:
    Json control(const std::string& method, const std::string& route,
                 const std::string& body) const;
    pid_t pid_ = -1;
    int port_ = 0;
    bool tls_ = true;
    std::string ca_file_;
};

// A free loopback port for a server the test starts (nothing holds it once this returns, so
// start the server soon).
int free_port();

// A loopback port that refuses every connection for the rest of the test process: a socket
// stays bound to it without listening, so no other test's server can take it meanwhile.
int refused_port();

// A self-signed certificate for 127.0.0.1 and its key, made once per test process.
struct LoopbackCertificate {
    std::string cert, key;
};
const LoopbackCertificate& loopback_certificate();

}  // namespace pos::test
