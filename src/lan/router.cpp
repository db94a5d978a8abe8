/*
 * Matches a request's method and path against the route table, checks who is calling and runs the
 * row's handler. Router splits the patterns once and scores them against a path; the row it finds
 * is what run_route takes. run_route calls prepare_route, which fills the RouteCtx step by step
 * and turns to resolve_session for rows that need a session. A refusal at one step ends the
 * request with that reply, so a handler sees only a context that passed. The tests of body type,
 * origin and uploader work from the request alone, without a RouteCtx.
 */
#include "lan/router.hpp"

#include <array>
#include <stdexcept>

#include "commands/auth/access.hpp"
#include "core/text.hpp"
#include "db/store.hpp"
#include "lan/access/device_accounts.hpp"
#include "lan/access/permissions.hpp"
#include "lan/session_map.hpp"

namespace pos::lan {

bool is_loopback_address(std::string_view address) {
    if (address.starts_with("::ffff:")) address.remove_prefix(7);
    return address.starts_with("127.") || address == "::1" || address == "[::1]" ||
           address == "localhost";
}

// With loopback_is_lan set, the desktop on this machine counts as any other peer and needs a
// session.
bool skips_session(const Route& route, const LanState& state, const Request& req) {
    return route.access == Access::loopback_or_session && !state.loopback_is_lan &&
           is_loopback_address(req.peer);
}

namespace {

bool is_param(std::string_view seg) {
    // The size test keeps "{}" a literal, since a parameter needs a name of at least one
    // character.
    return seg.size() > 2 && seg.front() == '{' && seg.back() == '}';
}

// Calls f(segment) for each '/'-separated segment after the leading '/'; stops early and
// answers false when f does.
template <class F>
bool each_segment(std::string_view path, F&& f) {
    // "/api/a" gives "api" and "a", "/api/" gives "api" and an empty segment, and "/" gives one
    // empty segment, so f runs at least once whatever the path.
    std::size_t i = path.starts_with('/') ? 1 : 0;
    for (;;) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) return f(path.substr(i));
        if (!f(path.substr(i, j - i))) return false;
        i = j + 1;
    }
}

}  // namespace

Router::Router(std::vector<Route> routes) : routes_(std::move(routes)) {
    patterns_.reserve(routes_.size());
    for (const auto& r : routes_) {
        Pattern p;
        std::string_view path = r.path;
        each_segment(path, [&](std::string_view seg) {
            bool param = is_param(seg);
            // Offsets are kept instead of views, which would still point into the old strings
            // after a Router is copied. "/api/orders/{id}" becomes (1, 3), (5, 6) and the
            // parameter (12, 4), with two literals.
            p.segments.push_back({static_cast<std::uint16_t>(seg.data() - path.data()),
                                  static_cast<std::uint16_t>(seg.size()), param});
            if (!param) ++p.literals;
            return true;
        });
        // match collects a path's segments in an array of kMaxSegments, so a longer pattern could
        // not be reached; construction fails instead.
        if (p.segments.size() > kMaxSegments)
            throw std::invalid_argument("route pattern with too many segments: " + r.path);
        patterns_.push_back(std::move(p));
    }
}

int Router::literal_fit(std::size_t i, std::span<const std::string_view> segs) const {
    const Pattern& p = patterns_[i];
    // The counts must agree, so a pattern does not match a mere prefix of a path. Literals are
    // then compared as they came, with case and percent escapes untouched.
    if (p.segments.size() != segs.size()) return -1;
    std::string_view path = routes_[i].path;
    for (std::size_t k = 0; k < segs.size(); ++k) {
        const Segment& s = p.segments[k];
        if (s.param) {
            // An empty segment fills no parameter: "/api/orders/" does not fit "/api/orders/{id}".
            if (segs[k].empty()) return -1;
        } else if (path.substr(s.at, s.size) != segs[k]) {
            return -1;
        }
    }
    return p.literals;
}

void Router::fill_params(std::size_t i, std::span<const std::string_view> segs,
                         std::map<std::string, std::string>& params) const {
    std::string_view path = routes_[i].path;
    for (std::size_t k = 0; k < segs.size(); ++k) {
        const Segment& s = patterns_[i].segments[k];
        if (!s.param) continue;
        // Decoding comes after the split, so an escaped slash stays inside its value: "a%2Fb"
        // gives "a/b". A value that does not decode is passed on as it came.
        auto decoded = percent_decode(segs[k]);
        // The name loses its braces: "{id}" at 12 with size 4 gives the 2 characters from 13.
        params[std::string(path.substr(s.at + 1, s.size - 2u))] =
            decoded ? *decoded : std::string(segs[k]);
    }
}

