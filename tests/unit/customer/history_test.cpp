/*
 * Checks the read side of a customer's history (orders, appointments, follow-ups) and the birthday
 * reminder window, by seeding rows with SQL and calling commands by name with JSON arguments.
 * Answers are parsed where single values matter and compared as raw text where key order and
 * number format matter. Several tests then damage a stored column and expect the whole command to
 * fail with the column's index and name. Two fixtures seed the data: one holds a single customer
 * with two orders, the other a set of customers who differ by birthday, whose tests also move the
 * fixed clock.
 */
#include <gtest/gtest.h>

#include "customer_fixture.hpp"

namespace pos::test {
namespace {

class CustomerHistory : public CustomerStore {
  protected:
    void SetUp() override {
        CustomerStore::SetUp();
        add_customer("h", "历史", "2026-01-01 10:00:00", "phone = '13800001234'");
        // The rows are laid out so that storage order gives wrong answers: the older order comes
        // first, and item i2 is inserted before i1 although it was created one second later. Order
        // o2 is voided and has no items. The item and payment inserts leave out notes, which the
        // tests expect back as an empty string.
        exec(R"SQL(
INSERT INTO employees (id, name, created_at, updated_at) VALUES ('e1', '小美', '2026-01-01', '2026-01-01');
INSERT INTO products (id, name, category, type, price, created_at, updated_at) VALUES ('s1', '面部护理', 'skincare', 'service', 100, '2026-01-01', '2026-01-01');
INSERT INTO orders (id, order_no, customer_id, total_amount, discount_amount, final_amount,
  points_used, points_earned, status, payment_status, notes, created_at, created_by) VALUES
  ('o1', 'N1', 'h', 100, 10, 90, 0, 90, 'completed', 'paid', '', '2026-03-01 10:00:00', NULL),
  ('o2', 'N2', 'h', 50, 0, 50, 5, 0, 'voided', 'refunded', '作废', '2026-04-01 10:00:00', 'ua-admin');
INSERT INTO order_items (id, order_id, type, item_id, item_name, price, quantity, discount_rate,
  subtotal, technician_id, commission_rate, commission_amount, created_at) VALUES
  ('i2', 'o1', 'product', 'g1', '面霜', 50, 1, 1.0, 50, NULL, 0, 0, '2026-03-01 10:00:02'),
  ('i1', 'o1', 'service', 's1', '面部护理', 50, 1, 1.0, 50, 'e1', 0.1, 5, '2026-03-01 10:00:01');
INSERT INTO payments (id, order_id, method, amount, reference_no, created_at) VALUES
  ('p1', 'o1', 'cash', 90, NULL, '2026-03-01 10:00:03'),
  ('p2', 'o2', 'wechat', 50, 'WX1', '2026-04-01 10:00:03');
)SQL");
    }
};

TEST_F(CustomerHistory, OrdersNewestFirstWithLinesAndPayments) {
    auto text = call("get_customer_orders", R"({"customerId":"h"})");
    ASSERT_TRUE(text) << text.error();
    Json orders = Json::parse(*text);
    ASSERT_EQ(orders.size(), 2u);
    // Voided orders stay in the history; o2 from April comes before o1 from March.
    EXPECT_EQ(orders[0]["order"]["id"], "o2");
    EXPECT_EQ(orders[0]["order"]["created_by"], "ua-admin");
    // A NULL created_by is returned as an empty string, unlike technician_id and reference_no
    // below, which stay null.
    EXPECT_EQ(orders[1]["order"]["created_by"], "");
    EXPECT_EQ(orders[1]["customer_name"], "历史");
    // Lines run oldest first within an order, the reverse of the order list itself: i1 at
    // 10:00:01, then i2 at 10:00:02.
    EXPECT_EQ(orders[1]["items"][0]["id"], "i1");
    EXPECT_EQ(orders[1]["items"][1]["id"], "i2");
    EXPECT_TRUE(orders[1]["items"][1]["technician_id"].is_null());
    EXPECT_TRUE(orders[1]["payments"][0]["reference_no"].is_null());
    EXPECT_EQ(orders[0]["payments"][0]["reference_no"], "WX1");
    EXPECT_TRUE(orders[0]["items"].empty());
    // The signature flag, the creator's name and the line's technician name are left out.
    EXPECT_EQ(text->find("has_signature"), std::string::npos);
    EXPECT_EQ(text->find("created_by_name"), std::string::npos);
    EXPECT_EQ(text->find("technician_name"), std::string::npos);
    // Parsing would hide key order and the difference between 100 and 100.0, so this compares the
    // raw text: amounts and rates carry a decimal point, while points and quantity are plain
    // integers.
    EXPECT_NE(text->find(R"({"order":{"id":"o1","order_no":"N1","customer_id":"h",)"
                         R"("total_amount":100.0,"discount_amount":10.0,"final_amount":90.0,)"
                         R"("points_used":0,"points_earned":90,"status":"completed",)"
                         R"("payment_status":"paid","notes":"","created_at":"2026-03-01 10:00:00",)"
                         R"("created_by":""},"items":[{"id":"i1","order_id":"o1","type":"service",)"
                         R"("item_id":"s1","item_name":"面部护理","price":50.0,"quantity":1,)"
                         R"("discount_rate":1.0,"subtotal":50.0,"technician_id":"e1",)"
                         R"("commission_rate":0.1,"commission_amount":5.0,"notes":"",)"
                         R"("created_at":"2026-03-01 10:00:01"},)"),
              std::string::npos)
        << *text;
    // Since o1 is the older order it closes the list, so its payments and the customer name must
    // be the last text of the answer.
    EXPECT_TRUE(text->ends_with(R"("payments":[{"id":"p1","order_id":"o1","method":"cash",)"
                                R"("amount":90.0,"reference_no":null,"notes":"",)"
                                R"("created_at":"2026-03-01 10:00:03"}],"customer_name":"历史"}])"))
        << *text;
    // An unknown customer gives an empty list, not an error.
    EXPECT_EQ(call_ok("get_customer_orders", R"({"customerId":"nobody"})"), Json::array());
}

TEST_F(CustomerHistory, UnreadableOrderRowsFailTheWholeList) {
    // Each case breaks one column, names the expected error and restores the value. The index in
    // the message is the zero-based column position, which matches the key order of the JSON: for
    // an order, id is 0 and notes is 10. A quantity of 1.5 cannot be stored as an integer without
    // loss, so SQLite keeps it as Real and the integer read fails.
    struct Case {
        const char* fault;
        const char* undo;
        const char* error;
    } cases[] = {
        {"UPDATE orders SET notes = NULL WHERE id = 'o1'",
         "UPDATE orders SET notes = '' WHERE id = 'o1'",
         "Failed to collect customer orders: Invalid column type Null at index: 10, name: notes"},
        {"UPDATE order_items SET commission_amount = NULL WHERE id = 'i2'",
         "UPDATE order_items SET commission_amount = 0 WHERE id = 'i2'",
         "Failed to collect order items: Invalid column type Null at index: 11, name: "
         "commission_amount"},
        {"UPDATE order_items SET quantity = 1.5 WHERE id = 'i1'",
         "UPDATE order_items SET quantity = 1 WHERE id = 'i1'",
         "Failed to collect order items: Invalid column type Real at index: 6, name: quantity"},
        {"UPDATE payments SET notes = NULL WHERE id = 'p2'",
         "UPDATE payments SET notes = '' WHERE id = 'p2'",
         "Failed to collect payments: Invalid column type Null at index: 5, name: notes"},
    };
    // The undo must run before the next case, or the earlier fault would still be in the store and
    // could be the one reported. The final call shows that both orders are readable again.
    for (const auto& cs : cases) {
        exec(cs.fault);
        EXPECT_EQ(call_err("get_customer_orders", R"({"customerId":"h"})"), cs.error);
        exec(cs.undo);
    }
    EXPECT_EQ(call_ok("get_customer_orders", R"({"customerId":"h"})").size(), 2u);
}

TEST_F(CustomerHistory, AppointmentsLatestFirstWithNames) {
    exec(R"SQL(
INSERT INTO appointments (id, customer_id, technician_id, service_id, appointment_time, duration,
  status, source, notes, created_at) VALUES
  ('a1', 'h', 'e1', 's1', '2026-05-01 10:00:00', 90, 'completed', 'phone', '', '2026-04-01 10:00:00'),
  ('a2', 'h', NULL, NULL, '2026-06-01 09:00', 60, 'cancelled', 'manual', '备注', '2026-04-02 10:00:00'),
  ('a3', 'h', NULL, 'no-such-product', '2026-04-01 09:00:00', 30, 'pending', 'app', '', '2026-04-03 10:00:00');
)SQL");
    auto text = call("get_customer_appointments", R"({"customerId":"h"})");
    ASSERT_TRUE(text) << text.error();
    Json list = Json::parse(*text);
    ASSERT_EQ(list.size(), 3u);
    // Sorting follows appointment_time, not creation: a2 in June, a1 in May, a3 in April, although
    // a3 was created last. The time of a2 has no seconds and still sorts correctly.
    EXPECT_EQ(list[0]["appointment"]["id"], "a2");
    EXPECT_TRUE(list[0]["technician_name"].is_null());
    EXPECT_TRUE(list[0]["service_name"].is_null());
    // A service id with no matching product keeps the appointment in the list and leaves only the
    // name null; the id itself is returned unchanged on the next line.
    EXPECT_TRUE(list[2]["service_name"].is_null());
    EXPECT_EQ(list[2]["appointment"]["service_id"], "no-such-product");
    EXPECT_NE(text->find(R"({"appointment":{"id":"a1","customer_id":"h","technician_id":"e1",)"
                         R"("service_id":"s1","appointment_time":"2026-05-01 10:00:00",)"
                         R"("duration":90,"status":"completed","source":"phone","notes":"",)"
                         R"("created_at":"2026-04-01 10:00:00"},"customer_name":"历史",)"
                         R"("customer_phone":"13800001234","technician_name":"小美",)"
                         R"("service_name":"面部护理"})"),
              std::string::npos)
        << *text;
    EXPECT_EQ(call_ok("get_customer_appointments", R"({"customerId":"x"})"), Json::array());

    exec("UPDATE appointments SET notes = NULL WHERE id = 'a3'");
    EXPECT_EQ(call_err("get_customer_appointments", R"({"customerId":"h"})"),
              "Failed to collect customer appointments: Invalid column type Null at index: 8, "
              "name: notes");
    // Notes is repaired in the same statement that breaks duration, so duration is the only fault
    // left to report.
    exec("UPDATE appointments SET notes = '', duration = 60.5 WHERE id = 'a3'");
    EXPECT_EQ(call_err("get_customer_appointments", R"({"customerId":"h"})"),
              "Failed to collect customer appointments: Invalid column type Real at index: 5, "
              "name: duration");
    EXPECT_EQ(call_err("get_customer_appointments", "{}"),
              "invalid args `customerId` for command `get_customer_appointments`: command "
              "get_customer_appointments missing required key customerId");
}

TEST_F(CustomerHistory, FollowUpsNewestFirst) {
    exec(R"SQL(
INSERT INTO customer_followups (id, customer_id, employee_id, type, content, next_followup_date, created_at) VALUES
  ('f1', 'h', NULL, 'phone', '电话回访', NULL, '2026-04-01 10:00:00'),
  ('f2', 'h', 'e1', 'visit', '到店', '2026-06-01', '2026-04-02 10:00:00');
)SQL");
    auto text = call("get_customer_follow_ups", R"({"customerId":"h"})");
    ASSERT_TRUE(text) << text.error();
    // Comparing the full text fixes the order of rows, the order of keys, and that a missing
    // employee or next date appears as null instead of being dropped.
    EXPECT_EQ(
        *text,
        R"([{"id":"f2","customer_id":"h","employee_id":"e1","type":"visit","content":"到店",)"
        R"("next_followup_date":"2026-06-01","created_at":"2026-04-02 10:00:00"},)"
        R"({"id":"f1","customer_id":"h","employee_id":null,"type":"phone",)"
        R"("content":"电话回访","next_followup_date":null,"created_at":"2026-04-01 10:00:00"}])");
    EXPECT_EQ(call_ok("get_customer_follow_ups", R"({"customerId":"x"})"), Json::array());
    // SQLite does not convert a blob to text on storage, so this value reaches the reader as Blob
    // and fails the string read.
    exec("UPDATE customer_followups SET content = x'01' WHERE id = 'f1'");
    EXPECT_EQ(call_err("get_customer_follow_ups", R"({"customerId":"h"})"),
              "Failed to collect follow-ups: Invalid column type Blob at index: 4, name: content");
}

// Customers are named after month and day, b0510 for 10 May, so an expected id list reads as a
// list of dates. The last three have a slashed, an empty and a NULL birthday and must not turn up
// in any window.
class BirthdayReminders : public CustomerStore {
  protected:
    void SetUp() override {
        CustomerStore::SetUp();
        // The second element is an SQL literal with its own quotes, because it is pasted into the
        // column assignment; this is what lets NULL stand beside quoted dates.
        const char* birthdays[][2] = {
            {"b0509", "'1990-05-09'"}, {"b0510", "'1985-05-10'"}, {"b0517", "'2000-05-17'"},
            {"b0518", "'1999-05-18'"}, {"b1228", "'1990-12-28'"}, {"b1231", "'1990-12-31'"},
            {"b0101", "'1990-01-01'"}, {"b0104", "'1990-01-04'"}, {"b0105", "'1990-01-05'"},
            {"b0229", "'1992-02-29'"}, {"b0301", "'1990-03-01'"}, {"bslash", "'1990/05/12'"},
            {"bempty", "''"},          {"bnull", "NULL"},
        };
        for (const auto& b : birthdays)
            add_customer(b[0], "寿星", "2026-01-01 10:00:00", std::string("birthday = ") + b[1]);
    }
    // Sets the clock before the call, then joins the ids in the order returned, each followed by a
    // space. An empty result gives an empty string, and a change in sorting fails the comparison
    // as surely as a missing id.
    std::string ids(const char* now, const std::string& args) {
        fix_now(now);
        Json list = call_ok("get_birthday_reminders", args);
        std::string out;
        for (const auto& c : list) out += c["id"].get<std::string>() + " ";
        return out;
    }
};

TEST_F(BirthdayReminders, WindowsWithinAndAcrossTheYearEnd) {
    // Both ends of the window count: from 10 May, 7 days reach b0517 and 8 are needed for b0518. A
    // missing or null daysAhead behaves like 7, and -1 gives nothing. From 28 December, 7 days end
    // on 4 January, so b0104 is in and b0105 is out; results sort by month and day, which puts
    // January before December. b0229 is also found in 2026, which has no 29 February. With 365
    // days the window ends on its own starting day and must return all eleven readable birthdays.
    struct Case {
        const char* now;
        const char* args;
        const char* ids;
    } cases[] = {
        {"2026-05-10 09:00:00", "{}", "b0510 b0517 "},
        {"2026-05-10 23:59:59", R"({"daysAhead":7})", "b0510 b0517 "},
        {"2026-05-10 09:00:00", R"({"daysAhead":0})", "b0510 "},
        {"2026-05-10 09:00:00", R"({"daysAhead":8})", "b0510 b0517 b0518 "},
        {"2026-05-10 09:00:00", R"({"daysAhead":-1})", ""},
        {"2026-12-28 09:00:00", R"({"daysAhead":7})", "b0101 b0104 b1228 b1231 "},
        {"2026-12-28 09:00:00", R"({"daysAhead":null})", "b0101 b0104 b1228 b1231 "},
        {"2026-12-31 09:00:00", R"({"daysAhead":1})", "b0101 b1231 "},
        {"2026-02-25 09:00:00", R"({"daysAhead":7})", "b0229 b0301 "},
        {"2028-02-25 09:00:00", R"({"daysAhead":5})", "b0229 b0301 "},
        {"2026-05-10 09:00:00", R"({"daysAhead":365})",
         "b0101 b0104 b0105 b0229 b0301 b0509 b0510 b0517 b0518 b1228 b1231 "},
    };
    for (const auto& cs : cases)
        EXPECT_EQ(ids(cs.now, cs.args), cs.ids) << cs.now << " " << cs.args;
}

TEST_F(BirthdayReminders, ArgumentTypes) {
    // Neither a numeric string nor a fraction is converted to a day count. Only the common start
    // of the message is compared, as the rest depends on the value.
    for (const char* bad : {R"({"daysAhead":"30"})", R"({"daysAhead":30.5})"})
        EXPECT_TRUE(
            call_err("get_birthday_reminders", bad)
                .starts_with("invalid args `daysAhead` for command `get_birthday_reminders`: "
                             "invalid type: "))
            << bad;
}

TEST_F(BirthdayReminders, RefreshInsightOnlyChecksItsArgument) {
    // This fixture adds no customer c-1, yet the call succeeds with null. On failure value_or
    // supplies ERR, which cannot equal the expected text.
    EXPECT_EQ(call("refresh_customer_insight", R"({"customerId":"c-1"})").value_or("ERR"), "null");
    EXPECT_EQ(call_err("refresh_customer_insight", "{}"),
              "invalid args `customerId` for command `refresh_customer_insight`: command "
              "refresh_customer_insight missing required key customerId");
    EXPECT_EQ(call_err("refresh_customer_insight", R"({"customerId":7})"),
              "invalid args `customerId` for command `refresh_customer_insight`: invalid type: "
              "integer `7`, expected a string");
}

}  // namespace
}  // namespace pos::test
