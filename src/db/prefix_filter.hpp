// Selecting the rows whose text column starts with a prefix. "col LIKE 'prefix%'" cannot use
// an index on the column; the half-open range col >= prefix AND col < successor gives the same
// rows for stored texts and can. A prefix holding "%", "_" or an ASCII letter keeps the LIKE,
// which treats those as wildcards or ignores their case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"

namespace pos::db {

// The smallest text above every text that starts with `prefix`: its last byte raised by one.
// Nothing for an empty prefix (no upper bound) or one ending in byte 0xFF.
std::optional<std::string> prefix_successor(std::string_view prefix);

struct PrefixFilter {
    std::string sql;  // the condition, with numbered parameters from first_param on
    Params params;
};

// The condition "`column` starts with `prefix`" as a range (or the LIKE where a range would
// select other rows). An empty prefix matches every text.
PrefixFilter prefix_filter(std::string_view column, std::string_view prefix, int first_param = 1);

}  // namespace pos::db
