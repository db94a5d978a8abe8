// What the LAN service needs of the settings family: the settings getter and the module
// configuration. The settings family is being built in parallel; until its functions are on
// the main line this adapter carries the same rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace pos::lan::settings_adapter {

struct ModuleInfo {
    std::string id;
    std::string label;
    std::string category;
    bool enabled = false;
};

struct ModuleConfig {
    std::vector<ModuleInfo> modules;
    std::string store_name;
    bool mobile_access_enabled = false;
    std::vector<std::string> mobile_phone_modules;
    std::vector<std::string> mobile_tablet_modules;
    std::string mobile_theme;
};

void to_json(OJson& j, const ModuleInfo& m);

// One settings value; nothing when it is missing or cannot be read.
std::optional<std::string> get_setting(const std::string& key);
// Fails only when the database cannot be opened.
Result<ModuleConfig> get_module_config();

}  // namespace pos::lan::settings_adapter
