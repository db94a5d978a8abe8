// The HTTP side of the LAN service on Boost.Beast: the listener, one coroutine per connection
// with read timeouts and the body limit, the cross-origin rule, and the hand-off of blocking
// handlers to the database pool.
#include "lan/server.hpp"

#include <boost/asio.hpp>
#include <boost/asio/experimental/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/text.hpp"
#include "db/store.hpp"
#include "lan/body_reader.hpp"
#include "lan/router.hpp"
#include "lan/state.hpp"
#include "lan/static_files.hpp"

namespace pos::lan {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;
constexpr auto tuple_awaitable = asio::experimental::as_tuple(asio::use_awaitable);

namespace {

// A client gets this long to send the request line and headers, and then the body; a client
// that stops sending does not hold its connection for ever.
constexpr auto kHeaderTimeout = std::chrono::seconds(60);
constexpr auto kBodyTimeout = std::chrono::seconds(300);
constexpr auto kWriteTimeout = std::chrono::seconds(300);

struct Core {
    explicit Core(unsigned db_threads) : db_pool(db_threads) {}
    LanState state;
    Router router{api_routes()};
    std::optional<WebSite> web;
    asio::thread_pool db_pool;
};

Reply call_handler(const Handler& h, LanState& s, const Request& req) {
    try {
        return h(s, req);
    } catch (const std::exception& e) {
        return text_reply(500, std::string("Internal error: ") + e.what());
    }
}

void add_cors(Reply& r) {
    r.set_header("access-control-allow-origin", "*");
    r.set_header("vary", "origin, access-control-request-method, access-control-request-headers");
}

awaitable<Reply> respond(Core& core, Request req) {
    if (req.method == "OPTIONS" && req.header("access-control-request-method")) {
        // Preflight: any origin, method and header; answered here, never by a route.
        Reply r = empty_reply(200);
        add_cors(r);
        r.set_header("access-control-allow-methods", "*");
        r.set_header("access-control-allow-headers", "*");
        co_return r;
    }
    std::optional<Reply> reply;
    if (req.path.starts_with("/api/")) {
        RouteMatch m = core.router.match(req.method, req.path);
        if (m.route) {
            req.params = std::move(m.params);
            const Request& routed = req;
            if (!m.route->handler) {
                reply = empty_reply(404);
            } else if (m.route->blocking) {
                const Handler& h = m.route->handler;
                reply = co_await asio::co_spawn(
                    core.db_pool,
                    [&]() -> awaitable<Reply> { co_return call_handler(h, core.state, routed); },
                    use_awaitable);
            } else {
                reply = call_handler(m.route->handler, core.state, routed);
            }
        } else if (m.path_known) {
            reply = empty_reply(405);
            reply->set_header("allow", m.allow);
        }
    }
    if (!reply) reply = core.web ? serve_static(*core.web, req) : empty_reply(404);
    if (core.web) set_static_cache_headers(*reply);
    add_cors(*reply);
    co_return std::move(*reply);
}

Request to_request(http::request<http::string_body>&& msg, const std::string& peer) {
    Request req;
    req.method = std::string(msg.method_string());
    std::string_view target = msg.target();
    auto q = target.find('?');
    req.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
    for (const auto& f : msg) {
        std::string name(f.name_string());
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        req.headers.emplace_back(std::move(name), std::string(f.value()));
    }
    req.body = std::move(msg.body());
    req.peer = peer;
    return req;
}

template <class Body>
void fill_headers(http::response<Body>& res, const Reply& r) {
    if (!r.content_type.empty()) res.set(http::field::content_type, r.content_type);
    for (const auto& [k, v] : r.headers) res.set(k, v);
}

awaitable<beast::error_code> write_reply(beast::tcp_stream& stream, Core& core, Reply rep,
                                         bool head, bool keep_alive, unsigned version) {
    auto status = static_cast<http::status>(rep.status);
    stream.expires_after(kWriteTimeout);
    if (rep.file) {
        http::file_body::value_type file;
        beast::error_code ec;
        file.open(rep.file->c_str(), beast::file_mode::scan, ec);
        if (ec) {
            // A file that went away or may not be opened names nothing: the index page.
            bool missing = ec == beast::errc::no_such_file_or_directory ||
                           ec == beast::errc::permission_denied;
            Reply fallback = empty_reply(500);
            if (missing && core.web) {
                fallback = text_reply(200, core.web->index);
                fallback.content_type = "text/html; charset=utf-8";
                set_static_cache_headers(fallback);
            }
            add_cors(fallback);
            rep = std::move(fallback);
        } else if (!head) {
            http::response<http::file_body> res{status, version};
            fill_headers(res, rep);
            res.body() = std::move(file);
            res.keep_alive(keep_alive);
            res.prepare_payload();
            auto [wec, n] = co_await http::async_write(stream, res, tuple_awaitable);
            co_return wec;
        } else {
            http::response<http::empty_body> res{status, version};
            fill_headers(res, rep);
            res.content_length(file.size());
            res.keep_alive(keep_alive);
            auto [wec, n] = co_await http::async_write(stream, res, tuple_awaitable);
            co_return wec;
        }
    }
    if (head) {
        http::response<http::empty_body> res{status, version};
        fill_headers(res, rep);
        res.content_length(rep.body.size());
        res.keep_alive(keep_alive);
        auto [wec, n] = co_await http::async_write(stream, res, tuple_awaitable);
        co_return wec;
    }
    http::response<http::string_body> res{status, version};
    fill_headers(res, rep);
    res.body() = std::move(rep.body);
    res.keep_alive(keep_alive);
    res.prepare_payload();
    auto [wec, n] = co_await http::async_write(stream, res, tuple_awaitable);
    co_return wec;
}

// After refusing a request whose body is still arriving, reads and drops what the client
// sends for a while, so that it can read the answer before the connection closes.
awaitable<void> linger(beast::tcp_stream& stream) {
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream.expires_after(std::chrono::seconds(10));
    std::vector<char> scratch(64 * 1024);
    std::size_t total = 0;
    while (total < 4 * kBodyLimit) {
        auto [rec, n] = co_await stream.async_read_some(asio::buffer(scratch), tuple_awaitable);
        if (rec) break;
        total += n;
    }
}

awaitable<void> session(tcp::socket socket, std::shared_ptr<Core> core) {
    beast::error_code ec;
    std::string peer = socket.remote_endpoint(ec).address().to_string(ec);
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(64 * 1024);
        parser.body_limit(kBodyLimit);
        stream.expires_after(kHeaderTimeout);
        auto [hec, hn] = co_await http::async_read_header(stream, buffer, parser, tuple_awaitable);
        if (hec == http::error::body_limit) {
            Reply r = too_large_reply();
            add_cors(r);
            co_await write_reply(stream, *core, std::move(r), false, false, 11);
            co_await linger(stream);
            co_return;
        }
        if (hec) {
            if (hec != http::error::end_of_stream && hec != beast::error::timeout &&
                hec != asio::error::connection_reset && hec != asio::error::eof)
                co_await write_reply(stream, *core, text_reply(400, "Bad Request"), false, false,
                                     11);
            break;
        }
        unsigned version = parser.get().version();
        if (iequals_ascii(std::string(parser.get()[http::field::expect]), "100-continue")) {
            http::response<http::empty_body> cont{http::status::continue_, version};
            auto [cec, cn] = co_await http::async_write(stream, cont, tuple_awaitable);
            if (cec) break;
        }
        stream.expires_after(kBodyTimeout);
        auto [bec, bn] = co_await http::async_read(stream, buffer, parser, tuple_awaitable);
        if (bec == http::error::body_limit) {
            Reply r = too_large_reply();
            add_cors(r);
            co_await write_reply(stream, *core, std::move(r), false, false, version);
            co_await linger(stream);
            co_return;
        }
        if (bec) {
            // The body broke off in transfer: answered if the client still listens.
            if (bec != beast::error::timeout)
                co_await write_reply(stream, *core,
                                     text_reply(400, "Failed to buffer the request body"), false,
                                     false, version);
            break;
        }
        auto msg = parser.release();
        bool keep_alive = msg.keep_alive();
        bool head = msg.method() == http::verb::head;
        Request req = to_request(std::move(msg), peer);
        Reply rep = co_await respond(*core, std::move(req));
        auto wec = co_await write_reply(stream, *core, std::move(rep), head, keep_alive, version);
        if (wec || !keep_alive) break;
    }
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

// Connections are spread over the I/O contexts, one thread each, so a connection's work never
// contends with another thread for its context.
awaitable<void> accept_loop(tcp::acceptor& acceptor, std::vector<asio::io_context*> contexts,
                            std::shared_ptr<Core> core, beast::error_code& failure) {
    std::size_t next = 0;
    for (;;) {
        asio::io_context& target = *contexts[next++ % contexts.size()];
        auto [ec, socket] = co_await acceptor.async_accept(target, tuple_awaitable);
        if (ec == asio::error::operation_aborted) co_return;
        if (ec) {
            // Out of descriptors and the like pass; the listener itself failing ends serving.
            if (ec == asio::error::no_descriptors || ec == asio::error::connection_aborted ||
                ec == asio::error::no_buffer_space) {
                asio::steady_timer t(acceptor.get_executor(), std::chrono::milliseconds(50));
                co_await t.async_wait(tuple_awaitable);
                continue;
            }
            failure = ec;
            co_return;
        }
        auto ex = socket.get_executor();
        asio::co_spawn(ex, session(std::move(socket), core), asio::detached);
    }
}

unsigned threads_or_default(unsigned n, unsigned minimum) {
    if (n) return n;
    return std::max(minimum, std::thread::hardware_concurrency());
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

}  // namespace

struct LanServer::Impl {
    explicit Impl(unsigned io_threads, unsigned db_threads)
        : core(std::make_shared<Core>(db_threads)), acceptor(ioc) {
        for (unsigned i = 1; i < io_threads; ++i)
            extra.push_back(std::make_unique<asio::io_context>(1));
    }

