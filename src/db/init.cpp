#include "db/init.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "db/seed.hpp"
#include "db/store.hpp"
#include "db/summaries.hpp"

namespace pos::db {

namespace {

// The file's user_version; a failed read or a value outside 0..2^32-1 counts as 0.
std::uint32_t stored_version(Connection& c) {
    auto v = c.query_value<std::int64_t>("PRAGMA user_version");
    if (!v || *v < 0 || *v > std::numeric_limits<std::uint32_t>::max()) return 0;
    return static_cast<std::uint32_t>(*v);
}

// A read that builds a temporary b-tree (an IN list, a sort) frees its page cache when it
// ends, and glibc then hands the top of the heap back to the system, only to fault it in again
// on the next read: on a virtual machine that was about 2 ms of every customer search. Freed
// heap up to 64 MiB stays with the process instead.
void keep_freed_heap() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

}  // namespace

Status init_db(PasswordHasher hash) {
    keep_freed_heap();
    auto conn = POS_TRY(get_connection());

    const std::uint32_t version = stored_version(conn);
    if (version > static_cast<std::uint32_t>(kSchemaVersion)) {
        return fail(
            fmt::format("数据库版本({})高于程序支持版本({})，请更新程序", version, kSchemaVersion));
    }

    POS_TRY(recover_unfinished_rebuilds(conn));
    POS_TRY(create_tables(conn));
    POS_TRY(run_column_migrations(conn));
    POS_TRY(create_extra_indexes(conn));
    POS_TRY(create_summaries(conn));
    if (version < static_cast<std::uint32_t>(kSchemaVersion)) POS_TRY(migrate_to_v2(conn));
    POS_TRY(seed_default_data(conn, hash));

    fmt::print("Database initialized successfully. Schema version: {}\n", kSchemaVersion);
    std::fflush(stdout);
    return ok();
}

Status refresh_statistics(Connection& c) {
    // PRAGMA optimize alone analyses only tables this connection's own queries used, so a
    // store that never had statistics would keep none for its large tables.
    auto has_stat = POS_TRY(c.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'"));
    bool full = has_stat == 0;
    for (const auto& t : store_tables()) {
        if (full) break;
        // An empty table gets no statistics row, so only tables holding rows count.
        full = POS_TRY(c.query_value<std::int64_t>(
                   fmt::format("SELECT EXISTS (SELECT 1 FROM \"{}\") AND NOT EXISTS (SELECT 1 "
                               "FROM sqlite_stat1 WHERE tbl = ?1)",
                               t.name),
                   {t.name})) != 0;
    }
    if (!full) return c.exec("PRAGMA optimize");
    POS_TRY(c.exec("PRAGMA analysis_limit = 1000"));
    return c.exec("ANALYZE");
}

}  // namespace pos::db
