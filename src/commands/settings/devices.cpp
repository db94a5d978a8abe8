#include "devices.hpp"

#include "core/clock.hpp"
#include "core/session_ends.hpp"
#include "db/store.hpp"

namespace pos::commands::settings {

namespace {

template <class J>
void device_json(J& j, const ConnectedDevice& d) {
    j = J::object();
    j["id"] = d.id;
    j["device_name"] = d.device_name;
    j["device_type"] = d.device_type;
    j["ip_address"] = d.ip_address ? J(*d.ip_address) : J(nullptr);
    j["user_account_id"] = d.user_account_id ? J(*d.user_account_id) : J(nullptr);
    j["employee_id"] = d.employee_id ? J(*d.employee_id) : J(nullptr);
    j["username"] = d.username ? J(*d.username) : J(nullptr);
    j["employee_name"] = d.employee_name ? J(*d.employee_name) : J(nullptr);
    j["connected_at"] = d.connected_at;
    j["last_seen"] = d.last_seen;
    j["status"] = d.status;
}

}  // namespace

void to_json(OJson& j, const ConnectedDevice& d) {
    device_json(j, d);
}
void to_json(Json& j, const ConnectedDevice& d) {
    device_json(j, d);
}

Result<ConnectedDevice> read_connected_device_row(const db::Row& row) {
    ConnectedDevice d;
    d.id = POS_TRY(row.text("id"));
    d.device_name = POS_TRY(row.text("device_name"));
    d.device_type = POS_TRY(row.text("device_type"));
    d.ip_address = POS_TRY(row.opt_text("ip_address"));
    d.user_account_id = POS_TRY(row.opt_text("user_account_id"));
    d.employee_id = POS_TRY(row.opt_text("employee_id"));
    d.username = POS_TRY(row.opt_text("username"));
    d.employee_name = POS_TRY(row.opt_text("employee_name"));
    d.connected_at = POS_TRY(row.text("connected_at"));
    d.last_seen = POS_TRY(row.text("last_seen"));
    d.status = POS_TRY(row.text("status"));
    return d;
}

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
    return st.collect_skip(read_connected_device_row);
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
