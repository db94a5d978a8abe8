// The store schema: the 43 tables in their creation order, each with its column list and its
// named indexes. Migrations rebuild tables from the same definitions, so a rebuilt table and a
// newly created one are alike.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

constexpr int kSchemaVersion = 2;

struct TableDef {
    std::string_view name;
    // The column list and table constraints, as written between the parentheses.
    std::string_view columns;
    // "CREATE INDEX IF NOT EXISTS ..." statements separated by semicolons; may be empty.
    std::string_view indexes;
};

// All tables, in creation order.
std::span<const TableDef> store_tables();
// The definition of one table; the name must be one of store_tables().
const TableDef& store_table(std::string_view name);

// "CREATE TABLE IF NOT EXISTS <as_name> (<columns>)".
std::string create_table_sql(const TableDef& t, std::string_view as_name);

// Creates every missing table and index. Each table with its indexes is all or nothing; on a
// failure the tables before it stay. Error: "Failed to create <table> table: {}".
Status create_tables(Connection& c);

// Creates the tables the LAN service keeps beside the store's own (the accounts' device keys,
// the image uploads of the daily quota) when missing. Error: "Failed to create <table> table: {}".
Status create_service_tables(Connection& c);

}  // namespace pos::db
