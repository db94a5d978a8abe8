// A seeded store for the orders tests: rows written directly, checkout through the real
// dispatcher, and snapshots of whole tables to prove that a refused call changed nothing.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.hpp"
#include "test_store.hpp"

namespace pos::test {

// Base of the order tests. Each database helper asks conn() for its own connection, and the
// arguments are joined into the SQL as they are, so a value with a single quote in it breaks the
// statement. A derived fixture that overrides SetUp must call this one first, since the store and
// the clock are prepared here.
class OrderStore : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Each test starts at the same moment, which order numbers, receipts and coupon dates can
        // then rely on.
        fix_now("2026-03-10 10:00:00");
    }

    // A failed ASSERT leaves only this helper; the test that called it runs on, already marked as
    // failed.
    void sql(const std::string& text) {
        auto c = conn();
        auto r = c.exec(text);
        ASSERT_TRUE(r) << r.error() << "\n" << text;
    }

    // Returns -1 when the query fails, a number that no row count can be.
    std::int64_t count(const std::string& query) {
        auto c = conn();
        auto n = c.query_value<std::int64_t>(query);
        EXPECT_TRUE(n) << n.error() << "\n" << query;
        return n ? *n : -1;
    }

    // Here -1 can also be a genuine result, so the failed expectation is what tells an error
    // apart.
    double real(const std::string& query) {
        auto c = conn();
        auto n = c.query_value<double>(query);
        EXPECT_TRUE(n) << n.error() << "\n" << query;
        return n ? *n : -1;
    }

    // The first column of the first row as SQL's quote() shows it ('text', 12, 1.5, NULL).
    std::string value(const std::string& query) {
        auto c = conn();
        // The query runs as a scalar subquery and must select a single column. No row gives the
        // text NULL, the same as a stored NULL.
        auto n = c.query_value<std::string>("SELECT quote((" + query + "))");
        EXPECT_TRUE(n) << n.error() << "\n" << query;
        return n ? *n : "?";
    }

    void add_customer(const std::string& id, const std::string& name, std::int64_t points = 0,
                      double balance = 0) {
        sql("INSERT INTO customers (id, name, points, balance, join_date, created_at, "
            "updated_at) VALUES ('" +
            id + "', '" + name + "', " + std::to_string(points) + ", " + std::to_string(balance) +
            ", '2026-01-01', '2026-01-01 10:00:00', '2026-01-01 10:00:00')");
    }

    // stock "NULL" writes a NULL stock.
    void add_product(const std::string& id, const std::string& name, const std::string& type,
                     double price, const std::string& stock = "0", int active = 1) {
        // The stock goes in without quotes, so "4" is stored as a number and "NULL" as a real
        // NULL.
        sql("INSERT INTO products (id, name, category, type, price, stock_quantity, is_active, "
            "created_at, updated_at) VALUES ('" +
            id + "', '" + name + "', 'c', '" + type + "', " + std::to_string(price) + ", " + stock +
            ", " + std::to_string(active) + ", '2026-01-01 10:00:00', '2026-01-01 10:00:00')");
    }

    void add_employee(const std::string& id, const std::string& name) {
        sql("INSERT INTO employees (id, name, created_at, updated_at) VALUES ('" + id + "', '" +
            name + "', '2026-01-01 10:00:00', '2026-01-01 10:00:00')");
    }

    // An account logged in on the PC; employee "NULL" gives an account of nobody on the staff.
    void log_in_pc(const std::string& account, const std::string& employee) {
        // The employee is raw SQL: pass "NULL" or an id with its own quotes. Older sessions are
        // deleted first, so the new account is the only one logged in.
        sql("INSERT INTO user_accounts (id, username, password_hash, account_type, employee_id, "
            "created_at, updated_at) VALUES ('" +
            account + "', 'u-" + account + "', 'x', 'employee', " + employee +
            ", '2026-01-01', '2026-01-01'); DELETE FROM pc_sessions; INSERT INTO pc_sessions "
            "(user_account_id, logged_in_at, last_activity_at) VALUES ('" +
            account + "', '2026-01-01', '2026-01-01')");
    }

    void add_consumable_use(const std::string& service, const std::string& consumable,
                            const std::string& qty) {
        // The id is random, 16 hex digits, so callers need not invent one; the quantity is raw
        // SQL.
        sql("INSERT INTO service_consumables (id, service_id, consumable_id, quantity, "
            "created_at) VALUES (lower(hex(randomblob(8))), '" +
            service + "', '" + consumable + "', " + qty + ", '2026-01-01 10:00:00')");
    }

    // A coupon; `extra` ("col = value, ...") is applied after.
    void add_coupon(const std::string& id, const std::string& type, double value,
                    const std::string& extra = "") {
        // The dates span March 2026, so the fixed time of 10 March falls inside them unless
        // `extra` moves them.
        sql("INSERT INTO coupons (id, name, type, value, total_count, start_date, end_date, "
            "created_at) VALUES ('" +
            id + "', '券" + id + "', '" + type + "', " + std::to_string(value) +
            ", 100, '2026-03-01', '2026-03-31', '2026-01-01 10:00:00')");
        // Being an update after the insert, it can replace any default above, for example
        // "total_count = 1".
        if (!extra.empty()) sql("UPDATE coupons SET " + extra + " WHERE id = '" + id + "'");
    }

    // Hides the base function of the same name so that a call without arguments covers the
    // checkout tables. The default may name a member declared further down because default
    // arguments see the whole class.
    std::string snapshot(const std::vector<std::string>& tables = kCheckoutTables) {
        return StoreFixture::snapshot(tables);
    }

    // A table missing from this list is not compared, so a stray write to it would go unnoticed.
    static inline const std::vector<std::string> kCheckoutTables = {
        "orders",  "order_items", "payments",          "coupon_usage",
        "coupons", "customers",   "inventory_records", "products"};

    Json checkout(const Json& data) { return call_ok("create_order", Json{{"data", data}}.dump()); }
    std::string checkout_err(const Json& data) {
        return call_err("create_order", Json{{"data", data}}.dump());
    }

    // The extra keys are copied last: {"quantity", 2} adds a field, and a "price" among them would
    // replace the argument.
    static Json line(const std::string& type, const std::string& id, double price,
                     Json extra = Json::object()) {
        Json l{{"type", type}, {"item_id", id}, {"item_name", "品" + id}, {"price", price}};
        for (auto& [k, v] : extra.items()) l[k] = v;
        return l;
    }
    static Json pay(const std::string& method, double amount) {
        return Json{{"method", method}, {"amount", amount}};
    }

    // This sets the clock of the test process only; a harness run as its own program gets its time
    // from HARLUN_NOW. Text that does not parse fails the test and leaves the clock as it was.
    static void fix_now(const char* text) {
        auto t = parse_datetime(text, "%Y-%m-%d %H:%M:%S");
        ASSERT_TRUE(t);
        set_fixed_now(*t);
    }
};

}  // namespace pos::test
