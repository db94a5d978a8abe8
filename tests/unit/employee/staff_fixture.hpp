// A seeded store for the staff tests, with helpers that write employees, orders, order lines
// and payments directly (checkout writes them in the running program) and that read tables.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/clock.hpp"
#include "test_store.hpp"

namespace pos::test {

class StaffStore : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        fix_now("2025-03-10 12:00:00");
    }

    // Every row of a table as text, in insertion order: compared before and after a refused
    // call to show that nothing changed.
    std::string table(const std::string& name) {
        std::string columns = text_of(
            "SELECT group_concat('quote(' || name || ')', ' || ''|'' || ') FROM "
            "pragma_table_info('" +
            name + "')");
        return text_of("SELECT COALESCE(group_concat(r, char(10)), '') FROM (SELECT " + columns +
                       " AS r FROM " + name + " ORDER BY rowid)");
    }

    static void fix_now(const char* text) {
        auto t = parse_datetime(text, "%Y-%m-%d %H:%M:%S");
        ASSERT_TRUE(t) << text;
        set_fixed_now(*t);
    }

    // An employee row; `extra` ("col = value, ...") is applied after.
    void add_employee(const std::string& id, const std::string& name, const std::string& extra = "",
                      const std::string& created_at = "2025-01-01 09:00:00") {
        exec("INSERT INTO employees (id, name, created_at, updated_at) VALUES ('" + id + "', '" +
             name + "', '" + created_at + "', '" + created_at + "')");
        if (!extra.empty()) exec("UPDATE employees SET " + extra + " WHERE id = '" + id + "'");
    }

    void add_order(const std::string& id, const std::string& status = "completed",
                   const std::string& created_at = "2025-03-05 10:00:00") {
        exec("INSERT INTO orders (id, order_no, status, created_at) VALUES ('" + id + "', 'NO-" +
             id + "', '" + status + "', '" + created_at + "')");
    }

    void add_item(const std::string& id, const std::string& order, const std::string& type,
                  const std::string& technician, double subtotal, double commission,
                  const std::string& created_at, double rate = 0.1) {
        exec(
            "INSERT INTO order_items (id, order_id, type, item_id, item_name, price, subtotal, "
            "technician_id, commission_rate, commission_amount, created_at) VALUES ('" +
            id + "', '" + order + "', '" + type + "', 'p-" + id + "', '项目" + id + "', " +
            std::to_string(subtotal) + ", " + std::to_string(subtotal) + ", " +
            (technician.empty() ? "NULL" : "'" + technician + "'") + ", " + std::to_string(rate) +
            ", " + std::to_string(commission) + ", '" + created_at + "')");
    }

    void add_payment(const std::string& id, const std::string& order, const std::string& method) {
        exec("INSERT INTO payments (id, order_id, method, amount, created_at) VALUES ('" + id +
             "', '" + order + "', '" + method + "', 100, '2025-03-05 10:00:00')");
    }

    void set_setting(const std::string& key, const std::string& value) {
        exec(
            "INSERT INTO settings (key, value, created_at, updated_at) VALUES ('" + key + "', '" +
            value +
            "', '2025-01-01 00:00:00', '2025-01-01 00:00:00') ON CONFLICT(key) DO UPDATE SET value "
            "= excluded.value");
    }
};

}  // namespace pos::test
