/*
 * Works out the address where phones reach this PC, and lists or ends the device sessions kept in
 * connected_devices. The port passes from the settings table through the parser, which falls back
 * to 5000, into one URL per LAN address. Listing and disconnecting meet only in the table: ending
 * a session changes its row's status and keeps the row, so later listings still select it.
 */
#include "devices.hpp"

#include "core/clock.hpp"
#include "core/record_json.hpp"
#include "core/session_ends.hpp"
#include "db/image_quota.hpp"
#include "db/read_row.hpp"
#include "db/store.hpp"
#include "platform/data_dir.hpp"
#include "platform/net_addresses.hpp"

namespace pos::commands::settings {

namespace {}  // namespace

// One leading "+" is dropped, so a lone "+" ends up empty and is refused; "-" fails the digit
// test.
std::optional<std::uint16_t> parse_api_port(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so v cannot wrap on long input: "65536" reaches 6553, then
        // 65536, and is refused.
        if (v > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(v);
}

std::uint16_t api_port_setting() {
    // A refused store still names its port when it opens as a database (reading a setting
    // writes nothing): its devices then get the refusal's text, not silence on another port.
    auto conn = db::get_connection();
    if (!conn && db::store_refusal()) {
        if (auto dir = platform::user_data_dir())
            conn = db::open_read_only(*dir / db::kStoreFileName);
    }
    if (!conn) return 5000;
    auto v = conn->query_value<std::string>("SELECT value FROM settings WHERE key = 'api_port'");
    if (!v) return 5000;
    // Only unparsable text becomes 5000 here; a stored "0" parses and is returned as 0.
    return parse_api_port(*v).value_or(5000);
}

Result<MobileAccessAddress> get_mobile_access_address() {
    MobileAccessAddress a;
    a.addresses = platform::lan_ipv4_addresses();
    a.port = api_port_setting();
    // With no LAN address the list stays empty, yet the port and disk figures are still filled in.
    for (const auto& address : a.addresses)
        a.urls.push_back("http://" + address + ":" + std::to_string(a.port) + "/m");
    const auto space = db::upload_space();
    a.disk_free_bytes = static_cast<std::int64_t>(space.free_bytes);
    a.uploads_stopped = space.low;
    return a;
}

Result<std::vector<ConnectedDevice>> get_connected_devices() {
    auto conn = POS_TRY(db::get_connection());
    // The LEFT JOINs keep devices whose account or employee is missing; those names are then null.
    auto st = POS_TRY_CTX(
        conn.prepare("SELECT d.id, d.device_name, d.device_type, d.ip_address, "
                     "d.user_account_id, d.employee_id, u.username, e.name AS employee_name, "
                     "d.connected_at, d.last_seen, d.status FROM connected_devices d "
                     "LEFT JOIN user_accounts u ON u.id = d.user_account_id "
                     "LEFT JOIN employees e ON e.id = d.employee_id "
                     "ORDER BY d.connected_at DESC"),
        "查询设备失败: ");
    POS_TRY_CTX(st.bind({}), "读取设备列表失败: ");
    // A row that cannot be read is left out rather than failing the list.
    return st.collect_skip(db::read_row<ConnectedDevice>);
}

Result<bool> disconnect_device(std::string device_id) {
    auto conn = POS_TRY(db::get_connection());
    POS_TRY_CTX(conn.execute("UPDATE connected_devices SET status = 'disconnected', last_seen = "
                             "?1 WHERE id = ?2",
                             {now_text(), device_id}),
                "断开设备失败: ");
    // The device's signaling socket closes with its session.
    post_sessions_ended({.account_id = std::nullopt, .device_row = device_id});
    // True means the UPDATE ran, not that a row matched; a failed UPDATE returns earlier, before
    // the session end is posted.
    return true;
}

}  // namespace pos::commands::settings
