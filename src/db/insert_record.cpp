/*
 * Joins column names, unquoted, and numbered placeholders into the INSERT text that insert_record
 * executes.
 */
#include "db/insert_record.hpp"

namespace pos::db::detail {

std::string insert_sql(std::string_view table, const std::vector<std::string_view>& columns) {
    std::string names;
    std::string values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) {
            names += ", ";
            values += ", ";
        }
        names += columns[i];
        // SQLite counts parameters from 1, so columns[0] pairs with ?1, the first value
        // insert_record pushed.
        values += "?" + std::to_string(i + 1);
    }
    return "INSERT INTO " + std::string(table) + " (" + names + ") VALUES (" + values + ")";
}

}  // namespace pos::db::detail
