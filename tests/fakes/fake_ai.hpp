// The fake AI service (fake_ai.py) from C++ tests: started on a free loopback port for one
// test, scripted and read through its control routes, stopped with the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "core/json.hpp"

namespace pos::test {

class FakeAi {
  public:
    FakeAi();
    ~FakeAi();
    FakeAi(const FakeAi&) = delete;
    FakeAi& operator=(const FakeAi&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:{port}", the base address to give the program.
    std::string base_url() const;

    // Replies for the next requests, one each, in order.
    void script(const Json& replies);
    // The reply once the script is used up.
    void set_default(const Json& reply);
    // Every request so far: method, path, headers, body, body_b64.
    Json requests() const;
    // The bodies of the requests so far, parsed.
    Json request_bodies() const;
    // Lets held replies go on.
    void release();
    // How many replies are held now.
    int waiting() const;
    // Returns once n replies are held (or after 30 seconds); how many are held.
    int await_held(int n) const;

  private:
    Json control(const std::string& method, const std::string& route,
                 const std::string& body) const;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Drops the proxy variables so loopback requests go direct.
void unset_proxies();
// Starts a fake service (argv words, the program first), which prints its port on its first
// line; `what` names it in failures. The stop ends it and waits for it.
int spawn_fake(const char* what, std::vector<std::string> words, pid_t& pid);
void stop_fake(pid_t pid);

}  // namespace pos::test
