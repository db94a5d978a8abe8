// The desktop login and the PC session: one row of pc_sessions with the id "pc_session",
// replaced by each login, deleted by a logout, kept across restarts. A session whose account
// has been deactivated counts as none. The functions that end an account's sessions are shared
// with the LAN service, whose device sessions end on the same events.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/auth/access.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/session_ends.hpp"
#include "db/sqlite.hpp"
#include "dispatch/caller.hpp"

namespace pos::commands::auth {

struct LoginResponse {
    bool success = false;
    std::string message;
    std::optional<CurrentUser> user;

    static constexpr auto fields() {
        return std::tuple{field("success", &LoginResponse::success),
                          field("message", &LoginResponse::message),
                          field("user", &LoginResponse::user)};
    }
};

void to_json(OJson& j, const LoginResponse& r);

// The credential check of a login, with no session of any kind: the answer of a refused login
// (success false and its message), or success with the account's CurrentUser. The LAN bridge
// answers it as it is; pc_login writes the PC session after it.
Result<LoginResponse> check_login(std::string username, std::string password);
Result<LoginResponse> pc_login(std::string username, std::string password);
Status pc_logout();
// The desktop asks about the PC session; a device about its own session's account.
Result<std::optional<CurrentUser>> pc_get_current_user(const dispatch::Caller& caller);
Result<bool> pc_check_permission(const dispatch::Caller& caller, std::string permission_key);

// The account of the PC session when it is active; none without a session. A session whose
// account is inactive is deleted on the way, so that account is logged out for good.
std::optional<std::string> pc_session_account(db::Connection& c);
// Whom the PC session's work is booked to, as a device session's: its account's employee,
// else the account itself; none without an active PC session.
Result<std::optional<std::string>> pc_session_actor();

// Ends every session of an account: the PC session naming it and its active device sessions
// (marked disconnected with the time now). Used when an account is deactivated or an
// administrator resets its password.
//
// Both answer the notice for the LAN service, which closes those sessions' sockets. The caller
// posts it (post_sessions_ended) once the change is committed, never before: a socket admitted
// between an early notice and the commit would still see the session active and stay open.
Result<SessionsEnded> end_account_sessions(db::Connection& c, std::string_view account_id);
// Ends only the device sessions, as an own password change on the PC does (the PC session
// that made the change stays).
Result<SessionsEnded> end_device_sessions(db::Connection& c, std::string_view account_id);

// Makes sure the shared role "公共账号" (view rights on the everyday modules) and the shared
// account "public" exist, creating what is missing; answers the account's id. The account is
// made without a usable password: it is entered only by the passwordless guest login of the
// LAN service. Failed writes are not reported; the account's read then fails.
Result<std::string> ensure_guest_account(db::Connection& c);

// Whether a stored hash has the form of a bcrypt text ($2a$, $2b$, $2x$ or $2y$, a two-digit
// cost, 53 characters of salt and hash); anything else cannot be verified.
bool is_bcrypt_text(std::string_view hash);

}  // namespace pos::commands::auth
