// The desktop login and the PC session: one row of pc_sessions with the id "pc_session",
// replaced by each login, deleted by a logout, kept across restarts. A session whose account
// has been deactivated counts as none. The functions that end an account's sessions are shared
// with the LAN service, whose device sessions end on the same events.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/auth/access.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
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

// Why a password login was refused. Counters of failed guesses count the kind (a failed guess
// is an unknown name or a wrong password), never the text.
enum class LoginRefusal {
    none,
    unknown_account,  // no active account of that name
    wrong_password,
    unverifiable,      // the stored hash is no bcrypt text
    employee_gone,     // the account's employee is no longer active
    shared_account,    // the shared guest account has no password login (told as wrong)
    initial_password,  // the built-in administrator password, from a device
    throttled,         // too many wrong passwords at the PC: the password was not checked
};

struct LoginDecision {
    LoginRefusal refusal = LoginRefusal::none;
    std::string message;  // the refusal's text, "登录成功" on success
    std::optional<CurrentUser> user;

    bool granted() const { return refusal == LoginRefusal::none; }
    // The shared account's refusal counts as one too: its right password and a wrong one are
    // alike in every answer and every count.
    bool failed_guess() const {
        return refusal == LoginRefusal::unknown_account ||
               refusal == LoginRefusal::wrong_password || refusal == LoginRefusal::shared_account;
    }
};

// Where a login comes from: the counter PC's window, or a device on the shop's network.
enum class LoginRoad { pc, lan };

// The one decision of a password login, on every road, with no session of any kind: the
// account, its password, the account active, its employee still active, the shared account
// refused, and on the LAN the built-in administrator password refused. The password is checked
// before anything else about the account is told.
Result<LoginDecision> decide_login(db::Connection& c, std::string_view username,
                                   std::string_view password, LoginRoad road);
// The PC's login: the decision, the PC's slowdown of wrong passwords for one name, then the
// PC session. An unknown name and an unverifiable hash are errors, the other refusals answers.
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

// Ends every session of an account: the PC session naming it, its active device sessions
// (marked disconnected with the time now) and its device keys. Used when an account is
// deactivated or an administrator resets its password.
//
// Both answer the notice for the LAN service, which closes those sessions' sockets. The caller
// posts it (post_sessions_ended) once the change is committed, never before: a socket admitted
// between an early notice and the commit would still see the session active and stay open.
Result<SessionsEnded> end_account_sessions(db::Connection& c, std::string_view account_id);
// Ends every session of each account of an employee, as end_account_sessions does, when the
// employee is deleted or no longer active; the notices to post once committed.
Result<std::vector<SessionsEnded>> end_employee_sessions(db::Connection& c,
                                                         std::string_view employee_id);
// Ends the device sessions and the device keys of an account, as an own password change does
// (the PC session that made the change stays): every device signs in again as a new one.
Result<SessionsEnded> end_device_access(db::Connection& c, std::string_view account_id);
// Ends only the device sessions, as a login of the account on another device does.
// `at` is the time noted as their end (now when empty): a login elsewhere notes its own login
// time, by which an ended device learns why it ended.
Result<SessionsEnded> end_device_sessions(db::Connection& c, std::string_view account_id,
                                          std::string_view at = {});

// Makes sure the shared role "公共账号" and the shared account "public" exist, through the
// seed's one maker of them (db::seed::shared_guest_account); answers the account's id. The
// account is entered only by the passwordless guest login of the LAN service.
Result<std::string> ensure_guest_account(db::Connection& c);

// Whether a stored hash has the form of a bcrypt text ($2a$, $2b$, $2x$ or $2y$, a two-digit
// cost, 53 characters of salt and hash); anything else cannot be verified.
bool is_bcrypt_text(std::string_view hash);

}  // namespace pos::commands::auth
