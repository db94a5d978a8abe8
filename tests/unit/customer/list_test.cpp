// The one customer list of every road: each filter under each scope keeps the customers it
// should, in the list's order, and its count agrees with its rows.
#include <gtest/gtest.h>

#include <algorithm>

#include "column_texts.hpp"
#include "commands/customer/list.hpp"
#include "customer_fixture.hpp"

namespace pos::test {
namespace {

using commands::customer::CustomerFilter;
using commands::customer::CustomerOrder;
using commands::customer::CustomerQuery;
using commands::customer::CustomerScope;
using Kind = CustomerScope::Kind;

// Five customers whose creation order and visit order differ, so rows sorted by the wrong column
// show up in the id string. Employees, an order, appointments and tags link to only some of them,
// which lets each scope and filter keep a different subset.
class CustomerListQuery : public CustomerStore {
  protected:
    void SetUp() override {
        // The base set-up runs first because add_customer and exec below need its store.
        CustomerStore::SetUp();
        // Created (newest first): c5 c4 c3 c2 c1; visited (latest first): c2 c4 c1 c3, c5 never.
        add_customer("c1", "张三丰", "2026-01-01 10:00:00",
                     "phone = '13812345678', member_level = 'gold', last_visit = "
                     "'2026-03-01 10:00:00'");
        add_customer("c2", "李四", "2026-01-02 10:00:00",
                     "phone = '13900001111', last_visit = '2026-05-01 10:00:00'");
        // c1 and c3 are the two gold members, and both names begin with 张, so level and name
        // filters each have more than one row to put in order.
        add_customer("c3", "张小美", "2026-01-03 10:00:00",
                     "phone = '13812340000', member_level = 'gold', last_visit = "
                     "'2026-02-01 10:00:00'");
        add_customer("c4", "王五", "2026-01-04 10:00:00",
                     "phone = '15000001234', last_visit = '2026-04-01 10:00:00'");
        // last_visit is left unset here, which makes c5 the newest customer but the last one in
        // visit order.
        add_customer("c5", "赵六", "2026-01-05 10:00:00", "phone = '13812349999'");
        // e1 served c1 (an appointment) and c4 (an order line); e2 served c2.
        exec(R"SQL(
INSERT INTO employees (id, name, created_at, updated_at) VALUES
  ('e1', '小美', '2026-01-01', '2026-01-01'), ('e2', '小丽', '2026-01-01', '2026-01-01');
INSERT INTO appointments (id, customer_id, technician_id, appointment_time, created_at) VALUES
  ('a1', 'c1', 'e1', '2026-05-01 10:00:00', '2026-04-01 10:00:00'),
  ('a2', 'c2', 'e2', '2026-05-02 10:00:00', '2026-04-01 10:00:00');
INSERT INTO orders (id, order_no, customer_id, total_amount, final_amount, status, created_at)
  VALUES ('o1', 'N1', 'c4', 80, 80, 'completed', '2026-03-01 10:00:00');
INSERT INTO order_items (id, order_id, type, item_id, item_name, price, subtotal, technician_id,
  created_at) VALUES ('i1', 'o1', 'service', 's1', '面部护理', 80, 80, 'e1', '2026-03-01');
INSERT INTO tags (id, name, created_at) VALUES ('t1', '常客', '2026-01-01 00:00:00');
INSERT INTO customer_tags (id, customer_id, tag_id, created_at) VALUES
  ('ct1', 'c3', 't1', '2026-01-01'), ('ct2', 'c5', 't1', '2026-01-01');
)SQL");
    }

