// What a backup is on disk and in the store: folders, names, manifests, the machine binding,
// database images and the sealed, atomically written files.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "commands/backup/backup.hpp"
#include "commands/settings/settings.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/record_json.hpp"
#include "core/text.hpp"
#include "db/store.hpp"
#include "platform/data_dir.hpp"
#include "platform/machine_id.hpp"
#include "security/storage/sealed.hpp"

namespace pos::commands::backup {

namespace fs = std::filesystem;

namespace {

template <class J>
void write(J& j, const BackupInfo& b) {
    j = J::object();
    j["id"] = b.id;
    j["filename"] = b.filename;
    j["path"] = b.path;
    j["size_bytes"] = b.size_bytes;
    j["size_display"] = b.size_display;
    j["created_at"] = b.created_at;
    j["backup_type"] = b.backup_type;
    j["encrypted"] = b.encrypted;
    j["verified"] = b.verified;
    j["contains"] = b.contains;
}

template <class J>
void write(J& j, const BackupStats& s) {
    j = J::object();
    j["total_backups"] = s.total_backups;
    j["total_size_bytes"] = s.total_size_bytes;
    j["total_size_display"] = s.total_size_display;
    j["last_backup_time"] = s.last_backup_time;
    j["last_backup_type"] = s.last_backup_type;
    j["auto_backup_enabled"] = s.auto_backup_enabled;
    j["auto_backup_interval_hours"] = s.auto_backup_interval_hours;
    j["next_auto_backup"] = s.next_auto_backup;
}

}  // namespace

POS_RECORD_JSON(BackupInfo)
POS_RECORD_JSON(BackupStats)

Result<fs::path> get_backups_dir() {
    auto dir = POS_TRY(platform::ensure_data_dir()) / "backups";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail("创建备份目录失败: " + ec.message());
    return dir;
}

bool is_backup_file_name(const fs::path& path) {
    if (!path.has_filename()) return false;
    std::string name = path.filename().string();
    if (!valid_utf8(name)) return false;
    return name.starts_with("harlunai_backup_") && name.ends_with(".bak") &&
           name.find(".db-wal.") == std::string::npos && name.find(".db-shm.") == std::string::npos;
}

fs::path manifest_path_of(const fs::path& backup) {
    fs::path m = backup;
    m.replace_extension("manifest.json");
    return m;
}

Status write_backup_binding() {
    auto id = POS_TRY(platform::machine_id());
    auto conn = POS_TRY(db::get_connection());
    POS_TRY_CTX(conn.exec("CREATE TABLE IF NOT EXISTS backup_metadata "
                          "(key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
                "写入备份绑定信息失败: ");
    constexpr const char* kUpsert =
        "INSERT INTO backup_metadata (key, value) VALUES (?1, ?2) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
    POS_TRY_CTX(conn.execute(kUpsert, {"machine_fingerprint", id}), "写入备份机器信息失败: ");
    POS_TRY_CTX(conn.execute(kUpsert, {"bound_at", now_text()}), "写入备份时间信息失败: ");
    return ok();
}

std::string format_file_size(std::uint64_t bytes) {
    constexpr double kKb = 1024.0, kMb = kKb * 1024, kGb = kMb * 1024;
    double b = static_cast<double>(bytes);
    if (bytes < 1024) return fmt::format("{} B", bytes);
    if (b < kMb) return fmt::format("{:.0f} KB", b / kKb);
    if (b < kGb) return fmt::format("{:.1f} MB", b / kMb);
    return fmt::format("{:.2f} GB", b / kGb);
}

std::vector<std::string> content_labels() {
    return {"客户数据", "预约记录", "订单数据", "库存数据", "员工数据", "系统设置"};
}

std::optional<std::string> backup_path_setting() {
    auto v = settings::get_setting("backup_path");
    if (!v || v->empty()) return std::nullopt;
    return v;
}

// ---- database images ----

namespace {

// Copies every page of `from` into `to` in one step, so the copy is one consistent state.
Status copy_database(sqlite3* to, sqlite3* from) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) return fail(sqlite3_errmsg(to));
    int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        std::string msg = sqlite3_errmsg(to);
        return fail(msg == "not an error" ? std::string(sqlite3_errstr(rc)) : msg);
    }
    return ok();
}

}  // namespace

