// The bridge's permission rules: the requirement a LAN row's key statement gives
// (dispatch::LanFace::Keys, said on the row with .key(...) and the like), the argument rules a
// row names with .keys_by(name), the few names answered without a row, and the pure rules that
// check a caller's keys. A name with no row and no line here, or a row that says no keys, runs
// for nobody; the bridge refuses to start such a row (check_bridge_rows). The router asks the
// same rows for a route's command keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "dispatch/lan_face.hpp"
#include "lan/http_types.hpp"

namespace pos::lan::access {

// What one command needs: every all_of key and, when any_of is not empty, one of its keys.
// Both empty: a valid session is enough. nobody: no keys suffice, not even "*" (a name no row
// or line here gives keys).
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

// The requirement of a row's key statement for the argument value as sent (null when the
// request had none): its keys, its argument rule's, a session alone or a staff session; one
// nobody meets for a statement key_statement_problem refuses.
PermissionRequirement row_permissions(const dispatch::LanFace::Keys& keys, const Json& args);
// What is wrong with a row's key statement, as the end of a sentence after the row's name: none
// said (" has a LAN face but no permission rule"), an argument rule there is not, or keys said
// in more than one way (keys_by beside keys, a session alone beside keys).
std::optional<std::string> key_statement_problem(const dispatch::LanFace::Keys& keys);

// The requirement of a name (compared byte for byte) as the bridge and the router ask it: its
// LAN row's, else its line among the names answered without a row; for any other name, one
// nobody meets.
PermissionRequirement bridge_required_permissions(std::string_view command, const Json& args);

// Whether the keys satisfy the requirement, each key tested with has_permission.
bool check_permission_sets(const std::vector<std::string>& keys,
                           const PermissionRequirement& requirement);

// The argument rules a row names with .keys_by(name): "update_setting"
// (setting_key_permission), "product_read" and "product_write" (product_command_permissions),
// "order" (order_command_permissions).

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

// Every name that has keys: the LAN rows that say them and the names answered without a row,
// in byte order.
const std::vector<std::string_view>& bridge_command_names();
// Whether a name has keys (bridge_command_names holds it).
bool is_bridge_command(std::string_view name);
// Whether a name is one of those answered without a row (a bridge query of its own).
bool is_rowless_bridge_command(std::string_view name);
// The names the bridge runs without a session: no token is read and no key is asked. "login"
// has no row: sent without a session it is answered as the unknown name it is (404), not
// with a request to log in.
bool runs_without_session(std::string_view name);

}  // namespace pos::lan::access
