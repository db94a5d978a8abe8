// Command entries of the backup family, each with its face on the LAN bridge as a suffix. The
// file work runs on the LAN service's slow pool, without a connection of the bridge's own: a
// restore waits until every borrowed connection is handed back.
#include "commands/backup/backup.hpp"
#include "commands/settings/cloud_backup.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::backup {

namespace {

// A device makes backups only in this computer's own backup folder: another destination would
// let it write store copies wherever the program may write.
Result<BackupInfo> create_backup_for(const dispatch::Caller& c, std::string backup_type,
                                     std::string destination) {
    if (c.on_lan() && destination != "local") return fail("设备只能创建本地备份");
    return create_backup(std::move(backup_type), std::move(destination));
}

// A device's backup commands act only on files of the program's own backups folder.
Result<std::string> device_path(const dispatch::Caller& c, std::string backup_path) {
    if (!c.on_lan()) return backup_path;
    return POS_TRY(validate_device_backup_path(backup_path)).string();
}

// A device replaces the live store only for an administrator, and only with a sealed backup.
Result<std::string> restore_backup_for(const dispatch::Caller& c, std::string backup_path) {
    if (!c.on_lan()) return restore_backup(std::move(backup_path));
    if (c.account_type != "admin") return fail(kRestoreNeedsAdmin);
    return restore_sealed_backup(POS_TRY(device_path(c, std::move(backup_path))));
}

Status delete_backup_for(const dispatch::Caller& c, std::string backup_path) {
    return delete_backup(POS_TRY(device_path(c, std::move(backup_path))));
}

Result<std::string> verify_backup_for(const dispatch::Caller& c, std::string backup_path) {
    return verify_backup(POS_TRY(device_path(c, std::move(backup_path))));
}

// LAN: "backupPath" when it is a text, else "path" when that is one, else "".
std::optional<std::string> path_fallback(const Json& args) {
    return dispatch::lan_read::arg_string(dispatch::lan_read::member(args, "path"));
}

Status legacy_backup() {
    return fail("旧版数据库备份接口已下线，请使用系统备份功能");
}
Status legacy_restore() {
    return fail("旧版数据库恢复接口已下线，请使用本机绑定备份恢复");
}
Status legacy_export() {
    return fail("数据导出功能已隐藏并下线");
}

}  // namespace

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    // A cloud copy replaces a local backup only once it passes what verify_backup checks.
    settings::set_download_guard({[](const std::filesystem::path& file) -> Status {
                                      auto image = POS_TRY(open_readable_backup(file));
                                      return check_image_integrity(image);
                                  },
                                  &backup_files_mutex()});
    const auto path = text("backupPath").lan_keys("backupPath").or_build(&path_fallback);
    const auto message = LanReply::with_data("message");
    r.add("create_backup", &create_backup_for, caller(),
          text("backupType").lan_keys("backupType").or_default("manual"),
          text("destination").lan_keys("destination").or_default("local"))
        .lan(LanReply::value_fail)
        .lan_slow()
        .key("settings.backup")
        .writes();
    r.add("delete_backup", &delete_backup_for, caller(), path)
        .lan(LanReply::ok)
        .key("settings.backup")
        .writes();
    // The backup list and the restore answer on a store that is refused: they replace it.
    r.add("verify_backup", &verify_backup_for, caller(), path)
        .lan(message)
        .lan_slow()
        .serves_unsound_store()
        .key("settings.backup")
        .reads();
    r.add("restore_backup", &restore_backup_for, caller(), path)
        .lan(message)
        .lan_slow()
        .serves_unsound_store()
        .key("settings.backup")
        .writes();
    // The window's choices on a refused store: what a restore leaves behind, and a new blank
    // store where only backups are left (desktop only: the owner decides at the counter).
    r.add("get_restore_loss", &get_restore_loss, path).serves_unsound_store();
    r.add("create_blank_store", &create_blank_store).serves_unsound_store();
    r.add("list_backups", &list_backups)
        .lan(LanReply::value_fail)
        .serves_unsound_store()
        .key("settings.backup")
        .reads();
    r.add("get_backup_stats", &get_backup_stats)
        .lan(LanReply::value_fail)
        .serves_unsound_store()
        .key("settings.backup")
        .reads();
    // Older names a device may still send: a fixed refusal that reads and touches nothing.
    r.add_lan("backup_database", &legacy_backup).lan(LanReply::ok).key("settings.backup").reads();
    r.add_lan("restore_database", &legacy_restore).lan(LanReply::ok).key("settings.backup").reads();
    r.add_lan("export_data", &legacy_export).lan(LanReply::ok).key("settings.backup").reads();
}

}  // namespace pos::commands::backup
