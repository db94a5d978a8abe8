// Desktop command entries of the backup family.
#include "commands/backup/backup.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::backup {

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    r.add("create_backup", &create_backup, text("backupType"), text("destination"));
    r.add("delete_backup", &delete_backup, text("backupPath"));
    r.add("verify_backup", &verify_backup, text("backupPath"));
    r.add("restore_backup", &restore_backup, text("backupPath"));
    r.add("list_backups", &list_backups);
    r.add("get_backup_stats", &get_backup_stats);
}

}  // namespace pos::commands::backup
