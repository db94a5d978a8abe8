// The consumables that one performance of a service uses up.
#include "commands/inventory/inventory.hpp"
#include "commands/inventory/rows.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/store.hpp"

namespace pos::commands::inventory {

Result<std::vector<ServiceConsumable>> get_service_consumables(std::string service_id) {
    auto conn = POS_TRY(db::get_connection());
    // The inner join leaves out links whose product row is gone, but deactivated consumables stay
    // in, marked by consumable_active. A NULL stock reads as 0. Links with equal created_at fall
    // back to rowid, which keeps the order in which set_service_consumables inserted them.
    auto st = POS_TRY_CTX(
        conn.prepare(
            "SELECT sc.id, sc.service_id, sc.consumable_id, p.name AS consumable_name, "
            "sc.quantity, sc.created_at, COALESCE(p.stock_quantity, 0) AS consumable_stock, "
            "p.is_active AS consumable_active FROM service_consumables sc JOIN products p ON "
            "sc.consumable_id = p.id WHERE sc.service_id = ?1 ORDER BY sc.created_at ASC, "
            "sc.rowid ASC"),
        "Failed to prepare query: ");
    POS_TRY_CTX(st.bind({service_id}), "Failed to query service consumables: ");
    // All or nothing: the services tab saves the list it shows, so a shortened list would
    // drop links.
    return POS_TRY_CTX(st.collect(db::read_row<ServiceConsumable>),
                       "Failed to collect service consumables: ");
}

// Replaces the service's whole list: the links left afterwards are exactly those passed in, and an
// empty list clears them. Quantities are checked before a connection is opened.
Status set_service_consumables(std::string service_id,
                               std::vector<ServiceConsumableInput> consumables) {
    // A service uses at least one of each consumable it names.
    for (const auto& item : consumables)
        if (!bounds::count(item.quantity, 1)) return fail("耗材用量无效");
    auto conn = POS_TRY(db::get_connection());
    auto services = POS_TRY_CTX(
        conn.query_value<std::int64_t>(
            "SELECT COUNT(*) FROM products WHERE id = ?1 AND type = 'service'", {service_id}),
        "Failed to verify service: ");
    if (services == 0) return fail("服务项目不存在");

    // Clearing and refilling share one transaction, so a return before the commit, for a refused
    // consumable or a failed insert, leaves the old list in place.
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    POS_TRY_CTX(conn.execute("DELETE FROM service_consumables WHERE service_id = ?1", {service_id}),
                "Failed to clear old consumables: ");
    for (const auto& item : consumables) {
        // Each entry must be an active product or consumable, which keeps services out of the
        // list. One entry that fails refuses the whole list, and the message names its id.
        auto found =
            POS_TRY_CTX(conn.query_value<std::int64_t>(
                            "SELECT COUNT(*) FROM products WHERE id = ?1 AND type IN ('product', "
                            "'consumable') AND is_active = 1",
                            {item.consumable_id}),
                        "Failed to verify consumable: ");
        if (found == 0) return fail("耗材不存在或已停用: " + item.consumable_id);
        // Every save gives the links new ids and times, so a link's id does not outlast the next
        // save. An entry without a quantity is stored as 1.
        POS_TRY_CTX(
            conn.execute("INSERT INTO service_consumables (id, service_id, consumable_id, "
                         "quantity, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                         {new_uuid(), service_id, item.consumable_id,
                          static_cast<std::int64_t>(item.quantity.value_or(1)), now_text()}),
            "Failed to insert consumable: ");
    }
    POS_TRY_CTX(tx.commit(), "Failed to commit: ");
    return ok();
}

}  // namespace pos::commands::inventory
