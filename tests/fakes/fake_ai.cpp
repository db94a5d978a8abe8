#include "fake_ai.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "net/http_client.hpp"

extern char** environ;

namespace pos::test {

void unset_proxies() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                          "ALL_PROXY", "no_proxy", "NO_PROXY"})
        unsetenv(v);
}

FakeAi::FakeAi() {
    unset_proxies();
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("fake AI: pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {POS_PYTHON3, POS_FAKE_AI_SCRIPT, nullptr};
    int rc = posix_spawn(&pid_, POS_PYTHON3, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("fake AI: cannot start " POS_PYTHON3);
    }
    // The first line is the port.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("fake AI: no port printed");
}

FakeAi::~FakeAi() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string FakeAi::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

Json FakeAi::control(const std::string& method, const std::string& route,
                     const std::string& body) const {
    auto client = net::make_client(net::ClientSettings{std::chrono::seconds(30), {}, 0, {}});
    if (!client) throw std::runtime_error(client.error());
    net::Request r;
    r.method = method;
    r.url = base_url() + "/_fake/" + route;
    if (method == "POST") {
        r.headers.emplace_back("Content-Type", "application/json");
        r.body = body;
    }
    auto resp = client->send(r);
    if (!resp) throw std::runtime_error("fake AI control: " + resp.error());
    return Json::parse(resp->body);
}

void FakeAi::script(const Json& replies) {
    control("POST", "script", replies.dump());
}
void FakeAi::set_default(const Json& reply) {
    control("POST", "default", reply.dump());
}
Json FakeAi::requests() const {
    return control("GET", "requests", "");
}
Json FakeAi::request_bodies() const {
    Json out = Json::array();
    for (const auto& r : requests()) out.push_back(Json::parse(r["body"].get<std::string>()));
    return out;
}
void FakeAi::release() {
    control("POST", "release", "{}");
}
int FakeAi::await_held(int n) const {
    return control("GET", "await?n=" + std::to_string(n), "")["waiting"].get<int>();
}
int FakeAi::waiting() const {
    return control("GET", "waiting", "")["waiting"].get<int>();
}

}  // namespace pos::test
