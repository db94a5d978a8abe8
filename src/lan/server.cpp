// The HTTP side of the LAN service on Boost.Beast: the listener with its connection caps, one
// coroutine per connection with the request deadline and the body limit, the same-origin rule,
// and the hand-off of blocking handlers to the database pool.
#include "lan/server.hpp"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/experimental/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <cstdio>
#include <deque>
#include <expected>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/session_ends.hpp"
#include "core/text.hpp"
#include "db/store.hpp"
#include "lan/body_reader.hpp"
#include "lan/bridge/bridge.hpp"
#include "lan/router.hpp"
#include "lan/state.hpp"
#include "lan/static_files.hpp"

namespace pos::lan {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;
constexpr auto tuple_awaitable = asio::experimental::as_tuple(asio::use_awaitable);

namespace {

constexpr auto kWriteTimeout = std::chrono::seconds(300);
// A signaling message is a short JSON object; a longer one ends the channel.
constexpr std::size_t kSignalingMessageLimit = 64 * 1024;

// The connections waiting in a read (idle, kept alive, part-way through a header or a body, or
// draining a refused body), the longest-waiting first. When every place is taken, the listener
// closes the first of them so that a new client is served instead of queueing behind slow
// sockets.
class WaitingConnections {
  public:
    using Closer = std::function<void()>;
    std::uint64_t add(Closer close) {
        std::lock_guard lock(m_);
        waiting_.emplace(next_, std::move(close));
        return next_++;
    }
    void remove(std::uint64_t ticket) {
        std::lock_guard lock(m_);
        waiting_.erase(ticket);
    }
    // Asks the longest-waiting connection to close; false when none waits.
    bool close_oldest() {
        Closer close;
        {
            std::lock_guard lock(m_);
            if (waiting_.empty()) return false;
            close = std::move(waiting_.begin()->second);
            waiting_.erase(waiting_.begin());
        }
        close();
        return true;
    }

