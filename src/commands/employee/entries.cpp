// Desktop entries of the staff commands: arguments by camelCase key, in the order listed,
// straight to the implementations.
#include "commands/employee/employee.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::employee {

void register_entries(dispatch::Registry& r) {
    using namespace pos::dispatch;
    using std::optional;
    using std::string;

    r.add("get_employees", &get_employees, opt_text("role"), opt_text("status"));
    r.add("create_employee", &create_employee, record<EmployeeData>("data"));
    r.add("update_employee", &update_employee, text("id"), record<EmployeeData>("data"));
    r.add("delete_employee", &delete_employee, text("id"));

    r.add("check_in", &check_in, text("employeeId"));
    r.add("check_out", &check_out, text("employeeId"));
    r.add("auto_mark_absent", &auto_mark_absent);
    r.add("get_attendance_records", &get_attendance_records, opt_text("date"));
    r.add("get_attendance_summary", &get_attendance_summary, opt_text("date"));

    r.add("get_commission_summary", &get_commission_summary, opt_text("month"));

    r.add("get_payrolls", &get_payrolls, opt_text("month"));
    r.add("update_payroll", &update_payroll, text("id"), record<PayrollUpdateData>("data"));
    r.add("generate_payroll", &generate_payroll, text("month"));

    // These entries receive the application handle; the implementations need nothing of it.
    r.add(
        "get_employee_attendance_record",
        [](AppHandle&, string id, optional<string> date) {
            return get_employee_attendance_record(std::move(id), std::move(date));
        },
        app(), text("employeeId"), opt_text("date"));
    r.add(
        "get_employee_attendance_history",
        [](AppHandle&, string id, optional<string> month) {
            return get_employee_attendance_history(std::move(id), std::move(month));
        },
        app(), text("employeeId"), opt_text("month"));
    r.add(
        "get_employee_commissions",
        [](AppHandle&, string id, optional<string> start, optional<string> end) {
            return get_employee_commissions(std::move(id), std::move(start), std::move(end));
        },
        app(), text("employeeId"), opt_text("startDate"), opt_text("endDate"));
    r.add(
        "get_service_commission_rates",
        [](AppHandle&, optional<string> service) {
            return get_service_commission_rates(std::move(service));
        },
        app(), opt_text("serviceId"));
    r.add(
        "set_service_commission_rate",
        [](AppHandle&, string service, optional<string> employee, double rate) {
            return set_service_commission_rate(std::move(service), std::move(employee), rate);
        },
        app(), text("serviceId"), opt_text("employeeId"), number("commissionRate"));
}

}  // namespace pos::commands::employee
