// Booking: a new appointment after the technician's overlap and schedule checks.
#include <fmt/format.h>

#include "commands/appointment/appointment.hpp"
#include "commands/appointment/calendar.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "db/store.hpp"

namespace pos::commands::appointment {

namespace {

// Stored times are compared through datetime() so that texts with and without seconds order
// as instants; a stored time datetime() cannot read yields NULL and never conflicts. Cancelled
// and no-show appointments free their slot; every other status, completed included, holds it.
constexpr std::string_view kConflictSql =
    "SELECT * FROM appointments WHERE technician_id = ?1 "
    "AND status NOT IN ('cancelled', 'no_show') "
    "AND datetime(appointment_time) < ?3 "
    "AND datetime(appointment_time, '+' || duration || ' minutes') > ?2";

constexpr std::string_view kInsertSql =
    "INSERT INTO appointments (id, customer_id, technician_id, service_id, appointment_time, "
    "duration, status, source, notes, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'pending', ?7, ?8, ?9)";

// A store hour setting as minutes of the day; the seeded value when missing or unreadable.
int hour_setting(db::Connection& conn, std::string_view key, int seeded) {
    auto v = conn.query_optional<std::string>("SELECT value FROM settings WHERE key = ?1",
                                              {std::string(key)});
    if (!v || !*v) return seeded;
    auto t = parse_datetime("2000-01-01 " + **v, "%Y-%m-%d %H:%M");
    if (!t) return seeded;
    return t->hour * 60 + t->minute;
}

Status check_technician(db::Connection& conn, const std::string& technician_id,
                        const DateTime& start, const DateTime& end) {
    auto conflicts = POS_TRY(conn.query_list(
        kConflictSql, {technician_id, start.text(), end.text()}, map_appointment_row,
        {"Failed to prepare conflict check: ", "Failed to check conflicts: ",
         "Failed to collect conflicts: "}));
    if (!conflicts.empty()) {
        return fail("时间冲突：该技师在此时段已有预约 - " +
                    join(describe_conflicting_appointments(conflicts), ", "));
    }

    // Schedules hold hours and minutes, so the start's seconds are dropped.
    const std::string date = start.format("%Y-%m-%d");
    const std::string time = start.format("%H:%M");
    auto available = POS_TRY_CTX(count_available_schedules(conn, technician_id, date, time),
                                 "Failed to check schedule: ");
    auto rows = POS_TRY_CTX(count_schedules_on_date(conn, technician_id, date),
                            "Failed to check schedule existence: ");
    // A day without a schedule row is bookable at any time.
    if (available > 0 || rows == 0) return ok();
    return fail("该技师在此日期不可用，请查看排班情况");
}

}  // namespace

Result<DateTime> parse_start(const std::string& text) {
    auto full = parse_datetime(text, "%Y-%m-%d %H:%M:%S");
    if (full) return *full;
    auto short_form = parse_datetime(text, "%Y-%m-%d %H:%M");
    if (!short_form) return fail("Invalid appointment time format: " + short_form.error());
    return *short_form;
}

Status check_booking_span(db::Connection& conn, const DateTime& start, std::int64_t duration,
                          bool time_kept) {
    if (!representable(start))
        return fail("Invalid appointment time format: input is out of range");
    auto end = plus_minutes_checked(start, duration);
    if (!end) return fail(fmt::format("预约时长超出可用范围: {} 分钟", duration));
    if (!time_kept && start < now_local().plus_minutes(-15)) return fail("预约时间已过");

    const int opening = hour_setting(conn, "business_hours_start", 9 * 60);
    const int closing = hour_setting(conn, "business_hours_end", 21 * 60);
    const int at = start.hour * 60 + start.minute;
    // The business day the start belongs to opens at `open`; a closing at or before the opening
    // (a shop open past midnight) closes on the next calendar day, and a start before that
    // closing belongs to the previous day's hours.
    const DateTime midnight = start.plus_seconds(-(at * 60 + start.second));
    DateTime open = midnight.plus_minutes(opening);
    DateTime close = midnight.plus_minutes(closing);
    if (closing <= opening) {
        if (at >= opening)
            close = close.plus_days(1);
        else if (at < closing)
            open = open.plus_days(-1);
    }
    if (start < open) return fail("预约开始时间早于营业时间");
    if (*end > close) return fail("预约结束时间超出营业时间");
    return ok();
}

Result<std::int64_t> count_available_schedules(db::Connection& conn,
                                               const std::string& technician_id,
                                               const std::string& date, const std::string& time) {
    return conn.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM technician_schedules "
        "WHERE technician_id = ?1 AND date = ?2 AND is_available = 1 "
        "AND start_time <= ?3 AND end_time >= ?4",
        {technician_id, date, time, time});
}

Result<std::int64_t> count_schedules_on_date(db::Connection& conn, const std::string& technician_id,
                                             const std::string& date) {
    return conn.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM technician_schedules WHERE technician_id = ?1 AND date = ?2",
        {technician_id, date});
}

std::vector<std::string> describe_conflicting_appointments(const std::vector<Appointment>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& a : list)
        out.push_back(fmt::format("预约 {} ({} - {}分钟)", a.id, a.appointment_time, a.duration));
    return out;
}

Result<Appointment> create_device_appointment(AppointmentData data) {
    if (data.service_id && !data.service_id->empty()) {
        auto conn = POS_TRY(db::get_connection());
        auto minutes = conn.query_value<std::int64_t>(
            "SELECT duration FROM products WHERE id = ?1 AND type = 'service'", {*data.service_id});
        if (minutes && *minutes > data.duration.value_or(60)) data.duration = *minutes;
    }
    return create_appointment(std::move(data));
}

Result<Appointment> create_appointment(AppointmentData data) {
    POS_TRY(check_appointment_values(data.duration, data.notes));
    POS_TRY(bounds::check_record(data));
    auto conn = POS_TRY(db::get_connection());
    Appointment a;
    a.id = new_uuid();
    a.created_at = now_text();
    a.duration = data.duration.value_or(60);
    a.source = data.source.value_or("manual");
    a.notes = data.notes.value_or("");
    a.status = "pending";

    const DateTime start = POS_TRY(parse_start(data.appointment_time));
    POS_TRY(check_booking_span(conn, start, a.duration, false));
    const DateTime end = *plus_minutes_checked(start, a.duration);

    // The checks and the insert share one IMMEDIATE transaction: a second booking of the same
    // slot waits for the first to commit and then sees it as a conflict.
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    if (data.technician_id) POS_TRY(check_technician(conn, *data.technician_id, start, end));
    POS_TRY_CTX(conn.execute(kInsertSql,
                             {a.id, data.customer_id, data.technician_id, data.service_id,
                              data.appointment_time, a.duration, a.source, a.notes, a.created_at}),
                "Failed to create appointment: ");
    POS_TRY_CTX(tx.commit(), "Failed to create appointment: ");

    // The answer is built from this call's values; the time is echoed exactly as received.
    a.customer_id = std::move(data.customer_id);
    a.technician_id = std::move(data.technician_id);
    a.service_id = std::move(data.service_id);
    a.appointment_time = std::move(data.appointment_time);
    return a;
}

}  // namespace pos::commands::appointment
