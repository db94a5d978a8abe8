// The WHERE clause of a list read: conditions written by the program with plain "?"
// placeholders, joined by AND, and their values in the order the placeholders appear. A count
// and a page built from the same Where select the same rows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"

namespace pos::db {

class Where {
  public:
    // Adds a condition and the values of its placeholders.
    void add(std::string_view condition, std::initializer_list<Param> values = {}) {
        add(condition, std::span<const Param>(values.begin(), values.size()));
    }
    void add(std::string_view condition, std::span<const Param> values) {
        terms_.emplace_back(condition);
        params_.insert(params_.end(), values.begin(), values.end());
    }
    bool empty() const { return terms_.empty(); }
    // " WHERE a AND b", or nothing without conditions.
    std::string sql() const {
        std::string out;
        for (const auto& t : terms_) out += (out.empty() ? " WHERE " : " AND ") + t;
        return out;
    }
    const Params& params() const { return params_; }

  private:
    std::vector<std::string> terms_{};
    Params params_;
};

// How many rows of a list are read: a page, or the first few, or (neither) every row.
struct RowLimit {
    // A page, bound as parameters: the statement is the same for every page.
    std::optional<std::int64_t> per_page{};
    std::int64_t offset = 0;
    // A short list of at most this many rows, written into the statement so that the planner
    // knows its length.
    std::optional<int> first{};

    // " LIMIT ? OFFSET ?" (the page's values appended to params), " LIMIT n" or nothing.
    std::string sql(Params& params) const {
        if (per_page) {
            params.emplace_back(*per_page);
            params.emplace_back(offset);
            return " LIMIT ? OFFSET ?";
        }
        if (first) return " LIMIT " + std::to_string(*first);
        return {};
    }
};

}  // namespace pos::db
