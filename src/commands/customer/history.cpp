// What lies around one customer (orders, appointments, follow-ups) and the birthday list.
#include "commands/customer/customer.hpp"
#include "commands/customer/rows.hpp"
#include "core/clock.hpp"
#include "db/store.hpp"

namespace pos::commands::customer {

Result<std::vector<OrderDetail>> get_customer_orders(std::string customer_id) {
    auto conn = POS_TRY(db::get_connection());
    auto orders = POS_TRY(conn.query_list(
        "SELECT o.*, c.name as customer_name FROM orders o LEFT JOIN "
        "customers c ON o.customer_id = c.id WHERE o.customer_id = ?1 "
        "ORDER BY o.created_at DESC",
        {customer_id}, map_order_row,
        {"Failed to prepare customer orders query: ", "Failed to query customer orders: ",
         "Failed to collect customer orders: "}));
    std::vector<OrderDetail> out;
    if (orders.empty()) return out;
    // One prepared statement each for the lines and the payments, reused order after order.
    auto items_st = POS_TRY_CTX(
        conn.prepare("SELECT * FROM order_items WHERE order_id = ?1 ORDER BY created_at"),
        "Failed to prepare items query: ");
    auto payments_st =
        POS_TRY_CTX(conn.prepare("SELECT * FROM payments WHERE order_id = ?1 ORDER BY created_at"),
                    "Failed to prepare payments query: ");
    out.reserve(orders.size());
    for (auto& [order, customer_name] : orders) {
        OrderDetail d;
        items_st.reset();
        POS_TRY_CTX(items_st.bind({order.id}), "Failed to query order items: ");
        d.items =
            POS_TRY_CTX(items_st.collect(map_order_item_row), "Failed to collect order items: ");
        payments_st.reset();
        POS_TRY_CTX(payments_st.bind({order.id}), "Failed to query payments: ");
        d.payments =
            POS_TRY_CTX(payments_st.collect(map_payment_row), "Failed to collect payments: ");
        d.order = std::move(order);
        d.customer_name = std::move(customer_name);
        out.push_back(std::move(d));
    }
    return out;
}

Result<std::vector<appointment::AppointmentWithDetails>> get_customer_appointments(
    AppHandle&, std::string customer_id) {
    auto conn = POS_TRY(db::get_connection());
    std::string sql = std::string(appointment::kDetailSelect) +
                      " WHERE a.customer_id = ?1 ORDER BY a.appointment_time DESC";
    return conn.query_list(
        sql, {customer_id}, appointment::map_appointment_details_row,
        {"Failed to prepare customer appointments query: ",
         "Failed to query customer appointments: ", "Failed to collect customer appointments: "});
}

Result<std::vector<CustomerFollowup>> get_customer_follow_ups(AppHandle&, std::string customer_id) {
    auto conn = POS_TRY(db::get_connection());
    return conn.query_list(
        "SELECT * FROM customer_followups WHERE customer_id = ?1 ORDER BY created_at DESC",
        {customer_id}, map_customer_followup_row,
        {"Failed to prepare follow-ups query: ", "Failed to query follow-ups: ",
         "Failed to collect follow-ups: "});
}

Result<std::vector<Customer>> get_birthday_reminders(std::optional<std::int64_t> days_ahead) {
    auto conn = POS_TRY(db::get_connection());
    std::int64_t n = days_ahead.value_or(7);
    // ?1 is the number of days, ?2 today's local date from the program's clock. A negative
    // number makes the modifier '+-N days', which SQLite does not understand: the end is NULL
    // and nothing matches. The window crosses the year end exactly when N exceeds the distance
    // in days of the year from today to the end.
    static constexpr const char* sql =
        "SELECT * FROM customers WHERE birthday IS NOT NULL AND birthday != '' "
        "AND strftime('%m-%d', birthday) IS NOT NULL "
        "AND CASE WHEN ?1 > CAST(strftime('%j', date(?2, '+' || ?1 || ' days')) AS INTEGER) "
        "- CAST(strftime('%j', ?2) AS INTEGER) "
        "THEN (strftime('%m-%d', birthday) >= strftime('%m-%d', ?2) "
        "OR strftime('%m-%d', birthday) <= strftime('%m-%d', date(?2, '+' || ?1 || ' days'))) "
        "ELSE (strftime('%m-%d', birthday) >= strftime('%m-%d', ?2) "
        "AND strftime('%m-%d', birthday) <= strftime('%m-%d', date(?2, '+' || ?1 || ' days'))) "
        "END ORDER BY strftime('%m-%d', birthday)";
    return conn.query_list(
        sql, {n, today_text()}, map_customer_row,
        {"Failed to prepare birthday query: ", "Failed to query birthday reminders: ",
         "Failed to collect birthday reminders: "});
}

}  // namespace pos::commands::customer
