// The records of the orders family: what the commands return (written and read from their
// field lists, declared order; the LAN bridge sorts the keys itself) and the argument records
// they decode strictly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/decode.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"

namespace pos::commands::order {

// ---- orders ----

struct Order {
    std::string id;
    std::string order_no;
    // Absent for a walk-in guest. void_order then skips every change to points, spending, visits
    // and balance, and the name lookup yields nothing.
    std::optional<std::string> customer_id;
    double total_amount = 0.0;
    double discount_amount = 0.0;
    double final_amount = 0.0;
    // A count of points, not money. Voiding adds it back together with the points worked out from
    // the order's points payments.
    std::int64_t points_used = 0;
    std::int64_t points_earned = 0;
    // Compared as exact text: void_order goes on only from "completed" and writes "voided", so a
    // second void of the same order is refused.
    std::string status;
    // void_order sets "refunded" in the same UPDATE that changes status, so the two move together
    // there.
    std::string payment_status;
    std::string notes;
    std::string created_at;
    // A plain string, so empty stands for no recorded creator and creator_name returns early. It
    // may hold an employee's id or a user account's, tried in that order.
    std::string created_by;

    static constexpr Scoped scoped = Scoped::orders;
    // One list serves both the row read and the JSON: each name here is a column of orders and a
    // JSON key at once, so changing a string changes both. Renaming a column needs the same change
    // here.
    static constexpr auto fields() {
        using R = Order;
        // A member missing from this tuple still compiles, but a row read leaves it at its default
        // and the JSON never shows it.
        return std::tuple{field("id", &R::id),
                          field("order_no", &R::order_no),
                          field("customer_id", &R::customer_id),
                          field("total_amount", &R::total_amount),
                          field("discount_amount", &R::discount_amount),
                          field("final_amount", &R::final_amount),
                          field("points_used", &R::points_used),
                          field("points_earned", &R::points_earned),
                          field("status", &R::status),
                          field("payment_status", &R::payment_status),
                          field("notes", &R::notes),
                          field("created_at", &R::created_at),
                          field("created_by", &R::created_by).lenient_read()};
    }
};

// Filled in two steps: db::read_row sets the members that come from order_items, then
// load_order_items adds technician_name from the employees table.
struct OrderItem {
    std::string id;
    std::string order_id;
    std::string type;
    std::string item_id;
    std::string item_name;
    double price = 0.0;
    std::int64_t quantity = 0;
    double discount_rate = 0.0;
    double subtotal = 0.0;
    std::optional<std::string> technician_id;
    double commission_rate = 0.0;
    double commission_amount = 0.0;
    std::string notes;
    // The sort key for an order's lines, compared by SQLite as stored, so its text has to sort in
    // time order.
    std::string created_at;
    // Left out of the JSON when not set.
    std::optional<std::string> technician_name;

    static constexpr auto fields() {
        using R = OrderItem;
        // technician_name is the one entry marked loaded: the order_items query joins no employees
        // table, and the name is set after the row read. omitted drops its key when absent,
        // whereas technician_id, without that mark, is written as null.
        return std::tuple{field("id", &R::id),
                          field("order_id", &R::order_id),
                          field("type", &R::type),
                          field("item_id", &R::item_id),
                          field("item_name", &R::item_name),
                          field("price", &R::price),
                          field("quantity", &R::quantity),
                          field("discount_rate", &R::discount_rate),
                          field("subtotal", &R::subtotal),
                          field("technician_id", &R::technician_id),
                          field("commission_rate", &R::commission_rate),
                          field("commission_amount", &R::commission_amount),
                          field("notes", &R::notes),
                          field("created_at", &R::created_at),
                          field("technician_name", &R::technician_name).loaded().omitted()};
    }
};

struct Payment {
    std::string id;
    std::string order_id;
    // Voiding treats two values specially: "balance" returns stored value and "points" returns
    // points. Payments by another method give nothing back on the customer's record.
    std::string method;
    // Money even for a points payment: void_order turns it into points at 100 to one, so 12.5
    // becomes 1250 points.
    double amount = 0.0;
    std::optional<std::string> reference_no;
    std::string notes;
    std::string created_at;

