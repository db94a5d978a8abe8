// Test support: what a list statement returned, as one text to compare.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db/sqlite.hpp"

namespace pos::test {

// Column 0 of every row of a prepared statement as text, joined by spaces; "<error>" (and a
// failed expectation) when the statement is missing or a row fails.
inline std::string first_column_texts(Result<db::Statement>& st) {
    EXPECT_TRUE(st) << st.error();
    if (!st) return "<error>";
    auto texts = st->collect([](const db::Row& r) { return r.text(0); });
    EXPECT_TRUE(texts) << texts.error();
    if (!texts) return "<error>";
    std::string out;
    for (const auto& t : *texts) out += (out.empty() ? "" : " ") + t;
    return out;
}

}  // namespace pos::test
