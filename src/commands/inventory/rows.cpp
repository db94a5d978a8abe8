#include "commands/inventory/rows.hpp"

#include <fmt/format.h>

#include <limits>

namespace pos::commands::inventory {

Result<Product> map_product_row(const db::Row& r) {
    Product p;
    p.id = POS_TRY(r.text("id"));
    p.name = POS_TRY(r.text("name"));
    p.category = POS_TRY(r.text("category"));
    p.brand = POS_TRY(r.text("brand"));
    p.sku = POS_TRY(r.opt_text("sku"));
    p.barcode = POS_TRY(r.opt_text("barcode"));
    p.type = POS_TRY(r.text("type"));
    p.price = POS_TRY(r.real("price"));
    p.cost_price = POS_TRY(r.real("cost_price"));
    p.duration = POS_TRY(r.i64("duration"));
    p.description = POS_TRY(r.text("description"));
    p.image = POS_TRY(r.text("image"));
    p.stock_quantity = POS_TRY(r.i64("stock_quantity"));
    p.low_stock_threshold = POS_TRY(r.i64("low_stock_threshold"));
    p.unit = POS_TRY(r.text("unit"));
    p.is_active = POS_TRY(r.i64("is_active")) == 1;
    p.sort_order = POS_TRY(r.i64("sort_order"));
    p.created_at = POS_TRY(r.text("created_at"));
    p.updated_at = POS_TRY(r.text("updated_at"));
    return p;
}

Result<Product> load_product(db::Connection& conn, const std::string& id) {
    return conn.query_row("SELECT * FROM products WHERE id = ?1", {id}, map_product_row);
}

Result<ProductCategory> map_category_row(const db::Row& r) {
    ProductCategory c;
    c.id = POS_TRY(r.text("id"));
    c.value = POS_TRY(r.text("value"));
    c.label = POS_TRY(r.text("label"));
    c.sort_order = POS_TRY(r.i64("sort_order"));
    c.product_count = POS_TRY(r.i64("product_count"));
    return c;
}

Result<StockRecord> map_stock_record_row(const db::Row& r) {
    StockRecord s;
    s.id = POS_TRY(r.text("id"));
    s.product_id = POS_TRY(r.text("product_id"));
    s.product_name = POS_TRY(r.text("product_name"));
    s.type = POS_TRY(r.text("type"));
    s.quantity = POS_TRY(r.i64("quantity"));
    s.before_quantity = POS_TRY(r.i64("before_quantity"));
    s.after_quantity = POS_TRY(r.i64("after_quantity"));
    s.reason = POS_TRY(r.text("reason"));
    s.reference_id = POS_TRY(r.opt_text("reference_id"));
    s.operator_id = POS_TRY(r.opt_text("operator_id"));
    s.created_at = POS_TRY(r.text("created_at"));
    return s;
}

Result<StockTaking> map_stock_taking_row(const db::Row& r) {
    StockTaking t;
    t.id = POS_TRY(r.text("id"));
    t.date = POS_TRY(r.text("date"));
    t.items = POS_TRY(r.text("items"));
    t.total_discrepancy = POS_TRY(r.i64("total_discrepancy"));
    t.status = POS_TRY(r.text("status"));
    t.notes = POS_TRY(r.text("notes"));
    t.created_by = POS_TRY(r.opt_text("created_by"));
    t.created_at = POS_TRY(r.text("created_at"));
    return t;
}

Result<InventoryAlert> map_alert_row(const db::Row& r) {
    InventoryAlert a;
    a.product_id = POS_TRY(r.text("product_id"));
    a.product_name = POS_TRY(r.text("product_name"));
    a.sku = POS_TRY(r.opt_text("sku"));
    a.current_stock = POS_TRY(r.i64("current_stock"));
    a.threshold = POS_TRY(r.i64("threshold"));
    a.shortage = POS_TRY(r.i64("shortage"));
    a.category = POS_TRY(r.text("category"));
    a.type = POS_TRY(r.text("type"));
    return a;
}

Result<ServiceConsumable> map_service_consumable_row(const db::Row& r) {
    ServiceConsumable c;
    c.id = POS_TRY(r.text("id"));
    c.service_id = POS_TRY(r.text("service_id"));
    c.consumable_id = POS_TRY(r.text("consumable_id"));
    c.consumable_name = POS_TRY(r.text("consumable_name"));
    std::int64_t q = POS_TRY(r.i64("quantity"));
    if (q < std::numeric_limits<std::int32_t>::min() ||
        q > std::numeric_limits<std::int32_t>::max())
        return fail(fmt::format("Integer {} out of range for column quantity", q));
    c.quantity = static_cast<std::int32_t>(q);
    c.created_at = POS_TRY(r.text("created_at"));
    return c;
}

}  // namespace pos::commands::inventory
