#include "commands/inventory/records.hpp"
#include "core/record_json.hpp"

namespace pos::commands::inventory {

namespace {

// Each record is written once for both JSON kinds: the ordered one keeps the field order of
// the desktop answer, the sorted one gives the LAN bridge its byte-ordered keys.

template <class J>
void write(J& j, const Product& p) {
    j = J::object();
    j["id"] = p.id;
    j["name"] = p.name;
    j["category"] = p.category;
    j["brand"] = p.brand;
    j["sku"] = p.sku;
    j["barcode"] = p.barcode;
    j["type"] = p.type;
    j["price"] = p.price;
    j["cost_price"] = p.cost_price;
    j["duration"] = p.duration;
    j["description"] = p.description;
    j["image"] = p.image;
    j["stock_quantity"] = p.stock_quantity;
    j["low_stock_threshold"] = p.low_stock_threshold;
    j["unit"] = p.unit;
    j["is_active"] = p.is_active;
    j["sort_order"] = p.sort_order;
    j["created_at"] = p.created_at;
    j["updated_at"] = p.updated_at;
}

template <class J>
void write(J& j, const ProductCategory& c) {
    j = J::object();
    j["id"] = c.id;
    j["value"] = c.value;
    j["label"] = c.label;
    j["sort_order"] = c.sort_order;
    j["product_count"] = c.product_count;
}

template <class J>
void write(J& j, const StockRecord& r) {
    j = J::object();
    j["id"] = r.id;
    j["product_id"] = r.product_id;
    j["product_name"] = r.product_name;
    j["type"] = r.type;
    j["quantity"] = r.quantity;
    j["before_quantity"] = r.before_quantity;
    j["after_quantity"] = r.after_quantity;
    j["reason"] = r.reason;
    j["reference_id"] = r.reference_id;
    j["operator_id"] = r.operator_id;
    j["created_at"] = r.created_at;
}

template <class J>
void write(J& j, const StockTakingItem& i) {
    j = J::object();
    j["actual_quantity"] = i.actual_quantity;
    j["difference"] = i.difference;
    j["product_id"] = i.product_id;
    j["system_quantity"] = i.system_quantity;
}

template <class J>
void write(J& j, const StockTakingResult& r) {
    j = J::object();
    j["total_items"] = r.total_items;
    j["adjusted_count"] = r.adjusted_count;
    j["total_discrepancy"] = r.total_discrepancy;
    j["taking_id"] = r.taking_id;
}

template <class J>
void write(J& j, const StockTaking& t) {
    j = J::object();
    j["id"] = t.id;
    j["date"] = t.date;
    j["items"] = t.items;
    j["total_discrepancy"] = t.total_discrepancy;
    j["status"] = t.status;
    j["notes"] = t.notes;
    j["created_by"] = t.created_by;
    j["created_at"] = t.created_at;
}

template <class J>
void write(J& j, const InventoryStats& s) {
    j = J::object();
    j["today_in"] = s.today_in;
    j["today_out"] = s.today_out;
    j["total_products"] = s.total_products;
    j["low_stock_count"] = s.low_stock_count;
}

template <class J>
void write(J& j, const InventoryAlert& a) {
    j = J::object();
    j["product_id"] = a.product_id;
    j["product_name"] = a.product_name;
    j["sku"] = a.sku;
    j["current_stock"] = a.current_stock;
    j["threshold"] = a.threshold;
    j["shortage"] = a.shortage;
    j["category"] = a.category;
    j["type"] = a.type;
}

template <class J>
void write(J& j, const ServiceConsumable& c) {
    j = J::object();
    j["id"] = c.id;
    j["service_id"] = c.service_id;
    j["consumable_id"] = c.consumable_id;
    j["consumable_name"] = c.consumable_name;
    j["quantity"] = c.quantity;
    j["created_at"] = c.created_at;
}

}  // namespace

POS_RECORD_JSON(Product)
POS_RECORD_JSON(ProductCategory)
POS_RECORD_JSON(StockRecord)
POS_RECORD_JSON(StockTakingItem)
POS_RECORD_JSON(StockTakingResult)
POS_RECORD_JSON(StockTaking)
POS_RECORD_JSON(InventoryStats)
POS_RECORD_JSON(InventoryAlert)
POS_RECORD_JSON(ServiceConsumable)

}  // namespace pos::commands::inventory
