// The bridge's own answers of the accounts family: the two logins, which check credentials and
// open no session of any kind (never the PC's), the device's own logout and password change,
// and the short account and role lists.
#include "commands/auth/account_rules.hpp"
#include "commands/auth/accounts.hpp"
#include "commands/auth/device_keys.hpp"
#include "commands/auth/operation_log.hpp"
#include "commands/auth/roles.hpp"
#include "commands/auth/session.hpp"
#include "core/clock.hpp"
#include "core/session_ends.hpp"
#include "db/row_json.hpp"
#include "lan/access/device_accounts.hpp"
#include "lan/bridge/bridge.hpp"

namespace pos::lan::bridge::auth {

namespace {

namespace accounts = commands::auth;
using dispatch::lan_read::arg_string;
using dispatch::lan_read::member;

// {"success": false, "message": m}: the login commands' refusal.
Json login_refused(const std::string& message) {
    return Json{{"success", false}, {"message", message}};
}

Json login_answer(const accounts::LoginResponse& r) {
    if (!r.success) return login_refused(r.message);
    return Json(OJson(r));
}

Json failed(const std::string& message) {
    return Json{{"success", false}, {"error", message}};
}

std::string text_arg(const BridgeCtx& ctx, std::string_view key) {
    return arg_string(member(ctx.args(), key)).value_or("");
}

ApiResult<Json> pc_login(BridgeCtx& ctx) {
    std::string username = text_arg(ctx, "username");
    std::string password = text_arg(ctx, "password");
    auto presented = arg_string(member(ctx.args(), "device_key"));
    // The device login's own counts, so that the two roads cannot be alternated.
    auto decided =
        decide_device_login(ctx.state, ctx.conn, ctx.req.peer, username, password, presented);
    if (!decided) return std::unexpected(decided.error());
    if (decided->refusal == accounts::LoginRefusal::initial_password)
        return std::unexpected(ApiError{403, decided->message});
    if (!decided->granted()) return login_refused(decided->message);
    // An account the device login refuses gets no success and no key here either.
    if (auto mobile = check_account_mobile_access(ctx.conn, *decided->user); !mobile)
        return std::unexpected(mobile.error());
    auto key = api_or(accounts::device_key_after_login(ctx.conn, decided->user->id, presented),
                      {500, kUnavailable});
    if (!key) return std::unexpected(key.error());
    Json answer = login_answer({true, decided->message, std::move(decided->user)});
    answer["device_key"] = std::move(*key);
    return answer;
}

ApiResult<Json> guest_login(BridgeCtx& ctx) {
    if (auto allowed = check_guest_rate(ctx.state, ctx.req.peer); !allowed)
        return std::unexpected(allowed.error());
    auto user = guest_account_user(ctx.conn);
    if (!user) return login_refused(user.error().message);
    return login_answer({true, "登录成功", std::move(*user)});
}

// Ends this device's session only: its row is marked disconnected and its sockets close.
ApiResult<Json> pc_logout(BridgeCtx& ctx) {
    const SessionAccount& s = *ctx.session;
    auto done = ctx.conn.execute(
        "UPDATE connected_devices SET status = 'disconnected', last_seen = ?1 WHERE id = ?2 AND "
        "status = 'active'",
        {now_text(), s.device_id});
    if (!done) return failed("注销失败: " + done.error());
    post_sessions_ended({.account_id = std::nullopt, .device_row = s.device_id});
    accounts::best_effort(
        accounts::write_auth_operation_log(ctx.conn, "logout", "auth", "移动端注销", s.account_id));
    return Json{{"success", true}};
}

// The device account's own password, through the LAN service's password change.
ApiResult<Json> pc_change_password(BridgeCtx& ctx) {
    auto changed =
        change_own_password(ctx.state, ctx.conn, ctx.session->account_id,
                            text_arg(ctx, "old_password"), text_arg(ctx, "new_password"));
    if (!changed) {
        if (changed.error().status == 429) return std::unexpected(changed.error());
        return failed(changed.error().message);
    }
    return Json{{"success", true}};
}

// The rows of the shape's SELECT; rows that cannot be read are left out, a failing step ends
// the list.
ApiResult<Json> list_of(db::Connection& conn, const db::RowShape& shape, std::string_view rest) {
    auto st = conn.prepare("SELECT " + shape.select_list() + " " + std::string(rest));
    if (!st) return std::unexpected(query_failed());
    Json out = Json::array();
    for (;;) {
        auto more = st->step();
        if (!more || !*more) break;
        if (auto item = shape.json(st->row())) out.push_back(std::move(*item));
    }
    return out;
}

ApiResult<Json> admin_get_user_accounts(BridgeCtx& ctx) {
    static constexpr std::array<std::string_view, 8> kKeys{"id",
                                                           "username",
                                                           "account_type",
                                                           "is_active",
                                                           "must_change_password",
                                                           "last_login_at",
                                                           "employee_name",
                                                           "role_name"};
    static constexpr std::array<db::NamePair, 2> kJoined{
        {{"employee_name", "e.name"}, {"role_name", "r.name"}}};
    static const db::RowShape shape =
        db::RowShape::of<accounts::UserAccount>({.keys = kKeys, .table = "u.", .sources = kJoined});
    return list_of(ctx.conn, shape,
                   "FROM user_accounts u LEFT JOIN employees e ON e.id = u.employee_id LEFT JOIN "
                   "roles r ON r.id = u.role_id ORDER BY u.username ASC");
}

ApiResult<Json> admin_get_roles(BridgeCtx& ctx) {
    static constexpr std::array<std::string_view, 4> kKeys{"id", "name", "is_system",
                                                           "description"};
    static const db::RowShape shape = db::RowShape::of<accounts::Role>({.keys = kKeys});
    return list_of(ctx.conn, shape, "FROM roles ORDER BY name ASC");
}

}  // namespace

void register_queries(Queries& q) {
    q.query("pc_login", &pc_login);
    q.query("guest_login", &guest_login);
    q.query("pc_logout", &pc_logout);
    q.query("pc_change_password", &pc_change_password);
    q.query("admin_get_user_accounts", &admin_get_user_accounts);
    q.query("admin_get_roles", &admin_get_roles);
}

}  // namespace pos::lan::bridge::auth
