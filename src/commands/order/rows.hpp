// The loaders of an order's detail; its records are read by db::read_row from their field
// lists. Columns are read by name, so the column order of a row does not matter; the first
// failing read is the row's error.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/order/records.hpp"
#include "db/read_row.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::order {

// An orders row with the joined customer_name beside it.
Result<std::pair<Order, std::optional<std::string>>> map_order_row(const db::Row& r);

// The employee's name, else the user account's name, for a non-empty creator id; lookups
// that fail leave it absent.
std::optional<std::string> creator_name(db::Connection& conn, const std::string& created_by);
// The customer's, employee's (technician's) name by id; absent when not found.
std::optional<std::string> customer_name(db::Connection& conn,
                                         const std::optional<std::string>& id);
std::optional<std::string> employee_name(db::Connection& conn, const std::string& id);

// The lines (technician names filled in) and the payments of an order, oldest first.
Result<std::vector<OrderItem>> load_order_items(db::Connection& conn, const std::string& order_id);
Result<std::vector<Payment>> load_order_payments(db::Connection& conn, const std::string& order_id);
// The order with its names, lines and payments; has_signature is left absent.
// "Order not found: {}" when its row cannot be read.
Result<OrderDetail> load_order_detail(db::Connection& conn, const std::string& id);

}  // namespace pos::commands::order
