// Restoring a backup into the live store. The store is held exclusively for the whole restore:
// no other connection writes while the safety copy is taken and the file is replaced. The
// backup's database is written once, into a new file beside the store, flushed, and renamed over
// the store: a restore cut short at any point leaves the old store or the restored one, and a
// leftover new file is removed at the next start.
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "commands/backup/backup.hpp"
#include "core/clock.hpp"
#include "db/init.hpp"
#include "db/store.hpp"
#include "platform/data_dir.hpp"
#include "platform/files.hpp"
#include "platform/machine_id.hpp"

namespace pos::commands::backup {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRestored =
    "数据恢复成功。已自动创建恢复前的安全备份。建议重启应用以加载数据。";

// The automatic backup settings belong to this computer, not to the backup: a restore keeps
// the ones in force.
constexpr const char* kKeptSettings[] = {"auto_backup", "auto_backup_interval_hours",
                                         "backup_path"};

struct KeptSetting {
    std::string key;
    std::string value;
};

std::vector<KeptSetting> read_kept_settings() {
    std::vector<KeptSetting> out;
    if (db::store_refusal()) return out;
    auto conn = db::get_connection();
    if (!conn) return out;
    for (const char* key : kKeptSettings) {
        auto v = conn->query_value<std::string>("SELECT value FROM settings WHERE key = ?1", {key});
        if (v) out.push_back({key, *v});
    }
    return out;
}

// A new store file beside the live one, holding the image: removed again unless it is put in
// place.
using FreshFile = std::optional<platform::PendingFile>;

// Writes the image into the fresh file with the kept settings and, with `check`, proves the
// image sound (kBackupDamaged), then flushes the file. The image goes over as it lies, in one
// reading that for a backup opened by open_backup_as_read also authenticates its container
// (that verdict comes first). The check reads the backup's own pages (a twin reader of the
// opened image) on a thread of its own while the copy writes them into the fresh file, so the
// two take the time of the longer; the fresh file replaces nothing before the verdicts. (The
// check does not read the fresh file instead: pages just written are the first the page cache
// lets go, and a check that meets them on the disk waits for every page.)
Status write_fresh(FreshFile& fresh, const fs::path& live_file, db::Connection& image,
                   const std::vector<KeptSetting>& kept, bool check) {
    fresh.emplace(POS_TRY(platform::PendingFile::create(live_file)));
    const fs::path& path = fresh->temporary_path();
    {
        std::optional<QuickCheckBeside> checking;
        if (check) checking.emplace(POS_TRY(open_backup_twin(image)));
        auto copied =
            copy_backup_image(image, [&](std::string_view piece) { return fresh->write(piece); });
        POS_TRY(finish_backup_container(image));
        POS_TRY(copied);
        if (checking) {
            auto passed = checking->verdict();
            if (!passed || !*passed) return fail(kBackupDamaged);
        }
    }
    auto out = POS_TRY(open_image_file(path));
    const bool has_settings =
        POS_TRY(out.query_value<std::int64_t>(
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'settings'")) > 0;
    for (const auto& k : has_settings ? kept : std::vector<KeptSetting>{}) {
        POS_TRY(out.execute(
            "INSERT INTO settings (key, value, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?3) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            {k.key, k.value, now_text()}));
    }
    return ok();
}

// Renames the fresh file over the store once flushed. The store's log files are gone (the gate
// folded and closed them) and must stay so: a log beside the new file would be read as its own.
Status put_in_place(FreshFile& fresh, const fs::path& live_file) {
    std::error_code ec;
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(live_file.string() + suffix, ec);
    POS_TRY(fresh->commit());
    (void)platform::make_owner_only_file(live_file);
    return platform::flush_to_disk(live_file.parent_path());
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

// A check that cannot run counts as failed. Run by the gate's holder.
bool store_looks_sound() {
    auto conn = db::get_connection();
    if (!conn) return false;
    auto n = count_schema_objects(*conn);
    return n && *n >= 5;
}

// Whether the live store already carries this computer's binding, which its safety copy needs
// to be restored here: then sealing it writes nothing into the store.
bool bound_here() {
    if (db::store_refusal()) return false;
    auto id = platform::machine_id();
    auto conn = db::get_connection();
    if (!id || !conn) return false;
    auto stored = conn->query_value<std::string>(
        "SELECT value FROM backup_metadata WHERE key = 'machine_fingerprint'");
    return stored && *stored == *id;
}

// The safety copy of the store about to be replaced, not yet recorded; `bind` first stamps the
// store with this computer's binding. A refused store (damaged, foreign, too new) is sealed
// byte for byte as it lies: it cannot be read as a database, yet it is the owner's.
Status seal_safety_copy(const fs::path& live_file, const fs::path& safety, bool bind) {
    if (!db::store_refusal()) {
        if (bind) (void)write_backup_binding();
        POS_TRY(seal_store_image(safety, "创建安全备份失败: "));
    } else {
        POS_TRY_CTX(seal_file_copy(live_file, safety), "创建安全备份失败: ");
    }
    return ok();
}

// Writes the image into the fresh file and checks it, and seals the safety copy. Nothing
// replaces the store until both have succeeded, and a damaged image changes nothing and leaves
// nothing behind. When sealing writes nothing into the store (it is bound here already, or
// refused and copied as it lies), the image is written and checked on a thread of its own
// while this one seals: the two read and write different files, and the check, the longest
// part, no longer waits for the safety copy nor it for the check. Only the gate's holder may
// borrow the store's connections, so the safety copy stays on this thread. A store still to be
// bound is stamped only after the image has passed.
Status write_fresh_and_safety_copy(FreshFile& fresh, const fs::path& live_file,
                                   db::Connection& image, const fs::path& safety,
                                   bool& have_safety) {
    auto kept = read_kept_settings();
    std::error_code ec;
    const bool live_exists = fs::exists(live_file, ec);
    const bool side_by_side = live_exists && (db::store_refusal() || bound_here());
    Status written = ok();
    auto write = [&] {
        try {
            written = write_fresh(fresh, live_file, image, kept, image_checks_on());
        } catch (const std::exception& e) {
            written = fail(e.what());
        }
    };
    std::optional<std::thread> writer;
    if (side_by_side) {
        writer.emplace(write);
    } else {
        write();
    }
    Status sealed = ok();
    if (live_exists && (side_by_side || written)) {
        fs::create_directories(safety.parent_path(), ec);
        // Caught here, so that the writer is always joined.
        try {
            sealed = seal_safety_copy(live_file, safety, !side_by_side);
        } catch (const std::exception& e) {
            sealed = fail(std::string("创建安全备份失败: ") + e.what());
        }
    }
    if (writer) writer->join();
    if (!written) {
        if (side_by_side && sealed) fs::remove(safety, ec);
        // The image's refusals (its container, its check) are answered as they are.
        for (const char* refusal : {kBackupDamaged, kUndecryptable, kNotADatabase})
            if (written.error() == refusal) return fail(refusal);
        return fail("恢复数据库失败: " + written.error());
    }
    if (!sealed) return sealed;
    if (live_exists) {
        record_backup(safety);
        have_safety = true;
    }
    return ok();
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

    std::unique_lock files(backup_files_mutex());
    // Waits for every borrowed connection, folds the log into the file and keeps other
    // threads out until the restore is over.
    auto gate = POS_TRY_CTX(db::ExclusiveStore::acquire(), "恢复数据库失败: ");

    const fs::path safety = unused_safety_copy_path(backups, now_local());
    bool have_safety = false;
    {
        // The backup is read where it lies, its container authenticated by the copy's own
        // reading, and nothing replaces the store before every verdict: a backup that cannot
        // be restored leaves no safety copy behind and the store as it was.
        auto image = POS_TRY(open_readable_backup(canonical, sealed_only, true));
        POS_TRY(container_first(image, check_backup_binding(image, canonical)));
        FreshFile fresh;
        POS_TRY(write_fresh_and_safety_copy(fresh, live_file, image, safety, have_safety));
        POS_TRY_CTX(put_in_place(fresh, live_file), "恢复数据库失败: ");
    }
    // The file in place is the checked image: whatever was found of the old one is over.
    db::set_store_condition(live_file, db::StoreCondition::sound);
    (void)db::check_store_file(live_file);

    if (store_looks_sound()) {
        // The store is taken as a start takes it, before anyone else gets a connection; the
        // files' lock is let go first, as a start runs without it.
        files.unlock();
        POS_TRY(run_store_start());
        return std::string(kRestored);
    }

    constexpr const char* kBroken = "恢复的数据库文件可能已损坏（表数量异常），";
    if (!have_safety) return fail(fmt::format("{}未能回滚，且没有恢复前的安全备份", kBroken));
    auto rolled_back = [&]() -> Status {
        auto before = POS_TRY(open_backup_file(safety));
        FreshFile fresh;
        POS_TRY(write_fresh(fresh, live_file, before, {}, false));
        return put_in_place(fresh, live_file);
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
