// Verifying a backup: it opens on this computer, is bound to it, and holds the full tables.
#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "commands/backup/backup.hpp"
#include "core/json.hpp"
#include "db/init.hpp"
#include "platform/machine_id.hpp"

namespace pos::commands::backup {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnbound = "该备份缺少本机绑定信息，不能恢复使用";

// The machine_id of the backup's manifest when it is a non-empty string.
std::optional<std::string> manifest_machine_id(const fs::path& canonical) {
    // A manifest that can't be read, isn't a JSON object, or has a missing, non-string or empty id
    // gives the same nothing, so the caller sees one case: no binding here.
    auto text = platform::read_file_bytes(manifest_path_of(canonical));
    if (!text) return std::nullopt;
    auto j = parse_json(*text);
    if (!j || !j->is_object()) return std::nullopt;
    auto it = j->find("machine_id");
    if (it == j->end() || !it->is_string()) return std::nullopt;
    auto id = it->get<std::string>();
    if (id.empty()) return std::nullopt;
    return id;
}

}  // namespace

// The fingerprint inside the database comes first; the manifest is asked only when that query
// fails, finds no row or finds NULL. An empty fingerprint in the row still counts as stored, so it
// is compared and does not fall back to the manifest.
Status check_backup_binding(db::Connection& conn, const fs::path& canonical) {
    auto here = POS_TRY(platform::machine_id());
    std::optional<std::string> stored;
    auto row = conn.query_value<std::optional<std::string>>(
        "SELECT value FROM backup_metadata WHERE key = 'machine_fingerprint'");
    // Two layers: the outer is the query's success, the inner is empty for a NULL value.
    if (row && *row) stored = **row;
    if (!stored) stored = manifest_machine_id(canonical);
    if (!stored) return fail(kUnbound);
    if (*stored != here) return fail("该备份属于其他电脑，不能在本机恢复使用");
    return ok();
}

// A lower floor than verify_backup_contents sets: a database with 5 tables passes here but is
// refused there, where 10 are needed.
Status check_backup_table_count(db::Connection& conn) {
    auto n =
        conn.query_value<std::int64_t>("SELECT count(*) FROM sqlite_master WHERE type='table'");
    if (!n || *n < 5) return fail("备份验证失败：数据表数量异常");
    return ok();
}

Status check_image_integrity(db::Connection& image) {
    // A check that could not run is refused like one that found damage.
    auto passed = db::passes_quick_check(image);
    if (!passed || !*passed) return fail(kBackupDamaged);
    return ok();
}

// Runs no integrity check itself; verify_backup does that first on the same connection. The size
// only goes into the success text.
Result<std::string> verify_backup_contents(db::Connection& conn, const fs::path& canonical,
                                           std::uint64_t size) {
    POS_TRY(check_backup_binding(conn, canonical));
    auto n =
        conn.query_value<std::int64_t>("SELECT count(*) FROM sqlite_master WHERE type='table'");
    if (!n) return fail("备份文件无法读取");
    if (*n <= 9) return fail(fmt::format("备份文件可能不完整：仅包含 {} 张表", *n));
    return fmt::format("备份验证通过 ✓\n包含 {} 张数据表，文件大小 {}", *n, format_file_size(size));
}

Result<std::string> verify_backup(std::string backup_path) {
    auto canonical = POS_TRY(validate_backup_path(backup_path));
    std::error_code ec;
    // symlink_status looks at the entry itself and does not follow a link.
    if (!fs::exists(fs::symlink_status(canonical, ec))) return fail("备份文件不存在");
    // The readability check hands back the database it opened; the binding and the table
    // count run on that same one.
    auto conn = POS_TRY(open_readable_backup(canonical));
    auto size = fs::file_size(canonical, ec);
    if (ec) return fail("读取文件失败: " + ec.message());
    // 1023 bytes are refused, 1024 go on to the integrity check.
    if (size < 1024) return fail("备份文件异常：文件太小");
    POS_TRY(check_image_integrity(conn));
    return verify_backup_contents(conn, canonical, size);
}

}  // namespace pos::commands::backup
