/*
 * Reads orders and what hangs on them out of SQLite. load_order_detail drives most of the rest: it
 * reads the orders row first, then uses that row's customer and creator ids for the names and the
 * order id for lines and payments. A failed read of the order, its lines or its payments ends the
 * load with an error, while a name that cannot be found is only left absent.
 */
#include "commands/order/rows.hpp"

namespace pos::commands::order {

Result<std::pair<Order, std::optional<std::string>>> map_order_row(const db::Row& r) {
    auto o = POS_TRY(db::read_row<Order>(r));
    auto name = POS_TRY(r.opt_text("customer_name"));
    return std::pair{std::move(o), std::move(name)};
}

std::optional<std::string> employee_name(db::Connection& conn, const std::string& id) {
    auto n = conn.query_value<std::string>("SELECT name FROM employees WHERE id = ?1", {id});
    return n ? std::optional<std::string>(std::move(*n)) : std::nullopt;
}

std::optional<std::string> customer_name(db::Connection& conn,
                                         const std::optional<std::string>& id) {
    // An absent id needs no branch of its own: in SQL, id = NULL matches no row, so the name stays
    // absent.
    auto n = conn.query_value<std::string>("SELECT name FROM customers WHERE id = ?1", {id});
    return n ? std::optional<std::string>(std::move(*n)) : std::nullopt;
}

std::optional<std::string> creator_name(db::Connection& conn, const std::string& created_by) {
    if (created_by.empty()) return std::nullopt;
    // An employee wins when both tables hold the id; accounts are asked only after that lookup
    // finds nothing.
    if (auto n = employee_name(conn, created_by)) return n;
    auto u = conn.query_value<std::string>("SELECT username FROM user_accounts WHERE id = ?1",
                                           {created_by});
    return u ? std::optional<std::string>(std::move(*u)) : std::nullopt;
}

Result<std::vector<OrderItem>> load_order_items(db::Connection& conn, const std::string& order_id) {
    auto st = POS_TRY_CTX(
        conn.prepare("SELECT * FROM order_items WHERE order_id = ?1 ORDER BY created_at"),
        "Failed to prepare items query: ");
    POS_TRY_CTX(st.bind({order_id}), "Failed to query order items: ");
    auto items =
        POS_TRY_CTX(st.collect(db::read_row<OrderItem>), "Failed to collect order items: ");
    // Runs after collect has read every row, with one employee query per line that has a
    // technician; an unknown id leaves the name absent.
    for (auto& i : items)
        if (i.technician_id) i.technician_name = employee_name(conn, *i.technician_id);
    return items;
}

Result<std::vector<Payment>> load_order_payments(db::Connection& conn,
                                                 const std::string& order_id) {
    auto st =
        POS_TRY_CTX(conn.prepare("SELECT * FROM payments WHERE order_id = ?1 ORDER BY created_at"),
                    "Failed to prepare payments query: ");
    POS_TRY_CTX(st.bind({order_id}), "Failed to query payments: ");
    return POS_TRY_CTX(st.collect(db::read_row<Payment>), "Failed to collect payments: ");
}

Result<OrderDetail> load_order_detail(db::Connection& conn, const std::string& id) {
    OrderDetail d;
    d.order =
        POS_TRY_CTX(conn.query_row("SELECT * FROM orders WHERE id = ?1", {id}, db::read_row<Order>),
                    "Order not found: ");
    d.customer_name = customer_name(conn, d.order.customer_id);
    d.created_by_name = creator_name(conn, d.order.created_by);
    d.items = POS_TRY(load_order_items(conn, id));
    d.payments = POS_TRY(load_order_payments(conn, id));
    return d;
}

}  // namespace pos::commands::order
