// Paths from outside: only a backup-named file inside this computer's backup folders passes,
// and from then on only its canonical path is used.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "commands/backup/backup.hpp"

namespace pos::commands::backup {

namespace fs = std::filesystem;

namespace {

// The length is given because the signature includes its closing zero byte; taken from the bare
// literal, the view would stop at 15 bytes.
constexpr std::string_view kSqliteSignature{"SQLite format 3\0", 16};

// Whole components: /a/backups2 is not inside /a/backups.
bool lies_inside(const fs::path& file, const fs::path& folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty()) continue;  // a trailing separator
        if (f == file.end() || *f != *d) return false;
    }
    // Something must be left over below the folder: /a/backups/x.bak leaves x.bak, while
    // /a/backups itself leaves nothing and is refused.
    return f != file.end();
}

Result<fs::path> validate_in(const std::string& backup_path, bool with_configured) {
    fs::path given(backup_path);
    if (!is_backup_file_name(given)) return fail("只能操作系统生成的备份文件");
    std::error_code ec;
    // Resolves links and ".." so that the folder test judges where the file really lies. It fails
    // for a file that does not exist.
    fs::path canonical = fs::canonical(given, ec);
    if (ec) return fail("备份文件不存在");
    std::vector<fs::path> allowed{POS_TRY(get_backups_dir())};
    // Without with_configured, only the program's own backups folder counts, and the record is not
    // consulted below either.
    if (auto configured = with_configured ? backup_path_setting() : std::nullopt) {
        std::error_code st;
        if (fs::exists(fs::symlink_status(*configured, st)) && !st)
            allowed.emplace_back(*configured);
    }
    for (const auto& folder : allowed) {
        std::error_code cf;
        // The folder is resolved as well, since a folder reached through a link would not match
        // the file's canonical path.
        fs::path real = fs::canonical(folder, cf);
        if (cf) continue;
        if (lies_inside(canonical, real)) return canonical;
    }
    // On the desktop, a backup this program made in a folder of the owner's choice.
    if (with_configured && is_recorded(canonical)) return canonical;
    return fail("只能操作本机备份目录内的备份文件");
}

}  // namespace

bool is_recorded(const fs::path& file) {
    for (const auto& r : read_backup_records()) {
        std::error_code ec;
        // Compares the files themselves, not their spelling. An error counts as no match, so a
        // record whose file is gone does not match.
        if (fs::equivalent(r.path, file, ec)) return true;
    }
    return false;
}

bool has_sqlite_signature(std::string_view bytes) {
    return bytes.size() >= kSqliteSignature.size() && bytes.starts_with(kSqliteSignature);
}

Result<fs::path> validate_backup_path(const std::string& backup_path) {
    return validate_in(backup_path, true);
}

Result<fs::path> validate_device_backup_path(const std::string& backup_path) {
    return validate_in(backup_path, false);
}

Result<bool> is_plain_database_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("读取备份文件失败: " + std::string(std::strerror(errno)));
    char head[kSqliteSignature.size()];
    in.read(head, sizeof head);
    if (in.bad()) return fail("读取备份文件失败: read error");
    // gcount keeps a file shorter than 16 bytes from being judged on unfilled buffer; its short
    // view simply fails the signature test.
    return has_sqlite_signature(std::string_view(head, static_cast<std::size_t>(in.gcount())));
}

Status delete_backup(std::string backup_path) {
    // forget_backup reads, changes and rewrites the record without locking, so the mutex is held
    // throughout. It is not recursive: a caller must not hold it already.
    std::lock_guard files(backup_files_mutex());
    // A recorded backup whose file has gone leaves the list.
    std::error_code gone;
    // Comes before the validation, which would refuse a file that is gone. When no record matches
    // either, forget_backup returns false and the validation below gives the answer.
    if (is_backup_file_name(backup_path) && !fs::exists(fs::symlink_status(backup_path, gone)) &&
        forget_backup(backup_path)) {
        return ok();
    }
    auto canonical = POS_TRY(validate_backup_path(backup_path));
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(canonical, ec))) return ok();
    fs::remove(canonical, ec);
    if (ec) return fail("删除备份失败: " + ec.message());
    std::error_code mf;
    // The manifest and the record go only after the backup itself, so a failed removal leaves both
    // intact. A manifest that cannot be removed does not fail the deletion.
    fs::remove(manifest_path_of(canonical), mf);
    forget_backup(canonical);
    return ok();
}

}  // namespace pos::commands::backup
