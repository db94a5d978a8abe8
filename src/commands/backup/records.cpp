// What the backup folders hold besides finished backups, and the record of every backup made:
// the leftovers of interrupted writes are removed, and a backup written to a folder of the
// owner's choice (a USB stick) is found again through its record.
#include <cstdio>

#include <fmt/format.h>

#include "commands/backup/backup.hpp"
#include "core/clock.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "platform/data_dir.hpp"
#include "platform/files.hpp"

namespace pos::commands::backup {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordFile = "backup_records.json";

// Unfinished writes are hidden files with ".tmp-" in their name (platform::PendingFile and the
// restore's new store file); elsewhere than the program's own folder only those named after
// the store, its backups or the record of backups are ours.
bool is_unfinished(const std::string& name, bool own_folder) {
    if (!name.starts_with(".") || name.find(".tmp-") == std::string::npos) return false;
    return own_folder || name.starts_with(".harlunai") ||
           name.starts_with(fmt::format(".{}.tmp-", kRecordFile));
}

Result<fs::path> record_file() {
    return POS_TRY(platform::ensure_data_dir()) / kRecordFile;
}

std::string canonical_text(const fs::path& file) {
    std::error_code ec;
    auto c = fs::weakly_canonical(file, ec);
    return (ec ? file : c).string();
}

void write_records(const std::vector<BackupRecord>& records) {
    auto file = record_file();
    OJson list = OJson::array();
    for (const auto& r : records) {
        OJson row = OJson::object();
        row["path"] = r.path;
        row["created_at"] = r.created_at;
        list.push_back(std::move(row));
    }
    Status written =
        file ? platform::write_file_atomically(*file, list.dump(2)) : Status(fail(file.error()));
    if (!written)
        std::fprintf(stderr, "backup: writing the record failed: %s\n", written.error().c_str());
}

}  // namespace

std::mutex& backup_files_mutex() {
    static std::mutex m;
    return m;
}

void remove_unfinished_files(const fs::path& folder) {
    std::error_code ec;
    auto dir = platform::user_data_dir();
    std::error_code same_ec;
    const bool own_folder = dir && fs::equivalent(*dir / "backups", folder, same_ec);
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    std::vector<fs::path> leftovers;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code st;
        if (!it->is_regular_file(st)) continue;
        if (is_unfinished(it->path().filename().string(), own_folder))
            leftovers.push_back(it->path());
    }
    for (const auto& p : leftovers) fs::remove(p, ec);
}

void remove_unfinished_files_at_start() {
    std::lock_guard lock(backup_files_mutex());
    // Nothing is made here: a folder that is not there holds no leftovers.
    if (auto dir = platform::user_data_dir()) {
        remove_unfinished_files(*dir);
        remove_unfinished_files(*dir / "backups");
    }
    if (auto configured = backup_path_setting()) remove_unfinished_files(*configured);
}

std::vector<BackupRecord> read_backup_records() {
    std::vector<BackupRecord> out;
    auto file = record_file();
    if (!file) return out;
    auto text = platform::read_file_bytes(*file);
    if (!text) return out;
    auto j = parse_json(*text);
    if (!j || !j->is_array()) return out;
    for (const auto& row : *j) {
        if (!row.is_object()) continue;
        auto path = row.find("path");
        auto at = row.find("created_at");
        if (path == row.end() || !path->is_string()) continue;
        out.push_back({path->get<std::string>(),
                       at != row.end() && at->is_string() ? at->get<std::string>() : ""});
    }
    return out;
}

void record_backup(const fs::path& file) {
    auto records = read_backup_records();
    const std::string path = canonical_text(file);
    std::erase_if(records, [&](const BackupRecord& r) { return r.path == path; });
    records.push_back({path, now_text()});
    write_records(records);
}

bool forget_backup(const fs::path& file) {
    auto records = read_backup_records();
    const std::string path = canonical_text(file);
    auto before = records.size();
    std::erase_if(records, [&](const BackupRecord& r) { return r.path == path; });
    if (records.size() == before) return false;
    write_records(records);
    return true;
}

}  // namespace pos::commands::backup
