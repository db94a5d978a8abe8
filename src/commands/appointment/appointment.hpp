// Appointments and technician schedules: the records that leave the store, their strict and
// lenient row mappings, the argument records, and the operations behind the ten commands.
// The customers family and the LAN bridge call these same functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/decode.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::appointment {

// ---- records ----

// One row of `appointments` (updated_at is deliberately not carried).
struct Appointment {
    std::string id;
    std::string customer_id;
    std::optional<std::string> technician_id;
    std::optional<std::string> service_id;
    std::string appointment_time;
    std::int64_t duration = 0;
    std::string status;
    std::string source;
    std::string notes;
    std::string created_at;
};

// An appointment with the names a screen shows beside it; the appointment stays nested.
struct AppointmentWithDetails {
    Appointment appointment;
    std::optional<std::string> customer_name;
    std::optional<std::string> customer_phone;
    std::optional<std::string> technician_name;
    std::optional<std::string> service_name;
};

// One row of `technician_schedules` with the technician's name.
struct TechnicianSchedule {
    std::string id;
    std::string technician_id;
    std::string date;
    std::string start_time;
    std::string end_time;
    bool is_available = false;
    std::int64_t max_appointments = 0;
    std::string note;
    std::string created_at;
    std::optional<std::string> technician_name;
};

// Written for both JSON kinds: OJson keeps this field order (the desktop answer), Json sorts
// the keys (the LAN bridge's reply).
template <class J>
void to_json(J& j, const Appointment& a) {
    j = J::object();
    reserve_members(j, 10);
    append_member(j, "id", a.id);
    append_member(j, "customer_id", a.customer_id);
    append_member(j, "technician_id", a.technician_id);
    append_member(j, "service_id", a.service_id);
    append_member(j, "appointment_time", a.appointment_time);
    append_member(j, "duration", a.duration);
    append_member(j, "status", a.status);
    append_member(j, "source", a.source);
    append_member(j, "notes", a.notes);
    append_member(j, "created_at", a.created_at);
}

template <class J>
void to_json(J& j, const AppointmentWithDetails& d) {
    j = J::object();
    reserve_members(j, 5);
    append_record(j, "appointment", d.appointment);
    append_member(j, "customer_name", d.customer_name);
    append_member(j, "customer_phone", d.customer_phone);
    append_member(j, "technician_name", d.technician_name);
    append_member(j, "service_name", d.service_name);
}

template <class J>
void to_json(J& j, const TechnicianSchedule& s) {
    j = J::object();
    j["id"] = s.id;
    j["technician_id"] = s.technician_id;
    j["date"] = s.date;
    j["start_time"] = s.start_time;
    j["end_time"] = s.end_time;
    j["is_available"] = s.is_available;
    j["max_appointments"] = s.max_appointments;
    j["note"] = s.note;
    j["created_at"] = s.created_at;
    j["technician_name"] = s.technician_name;
}

// ---- argument records (decoded strictly; no defaults while decoding) ----

struct AppointmentData {
    std::string customer_id;
    std::optional<std::string> technician_id;
    std::optional<std::string> service_id;
    std::string appointment_time;
    std::optional<std::int64_t> duration;
    std::optional<std::string> source;
    std::optional<std::string> notes;

    static constexpr std::string_view record_name = "AppointmentData";
    static constexpr auto fields() {
        using decode::field;
        return std::tuple{field("customer_id", &AppointmentData::customer_id),
                          field("technician_id", &AppointmentData::technician_id),
                          field("service_id", &AppointmentData::service_id),
                          field("appointment_time", &AppointmentData::appointment_time),
                          field("duration", &AppointmentData::duration),
                          field("source", &AppointmentData::source),
                          field("notes", &AppointmentData::notes)};
    }
};

struct ScheduleEntryData {
    std::string date;
    std::string start_time;
    std::string end_time;
    std::optional<bool> is_available;
    std::optional<std::int64_t> max_appointments;
    std::optional<std::string> note;

