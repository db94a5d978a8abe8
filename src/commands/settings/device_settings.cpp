// The settings that may be written, each with the value it takes and the key a phone or tablet
// needs to change it. A device writes only the keys that name a key, so that it cannot plant
// or overwrite values other parts read with a weaker right than theirs; the desktop writes every
// key of the table, and neither road writes a key outside it or a value outside its rule.
#include <array>
#include <cstdlib>

#include "core/bounds.hpp"
#include "core/text.hpp"
#include "settings.hpp"

namespace pos::commands::settings {

namespace {

// What a value must be. Every value is text: flags "true"/"false", numbers in decimal, times
// "HH:MM", lists comma-separated.
enum class Kind {
    text,    // clean text of at most max characters
    name,    // a name: not blank, at most max characters
    flag,    // "true" or "false"
    number,  // a finite decimal number within min..max
    whole,   // a whole decimal number within min..max
    time,    // "HH:MM", 00:00 to 23:59
    image,   // empty, or a data: URL of an image of at most max characters
    phone,   // empty, or a phone number (bounds::phone)
};

struct SettingRule {
    std::string_view key;
    std::string_view permission;  // empty: the store PC alone writes it
    Kind kind;
    double min = 0;
    double max = 0;  // the ceiling of a number, or of a text's characters
};

constexpr std::string_view kStoreInfo = "settings.store_info";
constexpr std::string_view kPrinter = "settings.printer";
constexpr std::string_view kBackup = "settings.backup";
constexpr std::string_view kSystem = "settings.system";
constexpr std::string_view kMobile = "settings.mobile_access";
constexpr std::string_view kMemberLevels = "settings.member_levels";
constexpr std::string_view kAccess = "settings.access";
constexpr std::string_view kDesktopOnly = "";

constexpr double kName = static_cast<double>(bounds::kNameMax);
constexpr double kText = static_cast<double>(bounds::kTextMax);
constexpr double kHoursMax = 24 * 366;  // an interval in hours: at most once a year

constexpr std::array kSettings{
    // The store's own data.
    SettingRule{"store_name", kStoreInfo, Kind::name, 0, kName},
    SettingRule{"store_logo", kStoreInfo, Kind::image, 0, 5'000'000},
    SettingRule{"store_phone", kStoreInfo, Kind::phone},
    SettingRule{"store_address", kStoreInfo, Kind::text, 0, 200},
    SettingRule{"industry_type", kStoreInfo, Kind::text, 0, kName},
    SettingRule{"store_description", kStoreInfo, Kind::text, 0, kText},
    SettingRule{"business_hours_start", kStoreInfo, Kind::time},
    SettingRule{"business_hours_end", kStoreInfo, Kind::time},
    // Receipts and the printer.
    SettingRule{"auto_print", kPrinter, Kind::flag},
    SettingRule{"paper_width", kPrinter, Kind::text, 0, 20},
    SettingRule{"printer_model", kPrinter, Kind::text, 0, 200},
    SettingRule{"print_receipt", kPrinter, Kind::flag},
    SettingRule{"receipt_header", kPrinter, Kind::text, 0, 500},
    SettingRule{"receipt_footer", kPrinter, Kind::text, 0, 500},
    // Backups, local and in the cloud. The backup folder is chosen on the store PC only: a
    // device would point it at any folder of the machine.
    SettingRule{"auto_backup", kBackup, Kind::flag},
    SettingRule{"auto_backup_interval_hours", kBackup, Kind::whole, 1, kHoursMax},
    SettingRule{"backup_path", kDesktopOnly, Kind::text, 0, 4096},
    SettingRule{"cloud_backup_url", kBackup, Kind::text, 0, kText},
    SettingRule{"cloud_backup_auto", kBackup, Kind::flag},
    SettingRule{"cloud_backup_provider", kBackup, Kind::text, 0, kName},
    SettingRule{"cloud_backup_username", kBackup, Kind::text, 0, 200},
    // Named so that the device's permission rule asks the backup key; the writer itself refuses
    // it on both roads, since only the cloud configuration stores it, sealed.
    SettingRule{"cloud_backup_password", kBackup, Kind::text, 0, 200},
    SettingRule{"cloud_backup_interval", kBackup, Kind::whole, 1, kHoursMax},
    // The program itself: modules, the set-up, the network service, AI and SMS.
    SettingRule{"enabled_modules", kSystem, Kind::text, 0, kText},
    SettingRule{"onboarding_completed", kSystem, Kind::flag},
    SettingRule{"api_port", kSystem, Kind::whole, 1024, 65535},
    SettingRule{"enable_mdns", kSystem, Kind::flag},
    SettingRule{"enable_ai", kSystem, Kind::flag},
    SettingRule{"ai_provider", kSystem, Kind::text, 0, kName},
    SettingRule{"ai_api_url", kSystem, Kind::text, 0, kText},
    SettingRule{"ai_model", kSystem, Kind::text, 0, 200},
    SettingRule{"enable_sms", kSystem, Kind::flag},
    // Phone and tablet access.
    SettingRule{"mobile_access_enabled", kMobile, Kind::flag},
    SettingRule{"mobile_theme", kMobile, Kind::text, 0, kName},
    SettingRule{"mobile_phone_modules", kMobile, Kind::text, 0, kText},
    SettingRule{"mobile_tablet_modules", kMobile, Kind::text, 0, kText},
    SettingRule{"mobile_access_password", kMobile, Kind::text, 0, 200},
    // Membership points: how many a unit of money earns, and what the store calls them.
    SettingRule{"points_rate", kMemberLevels, Kind::number, 0, 100},
    SettingRule{"points_name", kMemberLevels, Kind::name, 0, 20},
    // Everyday settings.
    SettingRule{"currency", kAccess, Kind::text, 0, 10},
    SettingRule{"tax_rate", kAccess, Kind::number, 0, 100},
    SettingRule{"business_hours", kAccess, Kind::text, 0, kName},
    SettingRule{"appointment_interval", kAccess, Kind::whole, 1, 24 * 60},
};

const SettingRule* find_rule(std::string_view key) {
    for (const auto& r : kSettings)
        if (r.key == key) return &r;
    return nullptr;
}

// A plain decimal: an optional "-", digits, at most one "." inside the digits. No exponent, no
// sign "+", no spaces, so that what is stored reads back the same everywhere.
std::optional<double> decimal(std::string_view v) {
    std::size_t i = v.starts_with('-') ? 1 : 0;
    bool digits = false, dot = false;
    for (std::size_t k = i; k < v.size(); ++k) {
        if (v[k] >= '0' && v[k] <= '9')
            digits = true;
        else if (v[k] == '.' && !dot && digits && k + 1 < v.size())
            dot = true;
        else
            return std::nullopt;
    }
    if (!digits || v.size() > 32) return std::nullopt;
    return std::strtod(std::string(v).c_str(), nullptr);
}

bool holds(const SettingRule& r, std::string_view v) {
    switch (r.kind) {
        case Kind::text:
            return bounds::clean_text(v, static_cast<std::size_t>(r.max));
        case Kind::name:
            return bounds::clean_text(v, static_cast<std::size_t>(r.max)) &&
                   !trim_unicode(v).empty();
        case Kind::flag:
            return v == "true" || v == "false";
        case Kind::number:
        case Kind::whole: {
            auto n = decimal(v);
            if (!n || *n < r.min || *n > r.max) return false;
            return r.kind == Kind::number || v.find('.') == std::string_view::npos;
        }
        case Kind::time:
            return v.size() == 5 && v[2] == ':' && v[0] >= '0' && v[0] <= '2' && v[1] >= '0' &&
                   v[1] <= '9' && (v[0] < '2' || v[1] <= '3') && v[3] >= '0' && v[3] <= '5' &&
                   v[4] >= '0' && v[4] <= '9';
        case Kind::image:
            return v.empty() || (v.starts_with("data:image/") &&
                                 bounds::clean_text(v, static_cast<std::size_t>(r.max)));
        case Kind::phone:
            return v.empty() || bounds::phone(v);
    }
    return false;
}

}  // namespace

std::optional<std::string_view> device_setting_write_key(std::string_view key) {
    const SettingRule* r = find_rule(key);
    if (!r || r->permission.empty()) return std::nullopt;
    return r->permission;
}

Status check_setting_value(std::string_view key, std::string_view value) {
    const SettingRule* r = find_rule(key);
    if (!r) return fail(unsupported_setting(key));
    // A phone is refused with what a phone must be, as the forms say it.
    if (!holds(*r, value))
        return fail(r->kind == Kind::phone ? bounds::kPhoneRefusal : invalid_setting(key));
    return ok();
}

std::string unsupported_setting(std::string_view key) {
    return "不支持修改的设置项: " + std::string(key);
}

std::string invalid_setting(std::string_view key) {
    return "设置值无效: " + std::string(key);
}

}  // namespace pos::commands::settings
