// Command entries of the settings family, each with its face on the LAN bridge as a suffix.
#include "cloud_backup.hpp"
#include "devices.hpp"
#include "dispatch/registry.hpp"
#include "settings.hpp"

namespace pos::commands::settings {

namespace {

// {"success": flag}: the flag the implementation answers.
Json success_flag(Json value) {
    return Json{{"success", value.is_boolean() ? value.get<bool>() : false}};
}

// A device writes only the settings of the allow-list; the desktop writes any key.
Status update_setting_for(const dispatch::Caller& c, std::string key, std::string value) {
    if (c.on_lan() && !device_setting_write_key(key)) return fail(unsupported_setting(key));
    return update_setting(std::move(key), std::move(value));
}

// A device's cloud transfers work only against the stored server (its password stays bound to
// it); the desktop names any server.
Result<std::string> test_cloud_connection_for(const dispatch::Caller& c, CloudBackupConfig config) {
    if (c.on_lan()) POS_TRY(check_device_cloud_target(config));
    return test_cloud_connection(std::move(config));
}
Result<std::vector<CloudBackupEntry>> list_cloud_backups_for(const dispatch::Caller& c,
                                                             CloudBackupConfig config) {
    if (c.on_lan()) POS_TRY(check_device_cloud_target(config));
    return list_cloud_backups(std::move(config));
}
Result<std::string> upload_backup_to_cloud_for(const dispatch::Caller& c,
                                               CloudBackupConfig config) {
    if (c.on_lan()) POS_TRY(check_device_cloud_target(config));
    return upload_backup_to_cloud(std::move(config));
}
Result<std::string> download_cloud_backup_for(const dispatch::Caller& c, std::string url,
                                              std::string filename, CloudBackupConfig config) {
    if (c.on_lan()) POS_TRY(check_device_cloud_target(config, &url));
    return download_cloud_backup(std::move(url), std::move(filename), std::move(config));
}

}  // namespace

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    r.add("get_settings", &get_settings).lan_query().key("settings.access").reads();
    // A key or value not given would write an empty setting: the LAN refuses it.
    r.add("update_setting", &update_setting_for, caller(), text("key").lan_keys("key").required(),
          text("value").lan_keys("value").required())
        .lan(LanReply::ok)
        .keys_by("update_setting")
        .writes();
    // A missing list would switch every module off.
    r.add("update_modules", &update_modules, texts("moduleIds").lan_keys("module_ids").required())
        .lan(LanReply::ok)
        .key("settings.system")
        .writes();
    r.add("get_module_config", &get_module_config)
        .lan(LanReply::value_fail)
        .key("settings.system")
        .reads();
    r.add("update_mobile_config", &update_mobile_config, opt_flag("accessEnabled"),
          opt_text("mobileTheme"))
        .lan(LanReply::shaped(&success_flag, LanReply::Fail::fail))
        .key("settings.mobile_access")
        .writes();
    r.add("check_onboarding", &check_onboarding).lan(LanReply::value).session_only().reads();
    r.add("complete_onboarding", &complete_onboarding)
        .lan(LanReply::ok)
        .key("settings.system")
        .writes();
    r.add("get_industry_templates", &get_industry_templates)
        .lan(LanReply::value_fail)
        .key("settings.store_info")
        .reads();
    r.add("apply_industry_template", &apply_industry_template, text("templateId"))
        .lan(LanReply::ok)
        .key("settings.store_info")
        .writes();
    r.add("get_notifications", &get_notifications).lan(LanReply::value).session_only().reads();
    r.add("create_notification", &create_notification, text("title").lan_keys("title"),
          text("message").lan_keys("message"), opt_text("type").lan_keys("type"),
          opt_text("relatedId").lan_keys("relatedId", "related_id"))
        .lan(LanReply::value)
        .key("settings.system")
        .writes();
    // Writes for the store's staff: the shared guest account only reads.
    r.add("mark_notification_read", &mark_notification_read, text("id"))
        .lan(LanReply::ok)
        .staff_only()
        .writes();
    r.add("mark_all_notifications_read", &mark_all_notifications_read)
        .lan(LanReply::ok)
        .staff_only()
        .writes();
    r.add("delete_notification", &delete_notification, text("id"))
        .lan(LanReply::ok)
        .key("settings.system")
        .writes();
    r.add("clear_notifications", &clear_notifications)
        .lan(LanReply::ok)
        .key("settings.system")
        .writes();
    // The transfers wait up to 120 s on the server: the LAN runs them on its slow pool.
    const auto config = record<CloudBackupConfig>("config");
    const auto message = LanReply::with_data("message");
    r.add("get_cloud_backup_config", &get_cloud_backup_config)
        .lan(LanReply::value)
        .key("settings.backup")
        .reads();
    r.add("test_cloud_connection", &test_cloud_connection_for, caller(), config)
        .lan(message)
        .lan_slow()
        .key("settings.backup")
        .reads();
    r.add("list_cloud_backups", &list_cloud_backups_for, caller(), config)
        .lan(LanReply::with_data("files", LanReply::Fail::err))
        .lan_slow()
        .key("settings.backup")
        .reads();
    r.add("upload_backup_to_cloud", &upload_backup_to_cloud_for, caller(), config)
        .lan(message)
        .lan_slow()
        .key("settings.backup")
        .writes();
    r.add("download_cloud_backup", &download_cloud_backup_for, caller(), text("url"),
          text("filename"), config)
        .lan(message)
        .lan_slow()
        .key("settings.backup")
        .writes();
    r.add("get_connected_devices", &get_connected_devices)
        .lan(LanReply::value_fail)
        .key("settings.mobile_access")
        .reads();
    // The store PC's own addresses are shown on the PC only.
    r.add("get_mobile_access_address", &get_mobile_access_address);
    r.add("disconnect_device", &disconnect_device, text("deviceId"))
        .lan(LanReply::shaped(&success_flag, LanReply::Fail::fail))
        .key("settings.mobile_access")
        .writes();
}

}  // namespace pos::commands::settings
