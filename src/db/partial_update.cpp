/*
 * Joins the collected assignments into one UPDATE text; at least one must have been added, or SET
 * has nothing after it.
 */
#include "db/partial_update.hpp"

namespace pos::db {

std::string PartialUpdate::sql(std::string_view table, std::string_view condition) const {
    std::string out = "UPDATE " + std::string(table) + " SET ";
    for (std::size_t i = 0; i < sets_.size(); ++i) {
        if (i) out += ", ";
        out += sets_[i];
    }
    out += " WHERE ";
    out += condition;
    return out;
}

}  // namespace pos::db
