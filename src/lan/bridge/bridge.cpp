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

// A scoped id a row reads: the family, and the key's path in the arguments ("customer_id",
// "data.customer_id" for a member of the record sent as "data", "items[].order_id" in each of
// a list).
struct ReadId {
    Scoped family;
    std::string path;
};

std::string member_path(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// The ids a row's LAN arguments name: a customer, appointment or order id key anywhere in
// them (in records and lists too; a record is also read from the whole argument object), and
// a top-level "id": of the record its reader's other keys name ("customerId" read as "id"
// too), else of every record the row's name is about ("void_order").
std::vector<ReadId> read_ids(const dispatch::Entry& e) {
    std::vector<ReadId> found;
    auto named = [&](std::string_view key, const std::string& path) {
        for (const auto& f : kScopedFamilies)
            if (key_names(key, f.word) &&
                std::none_of(found.begin(), found.end(), [&](const ReadId& r) {
                    return r.family == f.scopes && r.path == path;
                }))
                found.push_back({f.scopes, path});
    };
    auto walk = [&](const auto& self, const Json& v, const std::string& path) -> void {
        if (v.is_object())
            for (const auto& [k, m] : v.items()) {
                std::string at = member_path(path, k);
                named(k, at);
                self(self, m, at);
            }
        else if (v.is_array())
            for (const auto& m : v) self(self, m, path + "[]");
    };
    bool reads_id = false;
    for (const auto& a : e.lan_args) {
        Json sample = a.of("x");
        bool plain_id = false;
        std::vector<std::string_view> words;
        for (const auto& k : a.keys_tried) {
            named(k, k);
            plain_id = plain_id || k == "id";
            for (const auto& f : kScopedFamilies)
                if (key_names(k, f.word)) words.push_back(f.word);
            walk(walk, sample, k);
        }
        if (a.whole_args) walk(walk, sample, "");
        for (auto word : plain_id ? words : std::vector<std::string_view>{})
            named(std::string(word) + "_id", "id");
        reads_id = reads_id || (plain_id && words.empty());
    }
    if (!reads_id) return found;
    std::string_view name = e.name;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = std::min(name.find('_', start), name.size());
        std::string_view word = name.substr(start, end - start);
        if (word.ends_with('s')) word.remove_suffix(1);
        for (const auto& f : kScopedFamilies)
            if (word == f.word) named(std::string(f.word) + "_id", "id");
        start = end + 1;
    }
    return found;
}

std::string family_word(Scoped s) {
    for (const auto& f : kScopedFamilies)
        if (f.scopes == s) return std::string(f.word);
    return "";
}