    asio::io_context ioc{1};  // the listener's, and the first thread's connections
    std::vector<std::unique_ptr<asio::io_context>> extra;
    std::shared_ptr<Core> core;
    tcp::acceptor acceptor;
    std::vector<std::thread> threads;
    beast::error_code failure;
    std::uint16_t port = 0;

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
    stop();
    (void)wait();
}

std::uint16_t LanServer::port() const {
    return impl_->port;
}

void LanServer::stop() {
    asio::post(impl_->ioc, [impl = impl_.get()] {
        beast::error_code ec;
        impl->acceptor.close(ec);
        impl->stop_all();
    });
}

Status LanServer::wait() {
    for (auto& t : impl_->threads)
        if (t.joinable()) t.join();
    impl_->threads.clear();
    impl_->core->db_pool.join();
    if (impl_->failure) return fail(impl_->failure.message());
    return ok();
}

Result<std::unique_ptr<LanServer>> LanServer::start(AppHandle& app, ServerOptions options) {
    close_last_sessions();
    auto impl = std::make_unique<Impl>(threads_or_default(options.io_threads, 1),
                                       threads_or_default(options.db_threads, 4));
    Core& core = *impl->core;
    core.state.app = &app;
    core.web = open_web_site(options.web_dir ? *options.web_dir : find_dist_dir());

    std::uint16_t want = options.port ? *options.port : read_api_port();
    beast::error_code ec;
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
    std::printf("Server started on http://%s:%u (API + static)\n", options.address.c_str(),
                static_cast<unsigned>(impl->port));
    std::fflush(stdout);

    Impl* raw = impl.get();
    asio::co_spawn(raw->ioc, accept_loop(raw->acceptor, raw->contexts(), raw->core, raw->failure),
                   [raw](std::exception_ptr) { raw->stop_all(); });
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
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(v);
}

std::uint16_t read_api_port() {
    auto conn = db::get_connection();
    if (!conn) return 5000;
    auto v = conn->query_value<std::string>("SELECT value FROM settings WHERE key = 'api_port'");
    if (!v) return 5000;
    return parse_api_port(*v).value_or(5000);
}

}  // namespace pos::lan
