/*
 * Reads the settings table afresh on each call, either for one value or for the whole module
 * configuration. The configuration is built on a single connection: stored comma-separated text
 * becomes id lists, and the fixed catalogue is then walked to mark each module on or off.
 */
#include "lan/settings_adapter.hpp"

#include <set>

#include "core/text.hpp"
#include "db/store.hpp"

namespace pos::lan::settings_adapter {

namespace {
struct CatalogueEntry {
    const char* id;
    const char* label;
    const char* category;
};
// The order here is the order of the modules in the configuration.
constexpr CatalogueEntry kCatalogue[] = {
    {"dashboard", "首页仪表盘", "core"},      {"settings", "系统设置", "core"},
    {"customer", "客户管理", "optional"},     {"appointment", "预约管理", "optional"},
    {"billing", "收银结账", "optional"},      {"inventory", "进销存管理", "optional"},
    {"analytics", "数据统计", "optional"},    {"employee", "员工管理", "optional"},
    {"ai_basic", "AI助手(基础)", "optional"}, {"ai_advanced", "AI助手(高级)", "optional"},
    {"backup", "数据安全", "optional"},       {"multi_store", "多门店管理", "optional"},
    {"phone_access", "手机端访问", "mobile"}, {"tablet_access", "平板端访问", "mobile"},
};

// Empty parts are dropped, so "a,,b" gives two ids and an empty value gives none.
std::vector<std::string> split_ids(const std::string& s) {
    std::vector<std::string> out;
    for (auto& part : split(s, ','))
        if (!part.empty()) out.push_back(part);
    return out;
}
}  // namespace

void to_json(OJson& j, const ModuleInfo& m) {
    j = OJson::object();
    j["id"] = m.id;
    j["label"] = m.label;
    j["category"] = m.category;
    j["enabled"] = m.enabled;
}

std::optional<std::string> get_setting(const std::string& key) {
    auto conn = db::get_connection();
    if (!conn) return std::nullopt;
    auto v = conn->query_value<std::string>("SELECT value FROM settings WHERE key = ?1", {key});
    if (!v) return std::nullopt;
    return *v;
}

Result<ModuleConfig> get_module_config() {
    auto conn = POS_TRY(db::get_connection());
    // A failed read turns into empty text, so one bad value leaves the rest of the configuration
    // usable.
    auto read = [&](const char* key) {
        auto v = conn.query_value<std::string>("SELECT value FROM settings WHERE key = ?1", {key});
        return v ? *v : std::string();
    };
    std::string enabled = read("enabled_modules");
    ModuleConfig c;
    c.store_name = read("store_name");
    // Only the exact text "true" grants access; "1" or a missing row leaves it off.
    c.mobile_access_enabled = read("mobile_access_enabled") == "true";
    c.mobile_phone_modules = split_ids(read("mobile_phone_modules"));
    c.mobile_tablet_modules = split_ids(read("mobile_tablet_modules"));
    c.mobile_theme = read("mobile_theme");
    auto ids = split_ids(enabled);
    std::set<std::string> on(ids.begin(), ids.end());
    for (const auto& e : kCatalogue) {
        std::string id = e.id;
        // Tested by id, not by category: with "billing,foo" stored, dashboard, settings and
        // billing are on, and foo is ignored because the catalogue lacks it.
        bool core = id == "dashboard" || id == "settings";
        c.modules.push_back({id, e.label, e.category, core || on.contains(id)});
    }
    return c;
}

}  // namespace pos::lan::settings_adapter