    // No entry is marked omitted, so an absent reference_no is written as null and the key stays.
    static constexpr auto fields() {
        using R = Payment;
        return std::tuple{field("id", &R::id),
                          field("order_id", &R::order_id),
                          field("method", &R::method),
                          field("amount", &R::amount),
                          field("reference_no", &R::reference_no),
                          field("notes", &R::notes),
                          field("created_at", &R::created_at)};
    }
};

// An order with its lines and payments. has_signature and created_by_name are left out of
// the JSON when not determined; customer_name is always written (null for a walk-in guest).
struct OrderDetail {
    Order order;
    // An order without lines gives an empty list, not an error; the same holds for payments.
    std::vector<OrderItem> items;
    std::vector<Payment> payments;
    // Also absent when the customer's row is not found, so null alone does not prove a walk-in;
    // order.customer_id tells the two apart.
    std::optional<std::string> customer_name;
    // Has three states, and absent is not the same as false. load_order_detail does not set it, so
    // a caller that wants it must.
    std::optional<bool> has_signature;
    std::optional<std::string> created_by_name;

    static constexpr auto fields() {
        using R = OrderDetail;
        return std::tuple{field("order", &R::order),
                          field("items", &R::items),
                          field("payments", &R::payments),
                          field("customer_name", &R::customer_name),
                          field("has_signature", &R::has_signature).omitted(),
                          field("created_by_name", &R::created_by_name).omitted()};
    }
};

// ---- checkout request ----

struct CreateOrderItemData {
    std::string type;
    std::string item_id;
    std::string item_name;
    double price = 0.0;
    // Optional, so a left-out quantity stays distinct from an explicit 0; the default is not
    // chosen in this struct.
    std::optional<std::int64_t> quantity;
    std::optional<double> discount_rate;
    std::optional<std::string> technician_id;
    std::optional<std::string> notes;

    // Written by hand, so renaming the struct means changing this text too. Only the argument
    // records carry it.
    static constexpr std::string_view record_name = "CreateOrderItemData";
    // The using-declaration inside the function hides the field that the returned records call;
    // without it these same calls would pick that one and not the strict decoder's.
    static constexpr auto fields() {
        using decode::field;
        using R = CreateOrderItemData;
        return std::tuple{field("type", &R::type),
                          field("item_id", &R::item_id),
                          field("item_name", &R::item_name),
                          field("price", &R::price),
                          field("quantity", &R::quantity),
                          field("discount_rate", &R::discount_rate),
                          field("technician_id", &R::technician_id),
                          field("notes", &R::notes)};
    }
};

// Payment without id, order_id and created_at: the caller has no key to supply them.
struct CreatePaymentData {
    std::string method;
    double amount = 0.0;
    std::optional<std::string> reference_no;
    std::optional<std::string> notes;

    static constexpr std::string_view record_name = "CreatePaymentData";
    static constexpr auto fields() {
        using decode::field;
        using R = CreatePaymentData;
        return std::tuple{field("method", &R::method), field("amount", &R::amount),
                          field("reference_no", &R::reference_no), field("notes", &R::notes)};
    }
};

// Holds no totals, order number, status or earned points, so a caller cannot hand them in through
// this record.
struct CreateOrderData {
    std::optional<std::string> customer_id;
    std::vector<CreateOrderItemData> items;
    std::vector<CreatePaymentData> payments;
    // One id, so a request names at most one coupon, although void_order copes with several usage
    // rows.
    std::optional<std::string> coupon_id;
    std::optional<double> discount_amount;
    std::optional<std::int64_t> points_used;
    std::optional<std::string> notes;
    std::optional<std::string> created_by;

    static constexpr std::string_view record_name = "CreateOrderData";
    static constexpr auto fields() {
        using decode::field;
        using R = CreateOrderData;
        return std::tuple{field("customer_id", &R::customer_id),
                          field("items", &R::items),
                          field("payments", &R::payments),
                          field("coupon_id", &R::coupon_id),
                          field("discount_amount", &R::discount_amount),
                          field("points_used", &R::points_used),
                          field("notes", &R::notes),
                          field("created_by", &R::created_by)};
    }
};

// ---- coupons ----

struct Coupon {
    std::string id;
    std::string name;
    std::string type;
    double value = 0.0;
    double min_spend = 0.0;
    std::optional<double> max_discount;
    std::string applicable_services;
    std::string applicable_products;
    std::int64_t total_count = 0;
    // Lowered by void_order, one per usage row of the voided order and never below 0.
    std::int64_t used_count = 0;
    std::int64_t per_customer_limit = 1;
    std::string start_date;
    std::string end_date;
    bool is_active = true;
    std::string created_at;

