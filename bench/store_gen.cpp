/*
 * Fills a store database with benchmark data inside one transaction: a chosen number of customers,
 * then one employee, five products and the consumable, commission and coupon rows tied to them.
 * Values derive from the row index or are constants, so the same arguments give the same rows. The
 * till's ids come from the caller; any failing step returns before the commit.
 */
#include "store_gen.hpp"

#include <fmt/format.h>

namespace pos::bench {

Status generate_store(db::Connection& conn, const StoreShape& shape, const TillCatalogue& till) {
    auto tx = POS_TRY(db::Transaction::immediate(conn));
    auto st = POS_TRY(conn.prepare(
        "INSERT INTO customers (id, name, phone, member_level, points, balance, join_date, "
        "total_spending, visit_count, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
        "'2025-01-01', ?7, ?8, ?9, ?9)"));
    const char* levels[] = {"normal", "silver", "gold", "platinum", "diamond"};
    for (std::int64_t i = 0; i < shape.customers; ++i) {
        // The statement is prepared once and reused, and SQLite takes new bindings only after a
        // reset.
        st.reset();
        // Index 30 gives cust-000030, level normal (30 % 5 = 0) and 2025-07-03; days stop at 28,
        // so the date exists in every month.
        POS_TRY(st.bind({fmt::format("cust-{:06}", i), fmt::format("顾客{}", i),
                         fmt::format("138{:08}", i), levels[i % 5], std::int64_t{1000000000}, 1.0e9,
                         static_cast<double>(i % 5000), i % 40,
                         fmt::format("2025-{:02}-{:02} 10:00:00", 1 + i % 12, 1 + i % 28)}));
        POS_TRY(st.run());
    }
    // Carries its own SQL quotes, so {1} stands unquoted below while the ids are quoted in place.
    const char* t = "'2025-01-01 10:00:00'";
    // Only service_a uses up the consumable, 2 per service_consumables row.
    POS_TRY(conn.exec(fmt::format(
        "INSERT INTO employees (id, name, created_at, updated_at) VALUES ('{0}', '李技师', {1}, "
        "{1});"
        "INSERT INTO products (id, name, category, type, price, stock_quantity, created_at, "
        "updated_at) VALUES "
        "('{2}', '面部护理', 'face', 'service', 298, 0, {1}, {1}),"
        "('{3}', '肩颈按摩', 'body', 'service', 198, 0, {1}, {1}),"
        "('{4}', '精华液', 'goods', 'product', 168, 1000000000, {1}, {1}),"
        "('{5}', '面霜', 'goods', 'product', 88, 1000000000, {1}, {1}),"
        "('{6}', '精油', 'goods', 'consumable', 0, 1000000000, {1}, {1});"
        "INSERT INTO service_consumables (id, service_id, consumable_id, quantity, created_at) "
        "VALUES ('sc-1', '{2}', '{6}', 2, {1});"
        "INSERT INTO service_commission_rates (id, service_id, employee_id, commission_rate, "
        "is_active, created_at, updated_at) VALUES ('scr-1', '{2}', NULL, 0.2, 1, {1}, {1}),"
        "('scr-2', '{3}', NULL, 0.1, 1, {1}, {1});"
        "INSERT INTO coupons (id, name, type, value, total_count, per_customer_limit, start_date, "
        "end_date, created_at) VALUES ('{7}', '满减券', 'fixed', 20, 1000000000, 1000000000, "
        "'2000-01-01', '2999-12-31', {1});",
        till.technician, t, till.service_a, till.service_b, till.good_a, till.good_b,
        till.consumable, till.coupon)));
    return tx.commit();
}

}  // namespace pos::bench
