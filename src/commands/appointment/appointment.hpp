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

#include "core/clock.hpp"
#include "core/decode.hpp"
#include "core/fields.hpp"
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

    static constexpr Scoped scoped = Scoped::appointments;
    static constexpr auto fields() {
        using R = Appointment;
        return std::tuple{field("id", &R::id),
                          field("customer_id", &R::customer_id),
                          field("technician_id", &R::technician_id),
                          field("service_id", &R::service_id),
                          field("appointment_time", &R::appointment_time),
                          field("duration", &R::duration),
                          field("status", &R::status),
                          field("source", &R::source),
                          field("notes", &R::notes),
                          field("created_at", &R::created_at)};
    }
};

// An appointment with the names a screen shows beside it; the appointment stays nested.
struct AppointmentWithDetails {
    Appointment appointment;
    std::optional<std::string> customer_name;
    std::optional<std::string> customer_phone;
    std::optional<std::string> technician_name;
    std::optional<std::string> service_name;

    static constexpr auto fields() {
        using R = AppointmentWithDetails;
        return std::tuple{
            field("appointment", &R::appointment), field("customer_name", &R::customer_name),
            field("customer_phone", &R::customer_phone),
            field("technician_name", &R::technician_name), field("service_name", &R::service_name)};
    }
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

    static constexpr auto fields() {
        using R = TechnicianSchedule;
        return std::tuple{
            field("id", &R::id), field("technician_id", &R::technician_id), field("date", &R::date),
            field("start_time", &R::start_time), field("end_time", &R::end_time),
            // Only 1 opens the day; any other stored integer reads as closed.
            field("is_available", &R::is_available).only_one_is_true(),
            field("max_appointments", &R::max_appointments), field("note", &R::note),
            field("created_at", &R::created_at), field("technician_name", &R::technician_name)};
    }
};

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
// A booking's time as either stored form ("%Y-%m-%d %H:%M:%S" or without the seconds).
Result<DateTime> parse_start(const std::string& text);
// The span of a booking or of its changed time, the same for the desktop and the devices: begun
// no more than a quarter of an hour ago (the booking typed while the customer arrives; skipped
// when an edit keeps its time), from opening time and over by closing time of its business day.
// "预约时间已过", "预约开始时间早于营业时间", "预约结束时间超出营业时间".
Status check_booking_span(db::Connection& conn, const DateTime& start, std::int64_t duration,
                          bool time_kept);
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
// The duration (at least a minute) and the notes of a booking or of its change, before any
// work: "时长无效" below a minute, "预约时长超出可用范围: {n} 分钟" above the ceiling, "备注无效".
Status check_appointment_values(const std::optional<std::int64_t>& duration,
                                const std::optional<std::string>& notes);
Status update_appointment(std::string id, std::optional<std::string> customer_id,
                          std::optional<std::string> technician_id,
                          std::optional<std::string> service_id,
                          std::optional<std::string> appointment_time,
                          std::optional<std::int64_t> duration, std::optional<std::string> notes);
Status delete_appointment(std::string id);
Status update_appointment_status(std::string id, std::string status);
// The same change inside the caller's write transaction (a checkout that pays the booked
// service completes its appointment with the sale), the visit rule included.
Status set_appointment_status(db::Connection& conn, const std::string& id,
                              const std::string& status);

// ---- technician schedules ----

Result<std::vector<TechnicianSchedule>> get_technician_schedule(std::string technician_id,
                                                                std::string week_start);
Result<std::vector<TechnicianSchedule>> get_schedule(std::string week_start);
Status save_schedule(ScheduleData data);
Status delete_schedule(std::string id);

}  // namespace pos::commands::appointment
