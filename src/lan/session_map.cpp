#include "lan/session_map.hpp"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "lan/token.hpp"

namespace pos::lan {

namespace {

struct KeptSession {
    std::uint64_t stamp;
    KnownSession known;
    SessionTimes times;
};

// More sessions than a shop has devices: past this the map starts again.
constexpr std::size_t kMaxKept = 4096;

std::atomic<std::uint64_t> g_forgettings{0};
std::mutex g_kept_lock;
std::unordered_map<std::string, KeptSession> g_kept;  // by the token's hash

// Steps a statement of the handle's cache to its end.
bool run_kept(db::Connection& conn, std::string_view sql) {
    auto st = conn.prepare(sql);
    return st && st->run();
}

}  // namespace

void end_reading(db::Connection& conn) {
    if (conn.in_transaction()) (void)run_kept(conn, "COMMIT");
}

std::uint64_t SessionMap::stamp() const {
    return g_forgettings.load();
}

void SessionMap::forget_all() {
    std::lock_guard lock(g_kept_lock);
    g_forgettings.fetch_add(1);
    g_kept.clear();
}

std::optional<KnownSession> SessionMap::find(db::Connection& conn, const std::string& token,
                                             bool keep_reading) {
    db::StatementCache* cache = conn.statement_cache();
    if (!cache || conn.in_transaction()) return std::nullopt;
    // The read transaction begins with its first read, and with it the version this handle
    // sees; the empty read is that first read.
    if (!run_kept(conn, "BEGIN")) return std::nullopt;
    std::optional<KnownSession> found;
    auto version = run_kept(conn, "SELECT 1 FROM connected_devices LIMIT 0")
                       ? conn.data_version()
                       : std::nullopt;
    if (version) {
        using Memo = db::StatementCache::Memo;
        if (!cache->remembered(Memo::sessions_seen, *version)) {
            // Changed since this handle last looked (or never looked): whatever is kept may
            // have been ended.
            forget_all();
            cache->remember(Memo::sessions_seen, *version, 0);
        }
        std::string hashed = hash_token(token);
        std::lock_guard lock(g_kept_lock);
        auto it = g_kept.find(hashed);
        if (it != g_kept.end() && it->second.stamp == g_forgettings.load() &&
            session_stays_quiet(it->second.times))
            found = it->second.known;
    }
    if (!found || !keep_reading) end_reading(conn);
    return found;
}

void SessionMap::remember(std::uint64_t stamp, const std::string& token,
                          const SessionAccount& account, const dispatch::Caller& caller,
                          const SessionTimes& times) {
    std::string hashed = hash_token(token);
    std::lock_guard lock(g_kept_lock);
    if (stamp != g_forgettings.load()) return;
    if (g_kept.size() >= kMaxKept) g_kept.clear();
    KeptSession kept{stamp, {account, caller}, times};
    kept.known.caller.peer.clear();
    kept.known.caller.checked = {};
    g_kept.insert_or_assign(std::move(hashed), std::move(kept));
}

SessionMap& known_sessions() {
    static SessionMap map;
    return map;
}

}  // namespace pos::lan
