/*
 * Linear, case-sensitive searches through lists of field names, shared by the column walks of
 * records and row shapes; among duplicate pairs the first wins.
 */
#include "db/record_columns.hpp"

#include <algorithm>

namespace pos::db::detail {

bool listed(std::span<const std::string_view> names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

std::string_view looked_up(std::span<const NamePair> pairs, std::string_view name,
                           std::string_view otherwise) {
    for (const auto& [from, to] : pairs)
        if (from == name) return to;
    return otherwise;
}

}  // namespace pos::db::detail
