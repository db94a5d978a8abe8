// Checkout: prices the lines and their commissions, applies the coupon, the manual discount
// and the points, settles the payments, writes the order with its lines, payments and coupon
// use, takes goods and the consumables of services out of stock, takes stored value and
// points paid with, and adds the sale to the customer, all in one immediate transaction.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "commands/appointment/appointment.hpp"
#include "commands/appointment/visits.hpp"
#include "commands/order/order.hpp"
#include "commands/order/rows.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/money.hpp"
#include "core/text.hpp"
#include "db/store.hpp"

namespace pos::commands::order {

namespace {

// Carries one sale from the cashier's input to stored rows. checkout_order drives the helpers in a
// fixed order: price the lines, check points and stored value, apply the coupon, settle the
// amounts, then write the order and what hangs on it. Each helper works on the caller's
// connection, so its reads and writes belong to the same transaction. A refusal in a step before
// the commit ends the sale, which is why a coupon's count may be raised before the payments are
// checked. Priced lines are kept in memory to the end, because stock, bookings and the fallback
// detail need them again.
struct PricedLine {
    std::string id;
    std::string type;
    std::string item_id;
    std::string item_name;
    std::string notes;
    std::optional<std::string> technician_id;
    double price = 0.0;
    std::int64_t quantity = 1;
    double discount_rate = 1.0;
    double subtotal = 0.0;
    double commission_rate = 0.0;
    double commission_amount = 0.0;
};

// Carries the coupon's result to the coupon_usage row, which can only be written later because it
// names the order.
struct CouponApplication {
    std::string coupon_id;
    std::optional<std::string> customer_id;
    double discount = 0.0;
};

// What settle_checkout_amounts works out for the order row. The paid sum serves the comparison
// with final_amount and the choice of payment_status.
struct CheckoutAmounts {
    double final_amount = 0.0;
    std::int64_t points_earned = 0;
    double paid = 0.0;
    std::string payment_status;
};

// What the payments take from the customer's stored value and points.
struct StoredValueUse {
    // Sum of all "balance" payments, in money. The points beside it cover "points" payments only;
    // points_used of the order is counted separately.
    double balance = 0.0;
    std::int64_t points = 0;
};

// One point is worth 0.01; a points payment takes its amount in points, to a whole point.
std::int64_t points_for_amount(double amount) {
    // Rounding matters because 0.29 * 100.0 is slightly below 29 in floating point; a plain cast
    // would take 28 points.
    return static_cast<std::int64_t>(std::llround(amount * 100.0));
}

// The number is the prefix, the second of the sale and six random digits, padded so that a draw of
// 42 becomes 000042. Uniqueness is not promised here; checkout_order looks the number up and draws
// again.
std::string make_order_no(const DateTime& now) {
    // One generator per thread is seeded once and needs no lock.
    static thread_local std::mt19937 gen{std::random_device{}()};
    std::uniform_int_distribution<int> six_digits(0, 999999);
    return fmt::format("ORD{}{:06}", now.format("%Y%m%d%H%M%S"), six_digits(gen));
}

// The service's store-wide rate; rates of single employees are not used. Any failure is 0.
double store_wide_commission_rate(db::Connection& conn, const std::string& service_id) {
    // When several active rows exist for the service, the one updated last counts.
    auto r = conn.query_value<double>(
        "SELECT commission_rate FROM service_commission_rates WHERE service_id = ?1 AND "
        "employee_id IS NULL AND is_active = 1 ORDER BY updated_at DESC LIMIT 1",
        {service_id});
    return r ? *r : 0.0;
}

// Checks one input line and works out its subtotal and commission. The id is made here so that the
// stored row and the detail built by written_detail carry the same one.
Result<PricedLine> price_line(db::Connection& conn, const CreateOrderItemData& in) {
    PricedLine l;
    l.id = new_uuid();
    l.type = in.type;
    l.item_id = in.item_id;
    l.item_name = in.item_name;
    l.notes = in.notes.value_or("");
    l.technician_id = in.technician_id;
    l.quantity = in.quantity.value_or(1);
    // The limits are checked before the multiplication and bound the subtotal: at most 9999 *
    // 999999, about ten thousand million, which a double still holds to the cent.
    if (l.quantity < 1 || l.quantity > 9999) return fail(fmt::format("数量无效: {}", l.quantity));
    l.price = in.price;
    if (l.price < 0 || l.price > 999999) return fail("价格无效: " + number_text(l.price));
    l.discount_rate = in.discount_rate.value_or(1.0);
    if (l.discount_rate < 0 || l.discount_rate > 1)
        return fail("折扣率无效: " + number_text(l.discount_rate));
    // The rate is the share that is paid, not the share taken off: 2 pieces at 50 with a rate of
    // 0.9 give 90, and a rate of 0 makes the line free.
    l.subtotal = round_money(static_cast<double>(l.quantity) * l.price * l.discount_rate);
    // Goods, and services without a technician, keep the rate of 0 and so earn no commission.
    if (l.type == "service" && l.technician_id)
        l.commission_rate = store_wide_commission_rate(conn, l.item_id);
    // The commission is taken from the discounted subtotal: 90 at a rate of 0.1 gives 9. A
    // discount on the whole order does not lower it.
    l.commission_amount = round_money(l.subtotal * l.commission_rate);
    return l;
}

// Points spent and stored value or points paid with must be covered by the customer.
Result<StoredValueUse> check_points_and_stored_value(db::Connection& conn,
                                                     const std::string& customer_id,
                                                     std::int64_t points_used,
                                                     const std::vector<CreatePaymentData>& pays) {
    // An empty customer id means a walk-in, who has no points or stored value to draw on.
    bool walk_in = customer_id.empty();
    if (points_used < 0) return fail(fmt::format("积分无效: {}", points_used));
    if (points_used > 0 && walk_in) return fail("散客不能使用积分");
    StoredValueUse use;
    bool any = false;
    for (const auto& p : pays) {
        // Other payment methods take nothing from the customer's account and are not checked here.
        if (p.method != "balance" && p.method != "points") continue;
        if (walk_in) return fail("散客不能使用余额或积分支付");
        if (p.amount < 0) return fail("支付金额无效: " + number_text(p.amount));
        any = true;
        if (p.method == "balance")
            use.balance += p.amount;
        else
            use.points += points_for_amount(p.amount);
    }
    // With nothing to take from the customer, the balance query is skipped.
    if (walk_in || (points_used == 0 && !any)) return use;
    auto held =
        POS_TRY_CTX(conn.query_row_optional(
                        "SELECT points, balance FROM customers WHERE id = ?1", {customer_id},
                        [](const db::Row& r) -> Result<std::pair<std::int64_t, double>> {
                            return std::pair{POS_TRY(r.i64(0)), POS_TRY(r.real(1))};
                        }),
                    "Failed to query customer: ");
    // An unknown customer is refused by the order row's foreign key.
    if (!held) return use;
    auto [points, balance] = *held;
    // Points spent as a discount and points used as payment come out of the same holding. With 500
    // points held, 200 spent and a points payment of 3.00, which is 300 points, just pass; a
    // payment of 3.01 is refused.
    if (points_used + use.points > points)
        return fail(fmt::format("积分不足: 当前积分 {}", points));
    // Both sides are rounded because summed payments drift: 0.1 + 0.2 is slightly more than 0.3
    // and would otherwise be refused against a balance of 0.3.
    if (round_money(use.balance) > round_money(balance))
        return fail(fmt::format("余额不足: 当前余额 {:.2f}", balance));
    return use;
}

// Validates the coupon against the lines' total and counts its use. Nothing when the coupon
// is not found, not active or not readable.
Result<std::optional<CouponApplication>> apply_coupon(db::Connection& conn,
                                                      const std::string& coupon_id,
                                                      const std::optional<std::string>& customer_id,
                                                      double total) {
    // The members stand in the order of the selected columns, since the row is built by position.
    // Move both together.
    struct Row {
        std::string type;
        double value, max_discount, min_spend;
        std::string start_date, end_date;
        std::int64_t used_count, total_count, per_customer_limit;
    };
    auto c = conn.query_row(
        "SELECT type, value, COALESCE(max_discount, 0), COALESCE(min_spend, 0), start_date, "
        "end_date, used_count, total_count, COALESCE(per_customer_limit, 1) FROM coupons "
        "WHERE id = ?1 AND is_active = 1",
        {coupon_id}, [](const db::Row& r) -> Result<Row> {
            return build<Row>(r.text(0), r.real(1), r.real(2), r.real(3), r.text(4), r.text(5),
                              r.i64(6), r.i64(7), r.i64(8));
        });
    if (!c) return std::optional<CouponApplication>{};
    std::string today = today_text();
    // The dates are compared as text, which needs both sides in the same year-first layout. The
    // first and the last day both count as valid.
    if (today < c->start_date || today > c->end_date) return fail("优惠券已过期或尚未生效");
    if (c->used_count >= c->total_count) return fail("优惠券已用完");
    // The minimum is measured against the sum of the line subtotals, so after line discounts but
    // before the manual discount and points.
    if (c->min_spend > total)
        return fail(fmt::format("消费金额未达到最低要求 {:.2f}", c->min_spend));
    // A walk-in cannot be told apart from others, so the limit per customer applies only when a
    // customer is named.
    if (customer_id && !customer_id->empty()) {
        auto used = POS_TRY_CTX(
            conn.query_value<std::int64_t>(
                "SELECT COUNT(*) FROM coupon_usage WHERE coupon_id = ?1 AND customer_id = ?2",
                {coupon_id, *customer_id}),
            "Failed to query coupon usage: ");
        if (used >= c->per_customer_limit) return fail("该优惠券已达到每人使用上限");
    }
    double d;
    // A percentage value of 20 on a total of 300 gives 60, and a max_discount of 50 lowers that to
    // 50. A max_discount of 0, also read for NULL, means no cap. Any other type takes its value as
    // an amount, so 30 on a total of 20 ends as 20 after the limit below.
    if (c->type == "percentage") {
        d = total * c->value / 100.0;
        if (c->max_discount > 0) d = std::min(d, c->max_discount);
    } else {
        d = c->value;
    }
    // Never more than the subtotal, also for a coupon stored before its bounds were checked.
    d = std::max(0.0, std::min(d, total));
    // The condition is repeated in the update so that the count cannot pass total_count, whatever
    // was read above. No changed row means that the last use is gone.
    auto changed =
        POS_TRY_CTX(conn.execute("UPDATE coupons SET used_count = used_count + 1 WHERE id = ?1 AND "
                                 "used_count < total_count",
                                 {coupon_id}),
                    "Failed to update coupon count: ");
    if (changed == 0) return fail("优惠券已用完");
    return std::optional<CouponApplication>(CouponApplication{coupon_id, customer_id, d});
}

// A missing setting, a NULL value or a failed read gives the rate 1.0, one point per unit of
// money, so the setting cannot stop a sale.
double read_points_rate(db::Connection& conn) {
    auto r = conn.query_value<std::optional<double>>(
        "SELECT CAST(value AS REAL) FROM settings WHERE key = 'points_rate'");
    return r && *r ? **r : 1.0;
}

// Casting NaN or a value outside the integer's range is undefined in C++, so these are handled
// first. The upper literal rounds to 2^63 as a double, one more than the largest integer, hence >=
// rather than >.
std::int64_t saturating_trunc(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

// Works out what is due, what it earns and whether the payments match. For a total of 200, a
// discount of 30 and 500 points spent, 165 is due; at a rate of 1.0 the sale earns 170 points.
Result<CheckoutAmounts> settle_checkout_amounts(double total, double discount,
                                                std::int64_t points_used, double points_rate,
                                                const std::vector<CreatePaymentData>& payments) {
    CheckoutAmounts a;
    a.final_amount = round_money(total - discount - static_cast<double>(points_used) * 0.01);
    // Discounts and points may add up to more than the total; the sale then costs nothing rather
    // than a negative amount.
    if (a.final_amount < 0) a.final_amount = 0;
    // Earned points follow the amount after discounts but before points spent, and fractions are
    // dropped: 99.9 at a rate of 1.0 earns 99.
    a.points_earned = saturating_trunc(points_rate * std::max(total - discount, 0.0));
    for (const auto& p : payments) a.paid += p.amount;
    // The tolerance of 0.1 absorbs rounding at the till. With 165 due, 164.95 is accepted and
    // 164.80 is refused.
    if (std::fabs(a.paid - a.final_amount) > 0.1)
        return fail(
            fmt::format("支付总额 ({:.2f}) 与应付金额 ({:.2f}) 不一致", a.paid, a.final_amount));
    a.payment_status = "paid";
    // Reached only inside the tolerance, so "partial" means a shortfall of at most 0.1, such as
    // 164.95 for 165. A larger shortfall was refused above.
    if (a.final_amount > a.paid && a.final_amount > 0)
        a.payment_status = a.paid > 0 ? "partial" : "unpaid";
    return a;
}

// Lowers the stock only while enough is left and reports it before and after; nothing when
// the stock is short (or the product missing, or its stock NULL).
Result<std::optional<std::pair<std::int64_t, std::int64_t>>> guarded_decrement(
    db::Connection& conn, const std::string& product_id, std::int64_t amount,
    const std::string& now) {
    // Test and subtraction are one statement, so the stock cannot go below zero between them.
    // RETURNING sees the row after the update, which is why the stock before is found by adding
    // the amount back: 10 less 3 returns 10 and 7.
    auto st = POS_TRY(conn.prepare(
        "UPDATE products SET stock_quantity = stock_quantity - ?1, updated_at = ?2 WHERE id = ?3 "
        "AND stock_quantity >= ?1 RETURNING stock_quantity + ?1, stock_quantity"));
    POS_TRY(st.bind({amount, now, product_id}));
    bool has = POS_TRY(st.step());
    if (!has) return std::optional<std::pair<std::int64_t, std::int64_t>>{};
    auto before = POS_TRY(st.row().i64(0));
    auto after = POS_TRY(st.row().i64(1));
    POS_TRY(st.run());
    return std::optional(std::pair{before, after});
}

// The technician's name, else the given default.
std::string checkout_operator_name(db::Connection& conn,
                                   const std::optional<std::string>& technician_id,
                                   const char* fallback) {
    // A technician whose name cannot be found gets the same fallback as a line without one.
    if (!technician_id) return fallback;
    return employee_name(conn, *technician_id).value_or(fallback);
}

// Writes one outgoing stock movement. The quantity is passed as the amount taken, with the
// direction in the type column, and reference_id ties the movement to the order.
Status insert_stock_out(db::Connection& conn, const std::string& product_id, std::int64_t qty,
                        std::int64_t before, std::int64_t after, const char* reason,
                        const std::string& order_id, const std::string& op,
                        const std::string& now) {
    return status_of(conn.execute(
        "INSERT INTO inventory_records (id, product_id, type, quantity, before_quantity, "
        "after_quantity, reason, reference_id, operator_id, created_at) VALUES (?1, ?2, 'out', "
        "?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        {new_uuid(), product_id, qty, before, after, reason, order_id, op, now}));
}

Status deduct_product_stock(db::Connection& conn, const PricedLine& l, const std::string& order_id,
                            const std::string& now) {
    // The decrement comes first because the movement record needs the stock before and after it.
    auto moved = POS_TRY_CTX(guarded_decrement(conn, l.item_id, l.quantity, now),
                             "Failed to update product stock: ");
    // Short stock refuses the whole sale, not just this line.
    if (!moved) return fail("库存不足: 商品 " + l.item_name);
    std::string op = checkout_operator_name(conn, l.technician_id, "收银员");
    POS_TRY_CTX(insert_stock_out(conn, l.item_id, l.quantity, moved->first, moved->second,
                                 "销售出库", order_id, op, now),
                "Failed to record inventory: ");
    return ok();
}

// Takes the goods a service uses up out of stock, with one movement for each consumable. A service
// without any active consumable passes with nothing written.
Status deduct_service_consumables(db::Connection& conn, const PricedLine& l,
                                  const std::string& order_id, const std::string& now) {
    struct Use {
        std::string consumable_id;
        std::int64_t quantity;
        std::string name;
    };
    // The join leaves out consumables whose product is inactive or gone, so they neither block the
    // sale nor lose stock.
    auto st = POS_TRY_CTX(conn.prepare("SELECT sc.consumable_id, sc.quantity, p.name "
                                       "FROM service_consumables sc "
                                       "JOIN products p ON sc.consumable_id = p.id "
                                       "WHERE sc.service_id = ?1 AND p.is_active = 1"),
                          "Failed to prepare consumable query: ");
    POS_TRY_CTX(st.bind({l.item_id}), "Failed to query consumables: ");
    // A row that cannot be read fails the checkout rather than leaving its stock untouched.
    auto uses = POS_TRY_CTX(st.collect([](const db::Row& r) -> Result<Use> {
        return build<Use>(r.text(0), r.i64(1), r.text(2));
    }),
                            "Failed to query consumables: ");
    for (const auto& u : uses) {
        // The stored quantity is for one performance of the service: 2 pieces each for a line
        // quantity of 3 takes 6.
        std::int64_t needed = u.quantity * l.quantity;
        auto moved = POS_TRY_CTX(guarded_decrement(conn, u.consumable_id, needed, now),
                                 "Failed to deduct consumable stock: ");
        if (!moved) return fail(fmt::format("耗材库存不足: {} (需要 {} 个)", u.name, needed));
        std::string op = checkout_operator_name(conn, l.technician_id, "系统");
        POS_TRY_CTX(insert_stock_out(conn, u.consumable_id, needed, moved->first, moved->second,
                                     "服务耗材消耗", order_id, op, now),
                    "Failed to record consumable inventory: ");
    }
    return ok();
}

// The detail of a committed order built from the rows just written, for when reading it back
// fails: the sale is stored and must not look failed.
OrderDetail written_detail(db::Connection& conn, Order order, const std::vector<PricedLine>& lines,
                           std::vector<Payment> payments) {
    OrderDetail d;
    // Names are looked up while the order is still whole; it is moved into the detail further
    // down.
    d.customer_name = customer_name(conn, order.customer_id);
    d.created_by_name = creator_name(conn, order.created_by);
    for (const auto& l : lines) {
        OrderItem i;
        i.id = l.id;
        i.order_id = order.id;
        i.type = l.type;
        i.item_id = l.item_id;
        i.item_name = l.item_name;
        i.price = l.price;
        i.quantity = l.quantity;
        i.discount_rate = l.discount_rate;
        i.subtotal = l.subtotal;
        i.technician_id = l.technician_id;
        i.commission_rate = l.commission_rate;
        i.commission_amount = l.commission_amount;
        i.notes = l.notes;
        i.created_at = order.created_at;
        if (i.technician_id) i.technician_name = employee_name(conn, *i.technician_id);
        d.items.push_back(std::move(i));
    }
    d.order = std::move(order);
    d.payments = std::move(payments);
    return d;
}

// The statuses that still count as open. The check of a named booking in complete_paid_bookings
// spells out the same three, so a change here has to be made there too.
constexpr std::string_view kOpenBooking = "('pending', 'confirmed', 'in_progress')";

// A sale pays for the customer's service: the booking the cashier named, else for each
// service line the earliest open booking of that service today. Each is completed with the
// sale, so no screen keeps showing a paid customer as booked or in service.
Status complete_paid_bookings(db::Connection& conn, const std::string& customer_id,
                              const std::optional<std::string>& appointment_id,
                              const std::vector<PricedLine>& lines, const std::string& day) {
    // Bookings are gathered first and completed at the end, so that the search can see which ones
    // this sale already holds.
    std::vector<std::string> ids;
    if (appointment_id && !appointment_id->empty()) {
        using Booking = std::pair<std::string, std::string>;
        auto booking = POS_TRY_CTX(
            conn.query_row_optional("SELECT customer_id, status FROM appointments WHERE id = ?1",
                                    {*appointment_id},
                                    [](const db::Row& r) -> Result<Booking> {
                                        auto customer = POS_TRY(r.opt_text(0));
                                        auto status = POS_TRY(r.opt_text(1));
                                        return Booking{customer.value_or(""), status.value_or("")};
                                    }),
            "Failed to complete appointment: ");
        if (!booking) return fail("预约不存在");
        // Missing customers read as empty text on both sides, so a walk-in sale matches only a
        // booking without a customer.
        if (booking->first != customer_id) return fail("预约与结账客户不一致");
        // A named booking that is no longer open keeps its status, and the sale goes on without
        // searching for another one.
        if (booking->second == "pending" || booking->second == "confirmed" ||
            booking->second == "in_progress")
            ids.push_back(*appointment_id);
    } else if (!customer_id.empty()) {
        // Only the constant status list is formatted into the statement; the customer, service and
        // day are bound. The first ten characters of the time are its date.
        const std::string sql = fmt::format(
            "SELECT id FROM appointments WHERE customer_id = ?1 AND service_id = ?2 AND "
            "substr(appointment_time, 1, 10) = ?3 AND status IN {} ORDER BY appointment_time",
            kOpenBooking);
        for (const auto& l : lines) {
            if (l.type != "service") continue;
            auto open =
                POS_TRY_CTX(conn.query_list(sql, {customer_id, l.item_id, day},
                                            [](const db::Row& r) { return r.get<std::string>(0); }),
                            "Failed to complete appointment: ");
            // The earliest not yet taken by an earlier line of the same service.
            for (auto& id : open) {
                // With bookings at 10:00 and 14:00, the first line of the service takes 10:00, the
                // second 14:00 and a third none. Each line takes one booking at most, whatever its
                // quantity.
                if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
                ids.push_back(std::move(id));
                break;
            }
        }
    }
    for (const auto& id : ids) POS_TRY(appointment::set_appointment_status(conn, id, "completed"));
    return ok();
}

}  // namespace

// Runs the whole sale on the given connection. Checks and updates share the transaction, so an
// order is reported as sold only after the commit.
Result<OrderDetail> checkout_order(db::Connection& conn, const CreateOrderData& data,
                                   const std::optional<std::string>& appointment_id) {
    // One reading of the clock serves the order number, the row stamps and the day for visits and
    // bookings, so they agree even when the sale runs past midnight.
    DateTime now_dt = now_local();
    std::string now = now_dt.text();
    Order order;
    order.id = new_uuid();
    order.order_no = make_order_no(now_dt);
    order.created_at = now;

    // Taking the write lock before the first read keeps points, balance, coupon count and stock
    // from changing between their checks and their updates.
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    // Two sales in one second draw the same number one time in a million, and the unique
    // index would refuse the second sale: draw again while the number is taken. The write lock
    // is held, so no other checkout can take the number before this one is stored.
    for (int tries = 0; tries < 20; ++tries) {
        auto taken = conn.query_value<std::int64_t>(
            "SELECT COUNT(*) FROM orders WHERE order_no = ?1", {order.order_no});
        // A failed lookup also ends the loop; the insert then decides whether the number can be
        // stored.
        if (!taken || *taken == 0) break;
        order.order_no = make_order_no(now_dt);
    }
    std::string customer_id = data.customer_id.value_or("");
    // For a walk-in the field stays unset instead of holding an empty id, which would name no
    // customer.
    if (!customer_id.empty()) order.customer_id = customer_id;

    std::vector<PricedLine> lines;
    lines.reserve(data.items.size());
    double total = 0.0;
    for (const auto& in : data.items) {
        lines.push_back(POS_TRY(price_line(conn, in)));
        // Rounded subtotals are added up, so the total agrees with the stored lines.
        total += lines.back().subtotal;
    }
    std::int64_t points_used = data.points_used.value_or(0);
    auto stored =
        POS_TRY(check_points_and_stored_value(conn, customer_id, points_used, data.payments));

    double discount = 0.0;
    std::optional<CouponApplication> coupon;
    if (data.coupon_id) {
        // An unusable coupon leaves the sale at full price here, while an expired, used up or
        // otherwise refused one ends it.
        coupon = POS_TRY(apply_coupon(conn, *data.coupon_id, data.customer_id, total));
        if (coupon) discount = coupon->discount;
    }
    // The manual discount comes on top of the coupon: 20 and 15 give 35. Zero or a negative value
    // is ignored, so it cannot raise the price.
    if (data.discount_amount && *data.discount_amount > 0) discount += *data.discount_amount;

    double rate = read_points_rate(conn);
    auto amounts =
        POS_TRY(settle_checkout_amounts(total, discount, points_used, rate, data.payments));

    order.total_amount = total;
    order.discount_amount = discount;
    order.final_amount = amounts.final_amount;
    order.points_used = points_used;
    order.points_earned = amounts.points_earned;
    order.status = "completed";
    order.payment_status = amounts.payment_status;
    order.notes = data.notes.value_or("");
    order.created_by = data.created_by.value_or("");
    // Asked before this sale is stored: its service may already count as the visit of a
    // completed appointment.
    bool new_visit = false;
    if (!customer_id.empty())
        new_visit = POS_TRY_CTX(appointment::is_new_visit(conn, customer_id, now_dt.date_text(),
                                                          appointment::VisitRecord::order),
                                "Failed to update customer: ");
    POS_TRY_CTX(conn.execute("INSERT INTO orders (id, order_no, customer_id, total_amount, "
                             "discount_amount, final_amount, points_used, points_earned, status, "
                             "payment_status, notes, created_at, created_by) VALUES (?1, ?2, ?3, "
                             "?4, ?5, ?6, ?7, ?8, 'completed', ?9, ?10, ?11, ?12)",
                             {order.id, order.order_no, order.customer_id, order.total_amount,
                              order.discount_amount, order.final_amount, order.points_used,
                              order.points_earned, order.payment_status, order.notes, now,
                              order.created_by}),
                "Failed to create order: ");

    // The row stores the coupon's own part of the discount, without the manual one. These rows are
    // also what apply_coupon counts for the limit per customer, so a missing row would allow
    // another use.
    if (coupon) {
        POS_TRY_CTX(conn.execute("INSERT INTO coupon_usage (id, coupon_id, customer_id, order_id, "
                                 "discount_amount, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                                 {new_uuid(), coupon->coupon_id, coupon->customer_id, order.id,
                                  coupon->discount, now}),
                    "Failed to record coupon usage: ");
    }

    for (const auto& l : lines) {
        POS_TRY_CTX(
            conn.execute("INSERT INTO order_items (id, order_id, type, item_id, item_name, price, "
                         "quantity, discount_rate, subtotal, technician_id, commission_rate, "
                         "commission_amount, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                         "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                         {l.id, order.id, l.type, l.item_id, l.item_name, l.price, l.quantity,
                          l.discount_rate, l.subtotal, l.technician_id, l.commission_rate,
                          l.commission_amount, l.notes, now}),
            "Failed to create order item: ");
        // Two lines of the same product are taken one after the other: with 5 in stock and two
        // lines of 3, the second finds 2 left and refuses the sale.
        if (l.type == "product") POS_TRY(deduct_product_stock(conn, l, order.id, now));
    }
    for (const auto& l : lines)
        if (l.type == "service") POS_TRY(deduct_service_consumables(conn, l, order.id, now));

    std::vector<Payment> payments;
    payments.reserve(data.payments.size());
    for (const auto& in : data.payments) {
        Payment p{new_uuid(), order.id,        in.method,
                  in.amount,  in.reference_no, in.notes.value_or(""),
                  now};
        POS_TRY_CTX(
            conn.execute("INSERT INTO payments (id, order_id, method, amount, "
                         "reference_no, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, "
                         "?6, ?7)",
                         {p.id, p.order_id, p.method, p.amount, p.reference_no, p.notes, now}),
            "Failed to create payment: ");
        // Kept in memory for written_detail, which needs them if the order cannot be read back.
        payments.push_back(std::move(p));
    }

    if (!customer_id.empty()) {
        // The parameters are numbered out of textual order: ?7, the visit, is bound last. Points
        // change by what is earned less both kinds of points spent, and total_spending grows by
        // the amount due, not by the amount paid.
        POS_TRY_CTX(
            conn.execute("UPDATE customers SET points = points + ?1 - ?2, total_spending "
                         "= total_spending + ?3, visit_count = visit_count + ?7, "
                         "last_visit = ?4, updated_at = ?4, balance = balance - ?5 "
                         "WHERE id = ?6",
                         {order.points_earned, points_used + stored.points, order.final_amount, now,
                          stored.balance, customer_id, new_visit ? 1 : 0}),
            "Failed to update customer: ");
    }
    // Done before the commit, so a booking that cannot be completed also undoes the sale.
    POS_TRY(complete_paid_bookings(conn, customer_id, appointment_id, lines, now_dt.date_text()));

    POS_TRY_CTX(tx.commit(), "Failed to commit transaction: ");

    auto detail = load_order_detail(conn, order.id);
    // From here on the sale is stored, so a failed read must not be returned as an error: the
    // cashier might ring it up again.
    if (detail) return detail;
    return written_detail(conn, std::move(order), lines, std::move(payments));
}

// Entry point for callers without a connection of their own; checkout_order does the work and
// opens the transaction.
Result<OrderDetail> create_order(CreateOrderData data, std::optional<std::string> appointment_id) {
    auto conn = POS_TRY(db::get_connection());
    return checkout_order(conn, data, appointment_id);
}

}  // namespace pos::commands::order
