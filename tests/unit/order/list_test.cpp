// The one order list of every road: each filter under each scope keeps the orders it should,
// newest first, and its count agrees with its rows.
#include <gtest/gtest.h>

#include "column_texts.hpp"
#include "commands/order/list.hpp"
#include "order_fixture.hpp"

namespace pos::test {
namespace {

using commands::order::OrderFilter;
using commands::order::OrderScope;

// Five orders whose ids do not follow their dates, so rows that come back in id order cannot pass
// for newest first.
class OrderListQuery : public OrderStore {
  protected:
    void SetUp() override {
        OrderStore::SetUp();
        // The times sit on the edges of 1 March: o1 at its first second, o2 at its last, o4 one
        // second before it and o3 one second after. A day filter that is off at either end changes
        // the result. o3 has no customer and o5 no creator, which covers NULL in both columns.
        sql(R"SQL(
INSERT INTO customers (id, name, join_date, created_at, updated_at) VALUES
  ('c1', '王小美', '2026-01-01', '2026-01-01 09:00:00', '2026-01-01 09:00:00'),
  ('c2', '李丽', '2026-01-01', '2026-01-01 09:00:00', '2026-01-01 09:00:00');
INSERT INTO orders (id, order_no, customer_id, total_amount, final_amount, status, created_at,
  created_by) VALUES
  ('o1', 'N1', 'c1', 10, 10, 'completed', '2026-03-01 00:00:00', 'e1'),
  ('o2', 'N2', 'c2', 20, 20, 'pending', '2026-03-01 23:59:59', 'ua1'),
  ('o3', 'N3', NULL, 30, 30, 'voided', '2026-03-02 00:00:00', 'e1'),
  ('o4', 'N4', 'c1', 40, 40, 'completed', '2026-02-28 23:59:59', 'ua2'),
  ('o5', 'N5', 'c1', 50, 50, 'refunded', '2026-03-03 12:00:00', NULL);
)SQL");
    }

    // The ids of the filter's rows in order, and its count, as "ids / count".
    std::string read(const OrderFilter& filter) {
        auto c = conn();
        auto total = commands::order::count_orders(c, filter);
        // A failed count is reported here and then shows as -1, which matches no expected text.
        EXPECT_TRUE(total) << total.error();
        // Rows and count come from two separate calls given the same filter, so a condition
        // applied in one but not in the other shows up as a mismatch.
        auto st = commands::order::select_orders(c, "o.id", filter);
        return first_column_texts(st) + " / " + std::to_string(total.value_or(-1));
    }
};

TEST_F(OrderListQuery, FiltersUnderEveryScope) {
    const OrderScope all{};
    // A creator matches if it equals any entry: e1 made o1 and o3, ua1 made o2. The NULL creator
    // of o5 matches none, so o5 appears only under the full scope.
    const OrderScope own{.all = false, .creators = {"e1", "ua1"}};
    const OrderScope own_account{.all = false, .creators = {"ua2"}};
    // An empty creator list with the full scope off must select nothing; it must not act as a
    // missing filter.
    const OrderScope nobody{.all = false};
    const std::pair<std::string, std::string> march_1{"2026-03-01", "2026-03-01"};
    // The expected text is what read() returns. The count covers the orders that match before any
    // limit: over o5 o3 o2 o1 o4, a page of 2 at offset 2 gives "o2 o1 / 5", and offset 6 gives no
    // rows but still counts 5.
    struct Case {
        const char* what;
        OrderFilter filter;
        const char* expected;
    } cases[] = {
        {"newest first", {.scope = all}, "o5 o3 o2 o1 o4 / 5"},
        {"created by the employee or the account", {.scope = own}, "o3 o2 o1 / 3"},
        {"created by the account alone", {.scope = own_account}, "o4 / 1"},
        {"no creator to match sees none", {.scope = nobody}, " / 0"},
        {"a customer", {.scope = all, .customer_id = "c1"}, "o5 o1 o4 / 3"},
        {"a customer in scope", {.scope = own, .customer_id = "c1"}, "o1 / 1"},
        {"an empty customer id matches no order", {.scope = all, .customer_id = ""}, " / 0"},
        {"one day, both ends included", {.scope = all, .days = march_1}, "o2 o1 / 2"},
        {"days in scope", {.scope = own_account, .days = march_1}, " / 0"},
        {"days and a customer",
         {.scope = all, .customer_id = "c1", .days = std::pair{"2026-02-28", "2026-03-02"}},
         "o1 o4 / 2"},
        {"statuses", {.scope = all, .statuses = {"pending", "completed"}}, "o2 o1 o4 / 3"},
        {"statuses in scope, the latest",
         {.scope = own, .statuses = {"pending", "completed"}, .limit = {.first = 1}},
         "o2 / 2"},
        {"one order", {.scope = all, .id = "o4"}, "o4 / 1"},
        {"one order out of scope", {.scope = own, .id = "o4"}, " / 0"},
        {"a page", {.scope = all, .limit = {.per_page = 2, .offset = 2}}, "o2 o1 / 5"},
        {"a page past the end", {.scope = all, .limit = {.per_page = 2, .offset = 6}}, " / 5"},
        {"a negative offset is the first page",
         {.scope = own, .limit = {.per_page = 2, .offset = -50}},
         "o3 o2 / 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.filter), c.expected) << c.what;
}

// Text with a single comma is split into a pair, and an empty first half is kept as an empty
// string. Text with no comma or with two gives no range at all.
TEST_F(OrderListQuery, DayRangesAndVisibility) {
    using commands::order::split_day_range;
    EXPECT_EQ(split_day_range("2026-03-01,2026-03-02"),
              (std::pair<std::string, std::string>{"2026-03-01", "2026-03-02"}));
    EXPECT_EQ(split_day_range(",2026-03-02"),
              (std::pair<std::string, std::string>{"", "2026-03-02"}));
    EXPECT_EQ(split_day_range("2026-03-01"), std::nullopt);
    EXPECT_EQ(split_day_range("a,b,c"), std::nullopt);

    auto c = conn();
    using commands::order::order_visible;
    // The default scope sees every creator, so even o5 with its NULL creator is visible; an id
    // that is not in the table is still refused.
    EXPECT_TRUE(order_visible(c, {}, "o5"));
    EXPECT_FALSE(order_visible(c, {}, "no-such-order"));
    EXPECT_TRUE(order_visible(c, {.all = false, .creators = {"ua1"}}, "o2"));
    EXPECT_FALSE(order_visible(c, {.all = false, .creators = {"ua1"}}, "o5"));
    EXPECT_FALSE(order_visible(c, {.all = false}, "o1"));
}

}  // namespace
}  // namespace pos::test
