#include "commands/order/rows.hpp"

namespace pos::commands::order {

Result<Order> map_order(const db::Row& r) {
    Order o;
    o.id = POS_TRY(r.text("id"));
    o.order_no = POS_TRY(r.text("order_no"));
    o.customer_id = POS_TRY(r.opt_text("customer_id"));
    o.total_amount = POS_TRY(r.real("total_amount"));
    o.discount_amount = POS_TRY(r.real("discount_amount"));
    o.final_amount = POS_TRY(r.real("final_amount"));
    o.points_used = POS_TRY(r.i64("points_used"));
    o.points_earned = POS_TRY(r.i64("points_earned"));
    o.status = POS_TRY(r.text("status"));
    o.payment_status = POS_TRY(r.text("payment_status"));
    o.notes = POS_TRY(r.text("notes"));
    o.created_at = POS_TRY(r.text("created_at"));
    // Older files lack the creator column and older rows hold NULL there.
    auto by = r.text("created_by");
    o.created_by = by ? std::move(*by) : std::string();
    return o;
}

Result<std::pair<Order, std::optional<std::string>>> map_order_row(const db::Row& r) {
    auto o = POS_TRY(map_order(r));
    auto name = POS_TRY(r.opt_text("customer_name"));
    return std::pair{std::move(o), std::move(name)};
}

Result<OrderItem> map_order_item_row(const db::Row& r) {
    OrderItem i;
    i.id = POS_TRY(r.text("id"));
    i.order_id = POS_TRY(r.text("order_id"));
    i.type = POS_TRY(r.text("type"));
    i.item_id = POS_TRY(r.text("item_id"));
    i.item_name = POS_TRY(r.text("item_name"));
    i.price = POS_TRY(r.real("price"));
    i.quantity = POS_TRY(r.i64("quantity"));
    i.discount_rate = POS_TRY(r.real("discount_rate"));
    i.subtotal = POS_TRY(r.real("subtotal"));
    i.technician_id = POS_TRY(r.opt_text("technician_id"));
    i.commission_rate = POS_TRY(r.real("commission_rate"));
    i.commission_amount = POS_TRY(r.real("commission_amount"));
    i.notes = POS_TRY(r.text("notes"));
    i.created_at = POS_TRY(r.text("created_at"));
    return i;
}

Result<Payment> map_payment_row(const db::Row& r) {
    Payment p;
    p.id = POS_TRY(r.text("id"));
    p.order_id = POS_TRY(r.text("order_id"));
    p.method = POS_TRY(r.text("method"));
    p.amount = POS_TRY(r.real("amount"));
    p.reference_no = POS_TRY(r.opt_text("reference_no"));
    p.notes = POS_TRY(r.text("notes"));
    p.created_at = POS_TRY(r.text("created_at"));
    return p;
}

std::optional<std::string> employee_name(db::Connection& conn, const std::string& id) {
    auto n = conn.query_value<std::string>("SELECT name FROM employees WHERE id = ?1", {id});
    return n ? std::optional<std::string>(std::move(*n)) : std::nullopt;
}

std::optional<std::string> customer_name(db::Connection& conn,
                                         const std::optional<std::string>& id) {
    auto n = conn.query_value<std::string>("SELECT name FROM customers WHERE id = ?1", {id});
    return n ? std::optional<std::string>(std::move(*n)) : std::nullopt;
}

std::optional<std::string> creator_name(db::Connection& conn, const std::string& created_by) {
    if (created_by.empty()) return std::nullopt;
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
    auto items = POS_TRY_CTX(st.collect(map_order_item_row), "Failed to collect order items: ");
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
    return POS_TRY_CTX(st.collect(map_payment_row), "Failed to collect payments: ");
}

Result<OrderDetail> load_order_detail(db::Connection& conn, const std::string& id) {
    OrderDetail d;
    d.order = POS_TRY_CTX(conn.query_row("SELECT * FROM orders WHERE id = ?1", {id}, map_order),
                          "Order not found: ");
    d.customer_name = customer_name(conn, d.order.customer_id);
    d.created_by_name = creator_name(conn, d.order.created_by);
    d.items = POS_TRY(load_order_items(conn, id));
    d.payments = POS_TRY(load_order_payments(conn, id));
    return d;
}

}  // namespace pos::commands::order
