// Entries of the appointment and schedule commands: on the desktop arguments by camelCase key,
// in the order listed, straight to the implementations; the suffix is each row's face on the
// LAN bridge (reply form, masked customer members, data scopes).
#include "commands/appointment/appointment.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::appointment {

namespace {

Result<Appointment> create_appointment_entry(const dispatch::Caller& c, AppointmentData data) {
    return c.on_lan() ? create_device_appointment(std::move(data))
                      : create_appointment(std::move(data));
}

}  // namespace

void register_entries(dispatch::Registry& r) {
    using namespace pos::dispatch;
    r.add("get_appointment", &get_appointment, text("id"))
        .lan(LanReply::value_fail)
        .mask({"customer_phone"})
        .rule("appointment")
        .unscoped(Scoped::customers, "an appointment in the appointment scope names its customer")
        .key("appointment.view")
        .reads();
    // The bridge's own page: newest first, paged, scoped.
    r.add_written("get_appointments", &get_appointments, &write_appointments, opt_text("date"),
                  opt_text("technicianId"), opt_text("status"))
        .lan_query()
        .key("appointment.view")
        .reads();
    r.add("create_appointment", &create_appointment_entry, caller(),
          record<AppointmentData>("data"))
        .lan(LanReply::value)
        .rule("customer_of_write")
        .rule("appointment_create")
        .key("appointment.create")
        .writes();
    // The LAN reads the optional fields under their snake_case keys only.
    r.add("update_appointment", &update_appointment, text("id"),
          opt_text("customerId").lan_keys("customer_id"),
          opt_text("technicianId").lan_keys("technician_id"),
          opt_text("serviceId").lan_keys("service_id"),
          opt_text("appointmentTime").lan_keys("appointment_time"), opt_i64("duration"),
          opt_text("notes"))
        .lan(LanReply::ok)
        .rule("appointment_write")
        .rule("customer_of_write")
        .key("appointment.edit")
        .writes();
    r.add("delete_appointment", &delete_appointment, text("id"))
        .lan(LanReply::ok)
        .rule("appointment_write")
        .key("appointment.cancel")
        .writes();
    r.add("update_appointment_status", &update_appointment_status, text("id"), text("status"))
        .lan(LanReply::ok)
        .rule("appointment_write")
        .key("appointment.edit")
        .writes();
    r.add("get_technician_schedule", &get_technician_schedule, text("technicianId"),
          text("weekStart"))
        .lan(LanReply::value)
        .any_key({"appointment.view", "appointment.manage_schedule"})
        .reads();
    r.add("get_schedule", &get_schedule, text("weekStart"))
        .lan(LanReply::value)
        .any_key({"appointment.manage_schedule", "employee.manage_attendance", "employee.view"})
        .reads();
    r.add("save_schedule", &save_schedule, record<ScheduleData>("data"))
        .lan(LanReply::ok)
        .any_key({"appointment.manage_schedule", "employee.manage_attendance"})
        .writes();
    r.add("delete_schedule", &delete_schedule, text("id"))
        .lan(LanReply::ok)
        .any_key({"appointment.manage_schedule", "employee.manage_attendance"})
        .writes();
}

}  // namespace pos::commands::appointment
