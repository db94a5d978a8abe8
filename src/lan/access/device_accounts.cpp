#include "lan/access/device_accounts.hpp"

#include <chrono>

#include "commands/auth/access.hpp"
#include "commands/auth/account_rules.hpp"
#include "commands/auth/device_keys.hpp"
#include "commands/auth/operation_log.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/session_ends.hpp"
#include "db/store.hpp"
#include "lan/auth.hpp"
#include "security/password.hpp"
#include "security/token.hpp"

namespace pos::lan::access {

namespace {

using namespace std::chrono_literals;
namespace accounts = commands::auth;

// A stored text that is not a bcrypt hash cannot be verified, which is not a wrong password.
Result<bool> check_password(const std::string& password, const std::string& hash) {
    if (!accounts::is_bcrypt_text(hash)) return fail("invalid bcrypt hash");
    return security::verify_password(password, hash);
}

constexpr const char* kTooMany = "请求过于频繁，请稍后再试";

// At most this many guest sessions are active, and this many of one peer; a new one ends the
// peer's oldest, and past the count in all the oldest of the peer that holds the most, so that
// addresses of one's own cannot end everybody else's.
constexpr int kMaxGuestSessions = 50;
constexpr int kMaxGuestSessionsPerPeer = 3;

// Ends the shared account's sessions beyond the newest kMaxGuestSessionsPerPeer of the peer and
// beyond kMaxGuestSessions in all; the ended rows, whose sockets close once this is committed.
Result<std::vector<std::string>> end_oldest_guest_sessions(db::Connection& conn,
                                                           const std::string& account_id,
                                                           const std::string& peer,
                                                           const std::string& now) {
    std::vector<std::string> rows;
    auto end_row = [&](std::string id) -> Status {
        POS_TRY(conn.execute(
            "UPDATE connected_devices SET status = 'disconnected', last_seen = ?1 WHERE id = ?2",
            {now, id}));
        rows.push_back(std::move(id));
        return ok();
    };
    // The peer's own first, so that the count in all sees only the sessions left.
    std::vector<std::string> found;
    {
        auto st = POS_TRY(conn.prepare(
            "SELECT id FROM connected_devices WHERE user_account_id = ?1 AND status = 'active' "
            "AND ip_address = ?2 ORDER BY connected_at DESC, rowid DESC LIMIT -1 OFFSET ?3"));
        POS_TRY(st.bind({account_id, peer, std::int64_t{kMaxGuestSessionsPerPeer}}));
        while (POS_TRY(st.step())) found.push_back(POS_TRY(st.row().text(0)));
    }
    for (auto& id : found) POS_TRY(end_row(std::move(id)));
    for (;;) {
        auto live = POS_TRY(conn.query_value<std::int64_t>(
            "SELECT COUNT(*) FROM connected_devices WHERE user_account_id = ?1 AND status = "
            "'active'",
            {account_id}));
        if (live <= kMaxGuestSessions) return rows;
        // The peer holding the most (of two alike, the one with the older session), and its
        // oldest session.
        auto oldest = POS_TRY(conn.query_value<std::string>(
            "SELECT id FROM connected_devices WHERE user_account_id = ?1 AND status = 'active' "
            "AND ip_address IS (SELECT ip_address FROM connected_devices WHERE user_account_id = "
            "?1 AND status = 'active' GROUP BY ip_address ORDER BY COUNT(*) DESC, "
            "MIN(connected_at) ASC LIMIT 1) ORDER BY connected_at ASC, rowid ASC LIMIT 1",
            {account_id}));
        POS_TRY(end_row(std::move(oldest)));
    }
}

// Keyed on the TCP peer: forwarding headers are the caller's own words. The name key holds a
// digest, so a huge name sent again and again cannot grow the table by its size.
std::string name_key(const std::string& peer, const std::string& username) {
    return "login:" + security::hash_token(peer + "\n" + username);
}
std::string peer_key(const std::string& peer) {
    return "login-peer:" + peer;
}
// Every login ask of an address, checked or not: a person's retries stay far below the budget.
std::string asks_key(const std::string& peer) {
    return "login-asks:" + peer;
}
constexpr std::uint64_t kAsksPerPeer = 120;

// Past 10 failed checks of a name (or of a device key) within 300 s, one check every 3 s, in
// turn among the askers; an asker keeps its place while it asks at least once every 10 s.
constexpr RateLimiter::Pace kNamePace{.after = 10, .window = 300s, .gap = 3s, .keep = 10s};

// The store's clock (now_local) as the limiter's time: the per-name table runs on it so that
// a test can move it.
RateLimiter::Clock::time_point store_clock_now() {
    return RateLimiter::Clock::time_point{} + std::chrono::seconds(now_local().to_seconds());
}

}  // namespace

ApiResult<accounts::CurrentUser> current_user(db::Connection& conn, const std::string& id) {
    auto user = accounts::active_current_user(conn, id);
    if (!user || !*user) return api_fail(500, kQueryFailed);
    return std::move(**user);
}

std::string device_session_name(const accounts::CurrentUser& a,
                                const std::optional<std::string>& device_type,
                                const std::optional<std::string>& device_name) {
    std::string kind = device_name && !device_name->empty() ? *device_name : "手机";
    if (device_type == "tablet") kind = "平板";
    if (device_type == "phone") kind = "手机";
    const std::string holder =
        a.employee_name && !a.employee_name->empty() ? *a.employee_name : a.username;
    return kind + " · " + holder;
}

bool store_device_session(db::Connection& conn, const accounts::CurrentUser& a,
                          const std::string& token, const std::string& device_name,
                          const std::string& device_type, const std::string& now,
                          const std::optional<std::string>& guest_peer) {
    const bool only_session = !guest_peer;
    auto tx = db::Transaction::immediate(conn);
    if (!tx) return false;
    std::optional<Result<SessionsEnded>> ended;
    if (only_session) ended = accounts::end_device_sessions(conn, a.id, now);
    auto inserted = conn.execute(
        "INSERT INTO connected_devices (id, device_name, device_type, auth_token, ip_address, "
        "user_account_id, employee_id, connected_at, last_seen, status) VALUES (?1, ?2, ?3, "
        "?4, ?5, ?6, ?7, ?8, ?8, 'active')",
        {new_uuid(), device_name, device_type, security::hash_token(token),
         guest_peer ? db::Param(*guest_peer) : db::Param(nullptr), a.id, a.employee_id, now});
    if (!inserted) return false;
    std::vector<std::string> oldest;
    if (guest_peer) {
        auto capped = end_oldest_guest_sessions(conn, a.id, *guest_peer, now);
        if (!capped) return false;
        oldest = std::move(*capped);
    }
    if (!tx->commit()) return false;
    // The older sessions' sockets close once their end is committed.
    if (ended && *ended) post_sessions_ended(**ended);
    for (auto& row : oldest) post_sessions_ended({.account_id = std::nullopt, .device_row = row});
    return true;
}

ApiResult<accounts::LoginDecision> decide_device_login(
    LanState& state, db::Connection& conn, const std::string& peer, const std::string& username,
    const std::string& password, const std::optional<std::string>& device_key) {
    const auto now = store_clock_now();
    // A known device: the body's key is one of the keys of the active account of that name.
    auto known = device_key && !device_key->empty()
                     ? accounts::is_device_key(conn, username, *device_key)
                     : Result<bool>(false);
    if (!known) return api_fail(500, kQueryFailed);
    // A known device's check is paced by its own key alone: nobody else's failures, and no
    // budget of the address it happens to use, keep it out.
    const std::string paced_key = *known ? "login-key:" + security::hash_token(*device_key)
                                         : "login-name:" + security::hash_token(username);
    const std::string asker = *known ? paced_key : peer;
    const std::string by_name = name_key(peer, username);
    const std::string by_peer = peer_key(peer);
    const std::string asks = asks_key(peer);
    RateLimiter& limits = state.login_names;
    auto refuse = [&] {
        limits.withdraw(paced_key, asker);
        return api_fail(429, kTooMany);
    };
    // Every ask counts on its address, so that a flood is refused before any other work; the
    // budgets of checks are taken before the pace and given back when it refuses, so that
    // waiting one's turn costs nothing.
    if (!*known) {
        if (!limits.allow(asks, kAsksPerPeer, 300s, now)) return refuse();
        if (!limits.reserve(by_name, 10, 300s, now)) return refuse();
        if (!limits.reserve(by_peer, 30, 300s, now)) {
            limits.release(by_name);
            return refuse();
        }
    }
    auto give_back = [&] {
        if (*known) return;
        limits.release(by_name);
        limits.release(by_peer);
    };
    // A check let through counts on the pace at once, and is given back when it was no failed
    // guess.
    auto turn = limits.paced(paced_key, asker, kNamePace, now);
    if (!turn) {
        give_back();
        return std::unexpected(
            ApiError{429, kTooMany, static_cast<std::uint32_t>(turn.wait.count())});
    }
    auto decided = accounts::decide_login(conn, username, password, accounts::LoginRoad::lan);
    if (!decided || !decided->failed_guess()) {
        give_back();
        limits.release(paced_key);
        // A login that was let in (or refused for what it is, not guessed) was no flood.
        if (!*known) limits.release(asks);
    }
    if (!decided) return api_fail(500, kQueryFailed);
    if (decided->refusal == accounts::LoginRefusal::unverifiable)
        return api_fail(500, decided->message + ": invalid bcrypt hash");
    return std::move(*decided);
}

ApiResult<void> check_account_mobile_access(db::Connection& conn,
                                            const accounts::CurrentUser& account) {
    auto keys = POS_TRY_API_VALUE(api_status(
        accounts::get_effective_permissions(conn, account.account_type, account.id), 500));
    if (!has_permission(keys, "mobile.access")) return api_fail(403, kNoMobile);
    return {};
}

ApiResult<void> check_guest_rate(LanState& state, const std::string& peer) {
    // Keyed on the TCP peer: forwarding headers are the caller's own words, and nothing
    // stands in front of this server to vouch for them.
    return check_rate_limit(state.rate_limits, "guest:" + peer, 5, 60s);
}

ApiResult<accounts::CurrentUser> guest_account_user(db::Connection& conn) {
    auto account_id = accounts::ensure_guest_account(conn);
    if (!account_id) return api_fail(500, kQueryFailed);
    auto state =
        conn.query_row("SELECT account_type, is_active FROM user_accounts WHERE id = ?1",
                       {*account_id}, [](const db::Row& r) -> Result<std::pair<std::string, bool>> {
                           return std::pair{POS_TRY(r.text(0)), POS_TRY(r.flag(1))};
                       });
    if (!state) return api_fail(500, kQueryFailed);
    if (state->first != "guest" || !state->second) return api_fail(403, kNoMobile);
    auto user = current_user(conn, *account_id);
    if (!user) return std::unexpected(user.error());
    if (!user->employee_name) user->employee_name = "公共用户";
    return user;
}

ApiResult<void> change_own_password(LanState& state, db::Connection& conn,
                                    const std::string& account_id, const std::string& old_password,
                                    const std::string& new_password) {
    // Guessing the old password from a stolen session is slowed like a login.
    if (auto r = check_rate_limit(state.rate_limits, "password:" + account_id, 10, 300s); !r)
        return r;
    if (auto fixed = accounts::password_may_change(conn, account_id); !fixed)
        return api_fail(403, fixed.error());
    if (new_password.empty()) return api_fail(400, "新密码不能为空");
    if (auto r = accounts::acceptable_new_password(new_password); !r)
        return api_fail(400, r.error());

    auto row = conn.query_row("SELECT username, password_hash FROM user_accounts WHERE id = ?1",
                              {account_id},
                              [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
                                  return std::pair{POS_TRY(r.text(0)), POS_TRY(r.text(1))};
                              });
    if (!row) return api_fail(404, "用户不存在");
    const auto& [username, hash] = *row;
    auto matches = check_password(old_password, hash);
    if (!matches) return api_fail(500, "验证失败");
    if (!*matches) return api_fail(400, "旧密码不正确");
    auto new_hash = security::hash_password(new_password);
    if (!new_hash) return api_fail(500, "加密失败");

    // The new hash, the end of every device session and device key of the account and the log
    // row together.
    auto tx = db::Transaction::immediate(conn);
    if (!tx) return api_fail(500, "更新密码失败");
    auto updated = conn.execute(
        "UPDATE user_accounts SET password_hash = ?1, must_change_password = 0, updated_at = ?2 "
        "WHERE id = ?3",
        {*new_hash, now_text(), account_id});
    if (!updated) return api_fail(500, "更新密码失败");
    auto ended = accounts::end_device_access(conn, account_id);
    accounts::best_effort(accounts::write_auth_operation_log(
        conn, "change_password", "auth", "移动端修改密码 " + username, account_id, account_id));
    if (!tx->commit()) return api_fail(500, "更新密码失败");
    if (ended) post_sessions_ended(*ended);
    return {};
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

}  // namespace pos::lan::access
