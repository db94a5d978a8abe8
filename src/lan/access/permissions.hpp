// The bridge's permission rules: one table of every command name a device may send, with the
// keys each needs (one key, any of several, a rule on the arguments, or none), and the pure
// rules the table and the rows use. The table lists names before their rows exist, so that a
// name is refused from the first day and answers 404 once allowed until its row lands; the
// bridge refuses to start a row whose name is not here (check_bridge_rows). The router asks the
// same table for a route's command keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "lan/http_types.hpp"

namespace pos::lan::access {

// What one command needs: every all_of key and, when any_of is not empty, one of its keys.
// Both empty: a valid session is enough. nobody: no keys suffice, not even "*" (a name the
// table does not list).
struct PermissionRequirement {
    std::vector<std::string_view> all_of;
    std::vector<std::string_view> any_of;
    bool nobody = false;
    // A staff session only: the shared guest account is refused whatever its keys.
    bool staff = false;

    bool empty() const { return all_of.empty() && any_of.empty() && !nobody && !staff; }
    bool operator==(const PermissionRequirement&) const = default;
};

PermissionRequirement single_permission(std::string_view key);

// The table's requirement of a name (compared byte for byte) and the argument value as sent
// (null when the request had none); for a name it does not list, one nobody meets.
PermissionRequirement bridge_required_permissions(std::string_view command, const Json& args);

// Whether the keys satisfy the requirement, each key tested with has_permission.
bool check_permission_sets(const std::vector<std::string>& keys,
                           const PermissionRequirement& requirement);

// The key update_setting needs for the argument "key": the write key of the device settings'
// allow-list, else settings.access (a key the row then refuses).
std::string_view setting_key_permission(const Json& args);

// The product rule: a "service" type (from "data", else the arguments) needs settings.services
// (reading it also appointment.create, for the booking form); other writes inventory.manage or
// settings.services; other reads any of the six list keys.
PermissionRequirement product_command_permissions(const Json& args, bool write);

// The checkout rule: billing.create and billing.collect, and billing.apply_discount for a
// discount amount above 0, a coupon, points used above 0 or an item's discount rate below 1.
PermissionRequirement order_command_permissions(const Json& args);

// Every name the table lists, in byte order.
const std::vector<std::string_view>& bridge_command_names();
// Whether the table lists the name.
bool is_bridge_command(std::string_view name);
// The names the bridge runs without a session: no token is read and no key is asked. "login"
// has no row: sent without a session it is answered as the unknown name it is (404), not
// with a request to log in.
bool runs_without_session(std::string_view name);

}  // namespace pos::lan::access
