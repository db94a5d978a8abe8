/*
 * Checks how query results become customers, orders, counts and report rows, using statements run
 * on a SQLite store. The readers find columns by name, so the tests shape results by hand, with
 * moved, missing, mistyped or differently cased columns, and compare the value read or the exact
 * error text. Two kinds of reading are covered: one that stops with an error at a bad value, and
 * one that leaves an unreadable row out and goes on with the next.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/customer/rows.hpp"
#include "commands/order/rows.hpp"
#include "customer_fixture.hpp"
#include "record_array.hpp"

namespace pos::test {
namespace {

using namespace commands::customer;

class CustomerRowReaders : public CustomerStore {};

TEST_F(CustomerRowReaders, MappingGoesByNameWhateverTheColumnOrder) {
    auto c = conn();
    // An older file: memory_bank and ai_tags were appended after the other columns.
    std::string columns;
    // The fold gives each kept name its own trailing ", ", so the two names appended after it
    // complete a valid list.
    std::apply(
        [&](const auto&... f) {
            ((columns += f.name == "memory_bank" || f.name == "ai_tags"
                             ? std::string()
                             : std::string(f.name) + ", "),
             ...);
        },
        Customer::fields());
    columns += "memory_bank, ai_tags";
    // WHERE 0 copies the columns without rows, and CREATE TABLE AS carries over no constraints, so
    // the table takes a blob in memory_bank and NULL in columns the INSERT leaves out, such as
    // phone.
    ASSERT_TRUE(c.exec(
        "CREATE TABLE old_customers AS SELECT " + columns + " FROM customers WHERE 0;" +
        "INSERT INTO old_customers (id, name, member_level, points, balance, join_date, tags, "
        "personality_tags, allergy_history, preferences, notes, total_spending, visit_count, "
        "created_at, updated_at, memory_bank, ai_tags) VALUES ('o', 'n', 'normal', 1, 2, "
        "'2026-01-01', '[]', '[]', '', '{}', '', 3, 4, '2026-01-01 00:00:00', "
        "'2026-01-01 00:00:00', x'01', '');"));
    auto read = [&](const char* sql) -> std::string {
        auto st = c.prepare(sql);
        if (!st) return st.error();
        auto r = read_customer_row(*st, {});
        return r ? "OK " + r->id : r.error();
    };
    // Indexes count from 0: ai_tags, the last column, is at kFieldCount - 1 and memory_bank one
    // before it.
    EXPECT_EQ(read("SELECT * FROM old_customers"),
              fmt::format("Invalid column type Blob at index: {}, name: memory_bank",
                          kFieldCount<Customer> - 2));
    // With text in place of the blob the same row reads, so neither the moved columns nor the
    // empty ai_tags stood in the way.
    ASSERT_TRUE(c.exec("UPDATE old_customers SET memory_bank = 'm'"));
    EXPECT_EQ(read("SELECT * FROM old_customers"), "OK o");
    EXPECT_EQ(read("SELECT id, name, phone, gender, birthday, avatar, member_level, points, "
                   "balance, join_date, tags, personality_tags, allergy_history, "
                   "preferred_technician, preferences, notes, total_spending, visit_count, "
                   "last_visit, ai_tags, created_at, updated_at FROM old_customers"),
              "Invalid column name: memory_bank");
    EXPECT_EQ(read("SELECT * FROM old_customers WHERE 0"), "Query returned no rows");
    // SQLite takes an unbound ?1 as NULL, which would match no id and look like an empty result;
    // the parameter count is checked before that can happen.
    EXPECT_EQ(read("SELECT * FROM customers WHERE id = ?1"),
              "Wrong number of parameters passed to query. Got 0, needed 1");
}

TEST_F(CustomerRowReaders, SingleValueReadersCountTheirParameters) {
    auto c = conn();
    auto st = c.prepare("SELECT COUNT(*) FROM customers");
    ASSERT_TRUE(st);
    const db::Param one[] = {"x"};
    EXPECT_EQ(read_single_count(*st, one).error(),
              "Wrong number of parameters passed to query. Got 1, needed 0");
    // The refused call above leaves the statement usable.
    EXPECT_EQ(*read_single_count(*st, {}), 0);
    auto name = c.prepare("SELECT name FROM employees WHERE id = ?1");
    ASSERT_TRUE(name);
    EXPECT_EQ(read_single_text(*name, {}).error(),
              "Wrong number of parameters passed to query. Got 0, needed 1");
    // With the count right the query runs, and a missing employee is an error, not an empty name.
    EXPECT_EQ(read_single_text(*name, one).error(), "Query returned no rows");
}

TEST_F(CustomerRowReaders, OrderCreatorFallsBackAndNamesIgnoreCase) {
    auto c = conn();
    auto read = [&](const char* sql) -> std::string {
        auto st = c.prepare(sql);
        if (!st) return st.error();
        auto r = st->collect(commands::order::map_order_row);
        if (!r) return r.error();
        // A SELECT without FROM gives one row, so at(0) exists once collect succeeds.
        return "[" + r->at(0).first.created_by + "] " + r->at(0).second.value_or("NULL");
    };
    // Without a created_by column the creator is empty.
    EXPECT_EQ(read("SELECT 'i' AS id, 'n' AS order_no, NULL AS customer_id, 1 AS total_amount, "
                   "1 AS discount_amount, 1 AS final_amount, 0 AS points_used, 0 AS points_earned, "
                   "'completed' AS status, 'paid' AS payment_status, '' AS notes, "
                   "'2026-01-01' AS created_at, '客' AS CUSTOMER_NAME"),
              "[] 客");
    // The integer 5 is not text, yet created_by falls back to empty instead of failing.
    EXPECT_EQ(read("SELECT 'i' AS id, 'n' AS order_no, NULL AS customer_id, 1 AS total_amount, "
                   "1 AS discount_amount, 1 AS final_amount, 0 AS points_used, 0 AS points_earned, "
                   "'completed' AS status, 'paid' AS payment_status, '' AS notes, "
                   "'2026-01-01' AS created_at, 5 AS created_by, NULL AS customer_name"),
              "[] NULL");
    // Counting from id at 0, points_earned is at 7. Its type error comes before the absent status
    // columns are missed.
    EXPECT_EQ(
        read("SELECT 'i' AS id, 'n' AS order_no, NULL AS customer_id, 1 AS total_amount, "
             "1 AS discount_amount, 1 AS final_amount, 0 AS points_used, 0.5 AS points_earned"),
        "Invalid column type Real at index: 7, name: points_earned");
}

TEST_F(CustomerRowReaders, InsightReadersSkipUnreadableRows) {
    auto c = conn();
    auto st = c.prepare(
        "SELECT * FROM (VALUES ('2026-01', 10), (NULL, 5), ('2026-02', 'x'), ('2026-03', 300))");
    ASSERT_TRUE(st);
    auto trend = st->collect_skip(map_monthly_spending_row);
    // The NULL month and the text amount each cost their own row, leaving the first and the last.
    ASSERT_EQ(trend.size(), 2u);
    EXPECT_EQ(trend[0].month, "2026-01");
    EXPECT_EQ(trend[1].amount, 300.0);
    auto names = c.prepare("SELECT * FROM (VALUES ('a', 2), (NULL, 1), (x'01', 1), ('b', 1))");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->collect_skip(read_preferred_service_name),
              (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace pos::test
