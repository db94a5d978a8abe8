// The LAN service's request checks: the token of a request, the device session behind it,
// the mobile access switch and the permission-key rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "lan/http_types.hpp"

namespace pos::lan {

// The token from "authorization: Bearer <token>" (a value without the prefix is taken whole),
// else from the cookie session_token; 401 "缺少认证信息" without one.
ApiResult<std::string> extract_auth_token(const Request& req);

// The account of an active device session, and the session's device row.
struct SessionAccount {
    std::string account_id;
    std::string account_type;
    std::optional<std::string> employee_id;  // the account's employee, if linked
    std::string device_id;                   // connected_devices.id of this session
    // The account still holds its initial password: only the password change, the own account
    // and logging out are open to it.
    bool must_change_password = false;
};

// The refusal of every other request of such a session.
ApiError password_change_required();

// The active session of a presented token whose account exists and is active. A session
// whose account was deactivated or removed, unused for 7 days or logged in 30 days ago is ended
// on the spot. 401 "未登录或会话已过期", or "账号已在其他设备登录" for a session that a login of
// its account on another device ended.
// A session whose last use or login lies more than 5 minutes ahead of the clock (a clock moved
// back) counts as expired too.
// `quiet`, when given, receives the session row's times when the answer is the session and
// nothing was written for it (neither an end nor a note of its use).
struct SessionTimes {
    std::string last_seen;     // the row's last use, local time text
    std::string connected_at;  // its login
};
ApiResult<SessionAccount> find_session(db::Connection& conn, const std::string& token,
                                       std::optional<SessionTimes>* quiet = nullptr);
// Whether find_session, meeting a session row of these times unchanged, would answer it now
// without writing anything (no end, no note of its use).
bool session_stays_quiet(const SessionTimes& times);
// The same checks of a session known by its token's hash (an open socket's, checked again while
// it stays open), with the same refusals and ends; the check is no use of the session, so its
// last use stays as it was. `quiet` as for find_session.
ApiResult<SessionAccount> check_session_hash(db::Connection& conn, const std::string& token_hash,
                                             std::optional<SessionTimes>* quiet = nullptr);

// 403 "移动端访问已关闭，请联系管理员开启" unless mobile_access_enabled is missing,
// unreadable or exactly "true".
ApiResult<void> check_mobile_access(db::Connection& conn);

// "*", the key itself, or the key's module followed by ".*" grants the key.
bool has_permission(const std::vector<std::string>& keys, std::string_view key);

}  // namespace pos::lan
