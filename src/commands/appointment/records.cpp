// Row mappings and writers of the appointment and schedule records, from their field lists.
// Every read goes by column name, so the table's column order and any extra columns of a
// caller's query do not matter.
#include "commands/appointment/appointment.hpp"
#include "db/read_row.hpp"

namespace pos::commands::appointment {

Result<Appointment> map_appointment_row(const db::Row& row) {
    return db::read_row<Appointment>(row);
}

Result<AppointmentWithDetails> map_appointment_details_row(const db::Row& row) {
    return db::read_row<AppointmentWithDetails>(row);
}

AppointmentWithDetails map_appointment_details_lenient(const db::Row& row) {
    return db::read_row_lenient<AppointmentWithDetails>(row);
}

Result<TechnicianSchedule> map_technician_schedule_row(const db::Row& row) {
    return db::read_row<TechnicianSchedule>(row);
}

}  // namespace pos::commands::appointment
