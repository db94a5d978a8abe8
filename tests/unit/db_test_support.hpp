// Small helpers shared by the store database tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.hpp"
#include "test_store.hpp"

namespace pos::test {

// A failed query records a non-fatal failure and returns -1, which no COUNT yields, so a caller
// comparing the result with a real count fails too.
inline std::int64_t count_of(db::Connection& c, const std::string& sql,
                             std::initializer_list<db::Param> params = {}) {
    auto n = c.query_value<std::int64_t>(sql, params);
    EXPECT_TRUE(n) << sql << ": " << (n ? "" : n.error());
    return n ? *n : -1;
}

inline std::optional<std::string> opt_text_of(db::Connection& c, const std::string& sql,
                                              std::initializer_list<db::Param> params = {}) {
    // The requested type is itself optional, so v has two levels: the outer one tells whether the
    // query worked, the inner one is empty for SQL NULL. Both cases return nullopt, but only the
    // failed query marks the test as failed.
    auto v = c.query_value<std::optional<std::string>>(sql, params);
    EXPECT_TRUE(v) << sql << ": " << (v ? "" : v.error());
    return v ? *v : std::nullopt;
}

inline std::vector<std::string> texts_of(db::Connection& c, const std::string& sql,
                                         std::initializer_list<db::Param> params = {}) {
    auto v = c.query_list(sql, params, [](const db::Row& r) { return r.text(0); });
    EXPECT_TRUE(v) << sql << ": " << (v ? "" : v.error());
    return v ? *v : std::vector<std::string>{};
}

inline void exec_ok(db::Connection& c, const std::string& sql) {
    auto r = c.exec(sql);
    // A fatal assertion returns only from this helper; the calling test goes on to its next
    // statement.
    ASSERT_TRUE(r) << sql << ": " << r.error();
}

// Column names of a table in their order.
inline std::vector<std::string> columns_of(db::Connection& c, const std::string& table) {
    // An unknown table gives no rows, hence an empty list and no recorded failure.
    return texts_of(c, "SELECT name FROM pragma_table_info(?1) ORDER BY cid", {table});
}

}  // namespace pos::test
