// Voiding a completed order: marks it voided and refunded, takes back the customer's points,
// spending and visit, gives back the stored value and points its payments took and its coupon
// use, and returns to stock exactly what its checkout took out, in one immediate transaction.
#include <fmt/format.h>

#include <cmath>

#include "commands/order/order.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/store.hpp"

namespace pos::commands::order {

// The name written as operator_id on the returned stock's ledger rows when the caller passes no
// operator.
std::string default_operator_name() {
    return "系统";
}

namespace {

// The members stand in the order of void_order's SELECT, which fills them by position.
struct VoidedOrder {
    std::optional<std::string> customer_id;
    double final_amount = 0.0;
    std::int64_t points_used = 0;
    std::int64_t points_earned = 0;
    std::string status;
};

// One "out" row of the stock ledger that the order's checkout wrote.
struct StockOut {
    std::string product_id;
    std::int64_t quantity = 0;
    bool consumable = false;
};

// Raises the product's stock and writes the matching 'return' row to the ledger. It opens no
// transaction itself and relies on the caller's, so that a failure at the second step also undoes
// the first.
Status restore_stock_out(db::Connection& conn, const StockOut& s, const std::string& order_id,
                         const std::string& op, const std::string& now) {
    // Read afresh on each call, so two ledger rows of one product chain up: with 5 in stock,
    // returning 2 and then 3 records 5 to 7, then 7 to 10.
    auto stock = conn.query_value<std::int64_t>("SELECT stock_quantity FROM products WHERE id = ?1",
                                                {s.product_id});
    std::int64_t before = stock ? *stock : 0;
    std::int64_t after = before + s.quantity;
    POS_TRY_CTX(
        conn.execute("UPDATE products SET stock_quantity = ?1, updated_at = ?2 WHERE id = ?3",
                     {after, now, s.product_id}),
        s.consumable ? "Failed to restore consumable stock: " : "Failed to restore stock: ");
    POS_TRY_CTX(
        conn.execute("INSERT INTO inventory_records (id, product_id, type, quantity, "
                     "before_quantity, after_quantity, reason, reference_id, operator_id, "
                     "created_at) VALUES (?1, ?2, 'return', ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                     {new_uuid(), s.product_id, s.quantity, before, after,
                      s.consumable ? "订单作废退回耗材" : "订单作废退货", order_id, op, now}),
        s.consumable ? "Failed to record consumable return: "
                     : "Failed to record inventory return: ");
    return ok();
}

}  // namespace

