/*
 * Pins the commands that read and write service commission rates and those that sum the commission
 * earned on order lines. Two fixtures extend StaffStore: one replaces the products, the other lays
 * down orders, payments and lines whose amounts add up to the expected sums. The tests send a
 * command name with JSON text and compare the answer or error text, often next to a direct look at
 * the table. The clock reads 2025-03-10 12:00:00 until fix_now moves it, and "today" and "this
 * month" follow from it.
 */
#include <gtest/gtest.h>

#include "commands/employee/records.hpp"
#include "staff_fixture.hpp"

namespace pos::test {
namespace {

namespace emp = pos::commands::employee;

// The five products differ in just the columns that decide whether and where a service is listed:
// type, is_active, sort_order and created_at. A new row here changes the expected lists in the
// tests below.
class CommissionRates : public StaffStore {
  protected:
    void SetUp() override {
        StaffStore::SetUp();
        // Rows already in the store would show up in the listings, so the table is emptied before
        // the known set goes in.
        exec("DELETE FROM products");
        add_product("s1", "service", 1, 0, "2025-01-01 09:00:00");
        add_product("s2", "service", 1, 0, "2025-02-01 09:00:00");
        add_product("s3", "service", 0, 0, "2025-02-01 09:00:00");
        // Sort order wins over age: s4 is the oldest service but its -1 puts it first. s2 and s1
        // tie at 0, and there the newer s2 leads, which gives s4, s2, s1.
        add_product("s4", "service", 1, -1, "2024-01-01 09:00:00");
        // With -2 this row would head the list if products were not filtered out by type.
        add_product("p1", "product", 1, -2, "2025-01-01 09:00:00");
    }
    void add_product(const std::string& id, const std::string& type, int active, int sort,
                     const std::string& created_at) {
        exec(
            "INSERT INTO products (id, name, category, type, price, is_active, sort_order, "
            "created_at, updated_at) VALUES ('" +
            id + "', '服务" + id + "', 'facial', '" + type + "', 198, " + std::to_string(active) +
            ", " + std::to_string(sort) + ", '" + created_at + "', '" + created_at + "')");
    }
    // Flattens the listing to "id=rate" pairs in answer order, so one string checks membership,
    // order and value. to_string gives six decimals and substr keeps four characters, so 0.15
    // reads "0.15" and 1 reads "1.00"; further decimals are cut, not rounded.
    std::string rates(const std::string& args = "{}") {
        std::string out;
        for (const auto& r : call_ok("get_service_commission_rates", args))
            out += (out.empty() ? "" : ",") + r["service_id"].get<std::string>() + "=" +
                   std::to_string(r["commission_rate"].get<double>()).substr(0, 4);
        return out;
    }
    // Folds success and failure into one string, so a test can compare either the answer "true" or
    // the exact error text.
    std::string set(const std::string& args) {
        auto r = call("set_service_commission_rate", args);
        return r ? *r : r.error();
    }
};

TEST_F(CommissionRates, ListAndUpsert) {
    // No rate has been written yet, and a service without a rate row is still listed, with 0.
    EXPECT_EQ(rates(), "s4=0.00,s2=0.00,s1=0.00");
    auto answer = call("get_service_commission_rates", R"({"serviceId":"s1"})");
    ASSERT_TRUE(answer) << answer.error();
    // Compared as raw text, so the key order and the number form count too: the price inserted as
    // 198 must come out as 198.0, and the absent employee as null rather than a missing key.
    EXPECT_EQ(*answer, R"([{"category":"facial","commission_rate":0.0,"employee_id":null,)"
                       R"("employee_name":null,"id":"s1","price":198.0,"service_id":"s1",)"
                       R"("service_name":"服务s1"}])");

    EXPECT_EQ(set(R"({"serviceId":"s1","commissionRate":0.15})"), "true");
    EXPECT_EQ(count("SELECT COUNT(*) FROM service_commission_rates"), 1);
    // quote() turns a NULL employee_id into the text NULL; without it the whole || chain would
    // become NULL.
    const std::string first = text_of(
        "SELECT id || '|' || created_at || '|' || updated_at || '|' || commission_rate || '|' || "
        "quote(employee_id) || '|' || is_active FROM service_commission_rates");
    // The id is random but 36 characters long, so cutting it off leaves text that can be compared.
    EXPECT_EQ(first.substr(36), "|2025-03-10 12:00:00|2025-03-10 12:00:00|0.15|NULL|1");
    fix_now("2025-03-11 08:00:00");
    // The employee id changes nothing: the store-wide row is written; an integer rate is read
    // as a number.
    EXPECT_EQ(set(R"({"serviceId":"s1","commissionRate":1,"employeeId":"someone"})"), "true");
    // The first 57 characters are the id (36), a bar, created_at (19) and a bar. Finding them
    // unchanged shows that the second write updated the row in place and moved only updated_at and
    // the rate.
    EXPECT_EQ(text_of("SELECT id || '|' || created_at || '|' || updated_at || '|' || "
                      "commission_rate || '|' || quote(employee_id) FROM service_commission_rates"),
              first.substr(0, 57) + "2025-03-11 08:00:00|1.0|NULL");
    // Writing 0 is accepted as a real rate, though the listing then looks the same as for a
    // service with no row.
    EXPECT_EQ(set(R"({"serviceId":"s2","commissionRate":0})"), "true");
    EXPECT_EQ(rates(), "s4=0.00,s2=0.00,s1=1.00");
    // Asking for an inactive service or for a retail product gives an empty list, not an error; a
    // null serviceId counts as no filter.
    EXPECT_EQ(rates(R"({"serviceId":"s3"})"), "");
    EXPECT_EQ(rates(R"({"serviceId":"p1"})"), "");
    EXPECT_EQ(rates(R"({"serviceId":null})"), "s4=0.00,s2=0.00,s1=1.00");

    // Two store-wide rows of one service: the newest is read, and the next write sets both.
    exec(
        "INSERT INTO service_commission_rates (id, service_id, employee_id, commission_rate, "
        "is_active, created_at, updated_at) VALUES ('dup', 's1', NULL, 0.3, 1, "
        "'2025-03-12 00:00:00', '2025-03-12 00:00:00')");
    EXPECT_EQ(rates(R"({"serviceId":"s1"})"), "s1=0.30");
    EXPECT_EQ(set(R"({"serviceId":"s1","commissionRate":0.25})"), "true");
    EXPECT_EQ(count("SELECT COUNT(*) FROM service_commission_rates WHERE service_id = 's1' AND "
                    "commission_rate = 0.25"),
              2);
}

TEST_F(CommissionRates, RefusedRatesWriteNothing) {
    // Starts from a stored rate, so the snapshot would expose a changed row as well as an added
    // one.
    ASSERT_EQ(set(R"({"serviceId":"s1","commissionRate":0.4})"), "true");
    const std::string before = table("service_commission_rates");
    const std::string pre =
        "invalid args `commissionRate` for command `set_service_commission_rate`: ";
    // The rows also fix the order of the checks. An unknown service with rate 1.01 gets the range
    // error, so the range is tested before the service is looked up; wrong types and missing keys
    // are refused with the argument prefix.
    struct Case {
        const char* args;
        std::string error;
    } cases[] = {
        {R"({"serviceId":"s1","commissionRate":-0.01})", "Commission rate must be between 0 and 1"},
        {R"({"serviceId":"s1","commissionRate":1.01})", "Commission rate must be between 0 and 1"},
        {R"({"serviceId":"nobody","commissionRate":1.01})",
         "Commission rate must be between 0 and 1"},
        {R"({"serviceId":"p1","commissionRate":0.1})", "Service not found"},
        {R"({"serviceId":"s3","commissionRate":0.1})", "Service not found"},
        {R"({"serviceId":"nobody","commissionRate":0.1})", "Service not found"},
        {R"({"serviceId":"s1","commissionRate":"0.1"})",
         pre + "invalid type: string \"0.1\", expected f64"},
        {R"({"serviceId":"s1"})",
         pre + "command set_service_commission_rate missing required key commissionRate"},
        {R"({"serviceId":"s1","commissionRate":null})", pre + "invalid type: null, expected f64"},
    };
    for (const auto& c : cases) EXPECT_EQ(set(c.args), c.error) << c.args;
    EXPECT_EQ(table("service_commission_rates"), before);
}

// Amounts are chosen so that a wrongly counted line shifts a sum. o1 is paid by card in two
// payments, o2 in cash, o3 is voided and o4 has no payment; a3 and a5 sit one second apart on
// either side of the month boundary.
class Commissions : public StaffStore {
  protected:
    void SetUp() override {
        StaffStore::SetUp();
        add_employee("t1", "甲");
        add_employee("t2", "乙");
        add_order("o1");
        add_payment("pay1", "o1", "card");
        add_payment("pay2", "o1", "card");
        add_item("a1", "o1", "service", "t1", 1000, 100, "2025-02-10 10:00:00");
        add_item("a2", "o1", "product", "t1", 200, 20, "2025-02-10 10:00:00");
        add_order("o2");
        add_payment("pay3", "o2", "cash");
        add_item("a3", "o2", "service", "t2", 300, 30, "2025-02-28 23:59:59");
        add_order("o3", "voided");
        add_payment("pay4", "o3", "card");
        add_item("a4", "o3", "service", "t1", 500, 50, "2025-02-11 10:00:00");
        add_order("o4");
        add_item("a5", "o4", "service", "t1", 400, 40, "2025-03-01 00:00:00");
        // A service line with zero commission: it leaves the sums alone and must stay out of the
        // technician's list of lines.
        add_item("a6", "o4", "service", "t1", 90, 0, "2025-03-02 00:00:00");
    }
};

TEST_F(Commissions, MonthSummary) {
    // February: services a1 100 + a3 30 = 130, product a2 20, total 150; voided a4 is left out.
    // The card figure is a1 + a2 = 120, not 240, so two card payments on o1 must not double its
    // lines. Without a month the current one is used, giving 40 from a5. A month that matches
    // nothing gives zeros rather than nulls, and quote characters in it are plain data.
    struct Case {
        const char* args;
        const char* answer;
    } cases[] = {
        {R"({"month":"2025-02"})",
         R"({"total_service_commission":130.0,"total_product_commission":20.0,)"
         R"("total_card_commission":120.0,"total_commission":150.0})"},
        {"{}", R"({"total_service_commission":40.0,"total_product_commission":0.0,)"
               R"("total_card_commission":0.0,"total_commission":40.0})"},
        {R"({"month":"2025-01"})",
         R"({"total_service_commission":0.0,"total_product_commission":0.0,)"
         R"("total_card_commission":0.0,"total_commission":0.0})"},
        {R"({"month":"x' OR '1'='1"})",
         R"({"total_service_commission":0.0,"total_product_commission":0.0,)"
         R"("total_card_commission":0.0,"total_commission":0.0})"},
    };
    for (const auto& c : cases) {
        auto a = call("get_commission_summary", c.args);
        ASSERT_TRUE(a) << a.error();
        EXPECT_EQ(*a, c.answer) << c.args;
    }
}

TEST_F(Commissions, OneTechniciansLinesAndSums) {
    add_order("o5");
    add_item("b1", "o5", "service", "t1", 50, 5, "2025-03-10 08:00:00");
    // Dated tomorrow by the test clock, to show where the list and the sums part ways.
    add_item("b2", "o5", "service", "t1", 170, 17, "2025-03-11 09:00:00");
    add_item("b3", "o5", "product", "t1", 90, 9, "2025-03-10 09:00:00");
    auto lines = [](const Json& c) {
        std::string out;
        for (const auto& r : c["records"])
            out += (out.empty() ? "" : ",") + r["id"].get<std::string>();
        return out;
    };
    // The default window runs from the start of the month and leaves out tomorrow's b2; it also
    // applies when only one of the two dates is given. A bare end date excludes that day's timed
    // lines, so "2025-02-10" misses a1 at 10:00 while "2025-02-10 23:59:59" finds it. Product,
    // voided and zero-commission lines stay out even with the widest window.
    struct Case {
        const char* args;
        const char* lines;
    } cases[] = {
        {R"({"employeeId":"t1"})", "b1,a5"},
        {R"({"employeeId":"t1","startDate":"2025-01-01"})", "b1,a5"},
        {R"({"employeeId":"t1","endDate":"2025-12-31"})", "b1,a5"},
        {R"({"employeeId":"t1","startDate":"2025-02-01","endDate":"2025-02-10"})", ""},
        {R"({"employeeId":"t1","startDate":"2025-02-01","endDate":"2025-02-10 23:59:59"})", "a1"},
        {R"({"employeeId":"t1","startDate":"2025-01-01","endDate":"2025-12-31"})", "b2,b1,a5,a1"},
    };
    for (const auto& c : cases) {
        Json answer = call_ok("get_employee_commissions", c.args);
        EXPECT_EQ(lines(answer), c.lines) << c.args;
        // The sums ignore the window and have no upper bound.
        EXPECT_EQ(answer["total_commission"], 162.0);
        EXPECT_EQ(answer["month_commission"], 62.0);
        EXPECT_EQ(answer["today_commission"], 22.0);
    }
    auto text = call("get_employee_commissions", R"({"employeeId":"t1"})");
    ASSERT_TRUE(text);
    // Parsing into Json sorts the keys, so this checks the record's values and types but not the
    // order in which they were sent. The next two checks work on the raw text for that reason.
    EXPECT_EQ(
        Json::parse(*text)["records"][0].dump(),
        R"({"commission_amount":5.0,"commission_rate":0.1,"created_at":"2025-03-10 08:00:00",)"
        R"("id":"b1","item_name":"项目b1","order_id":"o5","order_no":"NO-o5",)"
        R"("order_status":"completed","subtotal":50.0})");
    // rfind with position 0 matches only at the start of the text, which makes this a prefix test.
    EXPECT_EQ(
        text->rfind(R"({"total_commission":162.0,"today_commission":22.0,"month_commission":62.0,)",
                    0),
        0u);
    EXPECT_EQ(
        text->find(R"("records":[{"id":"b1","order_id":"o5","order_no":"NO-o5","order_status")"),
        text->find("\"records\""));

    // An unknown employee is no error: the sums are 0.0 rather than null and the list is empty.
    Json nobody = call_ok("get_employee_commissions", R"({"employeeId":"nobody"})");
    EXPECT_EQ(
        nobody.dump(),
        R"({"month_commission":0.0,"records":[],"today_commission":0.0,"total_commission":0.0})");
    EXPECT_EQ(call_err("get_employee_commissions", R"({"startDate":"2025-01-01"})"),
              "invalid args `employeeId` for command `get_employee_commissions`: command "
              "get_employee_commissions missing required key employeeId");

    // On the first of a month, today's and the month's figures agree.
    fix_now("2025-03-01 18:00:00");
    // From March 1 on, both figures are a5 40 + b1 5 + b2 17 = 62, since later lines count for
    // today as well.
    Json first = call_ok("get_employee_commissions", R"({"employeeId":"t1"})");
    EXPECT_EQ(first["today_commission"], first["month_commission"]);
}

TEST_F(Commissions, AtMostAHundredLinesNewestFirst) {
    add_order("big");
    // Generates 150 lines one second apart, with i = 150 at 10:02:30. Zero-padded minutes and
    // seconds keep the text order of the times equal to the numeric order.
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
        "INSERT INTO order_items (id, order_id, type, item_id, item_name, price, subtotal, "
        "technician_id, commission_rate, commission_amount, created_at) "
        "SELECT 'x' || i, 'big', 'service', 's', '项目', 10, 10, 't2', 0.1, 1, "
        "'2025-03-05 10:' || printf('%02d', i / 60) || ':' || printf('%02d', i % 60) FROM n");
    Json answer = call_ok("get_employee_commissions", R"({"employeeId":"t2"})");
    // The limit cuts the oldest lines, x1 to x50, but not the sums: the month counts all 150 lines
    // at 1 each, and the total adds a3's 30 from February.
    ASSERT_EQ(answer["records"].size(), 100u);
    EXPECT_EQ(answer["records"][0]["id"], "x150");
    EXPECT_EQ(answer["records"][99]["id"], "x51");
    EXPECT_EQ(answer["total_commission"], 180.0);
    EXPECT_EQ(answer["month_commission"], 150.0);
}

TEST(CommissionRecords, BothJsonFormsCarryTheSameMembers) {
    emp::EmployeeCommissions c;
    c.total_commission = 3;
    c.records.push_back({"i", "o", "n", "completed", "项目", 1.5, 15, 0.1, "t"});
    // OJson keeps the order in which members are written, while Json sorts them by name; the same
    // record must survive the change from one to the other with nothing lost.
    OJson ordered = c;
    Json sorted = ordered;
    EXPECT_EQ(ordered.begin().key(), "total_commission");
    EXPECT_EQ(ordered["records"][0].begin().key(), "id");
    EXPECT_EQ(sorted.begin().key(), "month_commission");
    EXPECT_EQ(Json::parse(ordered.dump()), sorted);
    emp::ServiceCommissionRate r{"s", "名", "c", 1, 0.2};
    OJson ro = r;
    // Equal text means that the rate record already writes its members in alphabetical order,
    // unlike the commission record above.
    EXPECT_EQ(ro.dump(), Json(OJson(r)).dump());
}

}  // namespace
}  // namespace pos::test
