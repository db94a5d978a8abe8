#include "commands/order/records.hpp"
#include "core/record_json.hpp"

namespace pos::commands::order {

namespace {

// Each record is written once for both JSON kinds: the ordered one keeps the field order of
// the desktop answer, the sorted one gives the LAN bridge its byte-ordered keys.

template <class J>
void write(J& j, const Order& o) {
    j = J::object();
    j["id"] = o.id;
    j["order_no"] = o.order_no;
    j["customer_id"] = o.customer_id;
    j["total_amount"] = o.total_amount;
    j["discount_amount"] = o.discount_amount;
    j["final_amount"] = o.final_amount;
    j["points_used"] = o.points_used;
    j["points_earned"] = o.points_earned;
    j["status"] = o.status;
    j["payment_status"] = o.payment_status;
    j["notes"] = o.notes;
    j["created_at"] = o.created_at;
    j["created_by"] = o.created_by;
}

template <class J>
void write(J& j, const OrderItem& i) {
    j = J::object();
    j["id"] = i.id;
    j["order_id"] = i.order_id;
    j["type"] = i.type;
    j["item_id"] = i.item_id;
    j["item_name"] = i.item_name;
    j["price"] = i.price;
    j["quantity"] = i.quantity;
    j["discount_rate"] = i.discount_rate;
    j["subtotal"] = i.subtotal;
    j["technician_id"] = i.technician_id;
    j["commission_rate"] = i.commission_rate;
    j["commission_amount"] = i.commission_amount;
    j["notes"] = i.notes;
    j["created_at"] = i.created_at;
    if (i.technician_name) j["technician_name"] = *i.technician_name;
}

template <class J>
void write(J& j, const Payment& p) {
    j = J::object();
    j["id"] = p.id;
    j["order_id"] = p.order_id;
    j["method"] = p.method;
    j["amount"] = p.amount;
    j["reference_no"] = p.reference_no;
    j["notes"] = p.notes;
    j["created_at"] = p.created_at;
}

template <class J>
void write(J& j, const OrderDetail& d) {
    j = J::object();
    j["order"] = d.order;
    j["items"] = d.items;
    j["payments"] = d.payments;
    j["customer_name"] = d.customer_name;
    if (d.has_signature) j["has_signature"] = *d.has_signature;
    if (d.created_by_name) j["created_by_name"] = *d.created_by_name;
}

template <class J>
void write(J& j, const Coupon& c) {
    j = J::object();
    j["id"] = c.id;
    j["name"] = c.name;
    j["type"] = c.type;
    j["value"] = c.value;
    j["min_spend"] = c.min_spend;
    j["max_discount"] = c.max_discount;
    j["applicable_services"] = c.applicable_services;
    j["applicable_products"] = c.applicable_products;
    j["total_count"] = c.total_count;
    j["used_count"] = c.used_count;
    j["per_customer_limit"] = c.per_customer_limit;
    j["start_date"] = c.start_date;
    j["end_date"] = c.end_date;
    j["is_active"] = c.is_active;
    j["created_at"] = c.created_at;
}

template <class J>
void write(J& j, const PackageCard& c) {
    j = J::object();
    j["id"] = c.id;
    j["name"] = c.name;
    j["price"] = c.price;
    j["original_price"] = c.original_price;
    j["type"] = c.type;
    j["total_count"] = c.total_count;
    j["duration_days"] = c.duration_days;
    j["items"] = c.items;
    j["is_active"] = c.is_active;
    j["sort_order"] = c.sort_order;
    j["description"] = c.description;
    j["created_at"] = c.created_at;
    j["updated_at"] = c.updated_at;
}

template <class J>
void write(J& j, const PrinterInfo& p) {
    j = J::object();
    j["name"] = p.name;
    j["is_default"] = p.is_default;
}

template <class J>
void write(J& j, const PrintResult& r) {
    j = J::object();
    j["success"] = r.success;
    j["message"] = r.message;
    j["content"] = r.content;
}

}  // namespace

POS_RECORD_JSON(Order)
POS_RECORD_JSON(OrderItem)
POS_RECORD_JSON(Payment)
POS_RECORD_JSON(OrderDetail)
POS_RECORD_JSON(Coupon)
POS_RECORD_JSON(PackageCard)
POS_RECORD_JSON(PrinterInfo)
POS_RECORD_JSON(PrintResult)

}  // namespace pos::commands::order
