/*
 * Checks how monthly payrolls are generated, listed and changed by hand, by sending commands to a
 * store seeded with four employees and a few order lines. Expected rows are compared as text
 * through rows(), and whole-table snapshots show that a refused or settled case changed nothing.
 * The clock is moved between calls, so that a row written again would give itself away by its
 * update time. The total checked throughout is base plus commission plus bonus minus deduction.
 */
#include <gtest/gtest.h>

#include "staff_fixture.hpp"

namespace pos::test {
namespace {

// Seeds staff of four statuses and order lines that each differ in one point that could decide
// whether a commission counts.
class Payrolls : public StaffStore {
  protected:
    void SetUp() override {
        StaffStore::SetUp();
        // e1 keeps the default status. Generation pays e1 and e2, who is on leave; e3 and e4 have
        // left and get no new row.
        add_employee("e1", "甲", "base_salary = 5000");
        add_employee("e2", "乙", "base_salary = 3000, status = 'on_leave'");
        add_employee("e3", "丙", "base_salary = 4000, status = 'inactive'");
        add_employee("e4", "丁", "base_salary = 4500, status = 'resigned'");
        add_order("o1");
        // For e1 in March only i1 counts, giving 812.5: i2 is a product line, i3 falls in April
        // and i6 belongs to a voided order. The 60 of i5 belongs to e3, who is not paid.
        add_item("i1", "o1", "service", "e1", 8125, 812.5, "2025-03-05 10:00:00");
        add_item("i2", "o1", "product", "e1", 500, 50, "2025-03-05 10:00:00");
        add_item("i3", "o1", "service", "e1", 1000, 100, "2025-04-01 00:00:00");
        add_item("i4", "o1", "service", "e2", 100, 0, "2025-03-05 10:00:00");
        add_item("i5", "o1", "service", "e3", 600, 60, "2025-03-05 10:00:00");
        add_order("o2", "voided");
        add_item("i6", "o2", "service", "e1", 700, 70, "2025-03-06 10:00:00");
    }
    // employee|base|commission|bonus|deduction|total|status|notes per row, by employee name.
    std::string rows(const Json& list) {
        std::string out;
        for (const auto& p : list) {
            // The break goes before each row but the first, so expected texts end without one.
            if (!out.empty()) out += "\n";
            // std::to_string prints six decimals, so 812.5 reads 812.500000 in the expected rows.
            // Notes must be text here; a null would throw.
            out += p["employee_id"].get<std::string>() + "|" +
                   std::to_string(p["base_salary"].get<double>()) + "|" +
                   std::to_string(p["commission_amount"].get<double>()) + "|" +
                   std::to_string(p["bonus"].get<double>()) + "|" +
                   std::to_string(p["deduction"].get<double>()) + "|" +
                   std::to_string(p["total_amount"].get<double>()) + "|" +
                   p["status"].get<std::string>() + "|" + p["notes"].get<std::string>();
        }
        return out;
    }
    // Generated payrolls get their ids from the command, so tests look them up by employee and
    // month.
    std::string id_of(const std::string& employee, const std::string& month = "2025-03") {
        return text_of("SELECT id FROM payrolls WHERE employee_id = '" + employee +
                       "' AND month = '" + month + "'");
    }
};

// Follows one month through three generations: new drafts, drafts with changes by hand, and
// settled rows.
TEST_F(Payrolls, GenerationCreatesDraftsAndRefreshesThemOnly) {
    auto answer = call("generate_payroll", R"({"month":"2025-03"})");
    ASSERT_TRUE(answer) << answer.error();
    Json list = Json::parse(*answer);
    // By name in byte order: 乙 (U+4E59) before 甲 (U+7532).
    EXPECT_EQ(rows(list),
              "e2|3000.000000|0.000000|0.000000|0.000000|3000.000000|draft|\n"
              "e1|5000.000000|812.500000|0.000000|0.000000|5812.500000|draft|");
    EXPECT_EQ(list[1]["employee_name"], "甲");
    EXPECT_EQ(list[1]["created_at"], "2025-03-10 12:00:00");
    EXPECT_EQ(list[1]["updated_at"], "2025-03-10 12:00:00");
    // Compared as raw text, so both commands must write the same rows, order and format.
    EXPECT_EQ(*call("get_payrolls", R"({"month":"2025-03"})"), *answer);

    // Hand-made changes survive a new generation; the new commission flows into the total.
    const std::string e1 = id_of("e1");
    ASSERT_TRUE(call("update_payroll",
                     R"({"id":")" + e1 + R"(","data":{"bonus":200,"deduction":50,"notes":"好"}})"));
    // The last second of March still counts, although the clock is then set to 18:00 that day: the
    // month decides, not the current time. Commission becomes 812.5 + 87.5 = 900 and the total
    // 5000 + 900 + 200 - 50 = 6050.
    add_item("i7", "o1", "service", "e1", 875, 87.5, "2025-03-31 23:59:59");
    fix_now("2025-03-31 18:00:00");
    list = call_ok("generate_payroll", R"({"month":"2025-03"})");
    EXPECT_EQ(rows(list),
              "e2|3000.000000|0.000000|0.000000|0.000000|3000.000000|draft|\n"
              "e1|5000.000000|900.000000|200.000000|50.000000|6050.000000|draft|好");
    // Same id and creation time: the draft is updated in place, not deleted and made again.
    EXPECT_EQ(list[1]["id"], e1);
    EXPECT_EQ(list[1]["created_at"], "2025-03-10 12:00:00");
    EXPECT_EQ(list[1]["updated_at"], "2025-03-31 18:00:00");

    // Confirmed and paid payrolls are settled: a new generation leaves them as they are.
    ASSERT_TRUE(call("update_payroll", R"({"id":")" + e1 + R"(","data":{"status":"confirmed"}})"));
    // A draft may go straight to paid without being confirmed first.
    ASSERT_TRUE(
        call("update_payroll", R"({"id":")" + id_of("e2") + R"(","data":{"status":"paid"}})"));
    // With every base salary now 9999 and a later clock, any rewrite of the two rows would differ
    // from the snapshot taken next.
    exec("UPDATE employees SET base_salary = 9999");
    const std::string settled = table("payrolls");
    fix_now("2025-04-02 09:00:00");
    list = call_ok("generate_payroll", R"({"month":"2025-03"})");
    EXPECT_EQ(table("payrolls"), settled);
    EXPECT_EQ(list[1]["status"], "confirmed");
    EXPECT_EQ(list[1]["base_salary"], 5000.0);
}

// Covers the edges of generation: staff who have left, a month without sales, the month boundary
// and nobody to pay.
TEST_F(Payrolls, WhoIsPaidAndWhatCounts) {
    // A row of an employee who has since left stays as it is and is listed.
    exec("INSERT INTO payrolls (id, employee_id, month, base_salary, total_amount, status, notes, "
        "created_at, updated_at) VALUES ('old', 'e3', '2025-03', 4000, 4000, 'draft', '', "
        "'2025-03-01 00:00:00', '2025-03-01 00:00:00')");
    Json list = call_ok("generate_payroll", R"({"month":"2025-03"})");
    // The new rows of e1 and e2, plus the old one of e3.
    EXPECT_EQ(list.size(), 3u);
    // The 60 commission of i5 would show here if the row had been refreshed.
    EXPECT_EQ(
        text_of("SELECT updated_at || '|' || commission_amount FROM payrolls WHERE id = 'old'"),
        "2025-03-01 00:00:00|0.0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM payrolls WHERE employee_id = 'e4'"), 0);

