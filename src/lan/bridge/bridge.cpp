#include "lan/bridge/bridge.hpp"

#include <limits>
#include <memory>

#include "commands/auth/access.hpp"
#include "db/store.hpp"
#include "dispatch/dispatcher.hpp"
#include "lan/bridge/permissions.hpp"
#include "lan/bridge/scopes.hpp"
#include "lan/phone_mask.hpp"

namespace pos::lan::bridge {

void register_all_bridge_queries(Queries& q);  // generated from src/lan/bridge/<family>.cpp

namespace {

constexpr const char* kDenied = "没有权限执行该操作";

// What a session that must still change its initial password may run: its own account, the
// change itself and logging out.
bool open_before_password_change(std::string_view name) {
    return name == "pc_get_current_user" || name == "pc_change_password" ||
           name == "onboarding_change_password" || name == "pc_logout";
}

Reply reply_of(const ApiResult<Json>& r) {
    if (!r) return error_reply(r.error());
    return json_reply(*r);
}

// Masks the listed customer members of a value (an object, or a list of them).
void mask_members(Json& value, const std::vector<std::string_view>& members) {
    auto mask_one = [&](Json& obj) {
        if (!obj.is_object()) return;
        for (auto m : members) {
            auto it = obj.find(m);
            if (it != obj.end() && it->is_string())
                *it = *mask_phone(it->get<std::string>(), false);
        }
    };
    if (value.is_array())
        for (auto& e : value) mask_one(e);
    else
        mask_one(value);
}

// Everything one request holds, owned, so that a slow row can carry it to the slow pool.
struct Run {
    LanState& state;
    const Request& req;
    std::optional<db::Connection> conn;  // none for a slow row until a step needs it
    dispatch::Call call;
    Json sent;
    std::optional<SessionAccount> session;
    bool sensitive = false;

