// Module configuration, the phone and tablet access switch and the first-run flag.
#include <algorithm>

#include "core/clock.hpp"
#include "core/record_json.hpp"
#include "core/session_ends.hpp"
#include "core/text.hpp"
#include "db/store.hpp"
#include "settings.hpp"

namespace pos::commands::settings {

namespace {

// Keeps module choice, device access and the first-run flag as rows of the settings table and
// derives the current state from them. update_modules stores the enabled ids as one
// comma-separated text, and get_module_config splits it again and matches it against this
// catalogue. update_mobile_config writes the access switch before end_device_sessions_if_closed
// reads it back on the same connection, because that stored value decides whether sessions end.
// The order of the entries here is the order of the resulting module list.
constexpr CatalogueModule kCatalogue[] = {
    {"dashboard", "首页仪表盘", "core"},      {"settings", "系统设置", "core"},
    {"customer", "客户管理", "optional"},     {"appointment", "预约管理", "optional"},
    {"billing", "收银结账", "optional"},      {"inventory", "进销存管理", "optional"},
    {"analytics", "数据统计", "optional"},    {"employee", "员工管理", "optional"},
    {"ai_basic", "AI助手(基础)", "optional"}, {"ai_advanced", "AI助手(高级)", "optional"},
    {"backup", "数据安全", "optional"},       {"multi_store", "多门店管理", "optional"},
    {"phone_access", "手机端访问", "mobile"}, {"tablet_access", "平板端访问", "mobile"},
};

// The value of one key on the command's connection; any failure reads as the empty text.
std::string read_module_setting_row(db::Connection& conn, std::string_view key) {
    auto v = conn.query_value<std::string>("SELECT value FROM settings WHERE key = ?1", {key});
    return v ? std::move(*v) : std::string();
}

// Keeps a failed read apart from a value; check_onboarding decides what a failure means.
Result<std::string> read_onboarding_row(db::Connection& conn) {
    return conn.query_value<std::string>(
        "SELECT value FROM settings WHERE key = 'onboarding_completed'");
}

}  // namespace

std::span<const CatalogueModule> module_catalogue() {
    return kCatalogue;
}

std::vector<ModuleInfo> build_module_list(std::span<const CatalogueModule> catalogue,
                                          std::span<const std::string_view> core,
                                          const std::vector<std::string>& enabled) {
    std::vector<ModuleInfo> out;
    out.reserve(catalogue.size());
    // The loop runs over the catalogue, not over the stored ids, so a stored id unknown to the
    // catalogue vanishes from the result. With only "customer" stored, dashboard, settings and
    // customer are on and the rest are off.
    for (const auto& m : catalogue) {
        bool on = std::find(core.begin(), core.end(), m.id) != core.end() ||
                  std::find(enabled.begin(), enabled.end(), m.id) != enabled.end();
        out.push_back({std::string(m.id), std::string(m.label), std::string(m.category), on});
    }
    return out;
}

std::vector<std::string> split_id_list(std::string_view value) {
    std::vector<std::string> out;
    for (auto& part : split(value, ','))
        if (!part.empty()) out.push_back(std::move(part));
    return out;
}

Status update_modules(std::vector<std::string> module_ids) {
    // Core ids go first, so an empty request still stores "dashboard,settings".
    std::vector<std::string> ids(std::begin(kCoreModules), std::end(kCoreModules));
    for (auto& id : module_ids) {
        // Skips core ids sent by the caller, as they are already in front: billing and dashboard
        // become "dashboard,settings,billing".
        if (std::find(std::begin(kCoreModules), std::end(kCoreModules), id) !=
            std::end(kCoreModules))
            continue;
        ids.push_back(std::move(id));
    }
    return update_setting("enabled_modules", join(ids, ","));
}

Result<ModuleConfig> get_module_config() {
    auto conn = POS_TRY(db::get_connection());
    std::string enabled = read_module_setting_row(conn, "enabled_modules");
    ModuleConfig c;
    c.store_name = read_module_setting_row(conn, "store_name");
    // Only the exact text "true" counts as on.
    c.mobile_access_enabled = read_module_setting_row(conn, "mobile_access_enabled") == "true";
    c.mobile_phone_modules = split_id_list(read_module_setting_row(conn, "mobile_phone_modules"));
    c.mobile_tablet_modules = split_id_list(read_module_setting_row(conn, "mobile_tablet_modules"));
    c.mobile_theme = read_module_setting_row(conn, "mobile_theme");
    c.modules = build_module_list(kCatalogue, kCoreModules, split_id_list(enabled));
    return c;
}

bool mobile_access_open(db::Connection& conn) {
    auto v = conn.query_value<std::string>(
        "SELECT value FROM settings WHERE key = 'mobile_access_enabled'");
    // The test for a missing value must come first, since *v may be read only when there is one.
    return !v || *v == "true";
}

void end_device_sessions_if_closed(db::Connection& conn) {
    if (mobile_access_open(conn)) return;
    // Touches active rows only, so devices disconnected earlier keep their last_seen.
    auto ended = conn.execute(
        "UPDATE connected_devices SET status = 'disconnected', last_seen = ?1 WHERE status = "
        "'active'",
        {now_text()});
    // The notice goes out only after the update succeeded. No single account or device is named;
    // all addresses every session.
    if (ended)
        post_sessions_ended({.account_id = std::nullopt, .device_row = std::nullopt, .all = true});
}

// An argument not given leaves its row alone; with neither given, nothing is written and the
// answer is still true.
Result<bool> update_mobile_config(std::optional<bool> access_enabled,
                                  std::optional<std::string> mobile_theme) {
    auto conn = POS_TRY(db::get_connection());
    std::string now = now_text();
    // These two rows are replaced whole, so their created_at moves with every write.
    if (access_enabled) {
        POS_TRY_CTX(conn.execute("INSERT OR REPLACE INTO settings (key, value, created_at, "
                                 "updated_at) VALUES ('mobile_access_enabled', ?1, ?2, ?2)",
                                 {*access_enabled ? "true" : "false", now}),
                    "更新移动端访问设置失败: ");
        // Must follow the write, because it reads the stored switch. After storing "true" it
        // returns without ending anything.
        end_device_sessions_if_closed(conn);
    }
    if (mobile_theme) {
        POS_TRY_CTX(conn.execute("INSERT OR REPLACE INTO settings (key, value, created_at, "
                                 "updated_at) VALUES ('mobile_theme', ?1, ?2, ?2)",
                                 {*mobile_theme, now}),
                    "更新移动端主题失败: ");
    }
    return true;
}

Result<bool> check_onboarding() {
    auto conn = POS_TRY(db::get_connection());
    auto v = read_onboarding_row(conn);
    // A missing row or failed read means not completed, whereas a failed connection is returned as
    // an error.
    return v && *v == "true";
}

Status complete_onboarding() {
    auto conn = POS_TRY(db::get_connection());
    // Local time like every other settings stamp.
    std::string now = now_text();
    // Repeating the call keeps created_at and only moves updated_at.
    POS_TRY_CTX(conn.execute("INSERT INTO settings (key, value, created_at, updated_at) "
                             "VALUES ('onboarding_completed', 'true', ?1, ?1) "
                             "ON CONFLICT(key) DO UPDATE SET value = 'true', updated_at = ?1",
                             {now}),
                "Failed to save onboarding status: ");
    return ok();
}

}  // namespace pos::commands::settings
