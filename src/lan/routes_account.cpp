// Device accounts: the device login, the guest login, the tablet's connect route, the current
// session and the password change. Every reply carries the account's stored
// must_change_password so the phone can ask for the change.
#include "commands/auth/access.hpp"
#include "commands/auth/device_keys.hpp"
#include "commands/auth/operation_log.hpp"
#include "commands/auth/session.hpp"
#include "core/clock.hpp"
#include "db/store.hpp"
#include "lan/access/device_accounts.hpp"
#include "lan/auth.hpp"
#include "lan/routes.hpp"
#include "security/token.hpp"

namespace pos::lan {

namespace {

namespace accounts = commands::auth;
using access::current_user;

// Shared by the password login, the guest login and the current-session route. Only the password
// login passes a device key; for the others the field is left out, not sent as null.
HttpReply login_reply(const std::string& token, const accounts::CurrentUser& user,
                      const std::string& message,
                      const std::optional<std::string>& device_key = std::nullopt) {
    OJson j;
    j["success"] = true;
    j["token"] = token;
    if (device_key) j["device_key"] = *device_key;
    j["user"] = user;
    j["message"] = message;
    return json_reply(j);
}

}  // namespace

HttpReply handle_login(RouteCtx& ctx) {
    // The body is present because the rows leading here, login and tablet connect, both declare
    // kConnectRequestSpec; a row without a body spec would leave ctx.body empty.
    auto body = body_record<ConnectRequest>(*ctx.body);
    if (!body.username) return error_reply({400, "请输入用户名"});
    const std::string& username = *body.username;
    auto conn = POS_TRY_API(api_or(db::get_connection(), {500, kUnavailable}));
    POS_TRY_API(check_mobile_access(conn));

    // Mobile access has been checked by now, so a closed service refuses before a password is
    // looked at. A missing password is passed on as empty text.
    auto decided = POS_TRY_API(access::decide_device_login(
        ctx.state, conn, ctx.req.peer, username, body.password.value_or(""), body.device_key));
    // A failed guess is told apart first, as 401; any other refusal is 403. decided.user is read
    // only once granted() holds.
    if (decided.failed_guess()) return error_reply({401, decided.message});
    if (!decided.granted()) return error_reply({403, decided.message});
    const accounts::CurrentUser& account = *decided.user;

    POS_TRY_API(access::check_account_mobile_access(conn, account));
    // The account is read again by its id, and this reading is what the session, the log and the
    // reply use.
    auto user = POS_TRY_API(current_user(conn, account.id));

    // The key first: a session whose answer could not be given would still end the others.
    auto device_key = POS_TRY_API(api_or(
        accounts::device_key_after_login(conn, user.id, body.device_key), {500, kUnavailable}));
    auto token = POS_TRY_API(api_or(security::new_device_token(), {500, kUnavailable}));
    // One time text serves both the session and last_login_at, so the two agree.
    std::string now = now_text();
    if (!access::store_device_session(
            conn, user, token,
            access::device_session_name(user, body.device_type, body.device_name),
            body.device_type.value_or("phone"), now))
        return error_reply({500, kUnavailable});
    (void)conn.execute("UPDATE user_accounts SET last_login_at = ?1, updated_at = ?1 WHERE id = ?2",
                       {now, user.id});
    // The session is stored by now, so neither the last_login_at update nor this log entry changes
    // the reply if it fails.
    accounts::best_effort(accounts::write_auth_operation_log(
        conn, "login", "auth", "移动端登录 " + user.username, user.id));
    return login_reply(token, user, "登录成功", device_key);
}

HttpReply handle_guest_login(RouteCtx& ctx) {
    // The rate is checked before a connection is opened, so a refused peer costs no work on the
    // store.
    POS_TRY_API(access::check_guest_rate(ctx.state, ctx.req.peer));
    auto conn = POS_TRY_API(api_or(db::get_connection(), {500, kUnavailable}));
    POS_TRY_API(check_mobile_access(conn));

    auto user = POS_TRY_API(access::guest_account_user(conn));
    // The permissions themselves are not used here. The call is made for its failure, which
    // answers 500 before a token is made or a session stored.
    POS_TRY_API(api_status(accounts::get_effective_permissions(conn, "guest", user.id), 500));

    auto token = POS_TRY_API(api_or(security::new_device_token(), {500, kUnavailable}));
    // Guest sessions share a fixed name and the type "guest"; the peer is passed as well, which
    // the password login does not do.
    if (!access::store_device_session(conn, user, token, "公共用户", "guest", now_text(),
                                      ctx.req.peer))
        return error_reply({500, kUnavailable});
    accounts::best_effort(
        accounts::write_auth_operation_log(conn, "login", "api", "公共账号登录", user.id));
    return login_reply(token, user, "公共账号登录成功");
}

// Both handlers read the same untouched ctx, so a tablet passes the same checks as on the direct
// routes, the guest rate included when no username is given.
HttpReply handle_tablet_connect(RouteCtx& ctx) {
    if (body_record<ConnectRequest>(*ctx.body).username) return handle_login(ctx);
    return handle_guest_login(ctx);
}

// Gives back the token the device presented and makes no new one. The account is read afresh, so a
// change since login shows in the reply.
HttpReply handle_auth_me(RouteCtx& ctx) {
    auto user = POS_TRY_API(current_user(ctx.db(), ctx.account().account_id));
    return login_reply(ctx.token, user, "");
}

HttpReply handle_change_password(RouteCtx& ctx) {
    auto body = body_record<ChangePasswordRequest>(*ctx.body);
    // The account id comes from the session and not from the body, so a device can name no other
    // account. A refusal returns here, before the success reply is built.
    POS_TRY_API(access::change_own_password(ctx.state, ctx.db(), ctx.account().account_id,
                                            body.old_password, body.new_password));
    OJson j;
    j["message"] = "密码修改成功";
    j["success"] = true;
    return json_reply(j);
}

}  // namespace pos::lan
