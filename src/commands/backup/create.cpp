// Making a backup: a consistent image of the live store, sealed for this computer, written
// whole or not at all, proved readable, and the backups folder pruned to its ten newest.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include "commands/backup/backup.hpp"
#include "core/clock.hpp"
#include "core/json.hpp"
#include "db/store.hpp"
#include "platform/data_dir.hpp"
#include "platform/machine_id.hpp"

namespace pos::commands::backup {

namespace fs = std::filesystem;

namespace {

// Builds a backup from the live store and holds the checks that decide whether a backup file
// counts as readable. create_backup validates its arguments, picks the folder, then takes the lock
// on backup files and keeps it until it returns. Under that lock it binds the store to this
// computer, seals the image, writes the manifest, checks the result, records it and prunes, in
// that order. The other functions seal an existing file or open one for checking, without taking
// that lock themselves.
constexpr std::size_t kKeptBackups = 10;

// The type becomes part of the file name, so path separators, dots, spaces and non-ASCII bytes are
// refused. The limit of 32 counts bytes.
bool valid_backup_type(std::string_view t) {
    if (t.empty() || t.size() > 32) return false;
    return std::ranges::all_of(t, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// The contains list and the encrypted flag are fixed values, not read from the store.
std::string manifest_text(const std::string& backup_type, const std::string& machine_id) {
    OJson m = OJson::object();
    m["app"] = "HarlunAI";
    m["backup_type"] = backup_type;
    m["contains"] = {"customers", "appointments",      "orders",    "order_items", "payments",
                     "products",  "inventory_records", "employees", "attendance",  "settings",
                     "tags",      "coupons",           "templates"};
    m["encrypted"] = true;
    m["machine_id"] = machine_id;
    m["timestamp"] = now_text();
    m["version"] = "3.0.0";
    return m.dump(2);
}

}  // namespace

// Works piece by piece, so memory use does not grow with the file. An error returns before commit.
Status seal_file_copy(const fs::path& source, const fs::path& target) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return fail("读取备份文件失败: " + std::string(std::strerror(errno)));
    // The container replaces the target only once it is complete.
    auto sealed = POS_TRY(SealedFile::create(target));
    std::string piece(kImageChunk, '\0');
    while (in) {
        // The last read is usually short: it sets the end flag, and gcount gives the bytes really
        // read. A file of 2.5 chunks gives two full pieces and a half one; an exact multiple ends
        // with an empty piece, which write ignores.
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (in.bad()) return fail("读取备份文件失败: read error");
        POS_TRY(
            sealed.write(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount()))));
    }
    return sealed.commit();
}

// Hands back the open connection, so a caller can go on to deeper checks on the same image, as the
// cloud download guard does with check_image_integrity.
Result<db::Connection> open_readable_backup(const fs::path& path, bool sealed_only,
                                            bool verify_as_read) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) return fail("读取文件失败: " + ec.message());
    if (size < 1024) return fail("备份文件异常");
    // Read where it lies: no decrypted copy ever lands on disk, and a plain file is never
    // written by the check.
    auto conn = POS_TRY(verify_as_read ? open_backup_as_read(path, sealed_only)
                                       : open_backup_file(path, sealed_only));
    POS_TRY(container_first(conn, check_backup_table_count(conn)));
    return conn;
}

// A failed check on an image may only be a symptom of a bad container. The container is therefore
// finished first, and its error, if there is one, replaces the one found; otherwise the first
// finding stands.
Status container_first(db::Connection& image, Status found) {
    if (found) return found;
    POS_TRY(finish_backup_container(image));
    return found;
}

Status check_backup_readable(const fs::path& path) {
    POS_TRY(open_readable_backup(path));
    return ok();
}

// Does not open the file. The table count comes from the snapshot that was sealed, so this relies
// on the sealing step having proved the bytes as it wrote them. Five tables pass, four do not.
Status check_sealed_readable(const fs::path& path, std::int64_t tables) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) return fail("读取文件失败: " + ec.message());
    if (size < 1024) return fail("备份文件异常");
    if (tables < 5) return fail("备份验证失败：数据表数量异常");
    return ok();
}