Status void_order(std::string id, std::optional<std::string> operator_id) {
    auto conn = POS_TRY(db::get_connection());
    // Immediate takes SQLite's write lock before the status is read. Two voids running at once
    // therefore cannot both see "completed" and give everything back twice.
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    // Taken once, so the customer, product and ledger rows of one void carry the same time.
    std::string now = now_text();

    auto order = POS_TRY_CTX(
        conn.query_row("SELECT customer_id, final_amount, points_used, points_earned, status FROM "
                       "orders WHERE id = ?1",
                       {id},
                       [](const db::Row& r) -> Result<VoidedOrder> {
                           // Columns are read by index here, unlike the by-name record reads, so
                           // the SELECT list, these indexes and the members of VoidedOrder must
                           // change together.
                           return build<VoidedOrder>(r.opt_text(0), r.real(1), r.i64(2), r.i64(3),
                                                     r.text(4));
                       }),
        "Order not found: ");
    // Checked before the general test below so that a repeated void gets its own message.
    if (order.status == "voided") return fail("订单已作废");
    if (order.status != "completed") return fail("仅可作废已完成的订单");

    POS_TRY_CTX(
        conn.execute(
            "UPDATE orders SET status = 'voided', payment_status = 'refunded' WHERE id = ?1", {id}),
        "Failed to void order: ");

    // A walk-in order has no customer to correct; its stock and coupon steps below still run.
    if (order.customer_id) {
        // What the order's balance and points payments took goes back to the customer.
        auto taken = POS_TRY_CTX(
            conn.prepare("SELECT method, amount FROM payments WHERE order_id = ?1 AND method IN "
                         "('balance', 'points')"),
            "Failed to prepare payments query: ");
        POS_TRY_CTX(taken.bind({id}), "Failed to query payments: ");
        auto rows = POS_TRY_CTX(
            taken.collect([](const db::Row& r) -> Result<std::pair<std::string, double>> {
                return std::pair{POS_TRY(r.text(0)), POS_TRY(r.real(1))};
            }),
            "Failed to collect payments: ");
        double balance = 0.0;
        std::int64_t points = 0;
        for (const auto& [method, amount] : rows) {
            // The query admits only two methods, so the else branch is points. Rounding matters:
            // 0.29 * 100.0 comes out just under 29 in a double, and a bare cast would return 28
            // points.
            if (method == "balance")
                balance += amount;
            else
                points += static_cast<std::int64_t>(std::llround(amount * 100.0));
        }
        // With 500 points held, 120 earned, 200 used and a 3.50 points payment, the result is 500
        // - 120 + (200 + 350) = 930. The two-argument MAX stops points, spending and visits at 0.
        // Values bind by placeholder number, not by place in the text: now is ?4 although balance,
        // ?5, appears before it.
        POS_TRY_CTX(
            conn.execute("UPDATE customers SET points = MAX(points - ?1 + ?2, 0), total_spending = "
                         "MAX(total_spending - ?3, 0), visit_count = MAX(visit_count - 1, 0), "
                         "balance = balance + ?5, updated_at = ?4 WHERE id = ?6",
                         {order.points_earned, order.points_used + points, order.final_amount, now,
                          balance, *order.customer_id}),
            "Failed to reverse customer stats: ");
    }

    // The stock goes back as the checkout took it out: its own ledger rows, whatever the
    // consumables of the services are configured as today.
    auto outs_st = POS_TRY_CTX(
        conn.prepare(
            "SELECT product_id, quantity, reason FROM inventory_records WHERE "
            "reference_id = ?1 AND type = 'out' AND reason IN ('销售出库', '服务耗材消耗') "
            "ORDER BY rowid"),
        "Failed to prepare query: ");
    POS_TRY_CTX(outs_st.bind({id}), "Failed to query items: ");
    // Collected in full before the loop below, which inserts into the same inventory_records
    // table.
    auto outs = POS_TRY_CTX(outs_st.collect([](const db::Row& r) -> Result<StockOut> {
        auto product_id = POS_TRY(r.text(0));
        auto quantity = POS_TRY(r.i64(1));
        // The reason text is what tells a service's consumables from sold goods, so both strings
        // must match the checkout's wording and the filter in the query above.
        bool consumable = POS_TRY(r.text(2)) == "服务耗材消耗";
        return StockOut{std::move(product_id), quantity, consumable};
    }),
                            "Failed to collect items: ");
    std::string op = operator_id ? *operator_id : default_operator_name();
    for (const auto& s : outs) POS_TRY(restore_stock_out(conn, s, id, op, now));

    // The coupon use goes back: its usage row and one count of the coupon.
    auto used =
        POS_TRY_CTX(conn.query_list("SELECT coupon_id FROM coupon_usage WHERE order_id = ?1", {id},
                                    [](const db::Row& r) { return r.text(0); }),
                    "Failed to restore coupon usage: ");
    // The ids were read before this point because the DELETE removes the rows that link the order
    // to its coupons.
    if (!used.empty()) {
        POS_TRY_CTX(conn.execute("DELETE FROM coupon_usage WHERE order_id = ?1", {id}),
                    "Failed to restore coupon usage: ");
        // Runs once per usage row, so a coupon listed twice drops by two, for example from 5 to 3.
        for (const auto& coupon_id : used)
            POS_TRY_CTX(conn.execute("UPDATE coupons SET used_count = MAX(used_count - 1, 0) "
                                     "WHERE id = ?1",
                                     {coupon_id}),
                        "Failed to restore coupon usage: ");
    }

    // Nothing above lasts until this succeeds; each earlier error return leaves without
    // committing.
    POS_TRY_CTX(tx.commit(), "Failed to commit transaction: ");
    return ok();
}

}  // namespace pos::commands::order
