// Settings, module configuration, the phone access switch, the first-run flag, notifications
// and the built-in industry templates. Other families and the LAN service read settings
// through get_setting and the module configuration readers declared here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::settings {

// ---- settings store ----

// Key -> value of settings rows. The order of its keys carries no meaning.
using SettingsMap = std::map<std::string, std::string>;

// The secret of the cloud backup; only the cloud configuration command reads it, so no reader
// of all settings hands it out.
inline constexpr std::string_view kCloudBackupPasswordKey = "cloud_backup_password";

// The statement of one setting's value (?1 the key), shared with the benchmark in bench/.
inline constexpr const char* kSettingValueSql = "SELECT value FROM settings WHERE key = ?1";

// One setting's value on a connection of its own; nothing when the key is absent or anything
// fails. The caller applies its default.
std::optional<std::string> get_setting(std::string_view key);
// The same read on a connection the caller holds, outside any write transaction of its own.
std::optional<std::string> get_setting(db::Connection& conn, std::string_view key);

// Collects the rows of a started "SELECT key, value FROM settings". Rows whose key or value is
// not text are skipped, a stepping failure ends the collection, and the secret of the cloud
// backup is left out. Never fails.
SettingsMap load_settings_map(db::Statement& rows);

// A fresh map of the pairs; a key given twice keeps the later value.
SettingsMap settings_map_from_pairs(std::span<const std::pair<std::string, std::string>> pairs);

// Every setting but the cloud backup secret.
Result<SettingsMap> get_settings();
// Upserts one key of the settings table with local-time stamps, after check_setting_value;
// created_at is kept for an existing key.
Status update_setting(std::string key, std::string value);

// The settings update_setting writes, one table of each key's value rule and of the permission
// key a device needs for it (read by the LAN bridge's permission rule and by the update_setting
// row alike). The permission key; nothing for a key no device may write.
std::optional<std::string_view> device_setting_write_key(std::string_view key);
// Whether the table holds the key and the value keeps to its rule: unsupported_setting for a
// key outside it, invalid_setting for a value outside its rule.
Status check_setting_value(std::string_view key, std::string_view value);
// "不支持修改的设置项: {key}".
std::string unsupported_setting(std::string_view key);
// "设置值无效: {key}".
std::string invalid_setting(std::string_view key);

// ---- module configuration ----

struct ModuleInfo {
    std::string id;
    std::string label;
    std::string category;
    bool enabled = false;

    static constexpr auto fields() {
        using R = ModuleInfo;
        return std::tuple{field("id", &R::id), field("label", &R::label),
                          field("category", &R::category), field("enabled", &R::enabled)};
    }
};

struct ModuleConfig {
    std::vector<ModuleInfo> modules;
    std::string store_name;
    bool mobile_access_enabled = false;
    std::vector<std::string> mobile_phone_modules;
    std::vector<std::string> mobile_tablet_modules;
    std::string mobile_theme;

    static constexpr auto fields() {
        using R = ModuleConfig;
        return std::tuple{field("modules", &R::modules),
                          field("store_name", &R::store_name),
                          field("mobile_access_enabled", &R::mobile_access_enabled),
                          field("mobile_phone_modules", &R::mobile_phone_modules),
                          field("mobile_tablet_modules", &R::mobile_tablet_modules),
                          field("mobile_theme", &R::mobile_theme)};
    }
};

struct CatalogueModule {
    std::string_view id;
    std::string_view label;
    std::string_view category;
};
// The fixed catalogue of the 14 modules, in display order.
std::span<const CatalogueModule> module_catalogue();
// Always enabled, whatever is stored.
inline constexpr std::string_view kCoreModules[] = {"dashboard", "settings"};

// One entry per catalogue module, enabled when core or in `enabled` (exact comparison).
std::vector<ModuleInfo> build_module_list(std::span<const CatalogueModule> catalogue,
                                          std::span<const std::string_view> core,
                                          const std::vector<std::string>& enabled);
// The non-empty comma-separated parts, untrimmed, in order.
std::vector<std::string> split_id_list(std::string_view value);

Status update_modules(std::vector<std::string> module_ids);
// Fails only when the store cannot be opened; unreadable settings read as empty.
Result<ModuleConfig> get_module_config();

// The LAN logins' access switch on the given connection: open unless `mobile_access_enabled`
// holds something other than "true" (an absent or unreadable key counts as open).
bool mobile_access_open(db::Connection& conn);
// Once the switch is off, every device session ends and their sockets close: a phone logged in
// before keeps nothing.
void end_device_sessions_if_closed(db::Connection& conn);

// ---- phone access switch and first-run flag ----

Result<bool> update_mobile_config(std::optional<bool> access_enabled,
                                  std::optional<std::string> mobile_theme);
Result<bool> check_onboarding();
Status complete_onboarding();

// ---- notifications ----

struct Notification {
    std::string id;
    std::string type;
    std::string title;
    std::string message;
    bool is_read = false;
    std::optional<std::string> related_id;
    std::string created_at;

    static constexpr auto fields() {
        using R = Notification;
        return std::tuple{field("id", &R::id),
                          field("type", &R::type),
                          field("title", &R::title),
                          field("message", &R::message),
                          field("is_read", &R::is_read),
                          field("related_id", &R::related_id),
                          field("created_at", &R::created_at)};
    }
};

// One row of "SELECT id, type, title, message, is_read, related_id, created_at ...", by name.
Result<Notification> read_notification_row(const db::Row& row);

Result<std::vector<Notification>> get_notifications();
Result<Notification> create_notification(std::string title, std::string message,
                                         std::optional<std::string> type,
                                         std::optional<std::string> related_id);
Status delete_notification(std::string id);
Status clear_notifications();
Status mark_notification_read(std::string id);
Status mark_all_notifications_read();

// ---- industry templates ----

struct TemplateService {
    std::string name;
    std::string category;
    double price = 0;
    std::int64_t duration = 0;
};
struct TemplateEmployee {
    std::string name;
    std::string role;
    std::int32_t count = 0;
};
struct TemplateProduct {
    std::string name;
    std::string category;
    double price = 0;
    std::int64_t stock = 0;
};
struct IndustryTemplate {
    std::string id;
    std::string name;
    std::string category;
    std::string description;
    SettingsMap settings;
    std::vector<TemplateService> services;
    std::vector<TemplateEmployee> employees;
    std::vector<TemplateProduct> products;
};
void to_json(OJson& j, const TemplateService& s);
void to_json(OJson& j, const TemplateEmployee& e);
void to_json(OJson& j, const TemplateProduct& p);
void to_json(OJson& j, const IndustryTemplate& t);

// The 13 built-in templates, built anew on every call. Never fails.
Result<std::vector<IndustryTemplate>> get_industry_templates();
// Writes the template's settings, services, staff and goods in one transaction.
Status apply_industry_template(std::string template_id);

}  // namespace pos::commands::settings
