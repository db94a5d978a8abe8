/*
 * Invokes POS_RECORD_JSON for the eight staff records that use the plain field list, leaving out
 * the two decoded argument records.
 */
#include "commands/employee/records.hpp"
#include "core/record_json.hpp"

namespace pos::commands::employee {

POS_RECORD_JSON(ServiceCommissionRate)
POS_RECORD_JSON(Employee)
POS_RECORD_JSON(Attendance)
POS_RECORD_JSON(AttendanceSummary)
POS_RECORD_JSON(CommissionStats)
POS_RECORD_JSON(CommissionRecord)
POS_RECORD_JSON(EmployeeCommissions)
POS_RECORD_JSON(Payroll)

}  // namespace pos::commands::employee
