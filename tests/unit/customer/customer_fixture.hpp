// A seeded store for the customer tests, with helpers that write rows directly.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/clock.hpp"
#include "test_store.hpp"

namespace pos::test {

class CustomerStore : public StoreFixture {
  protected:
    // Executes SQL on a fresh connection and fails the test when it does not run.
    void sql(const std::string& text) {
        auto c = conn();
        auto r = c.exec(text);
        ASSERT_TRUE(r) << r.error() << "\n" << text;
    }

    // A customer row with every required column; `extra` ("col = value, ...") is applied after.
    void add_customer(const std::string& id, const std::string& name,
                      const std::string& created_at = "2026-01-01 10:00:00",
                      const std::string& extra = "") {
        sql("INSERT INTO customers (id, name, join_date, created_at, updated_at) VALUES ('" + id +
            "', '" + name + "', substr('" + created_at + "', 1, 10), '" + created_at + "', '" +
            created_at + "')");
        if (!extra.empty()) sql("UPDATE customers SET " + extra + " WHERE id = '" + id + "'");
    }

    std::int64_t count(const std::string& query) {
        auto c = conn();
        auto n = c.query_value<std::int64_t>(query);
        EXPECT_TRUE(n) << n.error();
        return n ? *n : -1;
    }

    static void fix_now(const char* text) {
        auto t = parse_datetime(text, "%Y-%m-%d %H:%M:%S");
        ASSERT_TRUE(t);
        set_fixed_now(*t);
    }
};

}  // namespace pos::test