RouteMatch Router::match(std::string_view method, std::string_view path) const {
    std::string_view want = method == "HEAD" ? std::string_view("GET") : method;
    std::array<std::string_view, kMaxSegments> buf;
    std::size_t n = 0;
    // A path of more segments than any pattern fits nothing.
    if (!each_segment(path, [&](std::string_view seg) {
            if (n == buf.size()) return false;
            buf[n++] = seg;
            return true;
        }))
        return {};
    std::span<const std::string_view> segs(buf.data(), n);
    // The best-fitting path (literals win), and the first route of the method among its
    // routes, in one pass.
    int best = -1;
    // routes_.size() stands for "no route of this method yet", while best tells separately whether
    // a path fits at all.
    std::size_t chosen = routes_.size();
    for (std::size_t i = 0; i < routes_.size(); ++i) {
        int f = literal_fit(i, segs);
        if (f < 0 || f < best) continue;
        // A better path drops the route chosen for a worse one, even if the better path lacks the
        // method. For "/api/commissions/rates" the "{employee_id}" row scores 2 and the "rates"
        // rows 3, so only the latter can answer.
        if (f > best) {
            best = f;
            chosen = routes_.size();
        }
        if (chosen == routes_.size() && routes_[i].method == want) chosen = i;
    }
    RouteMatch m;
    if (best < 0) return m;
    m.path_known = true;
    if (chosen < routes_.size()) {
        // This points into routes_, so a match must not outlive its Router.
        m.route = &routes_[chosen];
        fill_params(chosen, segs, m.params);
        return m;
    }
    // 405: the methods of the path, for its Allow header.
    for (std::size_t i = 0; i < routes_.size(); ++i) {
        // Only rows that tie with the best fit are listed. PUT on "/api/commissions/rates" gives
        // "GET,POST"; the "{employee_id}" row, with its lower score, would otherwise add a second
        // GET.
        if (literal_fit(i, segs) != best) continue;
        if (!m.allow.empty()) m.allow += ",";
        m.allow += routes_[i].method;
    }
    return m;
}

std::optional<HttpReply> resolve_session(RouteCtx& ctx, bool keep_reading) {
    ctx.token = POS_TRY_API(extract_auth_token(ctx.req));
    ctx.conn = POS_TRY_API(api_or(db::get_connection(), {500, kUnavailable}));
    SessionMap& known = ctx.state.sessions;
    // On a hit neither find_session nor session_caller runs. keep_reading goes to this lookup
    // alone; the path below does not pass it on.
    if (auto found = known.find(*ctx.conn, ctx.token, keep_reading)) {
        ctx.session = std::move(found->account);
        ctx.caller = std::move(found->caller);
        // The kept caller was built for an earlier request, and the same token may now come from
        // another address.
        ctx.caller.peer = ctx.req.peer;
        return std::nullopt;
    }
    // Taken before the session and its caller are read, so that the entry is tied to a moment no
    // later than those reads. A stamp taken after them could make an older reading pass for a
    // newer one.
    const std::uint64_t stamp = known.stamp();
    std::optional<SessionTimes> quiet;
    ctx.session = POS_TRY_API(find_session(*ctx.conn, ctx.token, &quiet));
    ctx.caller = POS_TRY_API(access::session_caller(*ctx.conn, *ctx.session, ctx.req.peer));
    // Without times from find_session nothing is remembered here.
    if (quiet) known.remember(stamp, ctx.token, *ctx.session, ctx.caller, *quiet);
    return std::nullopt;
}

