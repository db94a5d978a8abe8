// The announcer as the program runs it, beside a LAN server on a loopback port: prints
// "lan port N", then runs the mDNS task; it keeps serving until standard input closes, so a
// test can reach the server after the announcer has failed.
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "db/init.hpp"
#include "headless_app.hpp"
#include "lan/mdns.hpp"
#include "lan/server.hpp"
#include "security/password.hpp"

int main() {
    using namespace pos;
    if (auto r = db::init_db(security::hash_password); !r) {
        std::fprintf(stderr, "store: %s\n", r.error().c_str());
        return 1;
    }
    harness::HeadlessApp app;
    lan::ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    auto server = lan::LanServer::start(app, options);
    if (!server) {
        std::fprintf(stderr, "server: %s\n", server.error().c_str());
        return 1;
    }
    std::printf("lan port %u\n", static_cast<unsigned>((*server)->port()));
    std::fflush(stdout);
    std::thread([&app] { lan::advertise_mdns(app); }).detach();
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    (*server)->stop();
    std::fflush(stdout);
    std::_Exit(0);  // the announcer's thread never returns
}
