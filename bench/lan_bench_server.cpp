// The LAN server alone for the benchmark: 127.0.0.1, a port chosen by the system (printed in
// the start line), the data directory under HOME, API-only. Runs until killed. It makes sure
// the device account "bench" (password "bench-pass", an administrator, mobile access) exists,
// so that the script can log a device in and post bridge commands.
//   pos-lan-bench-server [io_threads] [tablets]
// With tablets = N it also makes the accounts "tablet01" .. "tabletNN" (password
// "tablet-pass", administrators), one per signaling device of the fan-out benchmark.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "commands/auth/accounts.hpp"
#include "db/init.hpp"
#include "db/store.hpp"
#include "headless_app.hpp"
#include "lan/server.hpp"
#include "lan/state.hpp"
#include "security/password.hpp"

namespace {

std::string tablet_name(unsigned i) {
    char name[32];
    std::snprintf(name, sizeof name, "tablet%02u", i);
    return name;
}

// Each account costs a bcrypt hash: they are made side by side.
void make_tablet_accounts(unsigned count) {
    std::vector<std::thread> workers;
    unsigned lanes = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned lane = 0; lane < lanes; ++lane)
        workers.emplace_back([=] {
            for (unsigned i = 1 + lane; i <= count; i += lanes)
                (void)pos::commands::auth::admin_create_user_account(
                    pos::dispatch::Caller{}, tablet_name(i), "tablet-pass", "admin", std::nullopt,
                    std::nullopt);
        });
    for (auto& w : workers) w.join();
}

}  // namespace

int main(int argc, char** argv) {
    pos::harness::HeadlessApp app;
    (void)pos::db::init_db(pos::security::hash_password);
    (void)pos::commands::auth::admin_create_user_account(
        pos::dispatch::Caller{}, "bench", "bench-pass", "admin", std::nullopt, std::nullopt);
    if (argc > 2) make_tablet_accounts(static_cast<unsigned>(std::stoul(argv[2])));
    pos::lan::ServerOptions o;
    o.address = "127.0.0.1";
    o.port = 0;
    o.web_dir = "/nonexistent-web-folder";
    if (argc > 1) o.io_threads = static_cast<unsigned>(std::stoul(argv[1]));
    // The product's budgets, printed for the benchmarks to check against their own build's:
    // the clients speak from addresses of their own (127.0.0.x), as a shop's devices do.
    std::printf(
        "budgets: connections=%u per_peer=%u sockets_per_peer=%zu sockets_per_session=%zu\n",
        o.max_connections, o.max_connections_per_peer, pos::lan::LanState::kSocketsPerPeer,
        pos::lan::LanState::kSocketsPerSession);
    std::fflush(stdout);
    pos::lan::run_server(app, o);
    return 1;
}