    static constexpr auto fields() {
        using R = Coupon;
        // SQLite has no boolean storage class, so is_active needs a rule for turning its stored
        // value into a bool; the marker picks that rule, as it does in PackageCard.
        return std::tuple{field("id", &R::id),
                          field("name", &R::name),
                          field("type", &R::type),
                          field("value", &R::value),
                          field("min_spend", &R::min_spend),
                          field("max_discount", &R::max_discount),
                          field("applicable_services", &R::applicable_services),
                          field("applicable_products", &R::applicable_products),
                          field("total_count", &R::total_count),
                          field("used_count", &R::used_count),
                          field("per_customer_limit", &R::per_customer_limit),
                          field("start_date", &R::start_date),
                          field("end_date", &R::end_date),
                          field("is_active", &R::is_active).only_one_is_true(),
                          field("created_at", &R::created_at)};
    }
};

// Leaves out id, used_count and created_at, so input cannot reset the use counter that voiding
// also changes.
struct CouponInput {
    std::string name;
    std::string type;
    double value = 0.0;
    std::optional<double> min_spend;
    std::optional<double> max_discount;
    std::optional<std::string> applicable_services;
    std::optional<std::string> applicable_products;
    std::int64_t total_count = 0;
    std::optional<std::int64_t> per_customer_limit;
    std::string start_date;
    std::string end_date;
    // Testing this member as a condition asks whether it was given, not its value: an explicit
    // false counts as present.
    std::optional<bool> is_active;

    static constexpr std::string_view record_name = "CouponInput";
    static constexpr auto fields() {
        using decode::field;
        using R = CouponInput;
        return std::tuple{field("name", &R::name),
                          field("type", &R::type),
                          field("value", &R::value),
                          field("min_spend", &R::min_spend),
                          field("max_discount", &R::max_discount),
                          field("applicable_services", &R::applicable_services),
                          field("applicable_products", &R::applicable_products),
                          field("total_count", &R::total_count),
                          field("per_customer_limit", &R::per_customer_limit),
                          field("start_date", &R::start_date),
                          field("end_date", &R::end_date),
                          field("is_active", &R::is_active)};
    }
};

// ---- package cards ----

struct PackageCard {
    std::string id;
    std::string name;
    double price = 0.0;
    double original_price = 0.0;
    std::string type;
    std::int64_t total_count = 0;
    std::int64_t duration_days = 0;
    // Plain text that this record passes on whole, unlike OrderDetail::items, which is a list of
    // records.
    std::string items;
    bool is_active = true;
    std::int64_t sort_order = 0;
    std::string description;
    std::string created_at;
    std::string updated_at;

    static constexpr auto fields() {
        using R = PackageCard;
        return std::tuple{field("id", &R::id),
                          field("name", &R::name),
                          field("price", &R::price),
                          field("original_price", &R::original_price),
                          field("type", &R::type),
                          field("total_count", &R::total_count),
                          field("duration_days", &R::duration_days),
                          field("items", &R::items),
                          field("is_active", &R::is_active).only_one_is_true(),
                          field("sort_order", &R::sort_order),
                          field("description", &R::description),
                          field("created_at", &R::created_at),
                          field("updated_at", &R::updated_at)};
    }
};

// Only name and price are not optional. The other eight have plain counterparts in PackageCard, so
// an absent one must be given a value before it can fill that record.
struct PackageCardInput {
    std::string name;
    double price = 0.0;
    std::optional<double> original_price;
    std::optional<std::string> type;
    std::optional<std::int64_t> total_count;
    std::optional<std::int64_t> duration_days;
    std::optional<std::string> items;
    std::optional<bool> is_active;
    std::optional<std::int64_t> sort_order;
    std::optional<std::string> description;

    static constexpr std::string_view record_name = "PackageCardInput";
    static constexpr auto fields() {
        using decode::field;
        using R = PackageCardInput;
        return std::tuple{field("name", &R::name),
                          field("price", &R::price),
                          field("original_price", &R::original_price),
                          field("type", &R::type),
                          field("total_count", &R::total_count),
                          field("duration_days", &R::duration_days),
                          field("items", &R::items),
                          field("is_active", &R::is_active),
                          field("sort_order", &R::sort_order),
                          field("description", &R::description)};
    }
};

// ---- printers ----

struct PrinterInfo {
    std::string name;
    bool is_default = false;

    static constexpr auto fields() {
        using R = PrinterInfo;
        return std::tuple{field("name", &R::name), field("is_default", &R::is_default)};
    }
};

struct PrintResult {
    // Starts as true, so code that builds a result for a failed print has to set it to false
    // itself.
    bool success = true;
    std::string message;
    std::string content;

    static constexpr auto fields() {
        using R = PrintResult;
        return std::tuple{field("success", &R::success), field("message", &R::message),
                          field("content", &R::content)};
    }
};

}  // namespace pos::commands::order
