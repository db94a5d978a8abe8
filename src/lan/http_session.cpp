#include "lan/http_session.hpp"

#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "core/text.hpp"
#include "lan/body_pace.hpp"
#include "lan/body_reader.hpp"
#include "lan/ws_session.hpp"

namespace pos::lan {

namespace {

// Whether a request is answered on the I/O thread itself: a row of quick work, a row without a
// handler, or no row at all (a web file, a 404).
bool answered_on_io_thread(const ServerShared& core, const Route* route, const Request& req) {
    if (!route || !route->handler) return true;
    return route->runs == RunsOn::io ||
           (route->runs == RunsOn::io_unless_session && skips_session(*route, core.state, req));
}

// Runs a row's work where its row says: quick work on the I/O thread, the rest on a pool so
// that an I/O thread never waits on SQLite or the network.
awaitable<RouteAnswer> run_on_pool(ServerShared& core, const Route& route, const Request& req) {
    if (answered_on_io_thread(core, &route, req)) co_return run_route(route, core.state, req);
    auto& pool = route.runs == RunsOn::slow ? core.slow_pool : core.db_pool;
    co_return co_await asio::co_spawn(
        pool, [&]() -> awaitable<RouteAnswer> { co_return run_route(route, core.state, req); },
        use_awaitable);
}

// The reply of a handler's answer: slow work runs on the slow pool.
awaitable<HttpReply> reply_of_answer(ServerShared& core, RouteAnswer answer) {
    if (auto* reply = std::get_if<HttpReply>(&answer)) co_return std::move(*reply);
    auto work = std::move(std::get<SlowWork>(answer).run);
    co_return co_await asio::co_spawn(
        core.slow_pool,
        [&work]() -> awaitable<HttpReply> {
            try {
                co_return work();
            } catch (const std::exception& e) {
                co_return internal_error_reply(e.what());
            }
        },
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
const std::string& page_policy(std::string_view host) {
    // A connection's requests name the same host as a rule: the policy of the last host is kept
    // per thread, so that a reply copies it instead of composing it again.
    thread_local std::string last_host, last_policy;
    if (last_policy.empty() || host != last_host) {
        std::string connect = "'self'";
        if (policy_safe_host(host)) connect += " ws://" + std::string(host);
        last_policy =
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob:; font-src 'self' data:; connect-src " +
            connect +
            "; object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'none'";
        last_host = host;
    }
    return last_policy;
}

// The page headers, last among a reply's fields.
constexpr std::string_view kPageFrameOptions = "DENY";
constexpr std::string_view kPageTypeOptions = "nosniff";

template <class Fields>
void add_page_headers(Fields& fields, std::string_view host) {
    fields.set("content-security-policy", page_policy(host));
    fields.set("x-frame-options", kPageFrameOptions);
    fields.set("x-content-type-options", kPageTypeOptions);
}

// The reply to a request whose route was matched from its header (m: nothing outside /api/).
awaitable<HttpReply> respond(ServerShared& core, Request req, RouteMatch m) {
    // Same origin only: the pages come from this service, so no page elsewhere is granted a
    // cross-origin request.
    if (req.method == "OPTIONS" && req.header("access-control-request-method"))
        co_return empty_reply(403);
    std::optional<HttpReply> reply;
    if (req.path.starts_with("/api/")) {
        if (m.route) {
            req.params = std::move(m.params);
            reply = co_await reply_of_answer(core, co_await run_on_pool(core, *m.route, req));
        } else if (m.path_known) {
            reply = empty_reply(405);
            reply->set_header("allow", m.allow);
        } else {
            // No page lives under /api/: an unknown name is no client-side route.
            reply = error_reply({404, "接口不存在"});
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

template <class Body>
void fill_headers(http::response<Body>& res, const HttpReply& r) {
    if (!r.content_type.empty()) res.set(http::field::content_type, r.content_type);
    for (const auto& [k, v] : r.headers) res.set(k, v);
}

std::string_view path_of(std::string_view target) {
    return target.substr(0, target.find('?'));
}

// Writes a response; for HEAD the header alone, with the length its body has. The write must
// make progress: a piece that the client takes no byte of within `stall` ends it (a client
// that never reads holds no place for long).
template <class Body>
awaitable<beast::error_code> send(beast::tcp_stream& stream, http::response<Body>& res, bool head,
                                  std::chrono::milliseconds stall) {
    if (head)
        res.content_length(res.payload_size());
    else
        res.prepare_payload();
    http::response_serializer<Body> sr(res);
    auto done = [&] { return head ? sr.is_header_done() : sr.is_done(); };
    while (!done()) {
        stream.expires_after(stall);
        auto [ec, n] = head ? co_await http::async_write_header(stream, sr, tuple_awaitable)
                            : co_await http::async_write_some(stream, sr, tuple_awaitable);
        if (ec) co_return ec;
    }
    co_return beast::error_code{};
}

// Appends a header line; a name or value that would break the framing (a CR, an LF) is left
// out, so that no text that came from a request ends the header early.
bool breaks_line(std::string_view text) {
    for (char c : text)
        if (c == '\r' || c == '\n') return true;
    return false;
}

void append_field(std::string& out, std::string_view name, std::string_view value) {
    if (breaks_line(name) || name.find(':') != std::string_view::npos || breaks_line(value)) return;
    out.append(name).append(": ").append(value).append("\r\n");
}

// The status line and header of a reply, as one piece: the reply's own fields in their order,
// then the connection's persistence (as HTTP/1.0 and 1.1 each express it) and the length.
std::string serialize_header(const HttpReply& r, unsigned version, bool keep_alive,
                             std::string_view host, std::size_t length, bool with_length) {
    const std::string& policy = page_policy(host);
    std::string out;
    std::size_t size = 192 + r.content_type.size() + policy.size();
    for (const auto& [k, v] : r.headers) size += k.size() + v.size() + 4;
    out.reserve(size);
    out.append(version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ");
    out.append(std::to_string(r.status)).push_back(' ');
    auto reason = http::obsolete_reason(static_cast<http::status>(r.status));
    out.append(reason.data(), reason.size()).append("\r\n");
    if (!r.content_type.empty()) append_field(out, "Content-Type", r.content_type);
    for (const auto& [k, v] : r.headers) append_field(out, k, v);
    append_field(out, "content-security-policy", policy);
    append_field(out, "x-frame-options", kPageFrameOptions);
    append_field(out, "x-content-type-options", kPageTypeOptions);
    if (version >= 11 && !keep_alive) out.append("Connection: close\r\n");
    if (version < 11 && keep_alive) out.append("Connection: keep-alive\r\n");
    if (with_length) out.append("Content-Length: ").append(std::to_string(length)).append("\r\n");
    out.append("\r\n");
    return out;
}

// Writes a reply held in memory: its header and body in one gathered write as a rule. Each
// piece the client takes must come within `stall`, as in send().
awaitable<beast::error_code> send_text(beast::tcp_stream& stream, const HttpReply& r,
                                       unsigned version, bool head, bool keep_alive,
                                       std::string_view host, std::chrono::milliseconds stall) {
    // No body and no length for the answers that never carry one; HEAD gives the length its
    // body has and sends none.
    const bool bodiless = r.status / 100 == 1 || r.status == 204 || r.status == 304;
    const std::string header =
        serialize_header(r, version, keep_alive, host, r.body.size(), head || !bodiless);
    const std::string_view body = head || bodiless ? std::string_view{} : std::string_view(r.body);
    std::size_t done = 0;
    const std::size_t total = header.size() + body.size();
    while (done < total) {
        std::array<asio::const_buffer, 2> pieces;
        if (done < header.size()) {
            pieces[0] = asio::buffer(header.data() + done, header.size() - done);
            pieces[1] = asio::buffer(body.data(), body.size());
        } else {
            pieces[0] = asio::buffer(body.data() + (done - header.size()), total - done);
        }
        stream.expires_after(stall);
        auto [ec, n] = co_await stream.async_write_some(pieces, tuple_awaitable);
        if (ec) co_return ec;
        done += n;
    }
    co_return beast::error_code{};
}

}  // namespace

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

std::string_view host_of(const http::request_header<>& h) {
    auto v = h[http::field::host];
    return {v.data(), v.size()};
}

awaitable<beast::error_code> write_reply(beast::tcp_stream& stream, ServerShared& core,
                                         HttpReply rep, bool head, bool keep_alive,
                                         unsigned version, std::string_view host) {
    const auto stall = core.options.write_stall_timeout;
    if (rep.file) {
        http::file_body::value_type file;
        beast::error_code ec;
        file.open(rep.file->c_str(), beast::file_mode::scan, ec);
        if (!ec) {
            http::response<http::file_body> res{static_cast<http::status>(rep.status), version};
            fill_headers(res, rep);
            add_page_headers(res, host);
            res.body() = std::move(file);
            res.keep_alive(keep_alive);
            co_return co_await send(stream, res, head, stall);
        }
        // A file that went away or may not be opened names nothing: the index page.
        bool missing =
            ec == beast::errc::no_such_file_or_directory || ec == beast::errc::permission_denied;
        HttpReply fallback = empty_reply(500);
        if (missing && core.web) {
            fallback = text_reply(200, core.web->index);
            fallback.content_type = "text/html; charset=utf-8";
            set_static_cache_headers(fallback);
        }
        rep = std::move(fallback);
    }
    co_return co_await send_text(stream, rep, version, head, keep_alive, host, stall);
}

namespace {

// A connection's place among those waiting on their client: in a read (a request to come, or
// part-way through one) or in a reply's write. The listener's closer runs on the connection's
// own thread: while the connection still waits it closes the socket (the read or write ends, and
// so does the connection); otherwise it only wakes the listener to look again.
class ClientWait {
  public:
    ClientWait(std::shared_ptr<ServerShared> core, beast::tcp_stream& stream)
        : core_(std::move(core)),
          closer_(std::make_shared<const WaitingList::Closer>(
              [waiting = waiting_, &stream, ex = stream.get_executor(),
               weak = std::weak_ptr<ServerShared>(core_)] {
                  asio::post(ex, [waiting, &stream, weak] {
                      if (*waiting) {
                          beast::error_code ec;
                          stream.socket().close(ec);
                      } else if (auto c = weak.lock()) {
                          wake_listener(c);
                      }
                  });
              })) {}
    ClientWait(const ClientWait&) = delete;
    ClientWait& operator=(const ClientWait&) = delete;
    ~ClientWait() { end(); }

    // Joins the list, as the newest; nothing when already in it.
    void begin() {
        if (ticket_) return;
        *waiting_ = true;
        ticket_ = core_->waiting.add(closer_);
        if (core_->listener_at_cap.load()) wake_listener(core_);
    }
    void end() {
        if (!ticket_) return;
        *waiting_ = false;
        core_->waiting.remove(*ticket_);
        ticket_.reset();
    }

  private:
    std::shared_ptr<ServerShared> core_;
    std::shared_ptr<bool> waiting_ = std::make_shared<bool>(false);
    // Made once: a connection joins the list once a request or more.
    std::shared_ptr<const WaitingList::Closer> closer_;
    std::optional<std::uint64_t> ticket_;
};

// The connection's place under the cap, given back once: when the connection ends, or when it
// becomes a signaling socket (which has its own budget).
class Place {
  public:
    Place(std::shared_ptr<ServerShared> core, std::string peer)
        : core_(std::move(core)), peer_(std::move(peer)) {}
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() { release(); }
    void release() {
        if (core_) connection_ended(core_, std::move(peer_));
        core_.reset();
    }

  private:
    std::shared_ptr<ServerShared> core_;
    std::string peer_;
};

// After refusing a request whose body is still arriving, reads and drops what the client
// sends for a while, so that it can read the answer before the connection closes. The
// connection still counts as waiting on its client: at the cap it makes room like any other.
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
awaitable<void> refuse_unread(beast::tcp_stream& stream, ServerShared& core, HttpReply reply,
                              unsigned version, std::string_view host) {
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

// Reads the rest of a request, within its budget; a large body must also keep its pace, or
// it ends with a time-out (the stream closes, and the caller gives its place back).
awaitable<beast::error_code> read_body(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                       http::request_parser<http::string_body>& parser,
                                       const ServerOptions& o,
                                       std::chrono::steady_clock::time_point started,
                                       std::uint64_t body_size, bool large) {
    // A request without a body (most of them) is done with its header.
    if (parser.is_done()) co_return beast::error_code{};
    const auto until = started + request_budget(o, body_size);
    if (!large) {
        stream.expires_at(until);
        auto [ec, n] = co_await http::async_read(stream, buffer, parser, tuple_awaitable);
        co_return ec;
    }
    BodyPace pace(o.min_body_rate, o.body_rate_window, std::chrono::steady_clock::now());
    while (!parser.is_done()) {
        stream.expires_at(std::min(until, pace.deadline()));
        auto [ec, n] = co_await http::async_read_some(stream, buffer, parser, tuple_awaitable);
        if (ec) co_return ec;
        pace.received(n, std::chrono::steady_clock::now());
    }
    co_return beast::error_code{};
}

// Parses as much of a request's header as the buffer holds; need_more until it is whole.
beast::error_code parse_buffered_header(beast::flat_buffer& buffer,
                                        http::request_parser<http::string_body>& parser) {
    beast::error_code ec = http::error::need_more;
    while (buffer.size() > 0 && !parser.is_header_done()) {
        std::size_t n = parser.put(buffer.data(), ec);
        buffer.consume(n);
        if (ec || n == 0) break;
    }
    if (!ec && !parser.is_header_done()) ec = http::error::need_more;
    return ec;
}

// Whether a path is one whose requests must name this service in their Host: the API (the
// signaling socket's upgrade included) and the phone pages.
bool needs_own_host(std::string_view path) {
    return path == "/api" || path.starts_with("/api/") || path == "/m" || path.starts_with("/m/");
}

// Whether a request names no Transfer-Encoding, or exactly one: chunked.
bool plain_chunked_or_none(const http::request_header<>& h) {
    auto n = h.count(http::field::transfer_encoding);
    if (n == 0) return true;
    return n == 1 && iequals_ascii(trim(std::string(h[http::field::transfer_encoding])), "chunked");
}

// Serves requests until the connection ends; true when a WebSocket took the stream over.
awaitable<bool> serve_connection(beast::tcp_stream& stream, std::shared_ptr<ServerShared> core,
                                 const std::string& peer, Place& place) {
    const ServerOptions& o = core->options;
    const bool loopback_peer = is_loopback_address(peer);
    beast::flat_buffer buffer;
    ClientWait wait(core, stream);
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
        http::request_parser<http::string_body> parser;
        parser.header_limit(64 * 1024);
        // No limit while the header is read: the route and the session, known after it, set it.
        parser.body_limit(boost::none);
        // A header already read whole (a request that came in one piece, as most do) is parsed
        // here; the read waits only for what has not arrived.
        beast::error_code hec = parse_buffered_header(buffer, parser);
        if (hec == http::error::need_more) {
            stream.expires_at(started + o.request_timeout);
            auto [rec, rn] =
                co_await http::async_read_header(stream, buffer, parser, tuple_awaitable);
            hec = rec;
        }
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
        // Two Host headers name two sites: whichever a check read, a later reader might take
        // the other.
        if (head.count(http::field::host) > 1) {
            HttpReply twice = text_reply(400, "Bad Request");
            co_await refuse_unread(stream, *core, std::move(twice), version, {});
            co_return false;
        }
        // A body framed by anything but chunked alone ("xchunked" beside a length, "chunked,
        // identity") is read one way here and another way by whatever stands in between: the
        // rest of the connection cannot be trusted to start where a request starts.
        if (!plain_chunked_or_none(head)) {
            HttpReply framing = text_reply(400, "Bad Request");
            co_await refuse_unread(stream, *core, std::move(framing), version, {});
            co_return false;
        }
        // A name this service does not own is a page of another site that rebound its name
        // here: refused before anything else is looked at.
        if (needs_own_host(path) && !core->own_names.owns(host, loopback_peer)) {
            // Named, not a temporary of the co_await: GCC 12 may destroy those twice.
            HttpReply misdirected = error_reply({421, "无效的主机名"});
            co_await refuse_unread(stream, *core, std::move(misdirected), version, {});
            co_return false;
        }
        // The route is matched once; the handler gets this match.
        RouteMatch match;
        if (path.starts_with("/api/")) match = core->router.match(head.method_string(), path);
        const Route* route = match.route;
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
        // A large body is read only for a session of an uploader, checked from the headers
        // alone: anyone else gets no more than the small limit. The large bodies read at a time
        // are few per session and per peer, and bounded in all with a reserve for sessions
        // that hold none.
        std::shared_ptr<void> large_share;
        if (!parser.is_done() && limit > kDefaultBodyLimit &&
            (!length || *length > kDefaultBodyLimit)) {
            std::optional<std::string> session;
            if (!route->upload_key.empty()) {
                Request req = header_request(head, peer);
                session = co_await asio::co_spawn(
                    core->db_pool,
                    [&req, route]() -> awaitable<std::optional<std::string>> {
                        co_return uploader_session(req, route->upload_key);
                    },
                    use_awaitable);
            }
            if (!session) {
                limit = kDefaultBodyLimit;
            } else if (!length || *length <= limit) {
                large_share = core->large_bodies.take(
                    {{*session, ServerShared::kLargeBodiesPerSession},
                     {"peer " + peer, ServerShared::kLargeBodiesPerPeer}},
                    length ? *length : limit, ServerShared::kLargeBodiesReserve);
                if (!large_share) {
                    HttpReply busy = error_reply({503, "服务繁忙，请稍后再试"});
                    co_await refuse_unread(stream, *core, std::move(busy), version, host);
                    co_return false;
                }
            }
        }
        // An announced length above the limit is refused before a byte of the body is read.
        if (length && *length > limit) {
            co_await refuse_unread(stream, *core, too_large_reply(), version, host);
            co_return false;
        }
        parser.body_limit(limit);
        if (iequals_ascii(std::string(head[http::field::expect]), "100-continue")) {
            stream.expires_at(started + o.request_timeout);
            http::response<http::empty_body> cont{http::status::continue_, version};
            auto [cec, cn] = co_await http::async_write(stream, cont, tuple_awaitable);
            if (cec) co_return false;
        }
        auto bec = co_await read_body(stream, buffer, parser, o, started, length ? *length : limit,
                                      large_share != nullptr);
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
        auto msg = parser.release();
        if (is_websocket_upgrade(msg) && route && route->upgrade) {
            wait.end();
            // The socket's own budget counts it from here on, not the connection cap.
            std::function<void()> release = [&place] { place.release(); };
            co_await upgrade_to_websocket(stream, core, *route, std::move(msg), peer,
                                          std::move(match.params), std::move(release));
            co_return true;
        }
        bool keep_alive = msg.keep_alive();
        bool is_head = msg.method() == http::verb::head;
        Request req = to_request(std::move(msg), peer);
        // A request being served keeps its place; one answered on this thread cannot be closed
        // meanwhile (the closer runs here too), so it stays on the list into its reply's write.
        if (!answered_on_io_thread(*core, route, req)) wait.end();
        HttpReply rep = co_await respond(*core, std::move(req), std::move(match));
        large_share.reset();
        // A client that does not take its reply waits like one that sends no request: at the
        // cap it makes room. The next request is read only once this reply is written.
        wait.begin();
        auto wec =
            co_await write_reply(stream, *core, std::move(rep), is_head, keep_alive, version, host);
        wait.end();
        if (wec || !keep_alive) co_return false;
    }
}

awaitable<void> session(tcp::socket socket, std::shared_ptr<ServerShared> core, std::string peer) {
    beast::error_code ec;
    beast::tcp_stream stream(std::move(socket));
    Place place(core, peer);
    bool handed_over = false;
    try {
        handed_over = co_await serve_connection(stream, core, peer, place);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "LAN connection error: %s\n", e.what());
    }
    if (!handed_over) stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace

void start_http_session(tcp::socket socket, std::shared_ptr<ServerShared> core, std::string peer) {
    auto ex = socket.get_executor();
    asio::co_spawn(ex, session(std::move(socket), std::move(core), std::move(peer)),
                   asio::detached);
}

}  // namespace pos::lan