    static constexpr std::string_view record_name = "ScheduleEntryData";
    static constexpr auto fields() {
        using decode::field;
        return std::tuple{field("date", &ScheduleEntryData::date),
                          field("start_time", &ScheduleEntryData::start_time),
                          field("end_time", &ScheduleEntryData::end_time),
                          field("is_available", &ScheduleEntryData::is_available),
                          field("max_appointments", &ScheduleEntryData::max_appointments),
                          field("note", &ScheduleEntryData::note)};
    }
};

struct ScheduleData {
    std::string technician_id;
    std::vector<ScheduleEntryData> entries;

    static constexpr std::string_view record_name = "ScheduleData";
    static constexpr auto fields() {
        using decode::field;
        return std::tuple{field("technician_id", &ScheduleData::technician_id),
                          field("entries", &ScheduleData::entries)};
    }
};

// ---- row mappings ----

// Every column of `appointments` plus the four names; the caller adds condition and order.
inline constexpr std::string_view kDetailSelect =
    "SELECT a.*, c.name as customer_name, c.phone as customer_phone, "
    "e.name as technician_name, p.name as service_name "
    "FROM appointments a "
    "LEFT JOIN customers c ON a.customer_id = c.id "
    "LEFT JOIN employees e ON a.technician_id = e.id "
    "LEFT JOIN products p ON a.service_id = p.id";

// Every column of `technician_schedules` plus the technician's name.
inline constexpr std::string_view kScheduleSelect =
    "SELECT ts.*, e.name as technician_name FROM technician_schedules ts "
    "LEFT JOIN employees e ON ts.technician_id = e.id";

// Strict: the first column that cannot be read fails the row (and so the whole list).
Result<Appointment> map_appointment_row(const db::Row& row);
Result<AppointmentWithDetails> map_appointment_details_row(const db::Row& row);
Result<TechnicianSchedule> map_technician_schedule_row(const db::Row& row);
// Lenient: a column that cannot be read takes its default (empty text, absent, 0).
AppointmentWithDetails map_appointment_details_lenient(const db::Row& row);

// ---- booking ----

Result<Appointment> create_appointment(AppointmentData data);
// A device's booking: a booking that names a service lasts at least as long as the service
// takes, since the phone's duration starts at 60 minutes whatever the service, and a booking
// shorter than its service hides real clashes from the overlap check.
Result<Appointment> create_device_appointment(AppointmentData data);
Result<std::int64_t> count_available_schedules(db::Connection& conn,
                                               const std::string& technician_id,
                                               const std::string& date, const std::string& time);
Result<std::int64_t> count_schedules_on_date(db::Connection& conn, const std::string& technician_id,
                                             const std::string& date);
std::vector<std::string> describe_conflicting_appointments(const std::vector<Appointment>& list);

// ---- lookup, changes and status ----

// The day after a canonical day ("YYYY-MM-DD"): the day's appointments are the half-open range
// [day, next day) over the stored time texts, which can use the appointment_time index. None
// for any other text, which the lists match as a prefix instead.
std::optional<std::string> next_day_of(const std::string& date);

Result<AppointmentWithDetails> get_appointment(std::string id);
Result<std::vector<AppointmentWithDetails>> get_appointments(
    std::optional<std::string> date, std::optional<std::string> technician_id,
    std::optional<std::string> status);
// The same list's compact JSON, written as its rows are read (the desktop's answer).
Result<std::string> write_appointments(std::optional<std::string> date,
                                       std::optional<std::string> technician_id,
                                       std::optional<std::string> status);
Status update_appointment(std::string id, std::optional<std::string> customer_id,
                          std::optional<std::string> technician_id,
                          std::optional<std::string> service_id,
                          std::optional<std::string> appointment_time,
                          std::optional<std::int64_t> duration, std::optional<std::string> notes);
Status delete_appointment(std::string id);
Status update_appointment_status(std::string id, std::string status);

// ---- technician schedules ----

Result<std::vector<TechnicianSchedule>> get_technician_schedule(std::string technician_id,
                                                                std::string week_start);
Result<std::vector<TechnicianSchedule>> get_schedule(std::string week_start);
Status save_schedule(ScheduleData data);
Status delete_schedule(std::string id);

}  // namespace pos::commands::appointment