bool lists(ScopedPaths paths, std::string_view path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

std::string joined(ScopedPaths paths) {
    std::string out;
    for (auto p : paths) out += (out.empty() ? "" : ", ") + std::string(p);
    return out;
}

// A data scope is deny by default, by key and by answer: every id a row reads is a key a rule
// it names checks, and every id its answer holds is kept by a rule it names (at that path), or
// is of the one record of that family the row reads by a checked key (its own id, or an id
// field of what it answers about it; a list of the family's own records needs the answer
// rule), or the row says why it needs none for that family.
void check_data_scopes(const dispatch::Entry& e, const std::vector<const Rule*>& named,
                       std::vector<std::string>& problems) {
    const auto& unscoped = e.lan->unscoped;
    auto excused = [&](Scoped family) {
        return std::any_of(unscoped.begin(), unscoped.end(),
                           [&](const auto& u) { return u.family == family; });
    };
    auto read = read_ids(e);
    std::set<Scoped> checked;
    std::map<Scoped, std::string> unchecked, unkept;  // the paths, by family
    auto add = [](std::string& to, const std::string& path) {
        to += (to.empty() ? "" : ", ") + path;
    };
    for (const auto& [family, path] : read) {
        bool covered = std::any_of(named.begin(), named.end(), [&](const Rule* r) {
            return r->scopes == family && lists(r->keys, path);
        });
        if (covered)
            checked.insert(family);
        else if (!excused(family))
            add(unchecked[family], path);
    }
    for (const auto& [family, path] : e.holds) {
        if (excused(family)) continue;
        bool own_list =
            path.find("[]") != std::string::npos && (path == "id" || path.ends_with(".id"));
        bool kept = std::any_of(named.begin(), named.end(), [&](const Rule* r) {
            return r->scopes == family && lists(r->answers, path);
        });
        if (!kept && !(checked.count(family) && !own_list)) add(unkept[family], path);
    }
    for (const auto& [family, paths] : unchecked)
        problems.push_back(e.name + " reads " + paths + " but names no " + family_word(family) +
                           " scope rule that checks it, nor says it needs none (.unscoped)");
    for (const auto& [family, paths] : unkept)
        problems.push_back(e.name + " answers " + family_word(family) + " ids at " + paths +
                           " but names no " + family_word(family) +
                           " scope rule that keeps them, nor says it needs none (.unscoped)");
    // An answer rule filters one shape: a row naming it must answer that shape.
    for (const Rule* r : named)
        if (!r->answers.empty() &&
            std::none_of(e.holds.begin(), e.holds.end(), [&](const dispatch::HeldId& h) {
                return h.family == r->scopes && lists(r->answers, h.path);
            }))
            problems.push_back(e.name + " names " + std::string(r->name) + ", which keeps " +
                               family_word(r->scopes) + " ids at " + joined(r->answers) +
                               ", but its answer holds none there");
    for (const auto& u : unscoped) {
        bool reads = std::any_of(read.begin(), read.end(),
                                 [&](const ReadId& r) { return r.family == u.family; });
        bool holds = std::any_of(e.holds.begin(), e.holds.end(),
                                 [&](const dispatch::HeldId& h) { return h.family == u.family; });
        if (!reads && !holds)
            problems.push_back(e.name + " says it needs no " + family_word(u.family) +
                               " scope rule but neither reads nor answers a " +
                               family_word(u.family) + " id");
    }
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
        // Deny by default: a row says the keys a device needs, or it does not start.
        if (auto problem = key_statement_problem(e->lan->keys))
            problems.push_back(e->name + *problem);
        // A keyed request is kept only for a write, so a row must say which it is: a read
        // taken for a write would store an answer per key, a write taken for a read runs twice.
        if (e->effect == dispatch::Effect::unsaid)
            problems.push_back(e->name + " says neither .reads() nor .writes()");
        if (e->lan->own_query && !queries.find_query(e->name))
            problems.push_back(e->name + " is marked for the bridge's own query, which is missing");
        bool employee_rule = false;
        std::vector<const Rule*> named;
        for (auto name : e->lan->rules) {
            const Rule* rule = queries.rules().find(name);
            if (!rule)
                problems.push_back(e->name + " names the unknown rule " + std::string(name));
            else if (rule->checks_employee)
                employee_rule = true;
            else
                named.push_back(rule);
        }
        // The bridge's own queries apply the scopes in their own reads (the families' lists);
        // no rule runs around them.
        if (!e->lan->own_query) check_data_scopes(*e, named, problems);
        // A row open to every session that acts on an employee of the request's choosing
        // would let any account read or book another's attendance and pay.
        if (!employee_rule && e->lan->keys.said() &&
            row_permissions(e->lan->keys, Json(nullptr)).empty() && takes_employee_id(*e))
            problems.push_back(e->name +
                               " needs only a session and takes an employee id, but names no "
                               "employee rule");
    }
    for (const auto& name : queries.rules().repeated())
        problems.push_back("the rule " + name + " is registered twice");
    for (const auto& [name, _] : queries.queries()) {
        const dispatch::Entry* e = rows.find_lan(name);
        if (!(e && e->lan->keys.said()) && !is_rowless_bridge_command(name))
            problems.push_back(name + " has no permission rule");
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
            // A name whose keys nobody said needs a key nobody holds.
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
        return run_once(ctx.state.request_keys, *run->conn, run->session->account_id, *key, name,
                        sent.dump(), [&] {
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
