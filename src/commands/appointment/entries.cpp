// Desktop entries of the appointment and schedule commands: arguments by camelCase key, in
// the order listed, straight to the implementations.
#include "commands/appointment/appointment.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::appointment {

void register_entries(dispatch::Registry& r) {
    using namespace pos::dispatch;
    r.add("get_appointment", &get_appointment, text("id"));
    r.add("get_appointments", &get_appointments, opt_text("date"), opt_text("technicianId"),
          opt_text("status"));
    r.add("create_appointment", &create_appointment, record<AppointmentData>("data"));
    r.add("update_appointment", &update_appointment, text("id"), opt_text("customerId"),
          opt_text("technicianId"), opt_text("serviceId"), opt_text("appointmentTime"),
          opt_i64("duration"), opt_text("notes"));
    r.add("delete_appointment", &delete_appointment, text("id"));
    r.add("update_appointment_status", &update_appointment_status, text("id"), text("status"));
    r.add("get_technician_schedule", &get_technician_schedule, text("technicianId"),
          text("weekStart"));
    r.add("get_schedule", &get_schedule, text("weekStart"));
    r.add("save_schedule", &save_schedule, record<ScheduleData>("data"));
    r.add("delete_schedule", &delete_schedule, text("id"));
}

}  // namespace pos::commands::appointment