    // A month without commission: the base salary alone. Generating twice changes only the
    // update time.
    list = call_ok("generate_payroll", R"({"month":"2025-02"})");
    EXPECT_EQ(rows(list),
              "e2|3000.000000|0.000000|0.000000|0.000000|3000.000000|draft|\n"
              "e1|5000.000000|0.000000|0.000000|0.000000|5000.000000|draft|");
    // Leaves out updated_at on purpose, since that is the one column the second run may change.
    const std::string once = text_of(
        "SELECT group_concat(id || base_salary || commission_amount || total_amount || created_at) "
        "FROM payrolls WHERE month = '2025-02'");
    fix_now("2025-03-11 12:00:00");
    call_ok("generate_payroll", R"({"month":"2025-02"})");
    EXPECT_EQ(text_of("SELECT group_concat(id || base_salary || commission_amount || "
                      "total_amount || created_at) FROM payrolls WHERE month = '2025-02'"),
              once);
    EXPECT_EQ(count("SELECT COUNT(*) FROM payrolls WHERE month = '2025-02' AND updated_at = "
                    "'2025-03-11 12:00:00'"),
              2);

    // The first of the next month at midnight belongs to that month.
    list = call_ok("generate_payroll", R"({"month":"2025-04"})");
    // Index 1 is e1 by name order. The 100 is i3, stamped 2025-04-01 00:00:00, which the March
    // figure of 812.5 leaves out.
    EXPECT_EQ(list[1]["commission_amount"], 100.0);

