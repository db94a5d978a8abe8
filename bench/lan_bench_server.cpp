// The LAN server alone for the benchmark: 127.0.0.1, a port chosen by the system (printed in
// the start line), the data directory under HOME, API-only. Runs until killed.
#include <cstdlib>
#include <string>

#include "db/init.hpp"
#include "headless_app.hpp"
#include "lan/server.hpp"

int main(int argc, char** argv) {
    pos::harness::HeadlessApp app;
    (void)pos::db::init_db();
    pos::lan::ServerOptions o;
    o.address = "127.0.0.1";
    o.port = 0;
    o.web_dir = "/nonexistent-web-folder";
    if (argc > 1) o.io_threads = static_cast<unsigned>(std::stoul(argv[1]));
    pos::lan::run_server(app, o);
    return 1;
}
