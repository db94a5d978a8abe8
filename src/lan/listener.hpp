// The LAN service's listener and the state its connections share: the connection cap (at most
// max_connections served at once, at most max_connections_per_peer from one address), the
// accept loop that spreads connections over the I/O threads, and the list of connections
// waiting in a read, whose longest waiter makes room at the cap. Asio only; the HTTP and
// WebSocket sessions are in http_session.cpp and ws_session.cpp.
#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/as_tuple.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lan/own_names.hpp"
#include "lan/router.hpp"
#include "lan/server.hpp"
#include "lan/shares.hpp"
#include "lan/state.hpp"
#include "lan/static_files.hpp"
#include "lan/waiting_list.hpp"

namespace pos::lan {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;
constexpr auto tuple_awaitable = asio::experimental::as_tuple(asio::use_awaitable);

// What every connection of one server shares.
struct ServerShared {
    ServerShared(const ServerOptions& o, std::vector<Route> routes, unsigned db_threads,
                 asio::io_context& listener)
        : options(o),
          router(std::move(routes)),
          db_pool(db_threads),
          slow_pool(std::max(1u, o.slow_threads)),
          slot_free(listener) {}
    ServerOptions options;
    LanState state;
    Router router;
    std::optional<WebSite> web;
    asio::thread_pool db_pool;
    asio::thread_pool slow_pool;
    // Live connections, counted on the listener's thread; the timer wakes the listener when
    // one ends while it waits for a free place.
    unsigned live = 0;
    asio::steady_timer slot_free;
    WaitingList waiting;
    // The listener is at the cap and found no connection waiting for a request: one that
    // begins to wait wakes it, so that it can make room.
    std::atomic<bool> listener_at_cap{false};
    // Live connections by peer address, on the listener's thread.
    std::map<std::string, unsigned> per_peer;
    // The names a request's Host may give.
    OwnNames own_names;
    // The bodies above kDefaultBodyLimit being read: per session, per peer address, and bytes
    // in all, of which a quarter is kept for sessions that hold none.
    Shares large_bodies{kLargeBodiesInAll};
    static constexpr std::size_t kLargeBodiesPerSession = 2;
    static constexpr std::size_t kLargeBodiesPerPeer = 2;
    static constexpr std::size_t kLargeBodiesInAll = 64 * 1024 * 1024;
    static constexpr std::size_t kLargeBodiesReserve = kLargeBodiesInAll / 4;
};

// Wakes the listener waiting at the cap to look again (on its own thread, as its timer wants).
void wake_listener(const std::shared_ptr<ServerShared>& core);

// Accepts connections until the acceptor closes, each on the next of the I/O contexts, one
// thread each, so a connection's work never contends with another thread for its context. A
// failure of the listener itself is left in failure.
awaitable<void> accept_loop(tcp::acceptor& acceptor, std::vector<asio::io_context*> contexts,
                            std::shared_ptr<ServerShared> core, boost::system::error_code& failure);

// Serves one accepted connection (http_session.cpp); the place is given back through
// connection_ended when it is done.
void start_http_session(tcp::socket socket, std::shared_ptr<ServerShared> core, std::string peer);
// The connection's place and its peer's share are free again: the listener may accept the next.
void connection_ended(const std::shared_ptr<ServerShared>& core, std::string peer);

}  // namespace pos::lan
