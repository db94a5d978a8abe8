#include "lan/bridge/bridge.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "core/phone_mask.hpp"
#include "db/store.hpp"
#include "dispatch/dispatcher.hpp"
#include "lan/access/permissions.hpp"
#include "lan/idempotency.hpp"
#include "lan/records.hpp"
#include "lan/session_map.hpp"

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

HttpReply reply_of(const ApiResult<Json>& r) {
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
        return BridgeCtx{
            state,    req, *conn, call, call.caller.checked, sent, session ? &*session : nullptr,
            sensitive};
    }
};

// `done`, when given, learns whether the row succeeded (its value was adjusted and sent).
HttpReply run_row(const dispatch::Entry& row, Run& run, const RuleTable& rules,
                  bool* done = nullptr) {
    const dispatch::LanFace& face = *row.lan;
    if (!run.conn && !face.rules.empty())
        run.conn = POS_TRY_API(api_or(db::get_connection(), connection_failed()));
    std::optional<BridgeCtx> ctx;
    if (run.conn) ctx.emplace(run.ctx());
    for (auto name : face.rules)
        if (const Rule* rule = rules.find(name); rule && rule->before)
            if (auto stop = rule->before(*ctx)) return reply_of(*stop);
    // A row that waits minutes on the network gives back the connection its rules checked it
    // on, unless a rule still shapes its value.
    if (face.slow && std::none_of(face.rules.begin(), face.rules.end(), [&](auto name) {
            const Rule* rule = rules.find(name);
            return rule && rule->after;
        })) {
        ctx.reset();
        run.conn.reset();
    }
    auto adjust = [&](Json& value) {
        if (done) *done = true;
        for (auto name : face.rules)
            if (const Rule* rule = rules.find(name); rule && rule->after) rule->after(*ctx, value);
        if (!run.sensitive && !face.masked.empty()) mask_members(value, face.masked);
    };
    auto result = dispatch::run_lan(row, run.call, adjust);
    if (!result) return error_reply({404, "Unknown command: " + row.name});
    if (done && result->status >= 300) *done = false;
    return json_reply(result->body, static_cast<unsigned>(result->status));
}

// Whether a row's LAN arguments take an employee id: its sample names the key, in either form.
bool takes_employee_id(const dispatch::Entry& e) {
    Json sample = dispatch::lan_sample_args(e, "x");
    return sample.contains("employee_id") || sample.contains("employeeId");
}

// The records a data-scope rule may hold to the caller's scope, by the word that names them in
// argument keys and command names.
struct ScopedFamily {
    Scoped scopes;
    std::string_view word;
};
constexpr ScopedFamily kScopedFamilies[] = {
    {Scoped::customers, "customer"},
    {Scoped::appointments, "appointment"},
    {Scoped::orders, "order"},
};

// "customer_id", "customerId" and their lists name a customer.
bool key_names(std::string_view key, std::string_view word) {
    if (!key.starts_with(word)) return false;
    auto rest = key.substr(word.size());
    return rest == "_id" || rest == "Id" || rest == "_ids" || rest == "Ids";
}

// The records whose ids a row's LAN arguments name, each with the first key that names it: a
// customer, appointment or order id key anywhere in the arguments (records and lists
// included), and a top-level "id" of the record the row's name is about ("void_order").
std::map<Scoped, std::string> named_ids(const dispatch::Entry& e) {
    std::map<Scoped, std::string> found;
    auto named = [&](std::string_view key) {
        for (const auto& f : kScopedFamilies)
            if (key_names(key, f.word)) found.try_emplace(f.scopes, std::string(key));
    };
    auto walk = [&](const auto& self, const Json& v) -> void {
        if (v.is_object())
            for (const auto& [k, m] : v.items()) {
                named(k);
                self(self, m);
            }
        else if (v.is_array())
            for (const auto& m : v) self(self, m);
    };
    bool reads_id = false;
    for (const auto& a : e.lan_args) {
        for (const auto& k : a.keys_tried) {
            named(k);
            reads_id = reads_id || k == "id";
        }
        walk(walk, a.of("x"));
    }
    if (!reads_id) return found;
    std::string_view name = e.name;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = std::min(name.find('_', start), name.size());
        std::string_view word = name.substr(start, end - start);
        if (word.ends_with('s')) word.remove_suffix(1);
        for (const auto& f : kScopedFamilies)
            if (word == f.word) found.try_emplace(f.scopes, "id");
        start = end + 1;
    }
    return found;
}

