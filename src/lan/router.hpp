// The route table of the LAN service under /api, declared row by row: method and path (with
// whole-segment parameters; a literal segment wins over a parameter), who may call it, the
// body it reads, its body limit and where it runs. The router does the shared work (the body
// record, the device session, the permission key) and hands the handler a filled RouteCtx, so
// a handler holds only its own work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "dispatch/caller.hpp"
#include "lan/auth.hpp"
#include "lan/body_reader.hpp"
#include "lan/http_types.hpp"
#include "lan/state.hpp"

namespace pos::lan {

// Who may call a route.
enum class Access {
    open,     // every caller on the network
    session,  // an active device session (bearer token or session_token cookie)
    // The desktop on this machine without a token; any other peer needs a session holding
    // the row's key.
    loopback_or_session,
};

// Where a handler runs.
enum class RunsOn {
    io,       // on the I/O thread: quick work that never waits (health)
    db_pool,  // the database pool: handlers that wait on SQLite or bcrypt
    slow,     // the pool for handlers that wait long on the network (AI), so that they never
              // hold a database thread
    // On the I/O thread for the desktop on this machine, which needs no session; on the
    // database pool for any other peer, whose session is looked up first (signature requests).
    io_unless_session,
};

// The body limits: every route reads at most kDefaultBodyLimit unless its row says more;
// only uploads (photos, signatures) take kUploadBodyLimit.
constexpr std::size_t kDefaultBodyLimit = 64 * 1024;
constexpr std::size_t kUploadBodyLimit = kBodyLimit;

// The refusal of a session that lacks the keys a route row or a bridge command asks.
inline constexpr const char* kDenied = "没有权限执行该操作";

// What the router hands a handler.
struct RouteCtx {
    RouteCtx(LanState& s, const Request& r) : state(s), req(r) {
        caller.road = dispatch::Road::lan;
        caller.peer = r.peer;
    }

    LanState& state;
    const Request& req;
    // The store connection the session was checked on; open for every session route.
    std::optional<db::Connection> conn{};
    std::string token{};                      // the presented token (session routes)
    std::optional<SessionAccount> session{};  // the session's account (session routes)
    // Who the request runs for, built once by resolve_session: the session's account and
    // employee, its effective keys and data scopes, and the peer. Values the bridge's rules
    // have checked go to its checked values, never to the arguments.
    dispatch::Caller caller{};
    std::optional<BodyFields> body{};  // the body record (routes with a body spec)

    db::Connection& db() { return *conn; }
    const SessionAccount& account() const { return *session; }
};

// A handler answers its reply, or hands slow work over (SlowWork).
using Handler = std::function<RouteAnswer(RouteCtx&)>;

// A WebSocket connection as a route sees it: whole text messages each way.
class WsChannel {
  public:
    virtual ~WsChannel() = default;
    // Queues a text message; safe from any thread. False once sending has ended.
    virtual bool send(std::string text) = 0;
    // What is queued still goes out, then sending ends; the socket stays open for reading.
    virtual void end_sending() = 0;
    // What is queued goes out, then the close handshake (1000, a normal close).
    void close() { close_with(kCloseNormal); }
    // The same with the given close code: 1008 (policy) for a socket whose session has ended.
    virtual void close_with(std::uint16_t code) = 0;

