/*
 * Turns a prefix search into a condition with its bound values: a half-open range where possible,
 * otherwise LIKE.
 */
#include "db/prefix_filter.hpp"

#include <fmt/format.h>

namespace pos::db {

namespace {

// LIKE ignores ASCII case and reads % and _ as wildcards, so a range would select different rows
// for these.
bool needs_like(std::string_view prefix) {
    for (unsigned char c : prefix) {
        if (c == '%' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    }
    return false;
}

}  // namespace

// "12" gives "13", so the range takes in "12" and "129" but stops before "13"; a last byte of 0xFF
// cannot be raised.
std::optional<std::string> prefix_successor(std::string_view prefix) {
    if (prefix.empty() || static_cast<unsigned char>(prefix.back()) == 0xFF) return std::nullopt;
    std::string next(prefix);
    next.back() = static_cast<char>(static_cast<unsigned char>(next.back()) + 1);
    return next;
}

PrefixFilter prefix_filter(std::string_view column, std::string_view prefix, int first_param) {
    if (prefix.empty()) return {fmt::format("{} >= ?{}", column, first_param), {std::string()}};
    auto next = prefix_successor(prefix);
    if (!next || needs_like(prefix))
        return {fmt::format("{} LIKE ?{}", column, first_param), {std::string(prefix) + "%"}};
    return {fmt::format("{} >= ?{} AND {} < ?{}", column, first_param, column, first_param + 1),
            {std::string(prefix), std::move(*next)}};
}

}  // namespace pos::db
