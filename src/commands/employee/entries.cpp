// Entries of the staff commands: on the desktop arguments by camelCase key, in the order
// listed, straight to the implementations; the suffix is each row's face on the LAN bridge.
// Payroll has no LAN face. The rules the rows name live in src/lan/access: the employee rules
// ("own_employee_attendance", "own_employee_salary") in employee_rule.cpp, the fields shown by
// key ("employee_fields") in fields.cpp; the bridge's soft delete in src/lan/bridge/employee.cpp.
#include "commands/employee/employee.hpp"
#include "db/image_quota.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::employee {

namespace {

// An avatar sent as an image is one of the account's uploads.
Result<Employee> create_employee_entry(const dispatch::Caller& c, EmployeeData data) {
    return db::store_image(c.account_id, db::inline_image_bytes(data.avatar),
                           [&] { return create_employee(std::move(data)); });
}

Result<Employee> update_employee_entry(const dispatch::Caller& c, std::string id,
                                       EmployeeData data) {
    return db::store_image(c.account_id, db::inline_image_bytes(data.avatar),
                           [&] { return update_employee(std::move(id), std::move(data)); });
}

}  // namespace

void register_entries(dispatch::Registry& r) {
    using namespace pos::dispatch;
    using std::optional;
    using std::string;

    // Pay, phones and (for the booking form) the rest of a colleague are shown by key. The
    // booking form and the phone cashier's technician choice list the technicians for whoever
    // may book or sell.
    r.add("get_employees", &get_employees, opt_text("role"), opt_text("status"))
        .lan(LanReply::value)
        .rule("employee_fields")
        .any_key({"employee.view", "appointment.create", "billing.create"})
        .reads();
    r.add("create_employee", &create_employee_entry, caller(), record<EmployeeData>("data"))
        .lan(LanReply::value)
        .rule("employee_fields")
        .key("employee.create")
        .writes();
    r.add("update_employee", &update_employee_entry, caller(), text("id"),
          record<EmployeeData>("data"))
        .lan(LanReply::value)
        .rule("employee_fields")
        .key("employee.edit")
        .writes();
    // The bridge runs its own statement, with its own answers.
    r.add("delete_employee", &delete_employee, text("id"))
        .lan_query()
        .key("employee.delete")
        .writes();

    // On the LAN the employee id is the one the bridge's employee rule checked (the caller's
    // own, or another with the key), never the request's.
    const auto checked_employee = text("employeeId").lan_checked(&Caller::Checked::employee_id);
    r.add("check_in", &check_in, checked_employee)
        .lan(LanReply::value)
        .rule("own_employee_attendance")
        .session_only()
        .writes();
    r.add("check_out", &check_out, checked_employee)
        .lan(LanReply::value)
        .rule("own_employee_attendance")
        .session_only()
        .writes();
    r.add("auto_mark_absent", &auto_mark_absent)
        .lan(LanReply::data_only("count"))
        .key("employee.manage_attendance")
        .writes();
    r.add("get_attendance_records", &get_attendance_records, opt_text("date"))
        .lan(LanReply::value)
        .key("employee.manage_attendance")
        .reads();
    r.add("get_attendance_summary", &get_attendance_summary, opt_text("date"))
        .lan(LanReply::value)
        .key("employee.manage_attendance")
        .reads();
    // A device reads its own employee's day; an account without one has no attendance.
    r.add_lan(
         "get_my_attendance_record",
         [](const Caller& c, optional<string> date) -> Result<optional<Attendance>> {
             if (!c.employee_id || c.employee_id->empty())
                 return fail("请使用员工账号登录后使用考勤签到功能");
             return get_employee_attendance_record(*c.employee_id, std::move(date));
         },
         caller(), opt_text("date"))
        .lan(LanReply::value)
        .session_only()
        .reads();

    r.add("get_commission_summary", &get_commission_summary, opt_text("month"))
        .lan(LanReply::value)
        .key("employee.view_salary")
        .reads();

    r.add("get_payrolls", &get_payrolls, opt_text("month"));
    r.add("update_payroll", &update_payroll, text("id"), record<PayrollUpdateData>("data"));
    r.add("generate_payroll", &generate_payroll, text("month"));

    // These rows run only where the window's handle is given; the implementations need nothing
    // of it.
    r.add("get_employee_attendance_record", &get_employee_attendance_record, text("employeeId"),
          opt_text("date"))
        .needs_app();
    r.add("get_employee_attendance_history", &get_employee_attendance_history, checked_employee,
          opt_text("month"))
        .needs_app()
        .lan(LanReply::value)
        .rule("own_employee_attendance")
        .session_only()
        .reads();
    // The bridge's commission read-out always covers the default range: no date is read.
    r.add("get_employee_commissions", &get_employee_commissions, checked_employee,
          opt_text("startDate").lan_unread(), opt_text("endDate").lan_unread())
        .needs_app()
        .lan(LanReply::value)
        .rule("own_employee_salary")
        .unscoped(Scoped::orders,
                  "an employee's own commissions name the orders they were earned in, each still "
                  "held to the order scope when read")
        .session_only()
        .reads();
    r.add("get_service_commission_rates", &get_service_commission_rates, opt_text("serviceId"))
        .needs_app()
        .lan(LanReply::value_fail)
        .any_key({"settings.services", "employee.view_salary"})
        .reads();
    // A device must send a numeric rate: a default of 0 would wipe the service's commission.
    // A view key must not allow a write: the rate is set with settings.services alone.
    r.add("set_service_commission_rate", &set_service_commission_rate, text("serviceId"),
          opt_text("employeeId"),
          number("commissionRate").lan_keys("rate", "commission_rate").required())
        .needs_app()
        .lan(LanReply::with_data())
        .key("settings.services")
        .writes();
}

}  // namespace pos::commands::employee
