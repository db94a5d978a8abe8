/*
 * Pins the commands that list, create, update and soft-delete employees, down to error texts, key
 * order and the columns written. The Employees fixture works on staff rows alone, while StaffList
 * adds orders and lines from which the monthly revenue, order count and commission are computed.
 * Refusals are checked against a snapshot of the table taken beforehand, so a failed command must
 * leave no trace. The clock stands at 2025-03-10 12:00:00 unless a test moves it with fix_now, and
 * it decides both the timestamps and the month counted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/employee/records.hpp"
#include "staff_fixture.hpp"

namespace pos::test {
namespace {

namespace emp = pos::commands::employee;

class Employees : public StaffStore {
  protected:
    // Joins the ids, not the names, in answer order, so one comparison covers both the filter and
    // the sorting. An empty string means that no employee matched.
    std::string names(const std::string& args) {
        std::string out;
        for (const auto& e : call_ok("get_employees", args)) {
            if (!out.empty()) out += ",";
            out += e["id"].get<std::string>();
        }
        return out;
    }
};

TEST_F(Employees, EmployeeDataReadingTable) {
    const std::string before = table("employees");
    const std::string pre = "invalid args `data` for command `create_employee`: ";
    // The error is the part after the common prefix. The data may come as an object or as an array
    // read by position, so a short or overlong array has its own message. Values are not converted
    // between types: "true" and 1 are no booleans, and "3000" is no number.
    struct Case {
        const char* args;
        std::string error;
    } refused[] = {
        {"{}", "command create_employee missing required key data"},
        {R"({"data":{}})", "missing field `name`"},
        {R"({"data":{"name":null}})", "invalid type: null, expected a string"},
        {R"({"data":{"phone":"1"}})", "missing field `name`"},
        {R"({"data":{"name":"a","phone":5}})", "invalid type: integer `5`, expected a string"},
        {R"({"data":{"name":"a","canBook":"true"}})",
         "invalid type: string \"true\", expected a boolean"},
        {R"({"data":{"name":"a","canBook":1}})", "invalid type: integer `1`, expected a boolean"},
        {R"({"data":{"name":"a","baseSalary":"3000"}})",
         "invalid type: string \"3000\", expected f64"},
        {R"({"data":"王"})", "invalid type: string \"王\", expected struct EmployeeData"},
        {R"({"data":["a"]})", "invalid length 1, expected struct EmployeeData with 13 elements"},
        {R"({"data":["a",null,null,null,null,null,null,null,null,null,null,null,null,null]})",
         "invalid length 14, expected fewer elements in array"},
    };
    for (const auto& c : refused) EXPECT_EQ(call_err("create_employee", c.args), pre + c.error);
    EXPECT_EQ(table("employees"), before);

    // Each row creates one employee and looks at a single key of the answer, so input that tests
    // two keys appears twice. In the array form the fourth value is the role and the sixth the
    // hire date. A null role falls back to technician, and an integer salary is accepted as a
    // number.
    struct Accepted {
        const char* data;
        const char* key;
        Json value;
    } accepted[] = {
        // snake_case keys are no aliases: the defaults stand.
        {R"({"name":"a","hire_date":"2024-01-01","canBook":false})", "hire_date", nullptr},
        {R"({"name":"a","hire_date":"2024-01-01","canBook":false})", "can_book", false},
        {R"({"name":"a","base_salary":9,"commission_rate":0.5,"can_book":false})", "base_salary",
         0.0},
        {R"({"name":"a","can_book":false})", "can_book", true},
        {R"({"name":"a","baseSalary":3000})", "base_salary", 3000.0},
        {R"({"name":"a","phone":null,"role":null})", "role", "technician"},
        {R"(["b","13900000000",null,"manager",null,"2024-02-02",4500.5,0.1,null,null,null,null,false])",
         "hire_date", "2024-02-02"},
        {R"(["b","13900000000",null,"manager",null,"2024-02-02",4500.5,0.1,null,null,null,null,false])",
         "role", "manager"},
    };
    for (const auto& c : accepted) {
        Json e = call_ok("create_employee", std::string(R"({"data":)") + c.data + "}");
        EXPECT_EQ(e[c.key], c.value) << c.data << " " << c.key;
    }
}

TEST_F(Employees, CreateWritesTheDefaultsAndAnswersNineteenKeys) {
    auto answer = call("create_employee", R"({"data":{"name":"张三"}})");
    ASSERT_TRUE(answer) << answer.error();
    // Parsed as OJson because Json would sort the keys and hide the order being checked next.
    OJson e = OJson::parse(*answer);
    std::vector<std::string> keys;
    for (const auto& [k, _] : e.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "id", "name", "phone", "gender", "role", "avatar", "hire_date",
                        "base_salary", "commission_rate", "skills", "certifications", "status",
                        "notes", "can_book", "created_at", "updated_at", "monthly_revenue",
                        "monthly_orders", "monthly_commission"}));
    const std::string id = e["id"];
    // A version 4 UUID in text form has 36 characters, and the digit at index 14 is its version.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    // Absent phone, gender and hire date come back as null, while avatar and notes become empty
    // strings and the two lists become the text "[]". Clients see the difference, so the defaults
    // must not be merged.
    EXPECT_EQ(e["phone"], nullptr);
    EXPECT_EQ(e["gender"], nullptr);
    EXPECT_EQ(e["hire_date"], nullptr);
    EXPECT_EQ(e["role"], "technician");
    EXPECT_EQ(e["status"], "active");
    EXPECT_EQ(e["avatar"], "");
    EXPECT_EQ(e["notes"], "");
    EXPECT_EQ(e["skills"], "[]");
    EXPECT_EQ(e["certifications"], "[]");
    EXPECT_EQ(e["can_book"], true);
    EXPECT_EQ(e["created_at"], "2025-03-10 12:00:00");
    EXPECT_EQ(e["updated_at"], "2025-03-10 12:00:00");
    EXPECT_EQ(e["monthly_orders"], 0);
    // Looks at the stored row itself: three NULLs, then can_book 1 and base_salary 0.0, which run
    // together as "10.0".
    EXPECT_EQ(text_of("SELECT quote(phone) || quote(gender) || quote(hire_date) || can_book || "
                      "base_salary FROM employees WHERE id = '" +
                      id + "'"),
              "NULLNULLNULL10.0");

    // A skills text that is no JSON is stored as it comes; an empty name is refused.
    Json odd = call_ok("create_employee", R"({"data":{"name":"某","skills":"不是JSON"}})");
    EXPECT_EQ(odd["skills"], "不是JSON");
    EXPECT_EQ(call_err("create_employee", R"({"data":{"name":" "}})"), "姓名无效");
}

TEST_F(Employees, RefusedCreateWritesNothing) {
    const std::string before = table("employees");
    // These values pass the argument reading and are stopped by the table's CHECK constraints, so
    // the error carries the create prefix and the database text. Only the beginning is compared;
    // the full message is printed if that fails.
    for (const char* data : {R"({"name":"a","gender":"女"})", R"({"name":"a","role":"boss"})",
                             R"({"name":"a","status":"gone"})"}) {
        std::string err = call_err("create_employee", std::string(R"({"data":)") + data + "}");
        EXPECT_EQ(
            err.rfind("Failed to create employee: 数据库约束检查失败：CHECK constraint failed", 0),
            0u)
            << err;
    }
    EXPECT_EQ(table("employees"), before);
}

TEST_F(Employees, UpdateSetsOnlyTheGivenColumns) {
    // Phone, gender, hire date and notes are filled in so that a column lost by an update would
    // show, and so that no NULL blanks the joined text read below.
    add_employee("e1", "李四",
                 "phone = '138', gender = 'female', hire_date = '2024-01-01', base_salary = 3000, "
                 "notes = '老员工'");
    // Reads the row afresh at each call, so a check sees what was stored rather than what the
    // command answered.
    auto row = [&] {
        return text_of(
            "SELECT name || '|' || phone || '|' || gender || '|' || role || '|' || hire_date || "
            "'|' || base_salary || '|' || commission_rate || '|' || status || '|' || notes || "
            "'|' || can_book || '|' || updated_at FROM employees WHERE id = 'e1'");
    };
    // An empty name keeps the old one, which lets a caller change other columns without knowing
    // it. A null phone leaves the column alone, but an empty phone or note is written as empty
    // text. Keys in snake_case are ignored, and updated_at moves even if nothing else does.
    struct Case {
        const char* data;
        const char* after;
    } cases[] = {
        {R"({"name":""})",
         "李四|138|female|technician|2024-01-01|3000.0|0.0|active|老员工|1|2025-03-10 12:00:00"},
        {R"({"name":"","status":"on_leave","canBook":false})",
         "李四|138|female|technician|2024-01-01|3000.0|0.0|on_leave|老员工|0|2025-03-10 12:00:00"},
        {R"({"name":"李小四","phone":null,"hire_date":"2000-01-01","base_salary":1})",
         "李小四|138|female|technician|2024-01-01|3000.0|0.0|active|老员工|1|2025-03-10 12:00:00"},
        {R"({"name":"李四","phone":"","role":"manager","baseSalary":4200.5,"commissionRate":0.2,"notes":"","status":"resigned"})",
         "李四||female|manager|2024-01-01|4200.5|0.2|resigned||1|2025-03-10 12:00:00"},
    };
    for (const auto& c : cases) {
        // Puts back the columns the cases change, so their order does not matter. The old
        // updated_at makes the new stamp visible; gender and hire date are not reset because no
        // case touches them.
        exec(
            "UPDATE employees SET name = '李四', phone = '138', role = 'technician', "
            "base_salary = 3000, commission_rate = 0, status = 'active', notes = '老员工', "
            "can_book = 1, updated_at = '2025-01-01 09:00:00' WHERE id = 'e1'");
        Json e = call_ok("update_employee", std::string(R"({"id":"e1","data":)") + c.data + "}");
        EXPECT_EQ(row(), c.after) << c.data;
        EXPECT_EQ(e["updated_at"], "2025-03-10 12:00:00");
        EXPECT_EQ(e["monthly_revenue"], 0.0);
    }

    const std::string before = table("employees");
    // An unknown id is noticed only when the row is read back after the update, hence the fetch
    // error. The name is required here as well, although an empty one is accepted and ignored.
    struct Refused {
        const char* args;
        const char* error;
    } refused[] = {
        {R"({"id":"nobody","data":{"name":"x"}})",
         "Failed to fetch updated employee: Query returned no rows"},
        {R"({"id":"e1","data":{"name":"x","gender":"女"}})",
         "Failed to update employee: 数据库约束检查失败：CHECK constraint failed: gender IN "
         "('male', 'female', "
         "'other')"},
        {R"({"id":"e1"})",
         "invalid args `data` for command `update_employee`: command update_employee missing "
         "required key data"},
        {R"({"id":"e1","data":{"status":"inactive"}})",
         "invalid args `data` for command `update_employee`: missing field `name`"},
    };
    for (const auto& c : refused) EXPECT_EQ(call_err("update_employee", c.args), c.error);
    EXPECT_EQ(table("employees"), before);
}

TEST_F(Employees, DeleteIsASoftDeleteStampedInLocalTime) {
    add_employee("e1", "王五");
    const std::string before = table("employees");
    EXPECT_EQ(call_err("delete_employee", R"({"id":"nobody"})"), "员工不存在");
    EXPECT_EQ(table("employees"), before);
    // The second round deletes an employee who is already inactive: it succeeds again and moves
    // the stamp. The two times lie on either side of midnight, so a stamp taken in another time
    // zone would show a different text.
    for (const char* now : {"2025-03-10 23:30:00", "2025-03-11 00:15:00"}) {
        fix_now(now);
        EXPECT_EQ(call_ok("delete_employee", R"({"id":"e1"})"), Json({{"success", true}}));
        EXPECT_EQ(text_of("SELECT status || '|' || updated_at FROM employees WHERE id = 'e1'"),
                  std::string("inactive|") + now);
    }
    // The row is still there and can be listed by its status.
    EXPECT_EQ(names(R"({"status":"inactive"})"), "e1");
}

// Keeps the names helper and adds three employees whose creation dates put them in the order t2,
// r3, t1, newest first. The lines mix the cases that count with those that must not: a product, a
// voided order, a pending order and one line from the last second of February.
class StaffList : public Employees {
  protected:
    void SetUp() override {
        Employees::SetUp();
        add_employee("t1", "甲", "", "2025-01-01 09:00:00");
        add_employee("t2", "乙", "", "2025-02-01 09:00:00");
        add_employee("r3", "丙", "role = 'receptionist', status = 'inactive'",
                     "2025-01-15 09:00:00");
        add_order("o1");
        add_item("i1", "o1", "service", "t1", 100, 10, "2025-03-02 10:00:00");
        add_item("i2", "o1", "service", "t1", 50, 5, "2025-03-02 10:00:00");
        add_item("i8", "o1", "service", "t2", 25, 2.5, "2025-03-02 10:00:00");
        add_order("o2");
        // A service line without commission still counts for revenue and orders.
        add_item("i3", "o2", "service", "t1", 80, 0, "2025-03-03 10:00:00", 0.0);
        add_item("i4", "o2", "product", "t1", 200, 20, "2025-03-03 10:00:00");
        add_order("o3", "voided");
        add_item("i5", "o3", "service", "t1", 300, 30, "2025-03-04 10:00:00");
        add_order("o4");
        add_item("i6", "o4", "service", "t1", 40, 4, "2025-02-28 23:59:59");
        add_item("i7", "o4", "service", "t2", 60, 6, "2025-03-01 00:00:00");
        add_order("o5", "pending");
        add_item("i9", "o5", "service", "t2", 70, 7, "2025-03-05 10:00:00");
    }
};

TEST_F(StaffList, MonthFiguresAndFilters) {
    Json list = call_ok("get_employees", "{}");
    ASSERT_EQ(list.size(), 3u);
    // Puts the id and the three monthly figures into one string; reading the values as double and
    // int64 keeps the text form fixed at six decimals for the money.
    auto figures = [](const Json& e) {
        return e["id"].get<std::string>() + " " +
               std::to_string(e["monthly_revenue"].get<double>()) + " " +
               std::to_string(e["monthly_orders"].get<std::int64_t>()) + " " +
               std::to_string(e["monthly_commission"].get<double>());
    };
    // t2 has i8 25 + i7 60 = 85 in two orders, with commission 2.5 + 6 = 8.5; the pending i9 is
    // left out.
    EXPECT_EQ(figures(list[0]), "t2 85.000000 2 8.500000");
    // An employee without any lines stays in the list with zeros.
    EXPECT_EQ(figures(list[1]), "r3 0.000000 0 0.000000");
    // t1 has i1 100 + i2 50 + i3 80 = 230 and commission 10 + 5 + 0 = 15. Three lines make only
    // two orders, because i1 and i2 share o1 and orders are counted once.
    EXPECT_EQ(figures(list[2]), "t1 230.000000 2 15.000000");
    EXPECT_TRUE(list[2]["monthly_orders"].is_number_integer());

    // Empty text and null both mean no filter, and role and status must match together when both
    // are given. Without a status, inactive staff are listed too. A status containing quotes is
    // compared as plain text and matches nobody.
    struct Case {
        const char* args;
        const char* ids;
    } cases[] = {
        {R"({"role":"technician"})", "t2,t1"},
        {R"({"role":""})", "t2,r3,t1"},
        {R"({"role":null,"status":null,"page":1,"perPage":20})", "t2,r3,t1"},
        {R"({"status":"inactive"})", "r3"},
        {R"({"role":"technician","status":"active"})", "t2,t1"},
        {R"({"role":"receptionist","status":"active"})", ""},
        {R"({"status":"' OR 1=1 --"})", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(names(c.args), c.ids) << c.args;

    // A new month starts from zero.
    fix_now("2025-04-01 00:00:00");
    // The role filter drops r3, so t1 moves from index 2 to index 1.
    EXPECT_EQ(figures(call_ok("get_employees", R"({"role":"technician"})")[1]),
              "t1 0.000000 0 0.000000");
}

TEST_F(StaffList, RowReadingRules) {
    // Stored values a boolean column would not normally hold: 0 reads as false, while 5 and even
    // the text 'x' read as true. The indexes below follow the list order, so 0 is t2, 1 is r3 and
    // 2 is t1.
    exec("UPDATE employees SET can_book = 0 WHERE id = 't1'");
    exec("UPDATE employees SET can_book = 5 WHERE id = 't2'");
    exec("UPDATE employees SET can_book = 'x', base_salary = 3000 WHERE id = 'r3'");
    Json list = call_ok("get_employees", "{}");
    EXPECT_EQ(list[0]["can_book"], true);
    EXPECT_EQ(list[1]["can_book"], true);
    EXPECT_EQ(list[1]["base_salary"], 3000.0);
    // A whole-number salary must still go out as a floating-point value.
    EXPECT_TRUE(list[1]["base_salary"].is_number_float());
    EXPECT_EQ(list[2]["can_book"], false);
    EXPECT_EQ(list[2]["phone"], nullptr);

    // One NULL in a column that is read as plain text fails the entire list, not just that
    // employee. The index counts from zero in the order of the answer's keys, so changing the
    // selected columns changes this message.
    exec("UPDATE employees SET notes = NULL WHERE id = 'r3'");
    EXPECT_EQ(call_err("get_employees", "{}"),
              "Failed to collect employees: Invalid column type Null at index: 12, name: notes");
    // With r3 filtered out its bad row is not read, and the same command succeeds.
    EXPECT_EQ(names(R"({"role":"technician"})"), "t2,t1");
}

TEST(EmployeeRecords, BothJsonFormsCarryTheSameMembers) {
    emp::Employee e;
    e.id = "e1";
    e.name = "甲";
    e.role = "technician";
    e.monthly_orders = 3;
    OJson ordered = e;
    // The conversion sorts the members by name, so avatar comes first instead of id, with the same
    // content in both forms.
    Json sorted = ordered;
    EXPECT_EQ(ordered.size(), 19u);
    EXPECT_EQ(ordered.begin().key(), "id");
    EXPECT_EQ(sorted.begin().key(), "avatar");
    EXPECT_EQ(Json::parse(ordered.dump()), sorted);
    // A figure that is not finite is written as null.
    e.monthly_revenue = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(OJson(e).dump().find("\"monthly_revenue\":null"), std::string::npos);
    EXPECT_NE(Json(OJson(e)).dump().find("\"monthly_revenue\":null"), std::string::npos);

    emp::Payroll p;
    p.employee_id = "e1";
    OJson po = p;
    // Checks the third key of the payroll record and that a name left unset is written as null
    // instead of being dropped.
    EXPECT_EQ(std::next(po.begin(), 2).key(), "employee_name");
    EXPECT_EQ(po["employee_name"], nullptr);
}

}  // namespace
}  // namespace pos::test
