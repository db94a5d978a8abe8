// Roles, which double as permission templates: the list with every permission row, create,
// rename or describe, delete; and the two writers of what a role grants: legacy module flags
// and the template (permission keys and data scopes kept under the role id).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/auth/access.hpp"
#include "commands/auth/operation_log.hpp"
#include "core/decode.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"

namespace pos::commands::auth {

// The four flags of one module row; read from an object with any of the four keys or from an
// array of exactly four values, each true, false or null (unset, stored as 0).
struct PermissionFlags {
    std::optional<bool> can_view;
    std::optional<bool> can_create;
    std::optional<bool> can_edit;
    std::optional<bool> can_delete;

    static constexpr std::string_view record_name = "PermissionFlags";
    static constexpr auto fields() {
        return std::tuple{decode::field("can_view", &PermissionFlags::can_view),
                          decode::field("can_create", &PermissionFlags::can_create),
                          decode::field("can_edit", &PermissionFlags::can_edit),
                          decode::field("can_delete", &PermissionFlags::can_delete)};
    }
};

// One role_permissions row: a module id or permission key and its flags.
struct ModuleFlags {
    std::string module_id;
    PermissionFlags flags;

    static constexpr auto fields() {
        return std::tuple{field("module_id", &ModuleFlags::module_id),
                          field("flags", &ModuleFlags::flags)};
    }
};

// Every role_permissions row of a role, written as one object from module id to flags.
struct RolePermissions {
    std::vector<ModuleFlags> rows;
};

void to_json(OJson& j, const RolePermissions& p);

struct Role {
    std::string id;
    std::string name;
    std::optional<std::string> description;
    RolePermissions permissions;
    bool is_system = false;
    std::string created_at;

    static constexpr auto fields() {
        return std::tuple{field("id", &Role::id),
                          field("name", &Role::name),
                          field("description", &Role::description),
                          field("permissions", &Role::permissions).loaded(),
                          field("is_system", &Role::is_system),
                          field("created_at", &Role::created_at)};
    }
};

Result<std::vector<Role>> admin_get_roles();
Result<std::string> admin_create_role(const Actor& by, std::string name,
                                      std::optional<std::string> description);
// Changes the given fields together or not at all.
Status admin_update_role(const Actor& by, std::string id, std::optional<std::string> name,
                         std::optional<std::string> description);
// Refuses system roles, unknown ids and roles that accounts still use.
Status admin_delete_role(const Actor& by, std::string id);

// Replaces every row of the role with one module row per map entry. Like the template below,
// it gives only keys the caller holds.
Status admin_set_role_permissions(const dispatch::Caller& caller, std::string role_id,
                                  std::map<std::string, PermissionFlags> permissions);
// Replaces every row of the role with one template-key row per distinct trimmed key, and its
// template scopes with the given scopes laid over the defaults.
Status admin_set_role_template_permissions(const dispatch::Caller& caller, std::string role_id,
                                           std::vector<std::string> permission_keys,
                                           ScopeMap data_scopes);

}  // namespace pos::commands::auth
