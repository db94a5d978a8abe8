// Listing the backups of the two folders this computer keeps them in, and their summary.
#include <algorithm>

#include "commands/backup/backup.hpp"
#include "core/text.hpp"
#include "db/store.hpp"
#include "platform/data_dir.hpp"

namespace pos::commands::backup {

namespace fs = std::filesystem;

namespace {

// In UTF-8 each byte after the first of a multi-byte character has the bits 10xxxxxx, so masking
// with 0xC0 leaves 0x80 for those alone: 0xB8 gives 0x80, while the lead byte 0xE5 gives 0xC0.
bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// A cut [from, to) of a part that does not split a multi-byte character.
bool clean_cut(const std::string& part, std::size_t from, std::size_t to) {
    // An end equal to the part's size is clean, since no byte follows it that could be cut off
    // from its character.
    return !(from < part.size() && is_continuation(part[from])) &&
           !(to < part.size() && is_continuation(part[to]));
}

// Reads the time out of the name's third and fourth fields:
// harlunai_backup_20240305_142530_pre_restore.bak gives parts[2] = 20240305 and parts[3] = 142530,
// hence "2024-03-05 14:25". The seconds are dropped.
std::string created_at_of(const std::string& name) {
    auto parts = split(name, '_');
    // The lengths are tested before any cut, so the substr calls below stay in range. add_recorded
    // compares with this exact "Unknown" to decide whether to use the record's time.
    if (parts.size() < 4 || parts[2].size() < 8 || parts[3].size() < 4) return "Unknown";
    const auto& d = parts[2];
    const auto& t = parts[3];
    for (auto [from, to] : {std::pair{0, 4}, {4, 6}, {6, 8}}) {
        if (!clean_cut(d, from, to)) return "Unknown";
    }
    for (auto [from, to] : {std::pair{0, 2}, {2, 4}}) {
        if (!clean_cut(t, from, to)) return "Unknown";
    }
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + t.substr(0, 2) +
           ":" + t.substr(2, 2);
}

// The first match wins, so the order matters for a name that holds more than one of these marks.
std::string type_label_of(const std::string& name) {
    if (name.find("_manual") != std::string::npos) return "手动备份";
    if (name.find("_auto") != std::string::npos) return "自动备份";
    if (name.find("_usb") != std::string::npos) return "USB备份";
    if (name.find("_pre_restore") != std::string::npos) return "恢复前备份";
    return "其他";
}

}  // namespace

namespace {

// Fills an entry from the name, the given size and the presence of a manifest; the backup itself
// is not opened. The caller passes the size because it also decides what an unreadable size means.
BackupInfo info_of(const fs::path& p, std::uint64_t size) {
    BackupInfo b;
    b.filename = p.filename().string();
    b.id = b.filename;
    b.path = p.string();
    b.size_bytes = size;
    b.size_display = format_file_size(size);
    b.created_at = created_at_of(b.filename);
    b.backup_type = type_label_of(b.filename);
    b.encrypted = true;
    std::error_code mf;
    // An error while looking counts as no manifest, so verified is then false.
    b.verified = fs::exists(manifest_path_of(p), mf);
    b.contains = content_labels();
    return b;
}

// The text is compared first because equivalent cannot match a file that is gone; equivalent then
// catches one file reached by two spellings or through a link.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return a == b || fs::equivalent(a, b, ec);
}

// The recorded backups that no folder scan found: those in other folders, and those gone.
void add_recorded(std::vector<BackupInfo>& out) {
    for (const auto& r : read_backup_records()) {
        // out grows inside this loop, so a second record of the same file is also matched against
        // the entry just added.
        if (std::ranges::any_of(out,
                                [&](const BackupInfo& b) { return same_file(b.path, r.path); }))
            continue;
        fs::path p(r.path);
        if (!is_backup_file_name(p)) continue;
        std::error_code sz;
        auto size = fs::file_size(p, sz);
        // On failure file_size returns the largest possible number, so 0 is passed instead;
        // otherwise the total in get_backup_stats would be ruined.
        BackupInfo b = info_of(p, sz ? 0 : size);
        if (sz) {
            b.missing = true;
            b.verified = false;
            b.size_display = "-";
        }
        // Sixteen characters is the length of "2024-03-05 14:25", the form created_at_of builds. A
        // shorter recorded time leaves "Unknown" in place.
        if (b.created_at == "Unknown" && r.created_at.size() >= 16)
            b.created_at = r.created_at.substr(0, 16);
        out.push_back(std::move(b));
    }
}

}  // namespace

