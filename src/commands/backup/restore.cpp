// Restoring a backup into the live store. The store is held exclusively for the whole restore:
// no other connection writes while the safety copy is taken and the pages are replaced, and
// the pages are written through SQLite itself, so a failed write leaves the live database as
// it was instead of a file cut short.
#include <fmt/format.h>

#include "commands/backup/backup.hpp"
#include "core/clock.hpp"
#include "db/store.hpp"
#include "platform/data_dir.hpp"

namespace pos::commands::backup {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRestored =
    "数据恢复成功。已自动创建恢复前的安全备份。建议重启应用以加载数据。";

// Replaces every page of the live store with those of the image, in one transaction.
Status write_into_store(const fs::path& live_file, db::Connection& image) {
    auto live = POS_TRY(open_store_for_bulk_write(live_file));
    POS_TRY(copy_database_into(live, image));
    return ok();
}

// The safety copy's name: the time to the second, and from the second restore of the same
// second on a number, so that it never replaces an earlier safety copy (nor the very backup
// being restored, when that is one).
fs::path unused_safety_copy_path(const fs::path& backups, const DateTime& at) {
    const std::string stamp = at.format("%Y%m%d_%H%M%S");
    fs::path path = backups / ("harlunai_backup_" + stamp + "_pre_restore.bak");
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(path, ec)); ++n) {
        path = backups / fmt::format("harlunai_backup_{}_{}_pre_restore.bak", stamp, n);
    }
    return path;
}

// A check that cannot run counts as failed.
bool store_looks_sound() {
    auto conn = db::get_connection();
    if (!conn) return false;
    auto n = count_schema_objects(*conn);
    return n && *n >= 5;
}

Result<std::string> restore_from(const std::string& backup_path, bool sealed_only) {
    auto canonical = POS_TRY(validate_backup_path(backup_path));
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(canonical, ec))) return fail("备份文件不存在");
    // Told before the safety copy is written; the load below checks the same bytes it opens.
    if (sealed_only && POS_TRY(is_plain_database_file(canonical))) return fail(kNotSealed);
    auto data_dir = POS_TRY(platform::ensure_data_dir());
    const fs::path live_file = data_dir / db::kStoreFileName;
    const fs::path backups = data_dir / "backups";

    // Waits for every borrowed connection, folds the log into the file and keeps other
    // threads out until the restore is over.
    auto gate = POS_TRY_CTX(db::ExclusiveStore::acquire(), "恢复数据库失败: ");

    const fs::path safety = unused_safety_copy_path(backups, now_local());
    bool have_safety = false;
    {
        // The backup is read where it lies and checked before anything is written: a backup
        // that cannot be restored leaves no safety copy behind. It is closed before a rollback
        // opens the safety copy.
        auto image = POS_TRY(open_readable_backup(canonical, sealed_only));
        POS_TRY(check_backup_binding(image, canonical));
        if (fs::exists(live_file, ec)) {
            (void)write_backup_binding();
            fs::create_directories(backups, ec);
            POS_TRY(seal_store_image(safety, "创建安全备份失败: "));
            have_safety = true;
        }
        POS_TRY_CTX(write_into_store(live_file, image), "恢复数据库失败: ");
    }

    if (store_looks_sound()) return std::string(kRestored);

    constexpr const char* kBroken = "恢复的数据库文件可能已损坏（表数量异常），";
    if (!have_safety) return fail(fmt::format("{}未能回滚，且没有恢复前的安全备份", kBroken));
    auto rolled_back = [&]() -> Status {
        auto before = POS_TRY(open_backup_file(safety));
        return write_into_store(live_file, before);
    }();
    if (rolled_back && store_looks_sound()) {
        return fail(fmt::format("{}已回滚到恢复前状态", kBroken));
    }
    return fail(fmt::format("{}未能回滚，请使用恢复前的安全备份: {}", kBroken, safety.string()));
}

}  // namespace

Result<std::int64_t> count_schema_objects(db::Connection& conn) {
    return conn.query_value<std::int64_t>("SELECT count(*) FROM sqlite_master");
}

Result<std::string> restore_backup(std::string backup_path) {
    return restore_from(backup_path, false);
}

Result<std::string> restore_sealed_backup(std::string backup_path) {
    return restore_from(backup_path, true);
}

}  // namespace pos::commands::backup
