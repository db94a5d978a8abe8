// Device accounts, as the login routes and the bridge's account commands share them: the login
// decision with its throttle (the same counts on both roads, so that they cannot be
// alternated) in which a known device's key paces it apart, the shared guest account,
// storing a new device session and resolving a session into its Caller, and the own password
// change (rate limit, old password, empty refusal, sessions and device keys ended, log row).
#pragma once

#include <optional>
#include <string>

#include "commands/auth/session.hpp"
#include "db/sqlite.hpp"
#include "dispatch/caller.hpp"
#include "lan/auth.hpp"
#include "lan/http_types.hpp"
#include "lan/state.hpp"

namespace pos::lan::access {

inline constexpr const char* kNoMobile = "该账号未开通移动端登录权限，请联系管理员";

// A body's `device_key` that is a key of the active account of that name
// (commands/auth/device_keys.hpp, which also answers a login its key) makes the login a known
// device's: its password is checked unless the key has 10 failed logins within 300 s,
// then at most once every 3 s, whoever else fails on the name and from wherever.
// Without one, every ask counts on its peer (120 in 300 s, refused 429 past that; a check that
// was no failed guess gives its ask back), and the
// checks run count per peer and user name (10 in 300 s) and per peer (30 in 300 s): they are
// taken before the password check and given back when the check did not run or was no failed
// guess, and a peer over either is refused 429 before its credentials are checked. A user name
// with 10 failed logins within 300 s from any peers has its password checked at most once
// every 3 s, the checks handed out in turn among the peers asking (peers checked within 300 s
// after those that were not); a peer keeps its place while it asks at least every 10 s. An
// attempt refused by that pace is 429 unchecked, costs no budget of checks and carries the
// asker's wait (ApiError::retry_after).
ApiResult<commands::auth::LoginDecision> decide_device_login(
    LanState& state, db::Connection& conn, const std::string& peer, const std::string& username,
    const std::string& password, const std::optional<std::string>& device_key);
// 403 kNoMobile unless the account's effective keys hold `mobile.access` (500 when they cannot
// be read): asked of every password login before it answers a session or a device key.
ApiResult<void> check_account_mobile_access(db::Connection& conn,
                                            const commands::auth::CurrentUser& account);
// Five guest logins a minute per peer.
ApiResult<void> check_guest_rate(LanState& state, const std::string& peer);
// The shared guest account (made on first use), active and of the guest type, else 403.
ApiResult<commands::auth::CurrentUser> guest_account_user(db::Connection& conn);
// The accounts family's CurrentUser of an active account (500 when there is none).
ApiResult<commands::auth::CurrentUser> current_user(db::Connection& conn, const std::string& id);

// A device session's name: its kind ("平板" for a tablet, "手机" for a phone, else the name the
// device sent, "手机" without one) and the account's holder (the employee, else the user name),
// as "平板 · 前台小王".
std::string device_session_name(const commands::auth::CurrentUser& a,
                                const std::optional<std::string>& device_type,
                                const std::optional<std::string>& device_name);

// Ends the account's other sessions and opens the new one, together, so that two logins of
// one account at the same moment cannot both stay active. The shared guest account is one
// account for many devices: its sessions (given `guest_peer`, the peer noted with each) stand
// side by side, at most 3 of one peer and 50 in all (a new one ends the peer's oldest, then
// the oldest of the peer that holds the most). The row stores only the token's hash. False when the
// session was not written: the login then answers no token at all.
bool store_device_session(db::Connection& conn, const commands::auth::CurrentUser& a,
                          const std::string& token, const std::string& device_name,
                          const std::string& device_type, const std::string& now,
                          const std::optional<std::string>& guest_peer = std::nullopt);

// The Caller of a device session: its account and employee, the account's effective keys and
// data scopes, and the peer. Keys or scopes that cannot be read are its failure (500 with the
// reading's text): nothing runs with less known about its caller than the store holds.
ApiResult<dispatch::Caller> session_caller(db::Connection& conn, const SessionAccount& session,
                                           const std::string& peer);

// The device account's own password: ten tries in 300 s per account, the old password, a new
// one the accounts family accepts; every device session of the account ends with the change.
ApiResult<void> change_own_password(LanState& state, db::Connection& conn,
                                    const std::string& account_id, const std::string& old_password,
                                    const std::string& new_password);

}  // namespace pos::lan::access
