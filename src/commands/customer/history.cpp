// What lies around one customer (orders, appointments, follow-ups) and the birthday list.
#include <fmt/format.h>

#include "commands/appointment/list.hpp"
#include "commands/customer/customer.hpp"
#include "commands/customer/rows.hpp"
#include "commands/order/list.hpp"
#include "commands/order/rows.hpp"
#include "core/clock.hpp"
#include "db/migrations.hpp"
#include "db/store.hpp"

namespace pos::commands::customer {

Result<std::vector<order::OrderDetail>> get_customer_orders(std::string customer_id) {
    auto conn = POS_TRY(db::get_connection());
    constexpr db::StepTexts texts{
        "Failed to prepare customer orders query: ", "Failed to query customer orders: ",
        "Failed to collect customer orders: "};
    auto st = POS_TRY(order::select_orders(conn, "o.*, c.name as customer_name",
                                           {.customer_id = customer_id}, texts));
    auto orders = POS_TRY_CTX(st.collect(order::map_order_row), texts.collect);
    std::vector<order::OrderDetail> out;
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
        order::OrderDetail d;
        items_st.reset();
        POS_TRY_CTX(items_st.bind({order.id}), "Failed to query order items: ");
        d.items = POS_TRY_CTX(items_st.collect(db::read_row<order::OrderItem>),
                              "Failed to collect order items: ");
        payments_st.reset();
        POS_TRY_CTX(payments_st.bind({order.id}), "Failed to query payments: ");
        d.payments = POS_TRY_CTX(payments_st.collect(db::read_row<order::Payment>),
                                 "Failed to collect payments: ");
        d.order = std::move(order);
        d.customer_name = std::move(customer_name);
        out.push_back(std::move(d));
    }
    return out;
}

Result<std::vector<appointment::AppointmentWithDetails>> get_customer_appointments(
    std::string customer_id) {
    auto conn = POS_TRY(db::get_connection());
    constexpr db::StepTexts texts{
        "Failed to prepare customer appointments query: ",
        "Failed to query customer appointments: ", "Failed to collect customer appointments: "};
    auto st = POS_TRY(appointment::select_appointments(
        conn, appointment::kDetailSelect, {.customer_id = customer_id, .newest_first = true},
        texts));
    return POS_TRY_CTX(st.collect(appointment::map_appointment_details_row), texts.collect);
}

Result<std::vector<CustomerFollowup>> get_customer_follow_ups(std::string customer_id) {
    auto conn = POS_TRY(db::get_connection());
    return conn.query_list(
        "SELECT * FROM customer_followups WHERE customer_id = ?1 ORDER BY created_at DESC",
        {customer_id}, db::read_row<CustomerFollowup>,
        {"Failed to prepare follow-ups query: ", "Failed to query follow-ups: ",
         "Failed to collect follow-ups: "});
}

namespace {

constexpr std::string_view kBirthdayQueryFailed = "Failed to query birthday reminders: ";
constexpr std::string_view kBirthdayPrepareFailed = "Failed to prepare birthday query: ";
constexpr std::string_view kBirthdayCollectFailed = "Failed to collect birthday reminders: ";

// The rows of the birthday list, bound and ready to step; nothing when the window is empty.
Result<std::optional<db::Statement>> birthday_rows(db::Connection& conn,
                                                   std::optional<std::int64_t> days_ahead) {
    std::int64_t n = days_ahead.value_or(7);
    // The window's month-days, from today's local date of the program's clock and the number
    // of days. A negative number makes the modifier '+-N days', which SQLite does not
    // understand: the end is NULL and nothing matches. The window crosses the year end exactly
    // when N exceeds the distance in days of the year from today to the end.
    const std::string err(kBirthdayQueryFailed);
    auto window = POS_TRY_CTX(
        conn.prepare("SELECT strftime('%m-%d', ?2), strftime('%m-%d', date(?2, '+' || ?1 || ' "
                     "days')), ?1 > CAST(strftime('%j', date(?2, '+' || ?1 || ' days')) AS "
                     "INTEGER) - CAST(strftime('%j', ?2) AS INTEGER)"),
        std::string(kBirthdayPrepareFailed));
    POS_TRY_CTX(window.bind({n, today_text()}), err);
    if (!POS_TRY_CTX(window.step(), err)) return std::optional<db::Statement>{};
    auto from = POS_TRY_CTX(window.row().opt_text(0), err);
    auto to = POS_TRY_CTX(window.row().opt_text(1), err);
    if (!from || !to) return std::optional<db::Statement>{};
    bool wraps = POS_TRY_CTX(window.row().i64(2), err) != 0;
    // The month-day expression is that of idx_customers_birthday_md, so the index serves the
    // range and its order; the rowid orders equal month-days as the index holds them.
    std::string sql = fmt::format(
        "SELECT * FROM customers WHERE ({0}) >= ?1 {1} ({0}) <= ?2 ORDER BY ({0}), rowid",
        db::kBirthdayMonthDay, wraps ? "OR" : "AND");
    auto rows = conn.prepare(sql);
    if (!rows) return fail(std::string(kBirthdayPrepareFailed) + rows.error());
    if (auto bound = rows->bind({*from, *to}); !bound) return fail(err + bound.error());
    return std::optional<db::Statement>(std::move(*rows));
}

}  // namespace

Result<std::vector<Customer>> get_birthday_reminders(std::optional<std::int64_t> days_ahead) {
    auto conn = POS_TRY(db::get_connection());
    auto rows = POS_TRY(birthday_rows(conn, days_ahead));
    if (!rows) return std::vector<Customer>{};
    auto list = rows->collect(db::read_row<Customer>);
    if (!list) return fail(std::string(kBirthdayCollectFailed) + list.error());
    return list;
}

Result<std::string> write_birthday_reminders(std::optional<std::int64_t> days_ahead) {
    auto conn = POS_TRY(db::get_connection());
    auto rows = POS_TRY(birthday_rows(conn, days_ahead));
    if (!rows) return std::string("[]");
    return write_record_list(*rows, db::read_row<Customer>, kBirthdayCollectFailed);
}

}  // namespace pos::commands::customer