    // Nobody to pay: the month's existing rows come back.
    exec("UPDATE employees SET status = 'inactive'");
    // The two generated rows and the one of e3 are listed, though none of them belongs to an
    // active employee now.
    EXPECT_EQ(call_ok("generate_payroll", R"({"month":"2025-03"})").size(), 3u);
    EXPECT_EQ(call_ok("generate_payroll", R"({"month":"2030-01"})"), Json::array());
}

// A generation that fails, on its arguments or halfway through, must leave no row behind.
TEST_F(Payrolls, RefusedGenerationLeavesTheMonthAsItWas) {
    const std::string before = table("payrolls");
    EXPECT_EQ(call_err("generate_payroll", "{}"),
              "invalid args `month` for command `generate_payroll`: command generate_payroll "
              "missing required key month");
    // The second employee's write fails: the first one's is rolled back with it.
    exec("CREATE TRIGGER refuse_e2 BEFORE INSERT ON payrolls WHEN NEW.employee_id = 'e2' "
        "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END");
    EXPECT_EQ(call_err("generate_payroll", R"({"month":"2025-03"})"),
              "Failed to generate payroll: refused for the test");
    EXPECT_EQ(table("payrolls"), before);
}

// Latest month first, then by employee name: c is from June, b (乙) comes before a (甲) in May, and
// d is from April.
TEST_F(Payrolls, ListOrder) {
    exec("INSERT INTO payrolls (id, employee_id, month, created_at, updated_at) VALUES "
        "('a', 'e1', '2024-05', 't', 't'), ('b', 'e2', '2024-05', 't', 't'), "
        "('c', 'e1', '2024-06', 't', 't'), ('d', 'e3', '2024-04', 't', 't')");
    auto ids = [&](const std::string& args) {
        std::string out;
        for (const auto& p : call_ok("get_payrolls", args)) out += p["id"].get<std::string>();
        return out;
    };
    EXPECT_EQ(ids("{}"), "cbad");
    // A null month means no filter, just like a missing key.
    EXPECT_EQ(ids(R"({"month":null})"), "cbad");
    EXPECT_EQ(ids(R"({"month":"2024-05"})"), "ba");
    EXPECT_EQ(ids(R"({"month":""})"), "");
    // The quotes are part of the month looked for, so nothing matches; pasted into the SQL they
    // would have selected every row.
    EXPECT_EQ(ids(R"({"month":"2024-05' OR '1'='1"})"), "");
    // One row that cannot be read fails the whole list instead of being left out.
    exec("UPDATE payrolls SET notes = NULL WHERE id = 'd'");
    EXPECT_EQ(call_err("get_payrolls", "{}"),
              "Collect failed: Invalid column type Null at index: 9, name: notes");
}

// Starts from a row whose stored total of 0 is stale; every accepted change works the total out
// anew from the stored figures.
TEST_F(Payrolls, UpdateChangesTheGivenFieldsAndTheTotal) {
    exec("INSERT INTO payrolls (id, employee_id, month, base_salary, commission_amount, "
        "total_amount, created_at, updated_at) VALUES ('p1', 'e1', '2025-03', 3000, 450.5, 0, "
        "'2025-03-01 00:00:00', '2025-03-01 00:00:00')");
    // The cases run in order on the same row, so each expected row builds on the one before. A
    // missing or null field keeps its value, an unknown key is ignored, and an array gives bonus,
    // deduction, status and notes by position. The total may go negative: 3000 + 450.5 + 12.5 -
    // 5000.25 = -1537.25. Status may also go back from paid to draft.
    struct Case {
        const char* data;
        const char* row;
    } cases[] = {
        // An empty change repairs a stale total.
        {"{}", "e1|3000.000000|450.500000|0.000000|0.000000|3450.500000|draft|"},
        {R"({"bonus":200,"deduction":50})",
         "e1|3000.000000|450.500000|200.000000|50.000000|3600.500000|draft|"},
        {R"({"notes":"月底发","bonus":null})",
         "e1|3000.000000|450.500000|200.000000|50.000000|3600.500000|draft|月底发"},
        {R"({"status":"paid","notes":""})",
         "e1|3000.000000|450.500000|200.000000|50.000000|3600.500000|paid|"},
        {R"({"bonus":0,"deduction":5000.25,"status":"draft"})",
         "e1|3000.000000|450.500000|0.000000|5000.250000|-1549.750000|draft|"},
        {R"([12.5,null,"confirmed",null])",
         "e1|3000.000000|450.500000|12.500000|5000.250000|-1537.250000|confirmed|"},
        {R"({"status":"paid","extra":1})",
         "e1|3000.000000|450.500000|12.500000|5000.250000|-1537.250000|paid|"},
    };
    for (const auto& c : cases) {
        fix_now("2025-03-20 10:00:00");
        Json p = call_ok("update_payroll", std::string(R"({"id":"p1","data":)") + c.data + "}");
        // rows() takes a list, so the single payroll is wrapped in one.
        EXPECT_EQ(rows(Json::array({p})), c.row) << c.data;
        EXPECT_EQ(p["updated_at"], "2025-03-20 10:00:00");
        // Read again through the list, to show that the answer is what was stored.
        EXPECT_EQ(rows(call_ok("get_payrolls", R"({"month":"2025-03"})")), c.row);
    }

    const std::string before = table("payrolls");
    const std::string pre = "invalid args `data` for command `update_payroll`: ";
    // Unknown ids, a status the table's CHECK refuses, wrong types, arrays of the wrong length and
    // missing data. In the case with status void the valid bonus of 9 must not be kept either.
    struct Refused {
        const char* args;
        std::string error;
    } refused[] = {
        {R"({"id":"nobody","data":{"bonus":1}})",
         "Failed to fetch payroll: Query returned no rows"},
        {R"({"id":"p1","data":{"status":"void","bonus":9}})",
         "Failed to update payroll: 数据库约束检查失败：CHECK constraint failed: status IN "
         "('draft', 'confirmed', "
         "'paid')"},
        {R"({"id":"p1","data":{"bonus":"200"}})",
         pre + "invalid type: string \"200\", expected f64"},
        {R"({"id":"p1","data":{"status":3}})",
         pre + "invalid type: integer `3`, expected a string"},
        {R"({"id":"p1","data":[1,2,"paid"]})",
         pre + "invalid length 3, expected struct PayrollUpdateData with 4 elements"},
        {R"({"id":"p1","data":[1,2,"paid",null,null]})",
         pre + "invalid length 5, expected fewer elements in array"},
        {R"({"id":"p1","data":"x"})",
         pre + "invalid type: string \"x\", expected struct PayrollUpdateData"},
        {R"({"id":"p1"})", pre + "command update_payroll missing required key data"},
    };
    // Later than the last accepted change, so even a touched update time would show in the
    // snapshot.
    fix_now("2025-03-25 10:00:00");
    for (const auto& c : refused) EXPECT_EQ(call_err("update_payroll", c.args), c.error) << c.args;
    EXPECT_EQ(table("payrolls"), before);
}

}  // namespace
}  // namespace pos::test
