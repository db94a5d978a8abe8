// Row readers of the customers family. Columns are read by name (ASCII case-insensitive,
// first match) in the record's field order; the first failing read is the row's error, with
// the database layer's text. Lists are all or nothing unless a reader says it skips rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "commands/customer/records.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::customer {

Result<Customer> map_customer_row(const db::Row& r);
// The first row of a prepared statement bound to `params` (db::kNoRows when none).
Result<Customer> read_customer_row(db::Statement& st, std::span<const db::Param> params);

Result<CustomerPhoto> map_customer_photo_row(const db::Row& r);
Result<CustomerFollowup> map_customer_followup_row(const db::Row& r);
// By position: id, name, color, created_at.
Result<Tag> map_tag_row(const db::Row& r);
Result<MemberLevelConfig> map_member_level_row(const db::Row& r);
// Position 0 as text (the insight's most frequent services).
Result<std::string> read_preferred_service_name(const db::Row& r);
// Positions 0 (month) and 1 (amount).
Result<MonthlySpending> map_monthly_spending_row(const db::Row& r);

// Single-value readers: bind the values, step once and read column 0 of the first row.
Result<std::string> read_single_text(db::Statement& st, std::span<const db::Param> params);
Result<std::int64_t> read_single_count(db::Statement& st, std::span<const db::Param> params);

}  // namespace pos::commands::customer
