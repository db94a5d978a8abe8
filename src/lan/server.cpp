// The LAN service's start and stop: the start sequence (the tables' check, the sessions of the
// last run, the web mode, the bind), the I/O threads and pools, and the settings it reads. The
// listener, the HTTP session and the WebSocket session have files of their own.
#include "lan/server.hpp"

#include <sched.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <cstdio>
#include <thread>
#include <vector>

#include "commands/settings/devices.hpp"
#include "core/clock.hpp"
#include "core/session_ends.hpp"
#include "core/text.hpp"
#include "db/store.hpp"
#include "lan/bridge/bridge.hpp"
#include "lan/idempotency.hpp"
#include "lan/listener.hpp"
#include "lan/routes.hpp"

namespace pos::lan {

unsigned default_thread_count(unsigned minimum) {
    // A service held to a few processors gains nothing from more threads than it may run on,
    // and each database thread keeps a store connection with its own page cache.
    unsigned n = std::thread::hardware_concurrency();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        n = static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(minimum, n);
}

namespace {

unsigned threads_or_default(unsigned n, unsigned minimum) {
    if (n) return n;
    return default_thread_count(minimum);
}

// Every device session of the last run ends at start: tokens issued before do not survive a
// restart of the program.
void close_last_sessions() {
    auto conn = db::get_connection();
    if (!conn) return;
    (void)conn->execute(
        "UPDATE connected_devices SET status = 'disconnected', last_seen = ?1 WHERE status = "
        "'active'",
        {now_text()});
}

// Checks the sockets' sessions (and removes day-old request keys when due) at the options'
// period until the server stops; the check runs on the database pool, and the next period
// starts once it is done.
awaitable<void> check_sessions_periodically(std::shared_ptr<ServerShared> core) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        timer.expires_after(core->options.session_check_period);
        auto [ec] = co_await timer.async_wait(tuple_awaitable);
        if (ec) co_return;
        co_await asio::co_spawn(
            core->db_pool,
            [&]() -> awaitable<void> {
                try {
                    check_device_sessions(core->state);
                    // The day-old answers of device writes go once an hour of the store's clock.
                    if (auto conn = db::get_connection()) prune_request_keys_when_due(*conn);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "LAN session check error: %s\n", e.what());
                }
                co_return;
            },
            use_awaitable);
    }
}

}  // namespace

// An io_context whose pending handlers can be destroyed ahead of the context itself.
struct IoContext : asio::io_context {
    using asio::execution_context::shutdown;
    using asio::io_context::io_context;
};

struct LanServer::Impl {
    Impl(const ServerOptions& options, std::vector<Route> routes, unsigned io_threads,
         unsigned db_threads)
        : core(std::make_shared<ServerShared>(options, std::move(routes), db_threads, ioc)),
          acceptor(ioc) {
        for (unsigned i = 1; i < io_threads; ++i) extra.push_back(std::make_unique<IoContext>(1));
    }
    // The handlers left in one context hold objects of the others (the pending accept on the
    // listener's holds a socket of another thread's context; connections hold timers of the
    // listener's): all are destroyed before any context goes.
    ~Impl() {
        ioc.shutdown();
        for (auto& c : extra) c->shutdown();
    }

    IoContext ioc{1};  // the listener's, and the first thread's connections
    std::vector<std::unique_ptr<IoContext>> extra;
    std::shared_ptr<ServerShared> core;
    tcp::acceptor acceptor;
    std::vector<std::thread> threads;
    boost::system::error_code failure;
    std::uint16_t port = 0;
    std::uint64_t session_ends = 0;  // the subscription to ended device sessions

    std::vector<asio::io_context*> contexts() {
        std::vector<asio::io_context*> all{&ioc};
        for (auto& c : extra) all.push_back(c.get());
        return all;
    }
    void stop_all() {
        for (auto* c : contexts()) c->stop();
    }
};

LanServer::LanServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LanServer::~LanServer() {
    unsubscribe_session_ends(impl_->session_ends);
    stop();
    (void)wait();
}

std::uint16_t LanServer::port() const {
    return impl_->port;
}

void LanServer::stop() {
    asio::post(impl_->ioc, [impl = impl_.get()] {
        boost::system::error_code ec;
        impl->acceptor.close(ec);
        impl->core->slot_free.cancel();
        impl->stop_all();
    });
}

Status LanServer::wait() {
    for (auto& t : impl_->threads)
        if (t.joinable()) t.join();
    impl_->threads.clear();
    impl_->core->db_pool.join();
    impl_->core->slow_pool.join();
    impl_->core->state.devices.clear();
    if (impl_->failure) return fail(impl_->failure.message());
    return ok();
}

