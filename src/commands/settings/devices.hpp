// The phones and tablets that logged in to the LAN service: their session rows, and ending one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::settings {

// One connected_devices row; the session token is never part of it.
struct ConnectedDevice {
    std::string id;
    std::string device_name;
    std::string device_type;
    std::optional<std::string> ip_address;
    std::optional<std::string> user_account_id;
    std::optional<std::string> employee_id;
    std::optional<std::string> username;
    std::optional<std::string> employee_name;
    std::string connected_at;
    std::string last_seen;
    std::string status;

    static constexpr auto fields() {
        using R = ConnectedDevice;
        return std::tuple{field("id", &R::id),
                          field("device_name", &R::device_name),
                          field("device_type", &R::device_type),
                          field("ip_address", &R::ip_address),
                          field("user_account_id", &R::user_account_id),
                          field("employee_id", &R::employee_id),
                          field("username", &R::username),
                          field("employee_name", &R::employee_name),
                          field("connected_at", &R::connected_at),
                          field("last_seen", &R::last_seen),
                          field("status", &R::status)};
    }
};
void to_json(OJson& j, const ConnectedDevice& d);

// Every device row, active and disconnected, newest login first.
Result<std::vector<ConnectedDevice>> get_connected_devices();
// Ends the device's session (also for an unknown or already ended id); its sockets close.
Result<bool> disconnect_device(std::string device_id);

}  // namespace pos::commands::settings