std::string family_word(Scoped s) {
    for (const auto& f : kScopedFamilies)
        if (f.scopes == s) return std::string(f.word);
    return "";
}

}  // namespace

Queries::Queries() {
    add_access_rules(rules_);
}

void Queries::query(std::string_view name, BridgeQuery q) {
    queries_.insert_or_assign(std::string(name), BridgeQueryFn{std::move(q), {}});
}

void Queries::written_query(std::string_view name, BridgeWrittenQuery q) {
    queries_.insert_or_assign(std::string(name), BridgeQueryFn{{}, std::move(q)});
}

const BridgeQueryFn* Queries::find_query(std::string_view name) const {
    auto it = queries_.find(name);
    return it == queries_.end() ? nullptr : &it->second;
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
        // A keyed request is kept only for a write, so a row must say which it is: a read
        // taken for a write would store an answer per key, a write taken for a read runs twice.
        if (e->effect == dispatch::Effect::unsaid)
            problems.push_back(e->name + " says neither .reads() nor .writes()");
        if (e->lan->own_query && !queries.find_query(e->name))
            problems.push_back(e->name + " is marked for the bridge's own query, which is missing");
        bool employee_rule = false;
        std::set<Scoped> scoped;
        for (auto name : e->lan->rules) {
            const Rule* rule = queries.rules().find(name);
            if (!rule)
                problems.push_back(e->name + " names the unknown rule " + std::string(name));
            else if (rule->checks_employee)
                employee_rule = true;
            else
                scoped.insert(rule->scopes);
        }
        // Data scopes are deny by default: a row naming a customer, appointment or order id
        // applies the rule that scopes it, or says why it needs none. (The bridge's own
        // queries apply the scopes in their own reads; no rule runs around them.)
        if (!e->lan->own_query) {
            auto ids = named_ids(*e);
            if (ids.empty() && !e->lan->unscoped.empty())
                problems.push_back(e->name +
                                   " says it needs no data-scope rule but names no customer, "
                                   "appointment or order id");
            if (e->lan->unscoped.empty())
                for (const auto& [family, key] : ids)
                    if (!scoped.count(family))
                        problems.push_back(e->name + " reads " + key + " but names no " +
                                           family_word(family) +
                                           " scope rule, nor says it needs none (.unscoped)");
        }
        // A row open to every session that acts on an employee of the request's choosing
        // would let any account read or book another's attendance and pay.
        if (!employee_rule && is_bridge_command(e->name) &&
            bridge_required_permissions(e->name, Json(nullptr)).empty() && takes_employee_id(*e))
            problems.push_back(e->name +
                               " needs only a session and takes an employee id, but names no "
                               "employee rule");
    }
    for (const auto& name : queries.rules().repeated())
        problems.push_back("the rule " + name + " is registered twice");
    for (const auto& [name, _] : queries.queries()) {
        if (!is_bridge_command(name)) problems.push_back(name + " has no permission rule");
        const dispatch::Entry* e = rows.find_lan(name);
        bool desktop = dispatch::registry().find(name) != nullptr;
        if (desktop && !(e && e->lan->own_query))
            problems.push_back(name + " has a query but its row is not marked .lan_query()");
    }
    return problems;
}

ApiError query_failed() {
    return {500, "操作失败"};
}