std::vector<Route> api_routes() {
    std::vector<Route> routes = route_rows();
    routes.push_back(bridge::bridge_route());
    return routes;
}

Result<std::unique_ptr<LanServer>> LanServer::start(AppHandle& app, ServerOptions options) {
    return start(app, std::move(options), api_routes());
}

Result<std::unique_ptr<LanServer>> LanServer::start(AppHandle& app, ServerOptions options,
                                                    std::vector<Route> routes) {
    // Tables that disagree would let a command through unchecked: the service stays down, and
    // the rest of the program runs on.
    const auto& problems = options.bridge_rows ? bridge::check_bridge_rows(*options.bridge_rows,
                                                                           bridge::bridge_queries())
                                               : bridge::bridge_table_problems();
    if (!problems.empty())
        return fail("the command bridge's tables disagree: " + join(problems, "; "));
    close_last_sessions();
    auto impl = std::make_unique<Impl>(options, std::move(routes),
                                       threads_or_default(options.io_threads, 1),
                                       threads_or_default(options.db_threads, 4));
    ServerShared& core = *impl->core;
    core.state.app = &app;
    core.state.loopback_is_lan = options.loopback_is_lan;
    // A session that ends anywhere closes the sockets it opened here.
    impl->session_ends = subscribe_session_ends(
        [weak = std::weak_ptr<ServerShared>(impl->core)](const SessionsEnded& ended) {
            if (auto c = weak.lock()) c->state.devices.sessions_ended(ended);
        });
    core.web = options.web_dir ? open_web_site(*options.web_dir)
                               : open_web_site(find_dist_dir(), options.builtin_web_files,
                                               options.builtin_brotli_files);

    std::uint16_t want = options.port ? *options.port : read_api_port();
    boost::system::error_code ec;
    auto address = asio::ip::make_address(options.address, ec);
    if (ec) return fail(ec.message());
    tcp::endpoint ep(address, want);
    impl->acceptor.open(ep.protocol(), ec);
    if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl->acceptor.bind(ep, ec);
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail(ec.message());
    impl->port = impl->acceptor.local_endpoint(ec).port();
    core.state.port = impl->port;
    core.own_names.set_port(impl->port);
    std::printf("Server started on http://%s:%u (API + static)\n", options.address.c_str(),
                static_cast<unsigned>(impl->port));
    std::fflush(stdout);

    Impl* raw = impl.get();
    asio::co_spawn(raw->ioc, accept_loop(raw->acceptor, raw->contexts(), raw->core, raw->failure),
                   [raw](std::exception_ptr) { raw->stop_all(); });
    asio::co_spawn(raw->ioc, check_sessions_periodically(raw->core), asio::detached);
    for (asio::io_context* ctx : raw->contexts())
        raw->threads.emplace_back([ctx] {
            // Keeps an idle context running until the server stops.
            auto guard = asio::make_work_guard(*ctx);
            for (;;) {
                try {
                    ctx->run();
                    return;
                } catch (const std::exception& e) {
                    // A fault in one connection must not take the service down.
                    std::fprintf(stderr, "LAN connection error: %s\n", e.what());
                }
            }
        });
    return std::unique_ptr<LanServer>(new LanServer(std::move(impl)));
}

Status start_lan_server(AppHandle& app, ServerOptions options) {
    auto server = POS_TRY(LanServer::start(app, std::move(options)));
    return server->wait();
}

void run_server(AppHandle& app, ServerOptions options) {
    Status result;
    try {
        result = start_lan_server(app, std::move(options));
    } catch (const std::exception& e) {
        // The I/O runtime itself could not be built (no event queue, no threads).
        std::fprintf(stderr, "Failed to create the runtime for the API server: %s\n", e.what());
        std::fflush(stderr);
        return;
    }
    if (!result) {
        std::fprintf(stderr, "REST API server error: %s\n", result.error().c_str());
        std::fflush(stderr);
    }
}

std::optional<std::uint16_t> parse_api_port(std::string_view text) {
    return commands::settings::parse_api_port(text);
}

std::string query_store_name_setting() {
    auto conn = db::get_connection();
    if (!conn) return "美业门店";
    auto v = conn->query_value<std::optional<std::string>>(
        "SELECT value FROM settings WHERE key = 'store_name'");
    return v && *v ? **v : "美业门店";
}

std::uint16_t read_api_port() {
    return commands::settings::api_port_setting();
}

}  // namespace pos::lan
