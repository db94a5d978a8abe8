#include "devices.hpp"

#include "core/clock.hpp"
#include "core/record_json.hpp"
#include "core/session_ends.hpp"
#include "db/read_row.hpp"
#include "db/store.hpp"

namespace pos::commands::settings {

namespace {}  // namespace

POS_RECORD_JSON(ConnectedDevice)

Result<std::vector<ConnectedDevice>> get_connected_devices() {
    auto conn = POS_TRY(db::get_connection());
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
    return true;
}

}  // namespace pos::commands::settings
