// Row readers of the customers family beside db::read_row, which reads each record from its
// field list by column name (ASCII case-insensitive, first match); the first failing read is
// the row's error, with the database layer's text. Lists are all or nothing unless a reader
// says it skips rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "commands/customer/records.hpp"
#include "db/read_row.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::customer {

// The first row of a prepared statement bound to `params` (db::kNoRows when none).
Result<Customer> read_customer_row(db::Statement& st, std::span<const db::Param> params);

// Position 0 as text (the insight's most frequent services).
Result<std::string> read_preferred_service_name(const db::Row& r);
// Positions 0 (month) and 1 (amount), whatever the statement names them.
Result<MonthlySpending> map_monthly_spending_row(const db::Row& r);

// Single-value readers: bind the values, step once and read column 0 of the first row.
Result<std::string> read_single_text(db::Statement& st, std::span<const db::Param> params);
Result<std::int64_t> read_single_count(db::Statement& st, std::span<const db::Param> params);

}  // namespace pos::commands::customer
