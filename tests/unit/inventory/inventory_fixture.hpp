// A seeded store for the inventory tests: products written directly with SQL, a fixed clock,
// and a snapshot of every table the family writes, to show that a refused call changed nothing.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "test_store.hpp"

namespace pos::test {

class InventoryStore : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        set_fixed_now(*parse_datetime("2026-03-10 09:30:00", "%Y-%m-%d %H:%M:%S"));
    }

    void sql(const std::string& text) {
        auto c = conn();
        auto r = c.exec(text);
        ASSERT_TRUE(r) << r.error() << "\n" << text;
    }

    // A product row; `extra` ("col = value, ...") is applied after the insert.
    void add_product(const std::string& id, const std::string& name, const std::string& type,
                     std::int64_t stock = 0, const std::string& extra = "",
                     const std::string& created_at = "2026-01-01 10:00:00") {
        sql("INSERT INTO products (id, name, category, type, price, stock_quantity, created_at, "
            "updated_at) VALUES ('" +
            id + "', '" + name + "', 'skincare', '" + type + "', 100.0, " + std::to_string(stock) +
            ", '" + created_at + "', '" + created_at + "')");
        if (!extra.empty()) sql("UPDATE products SET " + extra + " WHERE id = '" + id + "'");
    }

    std::int64_t count(const std::string& query) {
        auto c = conn();
        auto n = c.query_value<std::int64_t>(query);
        EXPECT_TRUE(n) << n.error();
        return n ? *n : -1;
    }

    std::string text(const std::string& query) {
        auto c = conn();
        auto v = c.query_value<std::string>(query);
        EXPECT_TRUE(v) << v.error();
        return v ? *v : "";
    }

    std::int64_t stock(const std::string& id) {
        return count("SELECT stock_quantity FROM products WHERE id = '" + id + "'");
    }

    // Every row of the tables this family writes, as one text.
    std::string snapshot() {
        std::string out;
        for (const char* table : {"products", "inventory_records", "stock_takings",
                                  "service_consumables", "product_categories"}) {
            std::string cols = text(
                std::string("SELECT group_concat('quote(' || name || ')', ' || '','' || ') FROM "
                            "pragma_table_info('") +
                table + "')");
            out += std::string(table) + ":" +
                   text("SELECT COALESCE(group_concat(r, char(10)), '') FROM (SELECT " + cols +
                        " AS r FROM " + table + " ORDER BY rowid)") +
                   "\n";
        }
        return out;
    }

    static void fix_now(const char* t) { set_fixed_now(*parse_datetime(t, "%Y-%m-%d %H:%M:%S")); }
};

}  // namespace pos::test
