#include "db/init.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "db/seed.hpp"
#include "db/store.hpp"

namespace pos::db {

namespace {

// The file's user_version; a failed read or a value outside 0..2^32-1 counts as 0.
std::uint32_t stored_version(Connection& c) {
    auto v = c.query_value<std::int64_t>("PRAGMA user_version");
    if (!v || *v < 0 || *v > std::numeric_limits<std::uint32_t>::max()) return 0;
    return static_cast<std::uint32_t>(*v);
}

}  // namespace

Status init_db() {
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
    if (version < static_cast<std::uint32_t>(kSchemaVersion)) POS_TRY(migrate_to_v2(conn));
    POS_TRY(seed_default_data(conn));

    fmt::print("Database initialized successfully. Schema version: {}\n", kSchemaVersion);
    std::fflush(stdout);
    return ok();
}

}  // namespace pos::db
