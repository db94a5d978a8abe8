#include <gtest/gtest.h>

#include "staff_fixture.hpp"

namespace pos::test {
namespace {

class StaffStorageErrors : public StaffStore {
  protected:
    // Moves a table out of the way (and back).
    void hide(const std::string& table) {
        exec("ALTER TABLE " + table + " RENAME TO hidden_" + table);
    }
    void restore(const std::string& table) {
        exec("ALTER TABLE hidden_" + table + " RENAME TO " + table);
    }
};

// A missing table stands in for any statement the database refuses. Pooled connections may
// notice the missing table at prepare time or only when stepping, so only the steps whose
// answer is the same either way are listed.
TEST_F(StaffStorageErrors, EachCommandNamesItsFailingStep) {
    add_employee("e1", "甲");
    struct Case {
        const char* table;
        const char* command;
        const char* args;
        const char* error;
    } cases[] = {
        {"attendance", "get_employee_attendance_record", R"({"employeeId":"e1"})",
         "Failed to query employee attendance record: 数据库操作失败：no such table: attendance"},
        {"attendance", "check_in", R"({"employeeId":"e1"})",
         "Failed to check in: 数据库操作失败：no such table: attendance"},
        {"attendance", "check_out", R"({"employeeId":"e1"})", "未找到今日签到记录"},
        {"attendance", "auto_mark_absent", "{}",
         "Failed to mark absent: 数据库操作失败：no such table: attendance"},
        {"employees", "check_in", R"({"employeeId":"e1"})", "员工不存在: e1"},
        {"products", "set_service_commission_rate", R"({"serviceId":"s","commissionRate":0.1})",
         "Failed to verify service: 数据库操作失败：no such table: products"},
        {"payrolls", "update_payroll", R"({"id":"p","data":{}})",
         "Failed to update payroll: 数据库操作失败：no such table: payrolls"},
    };
    for (const auto& c : cases) {
        hide(c.table);
        EXPECT_EQ(call_err(c.command, c.args), c.error) << c.table << " " << c.command;
        restore(c.table);
    }
}

// Counters and sums that cannot be read count 0; the command still answers.
TEST_F(StaffStorageErrors, FiguresThatFailCountZero) {
    add_employee("e1", "甲");
    hide("attendance");
    EXPECT_EQ(
        *call("get_attendance_summary", "{}"),
        R"({"total_active":1,"checked_in":0,"late":0,"absent":0,"leave":0,"not_checked_in":1})");
    restore("attendance");
    hide("payments");
    EXPECT_EQ(call_ok("get_commission_summary", "{}")["total_card_commission"], 0.0);
}

}  // namespace
}  // namespace pos::test
