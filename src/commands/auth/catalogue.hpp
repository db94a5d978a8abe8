// The fixed vocabulary of rights: 15 modules and 63 permission keys with their Chinese labels,
// defined here and never stored. Every key the system grants, stores in a template or checks
// is one of these.
#pragma once

#include <string>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"

namespace pos::commands::auth {

struct PermissionItem {
    std::string key;
    std::string label;

    static constexpr auto fields() {
        return std::tuple{field("key", &PermissionItem::key),
                          field("label", &PermissionItem::label)};
    }
};

struct PermissionModule {
    std::string module_id;
    std::string module_label;
    std::vector<PermissionItem> permissions;

    static constexpr auto fields() {
        return std::tuple{field("module_id", &PermissionModule::module_id),
                          field("module_label", &PermissionModule::module_label),
                          field("permissions", &PermissionModule::permissions)};
    }
};

// The catalogue in its fixed order.
const std::vector<PermissionModule>& permission_catalogue();

// admin_get_permission_tree: the whole catalogue; opens no connection and never fails.
Result<std::vector<PermissionModule>> admin_get_permission_tree();

}  // namespace pos::commands::auth
