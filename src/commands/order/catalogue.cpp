// The store's coupons and its catalogue of package cards.
#include "commands/order/order.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "db/insert_record.hpp"
#include "db/partial_update.hpp"
#include "db/read_row.hpp"
#include "db/store.hpp"

namespace pos::commands::order {

namespace {

constexpr const char* kCouponColumns =
    "SELECT id, name, type, value, COALESCE(min_spend, 0) AS min_spend, max_discount, "
    "applicable_services, applicable_products, total_count, used_count, "
    "COALESCE(per_customer_limit, 1) AS per_customer_limit, start_date, end_date, is_active, "
    "created_at FROM coupons";

// The columns a coupon's or a card's edit never writes: made once with the row, or counted by
// checkout.
constexpr std::array<std::string_view, 3> kCouponMade{"id", "used_count", "created_at"};
constexpr std::array<std::string_view, 3> kCardMade{"id", "created_at", "updated_at"};

// The stored form of a coupon input: its defaults applied.
Coupon coupon_from(const CouponInput& in) {
    Coupon c;
    c.name = in.name;
    c.type = in.type;
    c.value = in.value;
    c.min_spend = in.min_spend.value_or(0.0);
    c.max_discount = in.max_discount;
    c.applicable_services = in.applicable_services.value_or("[]");
    c.applicable_products = in.applicable_products.value_or("[]");
    c.total_count = in.total_count;
    c.per_customer_limit = in.per_customer_limit.value_or(1);
    c.start_date = in.start_date;
    c.end_date = in.end_date;
    c.is_active = in.is_active.value_or(true);
    return c;
}

// A percentage coupon takes between 1 and 99 % off, so that no coupon makes a sale free; the
// other kinds take an amount, which checkout caps at the order's subtotal.
Status check_coupon(const CouponInput& in) {
    const bool percentage = in.type == "percentage";
    POS_TRY(bounds::check_record(in, {{"applicable_services", bounds::kLongTextMax},
                                      {"applicable_products", bounds::kLongTextMax}}));
    return check_bounds({
        {bounds::name(in.name), "优惠券名称无效"},
        {!percentage || (in.value >= 1 && in.value <= 99), "折扣券的优惠值须在1到99之间"},
        {percentage || in.value >= 0, "优惠值不能为负数"},
        {bounds::money(in.value), "优惠值无效"},
        {in.min_spend.value_or(0) >= 0, "最低消费不能为负数"},
        {bounds::money(in.min_spend), "最低消费无效"},
        {in.max_discount.value_or(0) >= 0, "最大优惠额不能为负数"},
        {bounds::money(in.max_discount), "最大优惠额无效"},
        {in.total_count >= 0, "发放总量不能为负数"},
        {bounds::count(in.total_count), "发放总量无效"},
        {in.per_customer_limit.value_or(1) >= 1, "每人限领至少为1"},
        {bounds::count(in.per_customer_limit, 1), "每人限领无效"},
    });
}

Result<std::vector<Coupon>> read_coupons(db::Connection& conn, const std::string& sql,
                                         std::initializer_list<db::Param> params,
                                         const char* prepare_text, const char* bind_text) {
    auto st = POS_TRY_CTX(conn.prepare(sql), prepare_text);
    POS_TRY_CTX(st.bind(params), bind_text);
    return POS_TRY_CTX(st.collect(db::read_row<Coupon>), "Failed to collect coupons: ");
}

// Runs two deletions as one: a failed second one keeps what the first removed.
Status delete_two(const char* first_sql, const char* first_text, const char* second_sql,
                  const char* second_text, const std::string& id) {
    auto conn = POS_TRY(db::get_connection());
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), first_text);
    POS_TRY_CTX(conn.execute(first_sql, {id}), first_text);
    POS_TRY_CTX(conn.execute(second_sql, {id}), second_text);
    POS_TRY_CTX(tx.commit(), second_text);
    return ok();
}

}  // namespace

// ---- coupons ----

Result<std::vector<Coupon>> list_coupons() {
    auto conn = POS_TRY(db::get_connection());
    return read_coupons(conn, std::string(kCouponColumns) + " ORDER BY created_at DESC", {},
                        "Failed to query coupons: ", "Failed to query coupons: ");
}

Result<std::vector<Coupon>> get_available_coupons(std::string customer_id) {
    auto conn = POS_TRY(db::get_connection());
    // Today is the program's local date, the same one checkout measures the window with.
    return read_coupons(conn,
                        std::string(kCouponColumns) +
                            " WHERE is_active = 1 AND start_date <= ?2 AND end_date >= ?2 AND "
                            "used_count < total_count AND id NOT IN (SELECT coupon_id FROM "
                            "coupon_usage WHERE customer_id = ?1) ORDER BY created_at DESC",
                        {customer_id, today_text()},
                        "Failed to prepare coupons query: ", "Failed to query coupons: ");
}

