#include "lan/router.hpp"

#include "commands/auth/access.hpp"
#include "core/text.hpp"
#include "db/store.hpp"
#include "lan/bridge/permissions.hpp"

namespace pos::lan {

bool is_loopback_address(std::string_view address) {
    if (address.starts_with("::ffff:")) address.remove_prefix(7);
    return address.starts_with("127.") || address == "::1" || address == "[::1]" ||
           address == "localhost";
}

bool skips_session(const Route& route, const LanState& state, const Request& req) {
    return route.access == Access::loopback_or_session && !state.loopback_is_lan &&
           is_loopback_address(req.peer);
}

namespace {

std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    if (path.starts_with('/')) i = 1;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        out.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

bool is_param(std::string_view seg) {
    return seg.size() > 2 && seg.front() == '{' && seg.back() == '}';
}

// How well a pattern fits: -1 for no fit, else the number of literal segments (so that a
// literal beats a parameter in the same place).
int fit(std::string_view pattern, const std::vector<std::string_view>& segs,
        std::map<std::string, std::string>* params) {
    auto pat = segments(pattern);
    if (pat.size() != segs.size()) return -1;
    int literals = 0;
    for (std::size_t i = 0; i < pat.size(); ++i) {
        if (is_param(pat[i])) {
            if (segs[i].empty()) return -1;
            if (params) {
                auto decoded = percent_decode(segs[i]);
                (*params)[std::string(pat[i].substr(1, pat[i].size() - 2))] =
                    decoded ? *decoded : std::string(segs[i]);
            }
        } else if (pat[i] != segs[i]) {
            return -1;
        } else {
            ++literals;
        }
    }
    return literals;
}
}  // namespace

RouteMatch Router::match(std::string_view method, std::string_view path) const {
    std::string_view want = method == "HEAD" ? std::string_view("GET") : method;
    auto segs = segments(path);
    // The best-fitting path first (literals win), then the method among its routes.
    int best = -1;
    for (const auto& r : routes_) best = std::max(best, fit(r.path, segs, nullptr));
    RouteMatch m;
    if (best < 0) return m;
    for (const auto& r : routes_) {
        if (fit(r.path, segs, nullptr) != best) continue;
        m.path_known = true;
        if (!m.allow.empty()) m.allow += ",";
        m.allow += r.method;
        if (r.method == want && !m.route) {
            m.route = &r;
            fit(r.path, segs, &m.params);
        }
    }
    return m;
}

ApiResult<dispatch::Caller> session_caller(db::Connection& conn, const SessionAccount& session,
                                           const std::string& peer) {
    dispatch::Caller c;
    c.road = dispatch::Road::lan;
    c.peer = peer;
    c.account_id = session.account_id;
    c.account_type = session.account_type;
    c.employee_id = session.employee_id;
    c.keys = POS_TRY_API_VALUE(api_status(
        commands::auth::get_effective_permissions(conn, c.account_type, session.account_id), 500));
    c.scopes = POS_TRY_API_VALUE(api_status(
        commands::auth::get_account_data_scopes(conn, c.account_type, session.account_id), 500));
    return c;
}

std::optional<Reply> open_session(RouteCtx& ctx) {
    ctx.token = POS_TRY_API(extract_auth_token(ctx.req));
    ctx.conn = POS_TRY_API(api_or(db::get_connection(), {500, kUnavailable}));
    ctx.session = POS_TRY_API(find_session(*ctx.conn, ctx.token));
    ctx.caller = POS_TRY_API(session_caller(*ctx.conn, *ctx.session, ctx.req.peer));
    return std::nullopt;
}

std::optional<std::string> multipart_boundary(std::string_view content_type) {
    auto parts = split(std::string(content_type), ';');
    if (parts.empty() || ascii_lower(trim(parts[0])) != "multipart/form-data") return std::nullopt;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string p = trim(parts[i]);
        auto eq = p.find('=');
        if (eq == std::string::npos || ascii_lower(trim(p.substr(0, eq))) != "boundary") continue;
        std::string value = trim(p.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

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
    if (authority.empty() || authority.find_first_of("/?#@") != std::string_view::npos)
        return false;
    return authority_key(authority, scheme) == authority_key(*host, scheme);
}

bool holds_active_session(const Request& req) {
    auto token = extract_auth_token(req);
    if (!token) return false;
    auto conn = db::get_connection();
    if (!conn) return false;
    auto session = find_session(*conn, *token);
    return session && !session->must_change_password;
}

std::optional<Reply> prepare_route(const Route& route, RouteCtx& ctx) {
    // The body first: a refused body is answered the same whoever sends it.
    if (route.body) {
        auto fields = read_json_body(ctx.req, *route.body);
        if (!fields) return refusal_reply(fields.error());
        ctx.body = std::move(*fields);
    }
    if (route.multipart) {
        const std::string* type = ctx.req.header("content-type");
        if (!type || !multipart_boundary(*type))
            return refusal_reply({400, "Invalid `boundary` for `multipart/form-data` request"});
    }
    if (route.access == Access::open) return std::nullopt;
    if (skips_session(route, ctx.state, ctx.req)) return std::nullopt;
    if (auto refusal = open_session(ctx)) return refusal;
    // The initial administrator password opens nothing but its own change.
    if (ctx.session->must_change_password && !route.before_password_change)
        return error_reply(password_change_required());
    if (route.access == Access::session_and_switch) {
        POS_TRY_API(check_mobile_access(*ctx.conn));
    }
    if (!route.permission.empty() && !has_permission(ctx.caller.keys, route.permission))
        return error_reply({403, route.denied});
    if (!route.command_keys.empty() &&
        !bridge::check_permission_sets(ctx.caller.keys, bridge::bridge_required_permissions(
                                                            route.command_keys, Json(nullptr))))
        return error_reply({403, route.denied});
    return std::nullopt;
}

RouteAnswer run_route(const Route& route, LanState& state, const Request& req) {
    if (!route.handler) return empty_reply(404);
    // A damaged, foreign or too-new store serves nothing: every route answers why.
    if (auto refused = db::store_refusal()) return error_reply({503, *refused});
    try {
        RouteCtx ctx{state, req};
        if (auto refusal = prepare_route(route, ctx)) return std::move(*refusal);
        return route.handler(ctx);
    } catch (const std::exception& e) {
        return internal_error_reply(e.what());
    }
}

}  // namespace pos::lan
