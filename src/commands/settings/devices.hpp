// The phones and tablets that logged in to the LAN service: their session rows, and ending one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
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

// Where phones open the web interface: this PC's network addresses and the LAN service's port
// (setting `api_port`), and the address of the phone pages on each; and whether the devices'
// uploads stopped because the data folder's disk is nearly full.
struct MobileAccessAddress {
    std::vector<std::string> addresses;
    std::int64_t port = 5000;
    std::vector<std::string> urls;  // "http://{address}:{port}/m"
    // The data folder's disk: its free bytes, and whether uploads stopped for lack of them.
    std::int64_t disk_free_bytes = 0;
    bool uploads_stopped = false;

    static constexpr auto fields() {
        using R = MobileAccessAddress;
        return std::tuple{field("addresses", &R::addresses), field("port", &R::port),
                          field("urls", &R::urls), field("disk_free_bytes", &R::disk_free_bytes),
                          field("uploads_stopped", &R::uploads_stopped)};
    }
};
Result<MobileAccessAddress> get_mobile_access_address();

// The setting `api_port` as the LAN service binds it: an unsigned decimal number up to 65535
// with an optional "+"; anything else (or no setting) is 5000.
std::optional<std::uint16_t> parse_api_port(std::string_view text);
std::uint16_t api_port_setting();

// Every device row, active and disconnected, newest login first.
Result<std::vector<ConnectedDevice>> get_connected_devices();
// Ends the device's session (also for an unknown or already ended id); its sockets close.
Result<bool> disconnect_device(std::string device_id);

}  // namespace pos::commands::settings
