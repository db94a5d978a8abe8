// The staff commands: employees and the staff list, attendance, commission rates and
// read-outs, payroll. Plain functions that open their own connection and return their record
// or an error text; the desktop entries and the LAN bridge call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/employee/records.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace pos::db {
class Connection;
}

namespace pos::commands::employee {

// ---- employees ----
Result<std::vector<Employee>> get_employees(std::optional<std::string> role,
                                            std::optional<std::string> status);
Result<Employee> create_employee(EmployeeData data);
Result<Employee> update_employee(std::string id, EmployeeData data);
// Soft delete: the status becomes 'inactive'; answers {"success": true}.
Result<Json> delete_employee(std::string id);
// The soft delete on a given connection: the number of rows changed (an inactive employee
// still matches). Every session of the employee's accounts ends with it, as with an update to
// a status other than active or on leave.
Result<std::int64_t> deactivate_employee(db::Connection& conn, const std::string& id);

// ---- attendance ----
Result<Attendance> check_in(std::string employee_id);
Result<Attendance> check_out(std::string employee_id);
// The number of absence rows written for today.
Result<std::int64_t> auto_mark_absent();
Result<std::vector<Attendance>> get_attendance_records(std::optional<std::string> date);
Result<AttendanceSummary> get_attendance_summary(std::optional<std::string> date);
// Nothing when the employee has no row that day.
Result<std::optional<Attendance>> get_employee_attendance_record(std::string employee_id,
                                                                 std::optional<std::string> date);
Result<std::vector<Attendance>> get_employee_attendance_history(std::string employee_id,
                                                                std::optional<std::string> month);

// The first and last day of a month text, as the history reads them: a year or month part
// that is missing or not a number takes 2024 or 1.
struct MonthDays {
    std::string first;
    std::string last;
};
MonthDays month_days(const std::string& month);

// ---- commissions ----
Result<std::vector<ServiceCommissionRate>> get_service_commission_rates(
    std::optional<std::string> service_id);
// The employee id is accepted and not used: the store-wide rate is written.
Result<bool> set_service_commission_rate(std::string service_id,
                                         std::optional<std::string> employee_id,
                                         double commission_rate);
Result<CommissionStats> get_commission_summary(std::optional<std::string> month);
Result<EmployeeCommissions> get_employee_commissions(std::string employee_id,
                                                     std::optional<std::string> start_date,
                                                     std::optional<std::string> end_date);

// ---- payroll ----
Result<std::vector<Payroll>> get_payrolls(std::optional<std::string> month);
Result<Payroll> update_payroll(std::string id, PayrollUpdateData data);
Result<std::vector<Payroll>> generate_payroll(std::string month);

}  // namespace pos::commands::employee