std::optional<std::string> multipart_boundary(std::string_view content_type) {
    auto parts = split(std::string(content_type), ';');
    if (parts.empty() || ascii_lower(trim(parts[0])) != "multipart/form-data") return std::nullopt;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string p = trim(parts[i]);
        auto eq = p.find('=');
        // Parameter names are compared in lower case, but the value keeps its case: "Boundary=aB1"
        // gives "aB1".
        if (eq == std::string::npos || ascii_lower(trim(p.substr(0, eq))) != "boundary") continue;
        std::string value = trim(p.substr(eq + 1));
        // The size test stops a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The first boundary parameter decides; an empty one is not passed over for a later one.
        if (value.empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// Only the media type is compared. A multipart type without a boundary passes here and gets its
// 400 in prepare_route.
bool accepts_body_type(const Route& route, const std::string* content_type) {
    if (!content_type) return false;
    if (route.multipart)
        return ascii_lower(
                   trim(std::string_view(*content_type).substr(0, content_type->find(';')))) ==
               "multipart/form-data";
    return is_json_media_type(*content_type);
}

namespace {
// "host[:port]" in lower case, without the scheme's default port.
std::string authority_key(std::string_view authority, std::string_view scheme) {
    std::string a = ascii_lower(trim(authority));
    std::string_view default_port = scheme == "https" || scheme == "wss" ? ":443" : ":80";
    // "shop:443" becomes "shop" under https but keeps its port under http, where only ":80" is
    // dropped.
    if (a.ends_with(default_port)) a.resize(a.size() - default_port.size());
    return a;
}
}  // namespace

bool same_origin(const Request& req) {
    const std::string* origin = req.header("origin");
    if (!origin) return true;
    const std::string* host = req.header("host");
    if (!host) return false;
    std::string_view o = *origin;
    auto sep = o.find("://");
    if (sep == std::string_view::npos) return false;  // "null" and the like name no host
    std::string scheme = ascii_lower(o.substr(0, sep));
    if (scheme != "http" && scheme != "https") return false;
    std::string_view authority = o.substr(sep + 3);
    // An Origin is a scheme, a host and perhaps a port, so text with a path, query, fragment or
    // user part is refused.
    if (authority.empty() || authority.find_first_of("/?#@") != std::string_view::npos)
        return false;
    return authority_key(authority, scheme) == authority_key(*host, scheme);
}

// A failed step gives the same empty result without a reason. The session is read from the store
// directly, not from the session map.
std::optional<std::string> uploader_session(const Request& req, std::string_view key) {
    if (key.empty()) return std::nullopt;
    auto token = extract_auth_token(req);
    if (!token) return std::nullopt;
    auto conn = db::get_connection();
    if (!conn) return std::nullopt;
    auto session = find_session(*conn, *token);
    if (!session || session->must_change_password || session->account_type == "guest")
        return std::nullopt;
    auto caller = access::session_caller(*conn, *session, req.peer);
    if (!caller || !has_permission(caller->keys, key)) return std::nullopt;
    return session->device_id;
}

std::optional<HttpReply> prepare_route(const Route& route, RouteCtx& ctx) {
    // The body first: a refused body is answered the same whoever sends it.
    if (route.body) {
        auto fields = read_json_body(ctx.req, *route.body);
        if (!fields) return refusal_reply(fields.error());
        ctx.body = std::move(*fields);
    }
    // Only the header is checked; the form itself is left to the handler.
    if (route.multipart) {
        const std::string* type = ctx.req.header("content-type");
        if (!type || !multipart_boundary(*type))
            return refusal_reply({400, "Invalid `boundary` for `multipart/form-data` request"});
    }
    // An open row leaves ctx.conn and ctx.session empty, so its handler must not call ctx.db() or
    // ctx.account().
    if (route.access == Access::open) return std::nullopt;
    // The desktop's request leaves them empty too, so a handler of a loopback_or_session row has
    // to look before using them.
    if (skips_session(route, ctx.state, ctx.req)) return std::nullopt;
    if (auto refusal = resolve_session(ctx)) return refusal;
    // The initial administrator password opens nothing but its own change.
    if (ctx.session->must_change_password && !route.before_password_change)
        return error_reply(password_change_required());
    if (!route.permission.empty() && !has_permission(ctx.caller.keys, route.permission))
        return error_reply({403, route.denied});
    // A row that sets both a permission and command keys must pass both tests.
    if (!route.command_keys.empty() &&
        !access::check_permission_sets(ctx.caller.keys, access::bridge_required_permissions(
                                                            route.command_keys, Json(nullptr))))
        return error_reply({403, route.denied});
    return std::nullopt;
}

RouteAnswer run_route(const Route& route, LanState& state, const Request& req) {
    // Tested before the store, so a row without a handler gives 404 even while the store is
    // refused.
    if (!route.handler) return empty_reply(404);
    // A damaged, foreign or too-new store serves nothing: every route answers why.
    if (auto refused = db::store_refusal()) return error_reply({503, *refused});
    try {
        // ctx ends with this call, so slow work handed back must not keep references into it.
        RouteCtx ctx{state, req};
        if (auto refusal = prepare_route(route, ctx)) return std::move(*refusal);
        // The store is asked again only after a finished reply; slow work is returned as it is.
        auto answer = route.handler(ctx);
        // A statement of this request met damage and so refused the store: the answer is the
        // refusal, not the handler's failure (or a page cut short where the read broke off).
        if (std::holds_alternative<HttpReply>(answer))
            if (auto refused = db::store_refusal()) return error_reply({503, *refused});
        return answer;
    } catch (const std::exception& e) {
        return internal_error_reply(e.what());
    }
}

}  // namespace pos::lan