// Appends to out without clearing it, so several folders can be gathered in one list. A folder
// that cannot be opened adds nothing.
void scan_backup_dir(const fs::path& folder, std::vector<BackupInfo>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        fs::path p = folder / it->path().filename();
        if (!is_backup_file_name(p)) continue;
        std::error_code sz;
        auto size = fs::file_size(p, sz);
        // A file deleted since the folder was opened is left out here; if it has a record,
        // add_recorded still lists it as missing.
        if (sz) continue;
        out.push_back(info_of(p, size));
    }
}

Result<std::string> query_backup_path_setting(db::Connection& conn) {
    return conn.query_value<std::string>("SELECT value FROM settings WHERE key = 'backup_path'");
}

// Only a failure to get the program's own backups folder fails the listing. Without a connection
// or a configured folder, that folder and the records still make up the list.
Result<std::vector<BackupInfo>> list_backups() {
    auto dir = POS_TRY(get_backups_dir());
    std::vector<BackupInfo> out;
    scan_backup_dir(dir, out);
    if (auto conn = db::get_connection()) {
        auto configured = query_backup_path_setting(*conn);
        if (configured && !configured->empty()) {
            std::error_code ec;
            if (fs::exists(fs::symlink_status(*configured, ec))) scan_backup_dir(*configured, out);
        }
    }
    // Must follow both scans, because it adds only what they have not already put in the list.
    add_recorded(out);
    // Dates written year first sort as text in the order of time, so dated entries come newest
    // first. The stable sort keeps entries of the same minute in the order they were found.
    std::ranges::stable_sort(out, std::greater<>{}, [](const BackupInfo& b) -> const std::string& {
        return b.created_at;
    });
    return out;
}

std::size_t count_backups_without_store() {
    // Read where it lies: a start that makes a new store leaves no backups folder behind.
    auto data = platform::user_data_dir();
    if (!data) return 0;
    std::vector<BackupInfo> found;
    scan_backup_dir(*data / "backups", found);
    add_recorded(found);
    // Entries that add_recorded marked missing are not counted, as there is no file behind them.
    return static_cast<std::size_t>(std::ranges::count(found, false, &BackupInfo::missing));
}

Result<BackupStats> get_backup_stats() {
    auto list = POS_TRY(list_backups());
    BackupStats s;
    s.total_backups = static_cast<std::uint32_t>(list.size());
    // Missing entries count in total_backups but add 0 bytes here.
    for (const auto& b : list) s.total_size_bytes += b.size_bytes;
    // The newest backup made, whether its file is still there or not.
    s.total_size_display = format_file_size(s.total_size_bytes);
    if (!list.empty()) {
        s.last_backup_time = list.front().created_at;
        s.last_backup_type = list.front().backup_type;
    }
    if (auto conn = db::get_connection()) {
        auto read = [&](const char* key) {
            return conn->query_value<std::string>("SELECT value FROM settings WHERE key = ?1",
                                                  {key});
        };
        auto enabled = read("auto_backup");
        s.auto_backup_enabled = enabled && *enabled == "true";
        auto hours = read("auto_backup_interval_hours");
        auto parsed = hours ? parse_hours(*hours) : std::nullopt;
        // An absent setting, a text parse_hours does not accept and a stored 0 all give 24 hours.
        s.auto_backup_interval_hours = parsed && *parsed != 0 ? *parsed : 24;
    }
    return s;
}

}  // namespace pos::commands::backup
