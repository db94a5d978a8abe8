#include "lan/auth.hpp"

#include "commands/auth/access.hpp"
#include "commands/settings/settings.hpp"
#include "core/clock.hpp"
#include "core/session_ends.hpp"
#include "core/text.hpp"
#include "security/token.hpp"

namespace pos::lan {

namespace {
constexpr const char* kNoToken = "缺少认证信息";
constexpr const char* kExpired = "未登录或会话已过期";
constexpr const char* kLoggedInElsewhere = "账号已在其他设备登录";

// Whether the token's session was ended by a login of its account on another device: that
// login's session began at the moment this one ended. The shared guest account has no such
// end.
bool ended_by_login_elsewhere(db::Connection& conn, const std::string& hashed) {
    auto n = conn.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM connected_devices d JOIN user_accounts u ON u.id = "
        "d.user_account_id AND u.account_type <> 'guest' JOIN connected_devices n ON "
        "n.user_account_id = d.user_account_id AND n.status = 'active' AND n.id <> d.id AND "
        "n.connected_at = d.last_seen WHERE d.auth_token = ?1 AND d.status = 'disconnected'",
        {hashed});
    return n && *n > 0;
}
// A device session unused this long ends; its use is noted at most once in this time, so that
// a request writes nothing as a rule.
constexpr std::int64_t kSessionIdleSeconds = 7 * 86400;
// However much it is used, a session ends this long after its login.
constexpr std::int64_t kSessionLifetimeSeconds = 30 * 86400;
constexpr std::int64_t kLastSeenStep = 3600;
// A session's times this far ahead of the clock were written before the clock moved back: the
// session would otherwise live on until the clock caught up.
constexpr std::int64_t kClockAheadSeconds = 5 * 60;

bool visible_ascii(const std::string& v) {
    for (char c : v) {
        auto u = static_cast<unsigned char>(c);
        if (u != '\t' && (u < 0x20 || u > 0x7E)) return false;
    }
    return true;
}
}  // namespace

ApiResult<std::string> extract_auth_token(const Request& req) {
    if (const std::string* auth = req.header("authorization"); auth && visible_ascii(*auth)) {
        std::string token = auth->starts_with("Bearer ") ? auth->substr(7) : *auth;
        if (!token.empty()) return token;
    }
    if (const std::string* cookie = req.header("cookie"); cookie && visible_ascii(*cookie)) {
        for (const auto& part : split(*cookie, ';')) {
            std::string p = trim(part);
            constexpr std::string_view kName = "session_token=";
            if (p.starts_with(kName) && p.size() > kName.size()) return p.substr(kName.size());
        }
    }
    return api_fail(401, kNoToken);
}

namespace {

// What the clock makes of a session's times: it stands, its use is due to be noted, or it ends
// (idle too long, logged in too long ago, or used "later" than now).
enum class SessionClock { stands, note_use, ends };

SessionClock session_clock(const SessionTimes& t, const DateTime& now) {
    const std::string ahead = now.plus_seconds(kClockAheadSeconds).text();
    if (t.last_seen < now.plus_seconds(-kSessionIdleSeconds).text() ||
        t.connected_at < now.plus_seconds(-kSessionLifetimeSeconds).text() || t.last_seen > ahead ||
        t.connected_at > ahead)
        return SessionClock::ends;
    if (t.last_seen < now.plus_seconds(-kLastSeenStep).text()) return SessionClock::note_use;
    return SessionClock::stands;
}

ApiResult<SessionAccount> session_of_hash(db::Connection& conn, const std::string& hashed,
                                          bool note_use,
                                          std::optional<SessionTimes>* quiet = nullptr) {
    struct Row {
        std::optional<std::string> account_id;
        std::optional<std::string> account_type;
        std::optional<bool> active;
        std::optional<std::string> employee_id;
        std::string device_id;
        std::optional<bool> must_change;
        std::string last_seen;
        std::string connected_at;
    };
    auto row = conn.query_row(
        "SELECT d.user_account_id, u.account_type, u.is_active, u.employee_id, d.id, "
        "u.must_change_password, d.last_seen, d.connected_at FROM connected_devices d "
        "LEFT JOIN user_accounts u ON u.id = d.user_account_id "
        "WHERE d.auth_token = ?1 AND d.status = 'active' LIMIT 1",
        {hashed}, [](const db::Row& r) -> Result<Row> {
            return build<Row>(r.opt_text(0), r.opt_text(1), r.opt_flag(2), r.opt_text(3), r.text(4),
                              r.opt_flag(5), r.text(6), r.text(7));
        });
    if (!row)
        return api_fail(401,
                        ended_by_login_elsewhere(conn, hashed) ? kLoggedInElsewhere : kExpired);
    if (!row->account_id || !row->account_type || !row->active.value_or(false)) {
        // The account is gone or deactivated: its session ends here.
        (void)conn.execute(
            "UPDATE connected_devices SET status = 'disconnected', last_seen = ?1 WHERE "
            "auth_token = ?2 AND status = 'active'",
            {now_text(), hashed});
        return api_fail(401, kExpired);
    }
    DateTime now = now_local();
    SessionTimes times{std::move(row->last_seen), std::move(row->connected_at)};
    const SessionClock clock = session_clock(times, now);
    if (clock == SessionClock::ends) {
        // The session ends, and the sockets it opened close.
        auto ended = conn.execute(
            "UPDATE connected_devices SET status = 'disconnected' WHERE id = ?1 AND status = "
            "'active'",
            {row->device_id});
        if (ended) post_sessions_ended({.account_id = std::nullopt, .device_row = row->device_id});
        return api_fail(401, kExpired);
    }
    if (note_use && clock == SessionClock::note_use)
        (void)conn.execute("UPDATE connected_devices SET last_seen = ?1 WHERE id = ?2",
                           {now.text(), row->device_id});
    else if (quiet && clock == SessionClock::stands)
        *quiet = std::move(times);
    return SessionAccount{*row->account_id, *row->account_type, std::move(row->employee_id),
                          std::move(row->device_id), row->must_change.value_or(false)};
}

}  // namespace

ApiResult<SessionAccount> find_session(db::Connection& conn, const std::string& token,
                                       std::optional<SessionTimes>* quiet) {
    if (quiet) quiet->reset();
    return session_of_hash(conn, security::hash_token(token), true, quiet);
}

bool session_stays_quiet(const SessionTimes& times) {
    return session_clock(times, now_local()) == SessionClock::stands;
}

ApiResult<SessionAccount> check_session_hash(db::Connection& conn, const std::string& token_hash,
                                             std::optional<SessionTimes>* quiet) {
    if (quiet) quiet->reset();
    return session_of_hash(conn, token_hash, false, quiet);
}

ApiError password_change_required() {
    return {403, "请先修改初始密码"};
}

ApiResult<void> check_mobile_access(db::Connection& conn) {
    if (commands::settings::mobile_access_open(conn)) return {};
    return api_fail(403, "移动端访问已关闭，请联系管理员开启");
}

bool has_permission(const std::vector<std::string>& keys, std::string_view key) {
    return commands::auth::key_granted(keys, key);
}

}  // namespace pos::lan
