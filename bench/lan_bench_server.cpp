// The LAN server alone for the benchmark: 127.0.0.1, a port chosen by the system (printed in
// the start line), the data directory under HOME, API-only. Runs until killed. It makes sure
// the device account "bench" (password "bench-pass", an administrator, mobile access) exists,
// so that the script can log a device in and post bridge commands.
#include <cstdlib>
#include <string>

#include "commands/auth/accounts.hpp"
#include "db/init.hpp"
#include "db/store.hpp"
#include "headless_app.hpp"
#include "lan/server.hpp"

int main(int argc, char** argv) {
    pos::harness::HeadlessApp app;
    (void)pos::db::init_db();
    (void)pos::commands::auth::admin_create_user_account(pos::commands::auth::Actor::none(),
                                                         "bench", "bench-pass", "admin",
                                                         std::nullopt, std::nullopt);
    pos::lan::ServerOptions o;
    o.address = "127.0.0.1";
    o.port = 0;
    o.web_dir = "/nonexistent-web-folder";
    if (argc > 1) o.io_threads = static_cast<unsigned>(std::stoul(argv[1]));
    pos::lan::run_server(app, o);
    return 1;
}