Status copy_database_into(db::Connection& to, db::Connection& from) {
    return copy_database(to.raw(), from.raw());
}

Result<std::string> snapshot_store() {
    auto live = POS_TRY(db::get_connection());
    auto mem = POS_TRY(db::Connection::open(":memory:"));
    POS_TRY(copy_database(mem.raw(), live.raw()));
    sqlite3_int64 size = 0;
    unsigned char* data = sqlite3_serialize(mem.raw(), "main", &size, 0);
    if (!data) return fail("out of memory");
    std::string image(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    sqlite3_free(data);
    // The copy keeps the live file's write-ahead flags; the image stands alone without a log.
    if (image.size() >= 20 && image[18] == 2 && image[19] == 2) image[18] = image[19] = 1;
    return image;
}

Result<db::Connection> open_image(std::string bytes) {
    // An in-memory database cannot use a write-ahead log: read such an image as a plain one.
    if (bytes.size() >= 20 && bytes[18] == 2 && bytes[19] == 2) bytes[18] = bytes[19] = 1;
    auto conn = POS_TRY_CTX(db::Connection::open(":memory:"), "无法打开备份文件: ");
    auto size = static_cast<sqlite3_int64>(bytes.size());
    auto* buf = static_cast<unsigned char*>(sqlite3_malloc64(bytes.empty() ? 1 : bytes.size()));
    if (!buf) return fail("无法打开备份文件: out of memory");
    std::memcpy(buf, bytes.data(), bytes.size());
    int rc = sqlite3_deserialize(conn.raw(), "main", buf, size, size,
                                 SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) return fail("无法打开备份文件: " + conn.last_error());
    return conn;
}

Result<PendingFile> PendingFile::create(const fs::path& target) {
    fs::path tmp = target.parent_path() / ("." + target.filename().string() + ".tmp-" + new_uuid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(std::strerror(errno));
    return PendingFile(target, std::move(tmp), fd);
}

PendingFile::PendingFile(PendingFile&& o) noexcept
    : target_(std::move(o.target_)), tmp_(std::move(o.tmp_)), fd_(std::exchange(o.fd_, -1)) {}

PendingFile::~PendingFile() {
    discard();
}

void PendingFile::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    std::error_code ec;
    fs::remove(tmp_, ec);
}

Status PendingFile::write(std::string_view bytes) {
    if (fd_ < 0) return fail("file already closed");
    std::size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + at, bytes.size() - at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(std::strerror(errno));
        }
        at += static_cast<std::size_t>(n);
    }
    return ok();
}

Status PendingFile::commit() {
    if (fd_ < 0) return fail("file already closed");
    if (::fsync(fd_) != 0) {
        int err = errno;
        discard();
        return fail(std::strerror(err));
    }
    int rc = ::close(fd_);
    int err = errno;
    fd_ = -1;
    if (rc == 0 && ::rename(tmp_.c_str(), target_.c_str()) == 0) return ok();
    if (rc == 0) err = errno;
    std::error_code ec;
    fs::remove(tmp_, ec);
    return fail(std::strerror(err));
}

Status write_file_atomically(const fs::path& target, std::string_view bytes) {
    auto file = POS_TRY(PendingFile::create(target));
    POS_TRY(file.write(bytes));
    return file.commit();
}

Status write_sealed(const fs::path& target, std::string_view image) {
    auto id = POS_TRY_CTX(platform::machine_id(), "加密备份文件失败: ");
    auto sealed =
        POS_TRY_CTX(security::storage::machine_bound_encrypt(image, id), "加密备份文件失败: ");
    POS_TRY_CTX(write_file_atomically(target, sealed), "写入加密备份失败: ");
    return ok();
}

}  // namespace pos::commands::backup
