// The owner's choices on a store the program refuses: a new blank store where the file is gone
// but backups of it are there, and what a restore over a damaged store would leave behind.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "commands/backup/backup.hpp"
#include "core/record_json.hpp"
#include "core/text.hpp"
#include "db/init.hpp"
#include "db/store.hpp"
#include "platform/data_dir.hpp"
#include "security/password.hpp"

namespace pos::commands::backup {

namespace fs = std::filesystem;

namespace {

bool all_digits(std::string_view s) {
    return std::ranges::all_of(s, [](unsigned char c) { return std::isdigit(c) != 0; });
}

// "harlunai_backup_YYYYMMDD_HHMMSS_..." gives "YYYY-MM-DD HH:MM:SS", the time the backup's
// snapshot was read; nothing for another name.
std::optional<std::string> snapshot_time_of(const fs::path& file) {
    auto parts = split(file.filename().string(), '_');
    if (parts.size() < 4) return std::nullopt;
    std::string_view d = parts[2], t = parts[3];
    if (d.size() != 8 || t.size() < 6 || !all_digits(d) || !all_digits(t.substr(0, 6)))
        return std::nullopt;
    return fmt::format("{}-{}-{} {}:{}:{}", d.substr(0, 4), d.substr(4, 2), d.substr(6, 2),
                       t.substr(0, 2), t.substr(2, 2), t.substr(4, 2));
}

std::mutex& store_start_mutex() {
    static std::mutex m;
    return m;
}

StoreStart& registered_store_start() {
    static StoreStart start;
    return start;
}

}  // namespace

void set_store_start(StoreStart start) {
    std::lock_guard lock(store_start_mutex());
    registered_store_start() = std::move(start);
}

Status run_store_start() {
    StoreStart start;
    {
        std::lock_guard lock(store_start_mutex());
        start = registered_store_start();
    }
    if (start) return start();
    return db::init_db(security::hash_password);
}

Result<std::string> create_blank_store() {
    if (db::store_condition() != db::StoreCondition::missing_beside_backups)
        return fail("只有未找到数据库文件时才能新建空白门店");
    // Held while the store is made, so that no other caller of this program opens (and so
    // creates) the file first; the holder's own connections are the ones the making uses.
    // Another program is kept off by the folder lock, and a store it made meanwhile is told.
    auto gate = POS_TRY_CTX(db::ExclusiveStore::acquire(), "新建空白门店失败: ");
    db::set_store_condition(gate.file(), db::StoreCondition::sound);
    auto made = db::make_blank_store(security::hash_password);
    if (!made) {
        if (!db::store_refusal())
            db::set_store_condition(gate.file(), db::StoreCondition::missing_beside_backups,
                                    made.error());
        return fail("新建空白门店失败: " + made.error());
    }
    if (!*made) {
        // Not this program's store to take over unasked: a new start reads it as it is.
        std::string text = "数据库已由另一程序创建，请重新打开";
        db::set_store_condition(gate.file(), db::StoreCondition::missing_beside_backups, text);
        return fail(std::move(text));
    }
    // The running program's start checks on the new store, as a restart would run them.
    if (auto started = run_store_start(); !started)
        return fail("新建空白门店失败: " + started.error());
    return std::string("已新建空白门店");
}

Result<RestoreLoss> get_restore_loss(std::string backup_path) {
    auto canonical = POS_TRY(validate_backup_path(backup_path));
    RestoreLoss loss;
    auto since = snapshot_time_of(canonical);
    if (!since) return fail("无法读取备份时间");
    loss.since = *since;
    auto file = POS_TRY(platform::user_data_dir()) / db::kStoreFileName;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return loss;
    auto conn = db::open_read_only(file);
    if (!conn) return loss;
    // A table whose pages cannot be read stays unknown (null): the count is what it is.
    auto count = [&](const char* table) -> std::optional<std::int64_t> {
        auto n = conn->query_value<std::int64_t>(
            fmt::format("SELECT COUNT(*) FROM {} WHERE created_at > ?1", table), {loss.since});
        return n ? std::optional(*n) : std::nullopt;
    };
    loss.orders = count("orders");
    loss.payments = count("payments");
    loss.customers = count("customers");
    return loss;
}

}  // namespace pos::commands::backup
