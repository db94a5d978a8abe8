// Which settings a phone or tablet may change, and the key each change needs. The desktop
// writes any key; a device only the store's known settings, so that a device cannot plant
// keys that other parts read (or overwrite them) with a weaker right than theirs.
#include <array>
#include <utility>

#include "settings.hpp"

namespace pos::commands::settings {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

constexpr std::string_view kStoreInfo = "settings.store_info";
constexpr std::string_view kPrinter = "settings.printer";
constexpr std::string_view kBackup = "settings.backup";
constexpr std::string_view kSystem = "settings.system";
constexpr std::string_view kMobile = "settings.mobile_access";
constexpr std::string_view kMemberLevels = "settings.member_levels";
constexpr std::string_view kAccess = "settings.access";

constexpr std::array kDeviceSettings{
    // The store's own data.
    Pair{"store_name", kStoreInfo},
    Pair{"store_logo", kStoreInfo},
    Pair{"store_phone", kStoreInfo},
    Pair{"store_address", kStoreInfo},
    Pair{"industry_type", kStoreInfo},
    Pair{"store_description", kStoreInfo},
    Pair{"business_hours_start", kStoreInfo},
    Pair{"business_hours_end", kStoreInfo},
    // Receipts and the printer.
    Pair{"auto_print", kPrinter},
    Pair{"paper_width", kPrinter},
    Pair{"printer_model", kPrinter},
    Pair{"print_receipt", kPrinter},
    Pair{"receipt_header", kPrinter},
    Pair{"receipt_footer", kPrinter},
    // Backups, local and in the cloud. The backup folder is chosen on the store PC only: a
    // device would point it at any folder of the machine.
    Pair{"auto_backup", kBackup},
    Pair{"auto_backup_interval_hours", kBackup},
    Pair{"cloud_backup_url", kBackup},
    Pair{"cloud_backup_auto", kBackup},
    Pair{"cloud_backup_provider", kBackup},
    Pair{"cloud_backup_username", kBackup},
    Pair{"cloud_backup_password", kBackup},
    Pair{"cloud_backup_interval", kBackup},
    // The program itself: modules, the set-up, the network service, AI and SMS.
    Pair{"enabled_modules", kSystem},
    Pair{"onboarding_completed", kSystem},
    Pair{"api_port", kSystem},
    Pair{"enable_mdns", kSystem},
    Pair{"enable_ai", kSystem},
    Pair{"ai_provider", kSystem},
    Pair{"ai_api_url", kSystem},
    Pair{"ai_model", kSystem},
    Pair{"enable_sms", kSystem},
    // Phone and tablet access.
    Pair{"mobile_access_enabled", kMobile},
    Pair{"mobile_theme", kMobile},
    Pair{"mobile_phone_modules", kMobile},
    Pair{"mobile_tablet_modules", kMobile},
    Pair{"mobile_access_password", kMobile},
    // Membership points.
    Pair{"points_rate", kMemberLevels},
    Pair{"points_name", kMemberLevels},
    // Everyday settings.
    Pair{"currency", kAccess},
    Pair{"tax_rate", kAccess},
    Pair{"business_hours", kAccess},
    Pair{"appointment_interval", kAccess},
};

}  // namespace

std::optional<std::string_view> device_setting_write_key(std::string_view key) {
    for (const auto& [k, permission] : kDeviceSettings)
        if (k == key) return permission;
    return std::nullopt;
}

std::string unsupported_setting(std::string_view key) {
    return "不支持修改的设置项: " + std::string(key);
}

}  // namespace pos::commands::settings