  private:
    std::mutex m_;
    std::map<std::uint64_t, Closer> waiting_;
    std::uint64_t next_ = 0;
};

struct Core {
    Core(const ServerOptions& o, std::vector<Route> routes, unsigned db_threads,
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
    WaitingConnections waiting;
    // The listener is at the cap and found no connection waiting for a request: one that
    // begins to wait wakes it, so that it can make room.
    std::atomic<bool> listener_at_cap{false};
    // Live connections by peer address, on the listener's thread.
    std::map<std::string, unsigned> per_peer;
};

// Wakes the listener waiting at the cap to look again (on its own thread, as its timer wants).
void wake_listener(const std::shared_ptr<Core>& core) {
    asio::post(core->slot_free.get_executor(), [core] { core->slot_free.cancel(); });
}

// Runs a row's work where its row says: quick work on the I/O thread, the rest on a pool so
// that an I/O thread never waits on SQLite or the network.
awaitable<Reply> run_on_pool(Core& core, const Route& route, const Request& req) {
    bool quick = route.runs == Runs::io ||
                 (route.runs == Runs::io_unless_session && skips_session(route, core.state, req));
    if (quick || !route.handler) co_return run_route(route, core.state, req);
    auto& pool = route.runs == Runs::slow ? core.slow_pool : core.db_pool;
    co_return co_await asio::co_spawn(
        pool, [&]() -> awaitable<Reply> { co_return run_route(route, core.state, req); },
        use_awaitable);
}

// The host of a Host header, when it is plain enough to be named in the policy.
bool policy_safe_host(std::string_view host) {
    if (host.empty() || host.size() > 255) return false;
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
              c == '[' || c == ']'))
            return false;
    return true;
}

// Every answer: no sniffing, no framing, and a policy that lets a page load and connect only to
// this service (the signaling socket named by its host, for browsers whose 'self' leaves out
// ws:).
void add_page_headers(Reply& r, std::string_view host) {
    std::string connect = "'self'";
    if (policy_safe_host(host)) connect += " ws://" + std::string(host);
    r.set_header("content-security-policy",
                 "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                 "img-src 'self' data: blob:; font-src 'self' data:; connect-src " +
                     connect +
                     "; object-src 'none'; base-uri 'self'; form-action 'self'; "
                     "frame-ancestors 'none'");
    r.set_header("x-frame-options", "DENY");
    r.set_header("x-content-type-options", "nosniff");
}

awaitable<Reply> respond(Core& core, Request req) {
    // Same origin only: the pages come from this service, so no page elsewhere is granted a
    // cross-origin request.
    if (req.method == "OPTIONS" && req.header("access-control-request-method"))
        co_return empty_reply(403);
    std::optional<Reply> reply;
    if (req.path.starts_with("/api/")) {
        RouteMatch m = core.router.match(req.method, req.path);
        if (m.route) {
            req.params = std::move(m.params);
            reply = co_await run_on_pool(core, *m.route, req);
            // A handler that found long work hands it over to the slow pool.
            if (reply->then_slow) {
                auto work = std::move(reply->then_slow);
                reply = co_await asio::co_spawn(
                    core.slow_pool,
                    [&work]() -> awaitable<Reply> {
                        try {
                            co_return work();
                        } catch (const std::exception& e) {
                            co_return internal_error_reply(e.what());
                        }
                    },
                    use_awaitable);
            }
        } else if (m.path_known) {
            reply = empty_reply(405);
            reply->set_header("allow", m.allow);
        }
    }
    if (!reply) reply = core.web ? serve_static(*core.web, req) : empty_reply(404);
    if (core.web) set_static_cache_headers(*reply);
    co_return std::move(*reply);
}

// The request's headers (names in lower case) and peer: all the session check before a body
// reads.
Request header_request(const http::request_header<>& h, const std::string& peer) {
    Request req;
    for (const auto& f : h) {
        std::string name(f.name_string());
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        req.headers.emplace_back(std::move(name), std::string(f.value()));
    }
    req.peer = peer;
    return req;
}

Request to_request(http::request<http::string_body>&& msg, const std::string& peer) {
    Request req = header_request(msg, peer);
    req.method = std::string(msg.method_string());
    std::string_view target = msg.target();
    auto q = target.find('?');
    req.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
    req.body = std::move(msg.body());
    return req;
}

template <class Body>
void fill_headers(http::response<Body>& res, const Reply& r) {
    if (!r.content_type.empty()) res.set(http::field::content_type, r.content_type);
    for (const auto& [k, v] : r.headers) res.set(k, v);
}

std::string_view path_of(std::string_view target) {
    return target.substr(0, target.find('?'));
}

// The request's Host, for the answer's policy.
std::string_view host_of(const http::request_header<>& h) {
    auto v = h[http::field::host];
    return {v.data(), v.size()};
}

awaitable<beast::error_code> write_reply(beast::tcp_stream& stream, Core& core, Reply rep,
                                         bool head, bool keep_alive, unsigned version,
                                         std::string_view host) {
    stream.expires_after(kWriteTimeout);
    add_page_headers(rep, host);
    auto status = static_cast<http::status>(rep.status);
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
            add_page_headers(fallback, host);
            rep = std::move(fallback);
            status = static_cast<http::status>(rep.status);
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

// A WebSocket channel on Beast's stream: messages queued from any thread are written one at a
// time, in order, on the connection's own I/O thread.
class BeastChannel : public WsChannel, public std::enable_shared_from_this<BeastChannel> {
  public:
    explicit BeastChannel(beast::tcp_stream&& stream) : ws(std::move(stream)) {}

    bool send(std::string text) override {
        if (send_ended) return false;
        asio::post(ws.get_executor(), [self = shared_from_this(), text = std::move(text)] {
            if (self->send_ended) return;  // the text is dropped, as queued texts are at the end
            self->queue.push_back(std::move(text));
            self->pump();
        });
        return true;
    }
    void end_sending() override {
        asio::post(ws.get_executor(), [self = shared_from_this()] {
            self->end_wanted = true;
            self->pump();
        });
    }
    void close() override {
        asio::post(ws.get_executor(), [self = shared_from_this()] {
            self->close_wanted = true;
            self->pump();
        });
    }

    websocket::stream<beast::tcp_stream> ws;
    std::function<void()> on_send_end;

    // The handshake is done: what was queued before it goes out now. On the connection's
    // thread.
    void accepted() {
        ready = true;
        pump();
    }
    // The handshake failed: nothing will be sent.
    void refused() { send_ended = true; }

  private:
    // Runs on the connection's thread only.
    void pump() {
        if (!ready || writing || send_ended) return;
        if (queue.empty() && !end_wanted && !close_wanted) return;
        writing = true;
        asio::co_spawn(ws.get_executor(), write_all(shared_from_this()), asio::detached);
    }
    static awaitable<void> write_all(std::shared_ptr<BeastChannel> self) {
        bool broken = false;
        while (!self->queue.empty() && !broken) {
            std::string text = std::move(self->queue.front());
            self->queue.pop_front();
            self->ws.text(true);
            auto [ec, n] = co_await self->ws.async_write(asio::buffer(text), tuple_awaitable);
            broken = static_cast<bool>(ec);
        }
        if (broken || self->end_wanted || self->close_wanted) {
            self->send_ended = true;
            self->queue.clear();
            if (!broken && self->close_wanted)
                co_await self->ws.async_close(websocket::close_code::normal, tuple_awaitable);
            if (auto done = std::move(self->on_send_end)) done();
        }
        self->writing = false;
    }

    std::atomic<bool> send_ended = false;
    std::deque<std::string> queue;
    bool ready = false;
    bool writing = false;
    bool end_wanted = false;
    bool close_wanted = false;
};

// The row's checks and its open function run on the database pool; a refusal is an ordinary
// reply. Once accepted, messages are read until the peer goes or falls silent.
awaitable<void> upgrade_to_websocket(beast::tcp_stream& stream, std::shared_ptr<Core> core,
                                     const Route& route, http::request<http::string_body> msg,
                                     const std::string& peer,
                                     std::map<std::string, std::string> params) {
    unsigned version = msg.version();
    std::string host(host_of(msg));
    Request req = to_request(http::request<http::string_body>(msg), peer);
    req.params = std::move(params);
    // A page of another site may not open the channel with a device's cookie.
    if (!same_origin(req)) {
        co_await write_reply(stream, *core, empty_reply(403), false, false, version, host);
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        co_return;
    }
    stream.expires_never();
    auto channel = std::make_shared<BeastChannel>(std::move(stream));
    auto opened = co_await asio::co_spawn(
        core->db_pool,
        [&]() -> awaitable<std::expected<WsSession, Reply>> {
            try {
                RouteCtx ctx{core->state, req};
                if (auto refusal = prepare_route(route, ctx))
                    co_return std::unexpected(std::move(*refusal));
                auto s = route.upgrade(ctx, channel);
                if (!s) co_return std::unexpected(error_reply(s.error()));
                co_return std::move(*s);
            } catch (const std::exception& e) {
                co_return std::unexpected(internal_error_reply(e.what()));
            }
        },
        use_awaitable);
    auto& lowest = beast::get_lowest_layer(channel->ws);
    if (!opened) {
        co_await write_reply(lowest, *core, std::move(opened.error()), false, false, version, host);
        beast::error_code ec;
        lowest.socket().shutdown(tcp::socket::shutdown_send, ec);
        co_return;
    }
    WsSession session = std::move(*opened);
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = core->options.ws_idle_timeout;
    timeouts.keep_alive_pings = true;
    channel->ws.set_option(timeouts);
    channel->ws.read_message_max(kSignalingMessageLimit);
    auto [aec] = co_await channel->ws.async_accept(msg, tuple_awaitable);
    if (aec) {
        channel->refused();
        if (session.on_close) session.on_close();
        co_return;
    }
    channel->on_send_end = std::move(session.on_send_end);
    if (session.on_open) session.on_open();
    channel->accepted();
    beast::flat_buffer buffer;
    for (;;) {
        auto [rec, n] = co_await channel->ws.async_read(buffer, tuple_awaitable);
        if (rec) break;
        if (session.on_message) session.on_message(beast::buffers_to_string(buffer.data()));
        buffer.consume(buffer.size());
    }
    if (session.on_close) session.on_close();
}

// A connection's place among those waiting in a read. The listener's closer runs on the
// connection's own thread: while the connection reads it closes the socket (the read ends, and
// so does the connection); otherwise it only wakes the listener to look again.
class ReadWait {
  public:
    ReadWait(std::shared_ptr<Core> core, beast::tcp_stream& stream)
        : core_(std::move(core)), stream_(stream) {}
    ReadWait(const ReadWait&) = delete;
    ReadWait& operator=(const ReadWait&) = delete;
    ~ReadWait() { end(); }

    // Joins the list, as the newest; nothing when already in it.
    void begin() {
        if (ticket_) return;
        *reading_ = true;
        ticket_ =
            core_->waiting.add([reading = reading_, &stream = stream_, ex = stream_.get_executor(),
                                weak = std::weak_ptr<Core>(core_)] {
                asio::post(ex, [reading, &stream, weak] {
                    if (*reading) {
                        beast::error_code ec;
                        stream.socket().close(ec);
                    } else if (auto c = weak.lock()) {
                        wake_listener(c);
                    }
                });
            });
        if (core_->listener_at_cap.load()) wake_listener(core_);
    }
    void end() {
        if (!ticket_) return;
        *reading_ = false;
        core_->waiting.remove(*ticket_);
        ticket_.reset();
    }

  private:
    std::shared_ptr<Core> core_;
    beast::tcp_stream& stream_;
    std::shared_ptr<bool> reading_ = std::make_shared<bool>(false);
    std::optional<std::uint64_t> ticket_;
};

// After refusing a request whose body is still arriving, reads and drops what the client
// sends for a while, so that it can read the answer before the connection closes. The
// connection still counts as waiting in a read: at the cap it makes room like any other.
awaitable<void> linger(beast::tcp_stream& stream) {
    constexpr std::size_t kMostDropped = 4 * kUploadBodyLimit;
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream.expires_after(std::chrono::seconds(10));
    std::vector<char> scratch(16 * 1024);
    std::size_t total = 0;
    while (total < kMostDropped) {
        auto [rec, n] = co_await stream.async_read_some(asio::buffer(scratch), tuple_awaitable);
        if (rec) break;
        total += n;
    }
}

// Answers a request whose body is left unread, then drains what the client still sends.
awaitable<void> refuse_unread(beast::tcp_stream& stream, Core& core, Reply reply, unsigned version,
                              std::string_view host) {
    co_await write_reply(stream, core, std::move(reply), false, false, version, host);
    co_await linger(stream);
}

// How long a request may take in all: the time-out, or for a large body the time it needs at
// the least rate.
std::chrono::steady_clock::duration request_budget(const ServerOptions& o,
                                                   std::uint64_t body_size) {
    std::chrono::steady_clock::duration budget = o.request_timeout;
    if (body_size > o.timed_body_size && o.min_body_rate > 0) {
        auto at_rate = std::chrono::duration<double>(static_cast<double>(body_size) /
                                                     static_cast<double>(o.min_body_rate));
        budget = std::max(budget,
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(at_rate));
    }
    return budget;
}

// Serves requests until the connection ends; true when a WebSocket took the stream over.
awaitable<bool> serve_connection(beast::tcp_stream& stream, std::shared_ptr<Core> core,
                                 const std::string& peer) {
    const ServerOptions& o = core->options;
    beast::flat_buffer buffer;
    ReadWait wait(core, stream);
    // The first request's time counts from the accept.
    auto started = std::chrono::steady_clock::now();
    for (bool first = true;; first = false) {
        wait.begin();
        if (!first) {
            // A kept-alive connection may idle a while; the request's time starts with its
            // first byte.
            if (buffer.size() == 0) {
                stream.expires_after(o.keep_alive_timeout);
                auto [iec, in] =
                    co_await stream.async_read_some(buffer.prepare(4096), tuple_awaitable);
                if (iec) co_return false;
                buffer.commit(in);
            }
            started = std::chrono::steady_clock::now();
        }
        stream.expires_at(started + o.request_timeout);
        http::request_parser<http::string_body> parser;
        parser.header_limit(64 * 1024);
        // No limit while the header is read: the route and the session, known after it, set it.
        parser.body_limit(boost::none);
        auto [hec, hn] = co_await http::async_read_header(stream, buffer, parser, tuple_awaitable);
        if (hec) {
            if (hec != http::error::end_of_stream && hec != beast::error::timeout &&
                hec != asio::error::connection_reset && hec != asio::error::eof &&
                hec != asio::error::operation_aborted && hec != asio::error::bad_descriptor)
                co_await write_reply(stream, *core, text_reply(400, "Bad Request"), false, false,
                                     11, {});
            co_return false;
        }
        const auto& head = parser.get();
        unsigned version = head.version();
        std::string host(host_of(head));
        std::string_view path = path_of(head.target());
        const Route* route = nullptr;
        if (path.starts_with("/api/")) route = core->router.match(head.method_string(), path).route;
        if (route && head.method() == http::verb::post) {
            // Only a body this service reads is taken: no cross-site form can post. (A form
            // always names its type; a POST with no body and no type carries nothing.)
            std::optional<std::string> given;
            if (auto it = head.find(http::field::content_type); it != head.end())
                given.emplace(it->value());
            if ((given || !parser.is_done()) &&
                !accepts_body_type(*route, given ? &*given : nullptr)) {
                co_await refuse_unread(stream, *core, unsupported_media_reply(), version, host);
                co_return false;
            }
        }
        std::size_t limit = route ? route->max_body : kDefaultBodyLimit;
        auto length = parser.content_length();
        // A large body is read only for an active session, checked from the headers alone: a
        // client without an account gets no more than the small limit.
        if (!parser.is_done() && limit > kDefaultBodyLimit &&
            (!length || *length > kDefaultBodyLimit)) {
            Request req = header_request(head, peer);
            bool active = co_await asio::co_spawn(
                core->db_pool, [&req]() -> awaitable<bool> { co_return holds_active_session(req); },
                use_awaitable);
            if (!active) limit = kDefaultBodyLimit;
        }
        // An announced length above the limit is refused before a byte of the body is read.
        if (length && *length > limit) {
            co_await refuse_unread(stream, *core, too_large_reply(), version, host);
            co_return false;
        }
        parser.body_limit(limit);
        stream.expires_at(started + request_budget(o, length ? *length : limit));
        if (iequals_ascii(std::string(head[http::field::expect]), "100-continue")) {
            http::response<http::empty_body> cont{http::status::continue_, version};
            auto [cec, cn] = co_await http::async_write(stream, cont, tuple_awaitable);
            if (cec) co_return false;
        }
        auto [bec, bn] = co_await http::async_read(stream, buffer, parser, tuple_awaitable);
        if (bec == http::error::body_limit) {
            co_await refuse_unread(stream, *core, too_large_reply(), version, host);
            co_return false;
        }
        if (bec) {
            // The body broke off in transfer: answered if the client still listens.
            if (bec != beast::error::timeout && bec != asio::error::operation_aborted &&
                bec != asio::error::bad_descriptor)
                co_await write_reply(stream, *core,
                                     text_reply(400, "Failed to buffer the request body"), false,
                                     false, version, host);
            co_return false;
        }
        wait.end();
        auto msg = parser.release();
        if (websocket::is_upgrade(msg)) {
            RouteMatch m = core->router.match("GET", path_of(msg.target()));
            if (m.route && m.route->upgrade) {
                co_await upgrade_to_websocket(stream, core, *m.route, std::move(msg), peer,
                                              std::move(m.params));
                co_return true;
            }
        }
        bool keep_alive = msg.keep_alive();
        bool is_head = msg.method() == http::verb::head;
        Request req = to_request(std::move(msg), peer);
        Reply rep = co_await respond(*core, std::move(req));
        auto wec =
            co_await write_reply(stream, *core, std::move(rep), is_head, keep_alive, version, host);
        if (wec || !keep_alive) co_return false;
    }
}

awaitable<void> session(tcp::socket socket, std::shared_ptr<Core> core, std::string peer) {
    beast::error_code ec;
    beast::tcp_stream stream(std::move(socket));
    bool handed_over = false;
    try {
        handed_over = co_await serve_connection(stream, core, peer);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "LAN connection error: %s\n", e.what());
    }
    if (!handed_over) stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    // The place is free again: the listener may accept the next connection.
    asio::post(core->slot_free.get_executor(), [core, peer = std::move(peer)] {
        --core->live;
        if (auto it = core->per_peer.find(peer); it != core->per_peer.end() && --it->second == 0)
            core->per_peer.erase(it);
        core->slot_free.cancel();
    });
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
        // One peer gets no more than its share of the places: more are closed at once.
        beast::error_code pec;
        std::string peer = socket.remote_endpoint(pec).address().to_string(pec);
        unsigned& from_peer = core->per_peer[peer];
        if (from_peer >= core->options.max_connections_per_peer) {
            socket.close(pec);
            continue;
        }
        ++from_peer;
        // At the cap the connection that has waited longest in a read makes room, and the
        // new one takes its place once it has ended; when every place is serving a request,
        // the new one waits for a free place. The cap is never exceeded.
        while (core->live >= core->options.max_connections) {
            // Set before looking, so that a connection that begins to wait after the look
            // wakes the wait below.
            core->listener_at_cap.store(true);
            if (core->waiting.close_oldest()) core->listener_at_cap.store(false);
            core->slot_free.expires_at(asio::steady_timer::time_point::max());
            co_await core->slot_free.async_wait(tuple_awaitable);
            if (!acceptor.is_open()) co_return;
        }
        core->listener_at_cap.store(false);
        ++core->live;
        auto ex = socket.get_executor();
        asio::co_spawn(ex, session(std::move(socket), core, std::move(peer)), asio::detached);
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

// An io_context whose pending handlers can be destroyed ahead of the context itself.
struct IoContext : asio::io_context {
    using asio::execution_context::shutdown;
    using asio::io_context::io_context;
};

struct LanServer::Impl {
    Impl(const ServerOptions& options, std::vector<Route> routes, unsigned io_threads,
         unsigned db_threads)
        : core(std::make_shared<Core>(options, std::move(routes), db_threads, ioc)), acceptor(ioc) {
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
    std::shared_ptr<Core> core;
    tcp::acceptor acceptor;
    std::vector<std::thread> threads;
    beast::error_code failure;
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
        beast::error_code ec;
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

Result<std::unique_ptr<LanServer>> LanServer::start(AppHandle& app, ServerOptions options) {
    return start(app, std::move(options), api_routes());
}

Result<std::unique_ptr<LanServer>> LanServer::start(AppHandle& app, ServerOptions options,
                                                    std::vector<Route> routes) {
    // Tables that disagree would let a command through unchecked: the service stays down, and
    // the rest of the program runs on.
    if (const auto& problems = bridge::bridge_table_problems(); !problems.empty())
        return fail("the command bridge's tables disagree: " + join(problems, "; "));
    close_last_sessions();
    auto impl = std::make_unique<Impl>(options, std::move(routes),
                                       threads_or_default(options.io_threads, 1),
                                       threads_or_default(options.db_threads, 4));
    Core& core = *impl->core;
    core.state.app = &app;
    core.state.loopback_is_lan = options.loopback_is_lan;
    // A session that ends anywhere closes the sockets it opened here.
    impl->session_ends = subscribe_session_ends(
        [weak = std::weak_ptr<Core>(impl->core)](const SessionsEnded& ended) {
            if (auto c = weak.lock()) c->state.devices.sessions_ended(ended);
        });
    core.web = options.web_dir ? open_web_site(*options.web_dir)
                               : open_web_site(find_dist_dir(), options.builtin_web_files);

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

std::string query_store_name_setting() {
    auto conn = db::get_connection();
    if (!conn) return "美业门店";
    auto v = conn->query_value<std::optional<std::string>>(
        "SELECT value FROM settings WHERE key = 'store_name'");
    return v && *v ? **v : "美业门店";
}

std::uint16_t read_api_port() {
    auto conn = db::get_connection();
    if (!conn) return 5000;
    auto v = conn->query_value<std::string>("SELECT value FROM settings WHERE key = 'api_port'");
    if (!v) return 5000;
    return parse_api_port(*v).value_or(5000);
}

}  // namespace pos::lan
