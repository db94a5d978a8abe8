// Inventory statistics and low-stock alerts; read only.
#include "commands/inventory/inventory.hpp"
#include "commands/inventory/rows.hpp"
#include "core/clock.hpp"
#include "db/store.hpp"

namespace pos::commands::inventory {

Result<InventoryStats> get_inventory_stats() {
    auto conn = POS_TRY(db::get_connection());
    // Today as the half-open range of its time texts: the same rows as a date prefix match,
    // and the range can use the ledger's created_at index.
    DateTime today = now_local();
    today.hour = today.minute = today.second = 0;
    std::string from = today.date_text();
    std::string to = today.plus_days(1).date_text();
    // "+type" keeps the planner off the type index, which holds a fifth of the ledger per
    // kind, so that it walks the one day of the created_at index instead.
    // Each counter stands alone: one that cannot be read is 0.
    auto count = [&](std::string_view sql, std::initializer_list<db::Param> params) {
        return conn.query_value<std::int64_t>(sql, params).value_or(0);
    };
    InventoryStats s;
    s.today_in = count(
        "SELECT COUNT(*) FROM inventory_records WHERE +type = 'in' AND created_at >= ?1 AND "
        "created_at < ?2",
        {from, to});
    s.today_out = count(
        "SELECT COUNT(*) FROM inventory_records WHERE +type = 'out' AND created_at >= ?1 AND "
        "created_at < ?2",
        {from, to});
    s.total_products =
        count("SELECT COUNT(*) FROM products WHERE is_active = 1 AND type != 'service'", {});
    s.low_stock_count = count(
        "SELECT COUNT(*) FROM products WHERE is_active = 1 AND type != 'service' AND "
        "stock_quantity <= low_stock_threshold",
        {});
    return s;
}

std::string_view inventory_alerts_sql() {
    return "SELECT id AS product_id, name AS product_name, sku, stock_quantity AS current_stock, "
           "low_stock_threshold AS threshold, low_stock_threshold - stock_quantity AS shortage, "
           "category, type FROM products WHERE is_active = 1 AND stock_quantity <= "
           "low_stock_threshold AND type IN ('product', 'consumable') ORDER BY shortage DESC";
}

Result<std::vector<InventoryAlert>> get_inventory_alerts() {
    auto conn = POS_TRY(db::get_connection());
    auto st = POS_TRY_CTX(conn.prepare(inventory_alerts_sql()), "Failed to prepare alerts query: ");
    // Nothing is bound; the statement starts at its first step, while its rows are collected.
    return POS_TRY_CTX(st.collect(db::read_row<InventoryAlert>),
                       "Failed to collect inventory alerts: ");
}

Result<Json> get_inventory_suggestions() {
    return Json::array();
}

}  // namespace pos::commands::inventory
