// The summaries' stamp, remembered with the connection while the file stays as it was read.
#include "db/summaries.hpp"

namespace pos::db {

bool summaries_current(Connection& c) {
    using Memo = StatementCache::Memo;
    StatementCache* cache = c.statement_cache();
    // Taken before the read: a change meanwhile gives the next call another version.
    const auto version = c.data_version();
    if (cache && version)
        if (auto known = cache->remembered(Memo::summary_stamp, *version)) return *known != 0;
    auto stamp = c.query_value<std::int64_t>("SELECT MAX(version) FROM summary_stamp");
    const bool current = stamp && *stamp == kSummaryVersion;
    if (cache && version) cache->remember(Memo::summary_stamp, *version, current ? 1 : 0);
    return current;
}

}  // namespace pos::db
