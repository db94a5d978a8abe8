// Desktop command entries of the settings family.
#include "cloud_backup.hpp"
#include "devices.hpp"
#include "dispatch/registry.hpp"
#include "settings.hpp"

namespace pos::commands::settings {

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    r.add("get_settings", &get_settings);
    r.add("update_setting", &update_setting, text("key"), text("value"));
    r.add("update_modules", &update_modules, texts("moduleIds"));
    r.add("get_module_config", &get_module_config);
    r.add("update_mobile_config", &update_mobile_config, opt_flag("accessEnabled"),
          opt_text("mobileTheme"));
    r.add("check_onboarding", &check_onboarding);
    r.add("complete_onboarding", &complete_onboarding);
    r.add("get_industry_templates", &get_industry_templates);
    r.add("apply_industry_template", &apply_industry_template, text("templateId"));
    r.add("get_notifications", &get_notifications);
    r.add("create_notification", &create_notification, text("title"), text("message"),
          opt_text("type"), opt_text("relatedId"));
    r.add("mark_notification_read", &mark_notification_read, text("id"));
    r.add("mark_all_notifications_read", &mark_all_notifications_read);
    r.add("delete_notification", &delete_notification, text("id"));
    r.add("clear_notifications", &clear_notifications);
    r.add("get_cloud_backup_config", &get_cloud_backup_config);
    r.add("test_cloud_connection", &test_cloud_connection, record<CloudBackupConfig>("config"));
    r.add("list_cloud_backups", &list_cloud_backups, record<CloudBackupConfig>("config"));
    r.add("upload_backup_to_cloud", &upload_backup_to_cloud, record<CloudBackupConfig>("config"));
    r.add("download_cloud_backup", &download_cloud_backup, text("url"), text("filename"),
          record<CloudBackupConfig>("config"));
    r.add("get_connected_devices", &get_connected_devices);
    r.add("disconnect_device", &disconnect_device, text("deviceId"));
}

}  // namespace pos::commands::settings