    BridgeCtx ctx() {
        return BridgeCtx{state, req, *conn, call, sent, session ? &*session : nullptr, sensitive};
    }
};

Reply run_row(const dispatch::Entry& row, Run& run, const Queries& queries) {
    const dispatch::LanFace& face = *row.lan;
    const BridgeBefore* before = queries.find_before(row.name);
    if (!run.conn && (before || !face.scopes.empty())) {
        auto conn = db::get_connection();
        if (!conn) return error_reply(connection_failed());
        run.conn = std::move(*conn);
    }
    std::optional<BridgeCtx> ctx;
    if (run.conn) ctx.emplace(run.ctx());
    if (before)
        if (auto stop = (*before)(*ctx)) return reply_of(*stop);
    for (auto name : face.scopes)
        if (const ScopeRule* rule = find_scope_rule(name); rule && rule->before) rule->before(*ctx);
    auto adjust = [&](Json& value) {
        for (auto name : face.scopes)
            if (const ScopeRule* rule = find_scope_rule(name); rule && rule->after)
                rule->after(*ctx, value);
        if (!run.sensitive && !face.masked.empty()) mask_members(value, face.masked);
    };
    auto result = dispatch::run_lan(row, run.call, adjust);
    if (!result) return error_reply({404, "Unknown command: " + row.name});
    return json_reply(result->body, static_cast<unsigned>(result->status));
}

}  // namespace

void Queries::query(std::string_view name, BridgeQuery q) {
    queries_.insert_or_assign(std::string(name), BridgeQueryFn{std::move(q), {}});
}

void Queries::written_query(std::string_view name, BridgeWrittenQuery q) {
    queries_.insert_or_assign(std::string(name), BridgeQueryFn{{}, std::move(q)});
}

void Queries::before(std::string_view name, BridgeBefore b) {
    befores_.insert_or_assign(std::string(name), std::move(b));
}

const BridgeQueryFn* Queries::find_query(std::string_view name) const {
    auto it = queries_.find(name);
    return it == queries_.end() ? nullptr : &it->second;
}

const BridgeBefore* Queries::find_before(std::string_view name) const {
    auto it = befores_.find(name);
    return it == befores_.end() ? nullptr : &it->second;
}

const Queries& bridge_queries() {
    static const Queries q = [] {
        Queries out;
        register_all_bridge_queries(out);
        return out;
    }();
    return q;
}

std::vector<std::string> check_bridge_rows(const dispatch::Registry& rows, const Queries& queries) {
    std::vector<std::string> problems;
    for (const dispatch::Entry* e : rows.lan_entries()) {
        if (!is_bridge_command(e->name))
            problems.push_back(e->name + " has a LAN face but no permission rule");
        if (e->lan->own_query && !queries.find_query(e->name))
            problems.push_back(e->name + " is marked for the bridge's own query, which is missing");
        for (auto scope : e->lan->scopes)
            if (!find_scope_rule(scope))
                problems.push_back(e->name + " names the unknown scope " + std::string(scope));
    }
    for (const auto& [name, _] : queries.queries()) {
        if (!is_bridge_command(name)) problems.push_back(name + " has no permission rule");
        const dispatch::Entry* e = rows.find_lan(name);
        bool desktop = dispatch::find_command(name) != nullptr;
        if (desktop && !(e && e->lan->own_query))
            problems.push_back(name + " has a query but its row is not marked .lan_query()");
    }
    for (const auto& [name, _] : queries.befores())
        if (!rows.find_lan(name)) problems.push_back(name + " has a before-step but no LAN row");
    return problems;
}

ApiError query_failed() {
    return {500, "操作失败"};
}

ApiError connection_failed() {
    return {500, kUnavailable};
}

Result<Json> text_or_null(const db::Row& r, db::Col c) {
    auto v = POS_TRY(r.opt_text(c));
    return v ? Json(std::move(*v)) : Json(nullptr);
}

std::int64_t PageArgs::offset() const {
    if (per_page > 0 && page - 1 > std::numeric_limits<std::int64_t>::max() / per_page)
        return std::numeric_limits<std::int64_t>::max();
    return (page - 1) * per_page;
}

PageArgs read_page_args(const Json& args) {
    PageArgs p;
    if (auto page = dispatch::lan_read::arg_i64(dispatch::lan_read::member(args, "page"));
        page && *page >= 0)
        p.page = *page;
    if (auto size = dispatch::lan_read::arg_i64(dispatch::lan_read::member(args, "perPage"));
        size && *size >= 0)
        p.per_page = std::min<std::int64_t>(*size, 200);
    return p;
}

const std::vector<std::string>& bridge_table_problems() {
    static const std::vector<std::string> problems =
        check_bridge_rows(dispatch::registry(), bridge_queries());
    return problems;
}

Reply handle_bridge(RouteCtx& ctx) {
    const Queries& queries = bridge_queries();
    std::string name = ctx.body->text("command").value_or("");
    Json sent = ctx.body->any("args").value_or(Json(nullptr));

    std::vector<std::string> keys;
    commands::auth::ScopeMap scopes;
    if (!runs_without_session(name)) {
        // Token, connection and session (401 / 500 / 401), on the first connection.
        if (auto refusal = open_session(ctx)) return std::move(*refusal);
        const SessionAccount& account = ctx.account();
        if (account.must_change_password && !open_before_password_change(name))
            return error_reply(password_change_required());
        // Keys that cannot be read grant nothing; the request goes on without them.
        if (auto k = commands::auth::get_effective_permissions(ctx.db(), account.account_type,
                                                               account.account_id))
            keys = std::move(*k);
        if (auto s = commands::auth::get_account_data_scopes(ctx.db(), account.account_type,
                                                             account.account_id))
            scopes = std::move(*s);
        // A name the table does not list needs a key nobody holds.
        if (!is_bridge_command(name)) return error_reply({403, kDenied});
        auto requirement = bridge_required_permissions(name, sent);
        if (!requirement.empty() && !check_permission_sets(keys, requirement))
            return error_reply({403, kDenied});
    }
    // Names are compared byte for byte; a name without a row or query is unknown.
    const dispatch::Entry* row = dispatch::registry().find_lan(name);
    const BridgeQueryFn* query = queries.find_query(name);
    // A row that waits minutes on the network holds no store connection meanwhile (a backup
    // waits for every borrowed one): its implementation opens its own around the wait. Any
    // other runs on the connection the session was checked on.
    bool slow = !query && row && !row->lan->own_query && row->lan->slow;
    std::optional<db::Connection> conn = std::move(ctx.conn);
    ctx.conn.reset();
    if (slow) conn.reset();
    if (!slow && !conn) {
        auto c = db::get_connection();
        if (!c) return error_reply(connection_failed());
        conn = std::move(*c);
    }

    auto run = std::make_shared<Run>(
        Run{ctx.state, ctx.req, std::move(conn), {}, sent, ctx.session, false});
    run->call.name = name;
    run->call.args = sent.is_object() ? sent : Json::object();
    run->call.app = ctx.state.app;
    dispatch::Caller& caller = run->call.caller;
    caller.road = dispatch::Road::lan;
    caller.peer = ctx.req.peer;
    if (ctx.session) {
        caller.account_id = ctx.session->account_id;
        caller.account_type = ctx.session->account_type;
        caller.employee_id = ctx.session->employee_id;
    }
    caller.keys = std::move(keys);
    caller.scopes = std::move(scopes);
    run->sensitive = has_permission(caller.keys, "customer.view_sensitive");

    if (query) {
        BridgeCtx bctx = run->ctx();
        if (query->written) {
            auto text = query->written(bctx);
            if (!text) return error_reply(text.error());
            return json_text_reply(std::move(*text));
        }
        return reply_of(query->value(bctx));
    }
    if (!row || row->lan->own_query) return error_reply({404, "Unknown command: " + name});
    if (slow) {
        // A row that waits minutes on the network gives its database thread back at once.
        Reply r;
        r.then_slow = [row, run, &queries] { return run_row(*row, *run, queries); };
        return r;
    }
    return run_row(*row, *run, queries);
}

}  // namespace pos::lan::bridge
