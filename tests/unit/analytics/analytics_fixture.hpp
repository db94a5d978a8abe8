// A seeded store with a fixed clock (2025-03-15 12:00:00) and small writers for the rows the
// analytics commands read: customers, orders with their lines, appointments, employees,
// attendance and stocked products. The seeded catalogue is switched off so that only the
// test's products count.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "test_store.hpp"

namespace pos::test {

// Gives analytics tests a store to fill through one-row writers, each of which puts its arguments
// into a fixed INSERT and sends it through run(). The base SetUp has to come first, since the
// update that follows already needs the store. A derived fixture calls this SetUp before adding
// its own rows. Times are stored as the text given, so a test can also place malformed ones such
// as "2025-03-15 xx".
class AnalyticsStore : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        set_fixed_now(*parse_datetime("2025-03-15 12:00:00", "%Y-%m-%d %H:%M:%S"));
        // Touches only the rows present now; those added later by product() keep the active flag
        // they are given.
        run("UPDATE products SET is_active = 0", {});
    }

    // A failed ASSERT_TRUE returns from this function only: the test is marked failed but its next
    // statements still run.
    void run(const std::string& sql, std::initializer_list<db::Param> params) {
        auto c = conn();
        auto r = c.execute(sql, params);
        ASSERT_TRUE(r) << r.error() << "\n" << sql;
    }

    void customer(const std::string& id, const std::string& level = "normal",
                  const std::string& join_date = "2025-01-01") {
        run("INSERT INTO customers (id, name, member_level, join_date, created_at, updated_at) "
            "VALUES (?1, ?1, ?2, ?3, '2025-01-01 09:00:00', '2025-01-01 09:00:00')",
            {id, level, join_date});
    }

    // The order number is 'N' before the id, so "o1" becomes "No1"; std::nullopt as customer
    // stores NULL, a sale without a customer.
    void order(const std::string& id, std::optional<std::string> customer, double amount,
               const std::string& created_at, const std::string& status = "completed") {
        run("INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) "
            "VALUES (?1, 'N' || ?1, ?2, ?3, ?4, ?5)",
            {id, customer, amount, status, created_at});
    }

    // Designated initializers must name the fields in this order, so a new field's place matters
    // to callers.
    struct Line {
        std::string id, order_id;
        std::string name = "面部护理";
        double subtotal = 100.0;
        std::int64_t quantity = 1;
        std::string type = "service";
        std::string item_id = "s1";
        std::optional<std::string> technician = std::nullopt;
        std::optional<double> commission = 0.0;
    };
    // The subtotal is bound as the price too, whatever the quantity: 2 at a subtotal of 100 stores
    // price 100. The line's created_at is fixed and doesn't follow its order's.
    void line(const Line& l) {
        run("INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, "
            "subtotal, technician_id, commission_amount, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?6, ?8, ?9, '2025-03-01 10:00:00')",
            {l.id, l.order_id, l.type, l.item_id, l.name, l.subtotal, l.quantity, l.technician,
             l.commission});
    }

    void appointment(const std::string& id, const std::string& customer, const std::string& time,
                     const std::string& status = "pending") {
        run("INSERT INTO appointments (id, customer_id, appointment_time, status, created_at) "
            "VALUES (?1, ?2, ?3, ?4, '2025-03-01 08:00:00')",
            {id, customer, time, status});
    }

    void employee(const std::string& id, const std::string& name) {
        run("INSERT INTO employees (id, name, created_at, updated_at) "
            "VALUES (?1, ?2, '2025-01-01 09:00:00', '2025-01-01 09:00:00')",
            {id, name});
    }

    // The id joins employee and date, so a second row for the same pair would repeat it.
    void attendance(const std::string& employee, const std::string& date,
                    const std::string& status = "normal") {
        run("INSERT INTO attendance (id, employee_id, date, status, created_at) "
            "VALUES (?1 || ?2, ?1, ?2, ?3, '2025-01-01 09:00:00')",
            {employee, date, status});
    }

    void product(const std::string& id, const std::string& type, std::int64_t stock,
                 std::int64_t threshold, bool active = true, const std::string& category = "护理") {
        // Parameters bind by number, not column order: category is ?6, last in the list.
        run("INSERT INTO products (id, name, category, type, price, stock_quantity, "
            "low_stock_threshold, is_active, created_at, updated_at) "
            "VALUES (?1, ?1, ?6, ?2, 10.0, ?3, ?4, ?5, '2025-01-01 09:00:00', "
            "'2025-01-01 09:00:00')",
            {id, type, stock, threshold, active, category});
    }
};

}  // namespace pos::test