Result<Coupon> create_coupon(CouponInput input) {
    POS_TRY(check_coupon(input));
    auto conn = POS_TRY(db::get_connection());
    Coupon c = coupon_from(input);
    c.id = new_uuid();
    c.created_at = now_text();
    c.used_count = 0;
    POS_TRY_CTX(db::insert_record(conn, "coupons", c),
        "Failed to create coupon: ");
    return c;
}

Status update_coupon(std::string id, decode::Given<CouponInput> input) {
    POS_TRY(check_coupon(input.value));
    auto conn = POS_TRY(db::get_connection());
    Coupon c = coupon_from(input.value);
    // A key the input leaves out keeps the stored value; a key given as null writes the default.
    db::PartialUpdate s;
    s.given(c, [&](std::string_view key) { return input.has(key); }, {.apart = kCouponMade});
    POS_TRY_CTX(s.run_by_id(conn, "coupons", std::move(id)), "Failed to update coupon: ");
    return ok();
}

Status delete_coupon(std::string id) {
    return delete_two("DELETE FROM coupon_usage WHERE coupon_id = ?1",
                      "Failed to delete coupon usage: ", "DELETE FROM coupons WHERE id = ?1",
                      "Failed to delete coupon: ", id);
}

// ---- package cards ----

namespace {

PackageCard card_from(const PackageCardInput& in) {
    PackageCard c;
    c.name = in.name;
    c.price = in.price;
    c.original_price = in.original_price.value_or(0.0);
    c.type = in.type.value_or("count");
    c.total_count = in.total_count.value_or(0);
    c.duration_days = in.duration_days.value_or(0);
    c.items = in.items.value_or("[]");
    c.is_active = in.is_active.value_or(true);
    c.sort_order = in.sort_order.value_or(0);
    c.description = in.description.value_or("");
    return c;
}

// A card sells for an amount, and its uses and days are at least one when given: a card of no
// use or no validity is worth nothing. An original price of 0 means none.
Status check_card(const PackageCardInput& in) {
    POS_TRY(bounds::check_record(in));
    return check_bounds({
        {bounds::name(in.name), "套餐名称无效"},
        {in.price >= 0, "售价不能为负数"},
        {bounds::money(in.price), "售价无效"},
        {in.original_price.value_or(0) >= 0, "原价不能为负数"},
        {bounds::money(in.original_price), "原价无效"},
        {in.total_count.value_or(1) >= 1, "总次数至少为1"},
        {bounds::count(in.total_count, 1), "总次数无效"},
        {in.duration_days.value_or(1) >= 1, "有效期至少为1天"},
        {bounds::count(in.duration_days, 1), "有效期无效"},
    });
}

}  // namespace

Result<std::vector<PackageCard>> list_package_cards() {
    auto conn = POS_TRY(db::get_connection());
    auto st = POS_TRY_CTX(
        conn.prepare("SELECT id, name, price, COALESCE(original_price, 0) AS original_price, "
                     "COALESCE(type, 'count') AS type, COALESCE(total_count, 0) AS total_count, "
                     "COALESCE(duration_days, 0) AS duration_days, items, is_active, "
                     "COALESCE(sort_order, 0) AS sort_order, COALESCE(description, '') AS "
                     "description, created_at, updated_at FROM package_cards ORDER BY sort_order, "
                     "created_at DESC"),
        "Failed to query package_cards: ");
    return POS_TRY_CTX(st.collect(db::read_row<PackageCard>), "Failed to collect package_cards: ");
}

Result<PackageCard> create_package_card(PackageCardInput input) {
    POS_TRY(check_card(input));
    auto conn = POS_TRY(db::get_connection());
    PackageCard c = card_from(input);
    c.id = new_uuid();
    c.created_at = c.updated_at = now_text();
    POS_TRY_CTX(db::insert_record(conn, "package_cards", c),
                "Failed to create package card: ");
    return c;
}

Status update_package_card(std::string id, decode::Given<PackageCardInput> input) {
    POS_TRY(check_card(input.value));
    auto conn = POS_TRY(db::get_connection());
    PackageCard c = card_from(input.value);
    // A key the input leaves out keeps the stored value; a key given as null writes the default.
    db::PartialUpdate s;
    s.given(c, [&](std::string_view key) { return input.has(key); }, {.apart = kCardMade});
    s.set("updated_at", now_text());
    POS_TRY_CTX(s.run_by_id(conn, "package_cards", std::move(id)),
                "Failed to update package card: ");
    return ok();
}

Status delete_package_card(std::string id) {
    return delete_two(
        "DELETE FROM customer_packages WHERE package_id = ?1",
        "Failed to delete customer_packages: ", "DELETE FROM package_cards WHERE id = ?1",
        "Failed to delete package card: ", id);
}

}  // namespace pos::commands::order
