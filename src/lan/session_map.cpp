#include "lan/session_map.hpp"

#include "security/token.hpp"

namespace pos::lan {

namespace {

// More sessions than a shop has devices: past this the map starts again.
constexpr std::size_t kMaxKept = 4096;

// Hands each map its own name for the handles' memo.
std::atomic<std::int64_t> g_maps{0};

// Steps a statement of the handle's cache to its end.
bool run_kept(db::Connection& conn, std::string_view sql) {
    auto st = conn.prepare(sql);
    return st && st->run();
}

}  // namespace

void end_reading(db::Connection& conn) {
    if (conn.in_transaction()) (void)run_kept(conn, "COMMIT");
}

SessionMap::SessionMap() : id_(++g_maps) {}

std::uint64_t SessionMap::stamp() const {
    return forgettings_.load();
}

void SessionMap::forget_all() {
    std::lock_guard lock(lock_);
    forgettings_.fetch_add(1);
    kept_.clear();
}

std::optional<KnownSession> SessionMap::find(db::Connection& conn, const std::string& token,
                                             bool keep_reading) {
    return find_hashed(conn, security::hash_token(token), keep_reading);
}

std::optional<KnownSession> SessionMap::find_hashed(db::Connection& conn,
                                                    const std::string& token_hash,
                                                    bool keep_reading) {
    db::StatementCache* cache = conn.statement_cache();
    if (!cache || conn.in_transaction()) return std::nullopt;
    // The read transaction begins with its first read, and with it the version this handle
    // sees; the empty read is that first read.
    if (!run_kept(conn, "BEGIN")) return std::nullopt;
    std::optional<KnownSession> found;
    auto version = run_kept(conn, "SELECT 1 FROM connected_devices LIMIT 0") ? conn.data_version()
                                                                             : std::nullopt;
    if (version) {
        using Memo = db::StatementCache::Memo;
        if (cache->remembered(Memo::sessions_seen, *version) != id_) {
            // Changed since this handle last looked for this map (or never looked): whatever
            // is kept may have been ended.
            forget_all();
            cache->remember(Memo::sessions_seen, *version, id_);
        }
        std::lock_guard lock(lock_);
        auto it = kept_.find(token_hash);
        if (it != kept_.end() && it->second.stamp == forgettings_.load() &&
            session_stays_quiet(it->second.times))
            found = it->second.known;
    }
    if (!found || !keep_reading) end_reading(conn);
    return found;
}

void SessionMap::remember(std::uint64_t stamp, const std::string& token,
                          const SessionAccount& account, const dispatch::Caller& caller,
                          const SessionTimes& times) {
    remember_hashed(stamp, security::hash_token(token), account, caller, times);
}

void SessionMap::remember_hashed(std::uint64_t stamp, std::string hashed,
                                 const SessionAccount& account, const dispatch::Caller& caller,
                                 const SessionTimes& times) {
    std::lock_guard lock(lock_);
    if (stamp != forgettings_.load()) return;
    if (kept_.size() >= kMaxKept) kept_.clear();
    Kept kept{stamp, {account, caller}, times};
    kept.known.caller.peer.clear();
    kept.known.caller.checked = {};
    kept_.insert_or_assign(std::move(hashed), std::move(kept));
}

}  // namespace pos::lan
