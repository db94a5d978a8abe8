/*
 * Starts a fake service as a child process, learns its port from the child's first line of output,
 * and drives it over loopback HTTP. The constructor clears the proxy variables before spawning, so
 * the child inherits an environment without them; the destructor ends the child. Scripting,
 * reading back and releasing replies all go through control(), which throws when a send fails and
 * parses the answer as JSON.
 */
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

int spawn_fake(const char* what, std::vector<std::string> words, pid_t& pid) {
    // These pointers lead into words, taken by value, so the strings stay alive and writable until
    // the spawn is done.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    auto failed = [&](const char* step) {
        return std::runtime_error(std::string(what) + ": " + step);
    };
    int out[2];
    if (pipe(out) != 0) throw failed("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read loop below would never see end of file when
    // the child dies before printing a line.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw failed("cannot start the fake");
    }
    // The first line is the port.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    // "43121" gives 43121; an empty or non-numeric line gives 0 and is refused below.
    int port = std::atoi(line.c_str());
    if (port <= 0) throw failed("no port printed");
    return port;
}

void stop_fake(pid_t pid) {
    // An unstarted fake has pid -1, and kill(-1) would signal every process this one may signal.
    // The wait reaps the child, so no zombie stays.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

FakeAi::FakeAi() {
    unset_proxies();
    port_ = spawn_fake("fake AI", {POS_PYTHON3, POS_FAKE_AI_SCRIPT}, pid_);
}

FakeAi::~FakeAi() {
    stop_fake(pid_);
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
    // A recorded body is JSON text held in a JSON string, hence the second parse; a body that is
    // not JSON throws.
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
