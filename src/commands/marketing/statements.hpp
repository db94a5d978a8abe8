// The store reads of the marketing AI prompts, shared with the benchmark in bench/.
#pragma once

namespace pos::commands::marketing::sql {

// Customers whose level is NULL form a group of their own.
inline constexpr const char* kMemberLevels =
    "SELECT member_level, COUNT(*) FROM customers GROUP BY member_level ORDER BY COUNT(*) DESC";
// SUM over no rows is NULL, so COALESCE turns a month without orders into 0.
inline constexpr const char* kMonthRevenue =
    "SELECT COALESCE(SUM(final_amount), 0) FROM orders WHERE status = 'completed' AND created_at "
    ">= ?1";
// Bound to a "YYYY-MM" text, which sorts before every day of that month.
inline constexpr const char* kNewCustomers = "SELECT COUNT(*) FROM customers WHERE join_date >= ?1";
// Customers with no recorded visit are left out.
inline constexpr const char* kAtRiskCustomers =
    "SELECT COUNT(*) FROM customers WHERE last_visit IS NOT NULL AND last_visit < datetime(?1, "
    "'-60 days')";
// Ranks by number of order lines, not by money.
inline constexpr const char* kTopService =
    "SELECT oi.item_name FROM order_items oi JOIN orders o ON oi.order_id = o.id WHERE o.status = "
    "'completed' AND o.created_at >= ?1 AND oi.type = 'service' GROUP BY oi.item_name ORDER BY "
    "COUNT(*) DESC LIMIT 1";
// read_customer relies on this column order.
inline constexpr const char* kScriptCustomer =
    "SELECT name, gender, member_level, total_spending, visit_count, last_visit, birthday, phone, "
    "ai_tags, memory_bank FROM customers WHERE id = ?1";
// The limit counts item lines: an order with three items uses three of the ten.
inline constexpr const char* kScriptPurchases =
    "SELECT oi.item_name, oi.price, o.created_at FROM order_items oi JOIN orders o ON oi.order_id "
    "= o.id WHERE o.customer_id = ?1 AND o.status = 'completed' ORDER BY o.created_at DESC LIMIT "
    "10";
// read_product reads these as columns 0 to 3.
inline constexpr const char* kScriptProduct =
    "SELECT name, price, category, description FROM products WHERE id = ?1";

}  // namespace pos::commands::marketing::sql