ApiError connection_failed() {
    return {500, kUnavailable};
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

RouteAnswer handle_bridge(RouteCtx& ctx) {
    const Queries& queries = bridge_queries();
    std::string name = ctx.body->text("command").value_or("");
    Json sent = ctx.body->any("args").value_or(Json(nullptr));
    auto key = POS_TRY_API(request_key(ctx.req));

    const BridgeQueryFn* query = queries.find_query(name);
    // A written query only reads: its page is read in the transaction its session's check
    // began, one snapshot for the whole request.
    const bool reads_with_session = query && query->written;
    if (!runs_without_session(name)) {
        // Token, connection, session and its Caller (401 / 500 / 401 / 500), on the first
        // connection.
        if (auto refusal = resolve_session(ctx, reads_with_session)) return std::move(*refusal);
        auto refusal = [&]() -> std::optional<ApiError> {
            if (ctx.account().must_change_password && !open_before_password_change(name))
                return password_change_required();
            // A name the table does not list needs a key nobody holds.
            if (!is_bridge_command(name)) return ApiError{403, kDenied};
            auto requirement = bridge_required_permissions(name, sent);
            if (!requirement.empty() && !check_permission_sets(ctx.caller.keys, requirement))
                return ApiError{403, kDenied};
            if (requirement.staff && ctx.account().account_type == "guest")
                return ApiError{403, kDenied};
            return std::nullopt;
        }();
        if (refusal) {
            if (ctx.conn) end_reading(*ctx.conn);
            return error_reply(*refusal);
        }
    }
    // Names are compared byte for byte; a name without a row or query is unknown.
    const dispatch::Entry* row = dispatch::registry().find_lan(name);
    // A row that waits minutes on the network holds no store connection meanwhile (a backup
    // waits for every borrowed one): its implementation opens its own around the wait. Any
    // other runs on the connection the session was checked on.
    bool slow = !query && row && !row->lan->own_query && row->lan->slow;
    std::optional<db::Connection> conn = std::move(ctx.conn);
    ctx.conn.reset();
    if (slow) conn.reset();
    if (!slow && !conn) conn = POS_TRY_API(api_or(db::get_connection(), connection_failed()));

    auto run = std::make_shared<Run>(
        Run{ctx.state, ctx.req, std::move(conn), {}, sent, ctx.session, false});
    run->call.name = name;
    run->call.args = sent.is_object() ? sent : Json::object();
    run->call.app = ctx.state.app;
    run->call.caller = std::move(ctx.caller);
    run->sensitive = has_permission(run->call.caller.keys, "customer.view_sensitive");

    if (query) {
        BridgeCtx bctx = run->ctx();
        if (query->written) {
            auto text = query->written(bctx);
            end_reading(*run->conn);
            return json_text_reply(POS_TRY_API(std::move(text)));
        }
        return reply_of(query->value(bctx));
    }
    if (!row || row->lan->own_query) return error_reply({404, "Unknown command: " + name});
    // A row that waits minutes on the network gives its database thread back at once.
    if (slow)
        return SlowWork{
            [row, run, rules = &queries.rules()] { return run_row(*row, *run, *rules); }};
    // A keyed write runs once (lan/idempotency.hpp): the command and its arguments as sent
    // (sorted keys) identify the request. A read's key, and a guest's, is not kept: the row
    // runs as without one, with no transaction and nothing stored.
    if (key && run->session && row->effect == dispatch::Effect::writes &&
        keeps_request_keys(*run->session))
        return run_once(*run->conn, run->session->account_id, *key, name, sent.dump(), [&] {
            bool done = false;
            HttpReply reply = run_row(*row, *run, queries.rules(), &done);
            return OnceReply{std::move(reply), done};
        });
    return run_row(*row, *run, queries.rules());
}

Route bridge_route() {
    // The bridge runs its own session steps (three of its names need none) and checks each
    // command's keys. Its commands carry photos and signatures, hence the upload limit; a large
    // body is read only for a session that may change a customer's photo.
    return {.method = "POST",
            .path = "/api/bridge",
            .handler = handle_bridge,
            .body = &kBridgeRequestSpec,
            .max_body = kUploadBodyLimit,
            .upload_key = "customer.edit"};
}

}  // namespace pos::lan::bridge