    // The ids of the filter's rows in order, and its count, as "ids / count".
    std::string read(const CustomerFilter& filter) {
        auto c = conn();
        CustomerQuery query(filter);
        // The count ignores the page limit: two rows per page from offset 2 reads "c3 c2 / 5",
        // with all five matches counted.
        auto total = query.count(c);
        EXPECT_TRUE(total) << total.error();
        // The caller chooses the selected columns; `c` is the alias of the customer table inside
        // the query.
        auto st = query.rows(c, "c.id");
        // A failed count is shown as -1, which matches no expected string. With no rows the text
        // before the slash is empty, giving " / 0".
        return first_column_texts(st) + " / " + std::to_string(total.value_or(-1));
    }
};

TEST_F(CustomerListQuery, FiltersUnderEveryScope) {
    // A default scope restricts nothing; the other three narrow the same five customers.
    const CustomerScope all{};
    const CustomerScope served_e1{.kind = Kind::served, .technician_id = "e1"};
    const CustomerScope served_e2{.kind = Kind::served, .technician_id = "e2"};
    const CustomerScope none{.kind = Kind::none};
    const auto last_visit = CustomerOrder::last_visit;
    // Fields left out of a filter keep their defaults and filter nothing. The fragment 1381234 is
    // in the phones of c1, c3 and c5; c4's number holds only 1234. By visit these are c1, c3, c5,
    // so two rows from offset 1 give "c3 c5 / 3". The "%" case would return all five if the sign
    // acted as a LIKE wildcard. A trigram index cannot match fewer than three characters, so the
    // one-character name has to be found another way.
    struct Case {
        const char* what;
        CustomerFilter filter;
        const char* expected;  // ids in order / count of every match
    } cases[] = {
        {"newest first", {.scope = all}, "c5 c4 c3 c2 c1 / 5"},
        {"latest visit first, never seen last",
         {.scope = all, .order = last_visit},
         "c2 c4 c1 c3 c5 / 5"},
        {"served by an appointment or an order line", {.scope = served_e1}, "c4 c1 / 2"},
        {"served, by visit", {.scope = served_e2, .order = last_visit}, "c2 / 1"},
        {"no customer", {.scope = none}, " / 0"},
        {"served without a technician sees none", {.scope = {.kind = Kind::served}}, " / 0"},
        {"a name of three characters (trigrams)", {.scope = all, .search = "张三丰"}, "c1 / 1"},
        {"a name of one character", {.scope = all, .search = "张"}, "c3 c1 / 2"},
        {"a phone fragment", {.scope = all, .search = "1381234"}, "c5 c3 c1 / 3"},
        {"a phone fragment without phones",
         {.scope = all, .search = "1381234", .search_phones = false},
         " / 0"},
        {"a name without phones",
         {.scope = all, .search = "张", .search_phones = false},
         "c3 c1 / 2"},
        {"a phone fragment in scope", {.scope = served_e1, .search = "1381234"}, "c1 / 1"},
        {"a search outside the scope", {.scope = none, .search = "张"}, " / 0"},
        {"\"%\" matches itself", {.scope = all, .search = "%"}, " / 0"},
        {"an empty search filters nothing", {.scope = all, .search = ""}, "c5 c4 c3 c2 c1 / 5"},
        {"a level", {.scope = all, .member_level = "gold"}, "c3 c1 / 2"},
        {"a level in scope", {.scope = served_e1, .member_level = "gold"}, "c1 / 1"},
        {"a level and a search, by visit",
         {.scope = all, .search = "1381234", .member_level = "gold", .order = last_visit},
         "c1 c3 / 2"},
        {"a tag", {.scope = all, .tag = "常客"}, "c5 c3 / 2"},
        {"a tag in scope", {.scope = served_e1, .tag = "常客"}, " / 0"},
        {"one customer", {.scope = all, .id = "c3"}, "c3 / 1"},
        {"one customer out of scope", {.scope = served_e1, .id = "c3"}, " / 0"},
        {"a page", {.scope = all, .limit = {.per_page = 2, .offset = 2}}, "c3 c2 / 5"},
        {"the last page, short", {.scope = all, .limit = {.per_page = 2, .offset = 4}}, "c1 / 5"},
        {"a page past the end", {.scope = all, .limit = {.per_page = 2, .offset = 10}}, " / 5"},
        {"a page of a trigram search",
         {.scope = all, .search = "1381234", .limit = {.per_page = 1, .offset = 1}},
         "c3 / 3"},
        {"a page of a trigram search, by visit",
         {.scope = all,
          .search = "1381234",
          .order = last_visit,
          .limit = {.per_page = 2, .offset = 1}},
         "c3 c5 / 3"},
        {"the first few",
         {.scope = served_e1, .order = last_visit, .limit = {.first = 1}},
         "c4 / 2"},
    };
    // The label is printed on failure, since the filter itself has no readable form.
    for (const auto& c : cases) EXPECT_EQ(read(c.filter), c.expected) << c.what;
}

TEST_F(CustomerListQuery, OneCustomerIsVisibleOnlyInItsScope) {
    auto c = conn();
    using commands::customer::customer_visible;
    // Empty braces are the unrestricted scope. Even there the customer has to exist, as the
    // unknown id on the next line shows.
    EXPECT_TRUE(customer_visible(c, {}, "c3"));
    EXPECT_FALSE(customer_visible(c, {}, "no-such-customer"));
    // c4 has no appointment; the order line done by e1 is enough to count as served. c2 was booked
    // with e2 only, so e1 does not see it.
    EXPECT_TRUE(customer_visible(c, {.kind = Kind::served, .technician_id = "e1"}, "c4"));
    EXPECT_FALSE(customer_visible(c, {.kind = Kind::served, .technician_id = "e1"}, "c2"));
    EXPECT_FALSE(customer_visible(c, {.kind = Kind::none}, "c3"));
    // The id list follows the same rule as the served scope: c1 through its appointment and c4
    // through its order line.
    auto served = commands::customer::served_customer_ids(c, "e1");
    ASSERT_TRUE(served) << served.error();
    // Sorted here so that the check does not depend on the order in which the ids are returned.
    std::sort(served->begin(), served->end());
    EXPECT_EQ(*served, (std::vector<std::string>{"c1", "c4"}));
}

}  // namespace
}  // namespace pos::test
