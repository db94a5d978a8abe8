// The LAN service for the store's phones and tablets: plain HTTP/1.1 on "0.0.0.0:{api_port}"
// (setting `api_port`, default 5000), the /api routes, and the web interface when a folder of
// built web files is found. It runs its own multi-threaded I/O runtime; blocking database work
// runs on a separate pool so that I/O threads never wait on SQLite.
//
// The desktop program's set-up step runs it on its service thread:
//     std::thread([app] { pos::lan::run_server(*app); }).detach();
// Tests bind 127.0.0.1 on port 0 and ask the running server for its real port:
//     auto server = pos::lan::LanServer::start(app, {.address = "127.0.0.1", .port = 0});
//     (*server)->port();
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "lan/static_files.hpp"

namespace pos::dispatch {
class Registry;
}

namespace pos::lan {

struct Route;

struct ServerOptions {
    std::string address = "0.0.0.0";
    // The port to bind; when unset, the setting `api_port` is read (read_api_port). 0 lets the
    // system choose a free port.
    std::optional<std::uint16_t> port{};
    // The folder of built web files; when unset, the usual places are searched (find_dist_dir).
    std::optional<std::filesystem::path> web_dir{};
    // Served when the search finds no folder (the program's own web files).
    BuiltinWebFiles builtin_web_files{};
    BuiltinBrotliFiles builtin_brotli_files{};
    unsigned io_threads = 0;    // 0: one per processor the process may run on
    unsigned db_threads = 0;    // 0: one per processor the process may run on, at least 4
    unsigned slow_threads = 4;  // handlers that wait long on the network (AI)
    // At most this many connections are served at once; more wait in the listen backlog. At
    // the cap, the connection that has waited longest in a read or in a stalled write makes
    // room. An open signaling socket is not counted here (it has its own budget).
    unsigned max_connections = 256;
    // At most this many of them from one peer address; more are closed as they come.
    unsigned max_connections_per_peer = 16;
    // A request's line, headers and body must all arrive within request_timeout (counted from
    // the accept, or on a kept-alive connection from the request's first byte); a body larger
    // than timed_body_size may take as long as it needs at min_body_rate bytes a second. A
    // large body (one that holds a place of the large-body budget) must also receive
    // min_body_rate over every body_rate_window, or it is closed and its place given back. A
    // kept-alive connection may stay idle for keep_alive_timeout between requests. Tests
    // shorten them.
    std::chrono::milliseconds request_timeout = std::chrono::seconds(30);
    std::size_t timed_body_size = 1024 * 1024;
    std::size_t min_body_rate = 64 * 1024;
    std::chrono::milliseconds body_rate_window = std::chrono::seconds(10);
    std::chrono::milliseconds keep_alive_timeout = std::chrono::seconds(20);
    // An open WebSocket that hears nothing (not even the answer to the server's pings, sent
    // at half this time) for this long is closed: a vanished device stops counting.
    std::chrono::milliseconds ws_idle_timeout = std::chrono::seconds(60);
    // The session of every open signaling socket (and of every reserved device id) is checked
    // in the store this often, besides before each signature request, so that a session ended
    // by another program closes its sockets too. Tests shorten it.
    std::chrono::milliseconds session_check_period = std::chrono::seconds(60);
    // A reply's write that the client accepts no byte of for this long closes the connection.
    std::chrono::milliseconds write_stall_timeout = std::chrono::seconds(10);
    // Loopback peers are asked for a session like any LAN peer (tests of the refusals). The
    // loopback names in Host stay theirs: that rule follows the TCP peer.
    bool loopback_is_lan = false;
    // The rows whose LAN faces the start-up check holds against the bridge's tables; none: the
    // program's own registry (tests give a registry that disagrees).
    const dispatch::Registry* bridge_rows = nullptr;
};

class LanServer {
  public:
    // Runs the start sequence (ends the device sessions of the last run, chooses the web
    // mode, binds) and starts serving on the server's own threads. A failed bind is the
    // error, with the system's description.
    static Result<std::unique_ptr<LanServer>> start(AppHandle& app, ServerOptions options = {});
    // The same with another route table than the service's own (tests of the router's
    // machinery).
    static Result<std::unique_ptr<LanServer>> start(AppHandle& app, ServerOptions options,
                                                    std::vector<Route> routes);

    // The port actually listened on.
    std::uint16_t port() const;
    // Blocks until the server stops (stop(), or a failure of the listener).
    Status wait();
    void stop();
    ~LanServer();

    struct Impl;

  private:
    explicit LanServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The thread count of a pool left at 0: one per processor this process may run on (its
// affinity, not the machine's count), at least `minimum`.
unsigned default_thread_count(unsigned minimum);

// Starts the server and serves until it stops; the failure to bind or to serve.
Status start_lan_server(AppHandle& app, ServerOptions options = {});

// The service thread's task: starts the server and serves until it stops; a failure to start
// or to serve prints "REST API server error: {}" on standard error and returns.
void run_server(AppHandle& app, ServerOptions options = {});

// The listening port from the setting `api_port`: an unsigned 16-bit decimal number with an
// optional leading "+"; 5000 when missing, unreadable or not such a number.
std::uint16_t read_api_port();
// The setting `store_name` as stored (empty text included); "美业门店" when the store cannot be
// opened or the row is missing, NULL or unreadable.
std::string query_store_name_setting();
// The parsing rule of read_api_port on a text.
std::optional<std::uint16_t> parse_api_port(std::string_view text);

}  // namespace pos::lan
