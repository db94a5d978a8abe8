// Changes that bring tables of older files to the current shape: column additions, table
// rebuilds and the version 2 migration. Every step probes for the old shape first, so each
// runs again harmlessly at every start.
#pragma once

#include <string_view>

#include "core/result.hpp"
#include "db/schema.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

// Completes or undoes a rebuild that an earlier program stopped half-way (a "<table>_new" left
// behind). Runs before the tables are created, so that a dropped table is not replaced by an
// empty one. Error: "Failed to finish the rebuild of <table>: {}".
Status recover_unfinished_rebuilds(Connection& c);

// The column migrations and table rebuilds, in their fixed order. Each failure carries the
// text of its step.
Status run_column_migrations(Connection& c);

// Indexes beyond the store's own that the heavy read-outs need to plan well without
// statistics, the customer search table and the triggers that keep it; created when missing,
// in one transaction, so an existing store gains them too.
// Error: "Failed to create indexes: {}".
Status create_extra_indexes(Connection& c);

// The month-day of a customer's birthday as idx_customers_birthday_md holds it: that of
// strftime('%m-%d', birthday), except for the text "now" (in any case), which is no birthday
// and which an index may not evaluate. Queries compare this very expression to use the index.
inline constexpr std::string_view kBirthdayMonthDay =
    "CASE WHEN lower(birthday) = 'now' THEN NULL ELSE strftime('%m-%d', birthday) END";

// The day of an order's time as idx_orders_day_customer holds it: the first ten characters of
// created_at. For a date, "this expression = the date" selects exactly the rows of the date's
// prefix, and the index gives them in customer order, so a day's distinct customers are
// counted in its entries alone, without a temporary b-tree. Queries compare this very
// expression (a literal, for the statements put together at compile time) to use the index.
#define POS_ORDER_DAY "substr(created_at, 1, 10)"

// Gives account_data_scopes its unique pair, adds placeholder products for ledger rows whose
// product is gone, and records version 2, all in one transaction. Errors:
// "v2 migration failed: {}", "Failed to set schema version: {}".
Status migrate_to_v2(Connection& c);

// Replaces `table` by a new table of `def`'s shape in one transaction: rows are copied by
// column name, columns the new shape lacks are kept at its end, and the indexes of `def` are
// created. Fails, leaving the old table as it was, when a row would be lost or a reference
// would break. `error_prefix` starts every error text.
struct RebuildOptions {
    std::string_view error_prefix = {};
    // For a rebuild that adds a unique pair: rows repeating an earlier row's pair are merged
    // into it (the first copied stays) and the number merged is reported on standard output.
    std::string_view merge_on_unique = {};
};
Status rebuild_table(Connection& c, const TableDef& def, const RebuildOptions& opt);

}  // namespace pos::db
