// The one order list every road reads: the desktop's page, the LAN bridge's pages of
// get_orders and get_customer_orders, the phone's latest orders, the tablet's current order and
// the LAN's lookups of one order all select their rows here. A road keeps only its projection
// (the columns it reads and how it writes them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "db/where.hpp"
#include "dispatch/caller.hpp"

namespace pos::commands::order {

// Which orders a caller sees: every one, or those created by one of `creators` (none when
// there is no creator to match).
struct OrderScope {
    bool all = true;
    std::vector<std::string> creators{};
};

// The orders a caller's "order_scope" lets it see. The desktop window sees every one; a
// device's account: "all" every one, else (the default "own") those created by its employee or
// its account.
OrderScope order_scope(const dispatch::Caller& c);

// The desktop's and the bridge's "first,last" day range: its two parts, as they stand, when
// the text splits into exactly two.
std::optional<std::pair<std::string, std::string>> split_day_range(const std::string& text);

// Newest first (created_at). Absent members filter nothing.
struct OrderFilter {
    OrderScope scope{};
    std::optional<std::string> id{};
    std::optional<std::string> customer_id{};
    // From the first day's 00:00:00 to the last day's 23:59:59, both included.
    std::optional<std::pair<std::string, std::string>> days{};
    // Any of these statuses.
    std::vector<std::string> statuses{};
    db::RowLimit limit{};
};

// The error prefixes of the desktop's order page.
inline constexpr db::StepTexts kOrderListTexts{
    "Failed to prepare query: ", "Failed to query orders: ", "Failed to collect orders: "};

// The number of orders the filter keeps.
Result<std::int64_t> count_orders(db::Connection& conn, const OrderFilter& filter);
// The orders in the filter's order, bound and ready to step; `columns` is the road's select
// list over `orders o LEFT JOIN customers c` (the customer's name beside the order); a failure
// to prepare or bind carries the road's prefix.
Result<db::Statement> select_orders(db::Connection& conn, std::string_view columns,
                                    const OrderFilter& filter,
                                    const db::StepTexts& texts = kOrderListTexts);

// The lines of one order in stored order, prepared for the road to bind the order's id (and
// rebind it order after order); `columns` is its select list over `order_items i LEFT JOIN
// employees e` (the line's technician).
Result<db::Statement> prepare_order_lines(db::Connection& conn, std::string_view columns);

// Whether an order with that id exists in the scope (false when unreadable or unknown).
bool order_visible(db::Connection& conn, const OrderScope& scope, const std::string& id);

}  // namespace pos::commands::order
