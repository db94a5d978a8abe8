// Row mappings of the appointment and schedule records. Every read goes by column name, so
// the table's column order and any extra columns of a caller's query do not matter.
#include "commands/appointment/appointment.hpp"

namespace pos::commands::appointment {

Result<Appointment> map_appointment_row(const db::Row& row) {
    Appointment a;
    a.id = POS_TRY(row.text("id"));
    a.customer_id = POS_TRY(row.text("customer_id"));
    a.technician_id = POS_TRY(row.opt_text("technician_id"));
    a.service_id = POS_TRY(row.opt_text("service_id"));
    a.appointment_time = POS_TRY(row.text("appointment_time"));
    a.duration = POS_TRY(row.i64("duration"));
    a.status = POS_TRY(row.text("status"));
    a.source = POS_TRY(row.text("source"));
    a.notes = POS_TRY(row.text("notes"));
    a.created_at = POS_TRY(row.text("created_at"));
    return a;
}

Result<AppointmentWithDetails> map_appointment_details_row(const db::Row& row) {
    AppointmentWithDetails d;
    d.appointment = POS_TRY(map_appointment_row(row));
    d.customer_name = POS_TRY(row.opt_text("customer_name"));
    d.customer_phone = POS_TRY(row.opt_text("customer_phone"));
    d.technician_name = POS_TRY(row.opt_text("technician_name"));
    d.service_name = POS_TRY(row.opt_text("service_name"));
    return d;
}

namespace {

std::string text_or_empty(const db::Row& row, const char* col) {
    auto v = row.text(col);
    return v ? std::move(*v) : std::string();
}

// Absent when NULL or not text.
std::optional<std::string> text_or_absent(const db::Row& row, const char* col) {
    auto v = row.text(col);
    if (!v) return std::nullopt;
    return std::move(*v);
}

}  // namespace

AppointmentWithDetails map_appointment_details_lenient(const db::Row& row) {
    AppointmentWithDetails d;
    Appointment& a = d.appointment;
    a.id = text_or_empty(row, "id");
    a.customer_id = text_or_empty(row, "customer_id");
    a.technician_id = text_or_absent(row, "technician_id");
    a.service_id = text_or_absent(row, "service_id");
    a.appointment_time = text_or_empty(row, "appointment_time");
    auto duration = row.i64("duration");
    a.duration = duration ? *duration : 0;
    a.status = text_or_empty(row, "status");
    a.source = text_or_empty(row, "source");
    a.notes = text_or_empty(row, "notes");
    a.created_at = text_or_empty(row, "created_at");
    d.customer_name = text_or_absent(row, "customer_name");
    d.customer_phone = text_or_absent(row, "customer_phone");
    d.technician_name = text_or_absent(row, "technician_name");
    d.service_name = text_or_absent(row, "service_name");
    return d;
}

Result<TechnicianSchedule> map_technician_schedule_row(const db::Row& row) {
    TechnicianSchedule s;
    s.id = POS_TRY(row.text("id"));
    s.technician_id = POS_TRY(row.text("technician_id"));
    s.date = POS_TRY(row.text("date"));
    s.start_time = POS_TRY(row.text("start_time"));
    s.end_time = POS_TRY(row.text("end_time"));
    // Only 1 opens the day; any other stored integer reads as closed.
    s.is_available = POS_TRY(row.i64("is_available")) == 1;
    s.max_appointments = POS_TRY(row.i64("max_appointments"));
    s.note = POS_TRY(row.text("note"));
    s.created_at = POS_TRY(row.text("created_at"));
    s.technician_name = POS_TRY(row.opt_text("technician_name"));
    return s;
}

}  // namespace pos::commands::appointment
