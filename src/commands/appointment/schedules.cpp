// Technician schedules: a week's rows for one technician or the whole store, the save of a
// technician's days, and the removal of one row.
#include "commands/appointment/appointment.hpp"
#include "commands/appointment/calendar.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/store.hpp"

namespace pos::commands::appointment {

namespace {

// The week's last day. The lower bound stays the caller's text, so a start that is not
// zero-padded compares as that text (and usually finds nothing).
Result<std::string> week_end(const std::string& week_start) {
    auto start = parse_date(week_start);
    if (!start) return fail("Invalid week_start format: " + start.error());
    if (!representable(*start) || !representable(start->plus_days(6)))
        return fail("Invalid week_start format: input is out of range");
    return start->plus_days(6).date_text();
}

Result<std::vector<TechnicianSchedule>> read_schedules(db::Connection& conn, const std::string& sql,
                                                       std::initializer_list<db::Param> values) {
    return conn.query_list(sql, values, map_technician_schedule_row,
                           {"Failed to prepare schedule query: ", "Failed to query schedule: ",
                            "Failed to collect schedule: "});
}

}  // namespace

Result<std::vector<TechnicianSchedule>> get_technician_schedule(std::string technician_id,
                                                                std::string week_start) {
    auto conn = POS_TRY(db::get_connection());
    auto last = POS_TRY(week_end(week_start));
    return read_schedules(conn,
                          std::string(kScheduleSelect) +
                              " WHERE ts.technician_id = ?1 AND ts.date >= ?2 AND ts.date <= ?3"
                              " ORDER BY ts.date",
                          {technician_id, week_start, last});
}

Result<std::vector<TechnicianSchedule>> get_schedule(std::string week_start) {
    auto conn = POS_TRY(db::get_connection());
    auto last = POS_TRY(week_end(week_start));
    return read_schedules(conn,
                          std::string(kScheduleSelect) +
                              " WHERE ts.date >= ?1 AND ts.date <= ?2"
                              " ORDER BY ts.date, ts.start_time",
                          {week_start, last});
}

// No day takes more bookings than this; the limit is stored and shown, never enforced.
constexpr std::int64_t kMaxAppointmentsCeiling = 1'000;

Status save_schedule(ScheduleData data) {
    POS_TRY(bounds::check_record(data));
    for (const auto& e : data.entries) {
        POS_TRY(bounds::check_record(e, {{"note", bounds::kLongTextMax}}));
        const auto limit = e.max_appointments.value_or(0);
        POS_TRY(check_bounds({
            {bounds::date(e.date), "排班日期无效"},
            {bounds::time_of_day(e.start_time), "开始时间无效"},
            {bounds::time_of_day(e.end_time), "结束时间无效"},
            {limit >= 0 && limit <= kMaxAppointmentsCeiling, "预约上限无效"},
        }));
    }
    auto conn = POS_TRY(db::get_connection());
    const std::string created_at = now_text();
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    // A day that already has a row keeps its id and created_at; the fresh id is then unused.
    constexpr std::string_view kUpsert =
        "INSERT INTO technician_schedules (id, technician_id, date, start_time, end_time, "
        "is_available, max_appointments, note, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
        "ON CONFLICT(technician_id, date) DO UPDATE SET "
        "start_time = excluded.start_time, end_time = excluded.end_time, "
        "is_available = excluded.is_available, max_appointments = excluded.max_appointments, "
        "note = excluded.note";
    for (const auto& e : data.entries) {
        POS_TRY_CTX(
            conn.execute(kUpsert, {new_uuid(), data.technician_id, e.date, e.start_time, e.end_time,
                                   e.is_available.value_or(true), e.max_appointments.value_or(8),
                                   e.note.value_or(""), created_at}),
            "Failed to save schedule: ");
    }
    POS_TRY_CTX(tx.commit(), "Failed to commit schedule: ");
    return ok();
}

Status delete_schedule(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    POS_TRY_CTX(conn.execute("DELETE FROM technician_schedules WHERE id = ?1", {id}),
                "Failed to delete schedule: ");
    return ok();
}

}  // namespace pos::commands::appointment
