#include "commands/employee/records.hpp"
#include "core/record_json.hpp"

namespace pos::commands::employee {

// Keys in byte order, as the pages have always read them. The employee is
// always null: only store-wide rates exist.
void to_json(OJson& j, const ServiceCommissionRate& r) {
    j = OJson::object();
    j["category"] = r.category;
    j["commission_rate"] = r.commission_rate;
    j["employee_id"] = nullptr;
    j["employee_name"] = nullptr;
    j["id"] = r.service_id;
    j["price"] = r.price;
    j["service_id"] = r.service_id;
    j["service_name"] = r.service_name;
}

POS_RECORD_JSON(Employee)
POS_RECORD_JSON(Attendance)
POS_RECORD_JSON(AttendanceSummary)
POS_RECORD_JSON(CommissionStats)
POS_RECORD_JSON(CommissionRecord)
POS_RECORD_JSON(EmployeeCommissions)
POS_RECORD_JSON(Payroll)

}  // namespace pos::commands::employee