    static constexpr std::uint16_t kCloseNormal = 1000;
    static constexpr std::uint16_t kClosePolicy = 1008;
};

// What an accepted WebSocket does; all run on the connection's I/O thread.
struct WsSession {
    // The upgrade is answered next: runs before the 101 is written, so that whatever the
    // device does once it has read its 101 already finds it open.
    std::function<void()> on_open{};
    std::function<void(const std::string&)> on_message{};
    // The receive side ended (also when the upgrade itself failed, after on_open).
    std::function<void()> on_close{};
    // Sending ended: a failed write, end_sending or close. Not after a failed upgrade.
    std::function<void()> on_send_end{};
};

// Runs on the database pool before the upgrade, after the row's access checks; a failure is
// answered as an ordinary error reply and no upgrade happens.
using WsOpen = std::function<ApiResult<WsSession>(RouteCtx&, std::shared_ptr<WsChannel>)>;

struct Route {
    std::string method;  // "GET" or "POST"
    std::string path;    // "/api/orders/{id}"
    // Empty on a row that only upgrades (the signaling socket): a plain request of it is
    // answered 404.
    Handler handler{};
    Access access = Access::open;
    // A key the session's account must hold (session routes), and the refusal's text.
    std::string permission{};
    // A bridge command whose keys the route asks, as that command's row says them (for the
    // command without arguments), so that the route and the command cannot drift apart.
    std::string_view command_keys{};
    std::string denied = kDenied;
    const RecordSpec* body = nullptr;  // a JSON body read into BodyFields before the handler
    // A multipart/form-data body with a boundary, else refused in plain text before the handler.
    bool multipart = false;
    std::size_t max_body = kDefaultBodyLimit;
    // The key a session (never the shared guest account's) must hold for a body above
    // kDefaultBodyLimit to be read at all; a row without one reads no more than that.
    std::string upload_key{};
    RunsOn runs = RunsOn::db_pool;
    WsOpen upgrade{};  // set: a WebSocket upgrade request of this row is accepted through it
    // Open to a session whose account must still change its initial password (the account's
    // own data and the change itself); every other session row refuses such a session.
    bool before_password_change = false;
};

struct RouteMatch {
    const Route* route = nullptr;  // the route for this method and path
    bool path_known = false;       // some route has this path (405 for other methods)
    std::string allow;             // the methods of that path, "GET,POST"
    std::map<std::string, std::string> params;
};

// The patterns are split into their segments once, at construction; a match walks the path's
// segments against them without allocating (a parameter's value and the 405's method list are
// the only texts made, and only for the answer that needs them).
class Router {
  public:
    explicit Router(std::vector<Route> routes);
    // HEAD is answered by the GET route of a path.
    RouteMatch match(std::string_view method, std::string_view path) const;
    const std::vector<Route>& routes() const { return routes_; }

    // No pattern has more segments than this ("/api/a/{b}" has three).
    static constexpr std::size_t kMaxSegments = 16;

  private:
    struct Segment {
        std::uint16_t at, size;  // within the route's path
        bool param;
    };
    struct Pattern {
        std::vector<Segment> segments;
        int literals = 0;
    };
    // How well route i fits the path's segments: -1 for no fit, else its literal segments (so
    // that a literal beats a parameter in the same place).
    int literal_fit(std::size_t i, std::span<const std::string_view> segs) const;
    void fill_params(std::size_t i, std::span<const std::string_view> segs,
                     std::map<std::string, std::string>& params) const;

    std::vector<Route> routes_;
    std::vector<Pattern> patterns_;  // one per route, in table order
};

// An address of this machine: 127.0.0.0/8, ::1 (also bracketed or IPv4-mapped), "localhost".
bool is_loopback_address(std::string_view address);
// Whether the row lets this request through without a session (a loopback_or_session row and
// the desktop on this machine).
bool skips_session(const Route& route, const LanState& state, const Request& req);

// The boundary of a multipart/form-data Content-Type value; nothing for another media type or
// one without a boundary.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// Whether a POST's Content-Type names a body the row reads: form data with a boundary's media
// type for an upload row, JSON for every other.
bool accepts_body_type(const Route& route, const std::string* content_type);
// Whether an Origin header, when present, names the host of the Host header (the page the
// service itself served); a request without Origin comes from no page and passes.
bool same_origin(const Request& req);
// The device session row of the request's token (from its headers alone) when the session is
// active, needs no password change, is not the shared guest account's and holds `key`: the
// test before a large body is read.
std::optional<std::string> uploader_session(const Request& req, std::string_view key);

// The routes of the LAN service, in table order: the handlers' rows (routes.cpp), then the
// bridge's. Defined with the server, the one part that includes both.
std::vector<Route> api_routes();

// The session steps of a request, in their order: the token (401), a connection (500), the
// session (401), and its Caller (access::session_caller, 500). The bridge runs the steps itself,
// after its names that need no session. A session the service's map keeps (LanState::sessions,
// lan/session_map.hpp) is answered from it; with `keep_reading` the read transaction its check
// began then stays open for the handler's own reads, which end it (end_reading) and must not write.
std::optional<HttpReply> resolve_session(RouteCtx& ctx, bool keep_reading = false);

// The row's shared steps in their order: the body record or the multipart media type (a
// refusal is plain text), then for session rows the token, the connection, the session, the
// keys and the row's permission or command keys. A refusal is the reply;
// otherwise ctx is filled.
std::optional<HttpReply> prepare_route(const Route& route, RouteCtx& ctx);

// prepare_route, then the handler; an exception is answered 500, never the end of the
// service. A row without a handler answers 404.
RouteAnswer run_route(const Route& route, LanState& state, const Request& req);

}  // namespace pos::lan
