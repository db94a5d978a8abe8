// A seeded store for the customer tests, with helpers that write rows directly.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/clock.hpp"
#include "test_store.hpp"

namespace pos::test {

class CustomerStore : public StoreFixture {
  protected:
    // A customer row with every required column; `extra` ("col = value, ...") is applied after.
    void add_customer(const std::string& id, const std::string& name,
                      const std::string& created_at = "2026-01-01 10:00:00",
                      const std::string& extra = "") {
        exec(
            "INSERT INTO customers (id, name, join_date, created_at, updated_at) "
            "VALUES (?1, ?2, substr(?3, 1, 10), ?3, ?3)",
            {id, name, created_at});
        if (!extra.empty()) exec("UPDATE customers SET " + extra + " WHERE id = ?1", {id});
    }

    static void fix_now(const char* text) {
        auto t = parse_datetime(text, "%Y-%m-%d %H:%M:%S");
        ASSERT_TRUE(t);
        set_fixed_now(*t);
    }
};

}  // namespace pos::test