Status prune_old_backups() {
    auto dir = POS_TRY(get_backups_dir());
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return fail(ec.message());
    std::vector<std::pair<std::string, fs::path>> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(ec.message());
        const auto& p = it->path();
        if (!is_backup_file_name(p)) continue;
        found.emplace_back(platform::modified_time_key(p), p);
    }
    // A failed increment turns the iterator into the end one and leaves the loop, so the error has
    // to be looked at here too. Otherwise a partial listing would be pruned.
    if (ec) return fail(ec.message());
    // Newest first by modification time; equal keys keep their listing order.
    std::ranges::stable_sort(found, std::greater<>{},
                             [](const auto& e) -> const std::string& { return e.first; });
    // With 12 backups found, indexes 10 and 11 go; with ten or fewer the loop does not run.
    for (std::size_t i = kKeptBackups; i < found.size(); ++i) {
        std::error_code rm;
        if (fs::remove(found[i].second, rm)) forget_backup(found[i].second);
    }
    return ok();
}

Result<BackupInfo> create_backup(std::string backup_type, std::string destination) {
    if (!valid_backup_type(backup_type)) return fail("备份类型无效");
    const bool local = destination == "local";
    if (!local && !fs::path(destination).is_absolute()) return fail("备份目标路径必须是绝对路径");
    auto data_dir = POS_TRY(platform::ensure_data_dir());
    std::error_code ec;
    if (!fs::exists(data_dir / db::kStoreFileName, ec)) {
        return fail("数据库文件不存在，无法备份");
    }
    std::string stamp = now_local().format("%Y%m%d_%H%M%S");
    std::string filename = "harlunai_backup_" + stamp + "_" + backup_type + ".bak";

    fs::path folder;
    if (!local) {
        folder = destination;
        fs::create_directories(folder, ec);
        if (ec) return fail("创建目标目录失败: " + ec.message());
    } else if (auto configured = backup_path_setting()) {
        folder = *configured;
        fs::create_directories(folder, ec);
        if (ec) return fail("创建备份目录失败: " + ec.message());
    } else {
        folder = POS_TRY(get_backups_dir());
    }
    fs::path target = folder / filename;

    std::lock_guard files(backup_files_mutex());
    remove_unfinished_files(folder);
    // Must come before the image is taken, so that the copy carries the binding rows too.
    POS_TRY(write_backup_binding());
    auto machine = POS_TRY(platform::machine_id());
    // The last argument has each sealed piece decrypted again before it is written, which is what
    // check_sealed_readable later builds on.
    const std::int64_t tables =
        POS_TRY(seal_store_image(target, "复制数据库失败: ", image_checks_on(), true));
    // Written only after the sealed file is committed. For a backup named x.bak the manifest is
    // x.manifest.json beside it.
    POS_TRY_CTX(platform::write_file_atomically(manifest_path_of(target),
                                                manifest_text(backup_type, machine)),
                "写入清单文件失败: ");
    auto size = fs::file_size(target, ec);
    if (ec) return fail("读取备份文件信息失败: " + ec.message());

    BackupInfo info;
    info.id = "bak_" + stamp;
    info.filename = filename;
    info.path = target.string();
    info.size_bytes = size;
    info.size_display = format_file_size(size);
    info.created_at = now_text();
    info.backup_type = backup_type;
    info.encrypted = true;
    info.contains = content_labels();
    POS_TRY(check_sealed_readable(target, tables));
    info.verified = true;
    // Reached only once the check has passed, so a backup that fails it is not recorded.
    record_backup(target);
    // The new backup exists and passed its check: a failed prune only leaves old files behind.
    if (auto pruned = prune_old_backups(); !pruned) {
        std::cerr << "backup: pruning old backups failed: " << pruned.error() << '\n';
    }
    return info;
}

}  // namespace pos::commands::backup
