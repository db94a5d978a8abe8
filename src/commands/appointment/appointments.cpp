// Lookup, changes and status of existing appointments.
#include <array>

#include <fmt/format.h>

#include "commands/appointment/appointment.hpp"
#include "commands/appointment/list.hpp"
#include "commands/appointment/visits.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/text.hpp"
#include "db/partial_update.hpp"
#include "db/store.hpp"

namespace pos::commands::appointment {

namespace {

// In this order: the invalid-status message lists them so.
constexpr std::array<std::string_view, 6> kStatuses = {"pending",   "confirmed", "in_progress",
                                                       "completed", "cancelled", "no_show"};

// The match is exact and case-sensitive, so "Pending" or an empty text is refused.
bool is_status(std::string_view s) {
    for (auto v : kStatuses)
        if (v == s) return true;
    return false;
}

// Quotes each status and joins them in kStatuses order, giving ["pending", "confirmed", ...] for
// the invalid-status message.
std::string status_list() {
    std::vector<std::string> quoted;
    for (auto v : kStatuses) quoted.push_back(fmt::format("\"{}\"", v));
    return "[" + join(quoted, ", ") + "]";
}

}  // namespace

// The parsed date is written back and compared with the input, so only text already in canonical
// form passes. This matters because the caller compares stored times as text. The years 1000 to
// 9998 keep both ends of the range at four digits, so text order stays date order: "2025-01-31"
// gives "2025-02-01", while "9999-12-31" gives none, as its next day would need a fifth digit.
std::optional<std::string> next_day_of(const std::string& date) {
    auto d = parse_date(date);
    if (!d || d->date_text() != date || d->year < 1000 || d->year > 9998) return std::nullopt;
    return d->plus_days(1).date_text();
}

// An unknown id is an error here, not an empty answer. The row goes through the lenient mapping,
// so one unreadable column does not hide the appointment, unlike in the lists, which use the
// strict one.
Result<AppointmentWithDetails> get_appointment(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    auto st = POS_TRY_CTX(conn.prepare(std::string(kDetailSelect) + " WHERE a.id = ?1"),
                          "获取预约详情失败: ");
    POS_TRY_CTX(st.bind({id}), "获取预约详情失败: ");
    bool has = POS_TRY_CTX(st.step(), "获取预约详情失败: ");
    if (!has) return fail(std::string("获取预约详情失败: ") + db::kNoRows);
    return map_appointment_details_lenient(st.row());
}

namespace {

// Builds the one condition that both the lists and the visibility check use, so they cannot
// disagree on what a scope lets through. The placeholders are unnumbered: each value is bound by
// its position, so a condition and its values have to be added together. Every condition names the
// alias "a", which the statement's head must give to appointments.
db::Where appointment_conditions(const AppointmentFilter& f) {
    db::Where where;
    // The id first: a lookup is found by its key whatever the scope asks.
    if (f.id) where.add("a.id = ?", {*f.id});
    // A restricted scope without a technician gets the condition "0", which matches no row.
    // Leaving the condition out instead would show that caller every appointment.
    if (!f.scope.all) {
        if (f.scope.technician_id)
            where.add("a.technician_id = ?", {*f.scope.technician_id});
        else
            where.add("0");
    }
    // A canonical day becomes a half-open range: "2025-06-30" selects times from "2025-06-30" up
    // to but not including "2025-07-01". Other text is matched as a prefix, so "2025-06" lists the
    // whole month.
    if (f.day) {
        if (auto next = next_day_of(*f.day))
            where.add("a.appointment_time >= ? AND a.appointment_time < ?", {*f.day, *next});
        else
            where.add("a.appointment_time LIKE ?", {*f.day + "%"});
    }
    if (f.customer_id) where.add("a.customer_id = ?", {*f.customer_id});
    if (f.technician_id) where.add("a.technician_id = ?", {*f.technician_id});
    if (f.status) where.add("a.status = ?", {*f.status});
    return where;
}

}  // namespace

// Returns the statement bound but not yet stepped, so the caller chooses how to read the rows. The
// text is put together in the order head, conditions, sort, limit.
Result<db::Statement> select_appointments(db::Connection& conn, std::string_view head,
                                          const AppointmentFilter& filter,
                                          const db::StepTexts& texts) {
    // The limit is handed the same params after the conditions' values are in them, and binding
    // comes last. Keep this order, since unnumbered placeholders take their values by position.
    db::Where where = appointment_conditions(filter);
    db::Params params = where.params();
    std::string sql = std::string(head) + where.sql() + " ORDER BY a.appointment_time " +
                      (filter.newest_first ? "DESC" : "ASC") + filter.limit.sql(params);
    auto rows = conn.prepare(sql);
    if (!rows) return fail(std::string(texts.prepare) + rows.error());
    if (auto bound = rows->bind(params); !bound)
        return fail(std::string(texts.query) + bound.error());
    return rows;
}

// Restriction is the default on the LAN: a caller there sees everything only when its
// "appointment_scope" is exactly "all". A missing entry or any other value ties it to its own
// employee id. Callers off the LAN are not restricted.
AppointmentScope appointment_scope(const dispatch::Caller& c) {
    auto it = c.scopes.find("appointment_scope");
    if (!c.on_lan() || (it != c.scopes.end() && it->second == "all")) return {};
    return {.all = false, .technician_id = c.employee_id};
}

// Answers false alike for an appointment outside the scope, for one that does not exist and for a
// failed query, so an error never grants access.
bool appointment_visible(db::Connection& conn, const AppointmentScope& scope,
                         const std::string& id) {
    db::Where where = appointment_conditions({.scope = scope, .id = id});
    auto n = conn.query_value<std::int64_t>("SELECT COUNT(*) FROM appointments a" + where.sql(),
                                            where.params());
    return n && *n > 0;
}

namespace {

// The desktop's list: the day, the technician and the status, earliest first.
Result<db::Statement> appointment_rows(db::Connection& conn, const std::optional<std::string>& date,
                                       const std::optional<std::string>& technician_id,
                                       const std::optional<std::string>& status) {
    return select_appointments(conn, kDetailSelect,
                               {.day = date, .technician_id = technician_id, .status = status});
}

}  // namespace

Result<std::vector<AppointmentWithDetails>> get_appointments(
    std::optional<std::string> date, std::optional<std::string> technician_id,
    std::optional<std::string> status) {
    auto conn = POS_TRY(db::get_connection());
    auto rows = POS_TRY(appointment_rows(conn, date, technician_id, status));
    auto list = rows.collect(map_appointment_details_row);
    if (!list) return fail(std::string(kAppointmentListTexts.collect) + list.error());
    return list;
}

Result<std::string> write_appointments(std::optional<std::string> date,
                                       std::optional<std::string> technician_id,
                                       std::optional<std::string> status) {
    auto conn = POS_TRY(db::get_connection());
    auto rows = POS_TRY(appointment_rows(conn, date, technician_id, status));
    return write_record_list(rows, map_appointment_details_row, kAppointmentListTexts.collect);
}

// Absent values pass, since both are optional. The minimum is tested first to give it its own
// message: 0 answers "时长无效", and only a duration of at least 1 can reach the message that names
// the ceiling.
Status check_appointment_values(const std::optional<std::int64_t>& duration,
                                const std::optional<std::string>& notes) {
    // A visit lasts at least a minute; beyond the ceiling no calendar day holds it.
    if (duration && *duration < 1) return fail("时长无效");
    if (duration && !bounds::count(*duration, 1))
        return fail(fmt::format("预约时长超出可用范围: {} 分钟", *duration));
    if (!bounds::clean_text(notes, bounds::kLongTextMax)) return fail("备注无效");
    return ok();
}

namespace {

// An edit that moves the booking (to another time, length or technician) keeps to the span a
// new booking keeps to; one that keeps its time may leave it in the past. An edit that moves
// nothing, or of an appointment that is not there, is not measured: the desktop sends every
// field with each save.
Status check_changed_span(db::Connection& conn, const std::string& id,
                          const std::optional<std::string>& technician_id,
                          const std::optional<std::string>& appointment_time,
                          const std::optional<std::int64_t>& duration) {
    // Changes to the customer, the service or the notes alone cannot move the booking, so they
    // skip the read.
    if (!technician_id && !appointment_time && !duration) return ok();
    auto st = POS_TRY_CTX(conn.prepare("SELECT appointment_time, duration, technician_id FROM "
                                       "appointments WHERE id = ?1"),
                          "更新预约失败: ");
    POS_TRY_CTX(st.bind({id}), "更新预约失败: ");
    if (!POS_TRY_CTX(st.step(), "更新预约失败: ")) return ok();
    // Each read is unwrapped twice: the first value_or covers a column that cannot be read, the
    // second a NULL. A missing duration counts as 60 minutes.
    const std::string stored_time = st.row().opt_text(0).value_or(std::nullopt).value_or("");
    const std::int64_t stored_duration = st.row().opt_i64(1).value_or(std::nullopt).value_or(60);
    const auto stored_technician = st.row().opt_text(2).value_or(std::nullopt);
    // The values are copied out by now, so the read statement is released before the connection is
    // used again.
    st = db::Statement();

    const auto stored_start = parse_start(stored_time);
    std::optional<DateTime> start;
    if (appointment_time)
        start = POS_TRY(parse_start(*appointment_time));
    else if (stored_start)
        start = *stored_start;
    else
        return ok();  // a stored time no form reads: nothing to measure it by
    // Parsed times are compared, not their texts, so a stored "2025-06-01 10:00:00" sent back as
    // "2025-06-01 10:00" counts as kept. A stored time that cannot be parsed never counts as kept.
    const bool time_kept = stored_start && *stored_start == *start;
    const std::int64_t length = duration.value_or(stored_duration);
    // With a stored length of 60, a save that sends the same time and 90 minutes has moved: the
    // span is measured with the new length, but time_kept stays true, so a start in the past is
    // still accepted. Naming a technician where none was stored is a move too.
    const bool moved = !time_kept || length != stored_duration ||
                       (technician_id && technician_id != stored_technician);
    if (!moved) return ok();
    return check_booking_span(conn, *start, length, time_kept);
}

}  // namespace

// The values are checked before a connection is taken, and the span before anything is written, so
// a refused edit leaves the row as it was.
Status update_appointment(std::string id, std::optional<std::string> customer_id,
                          std::optional<std::string> technician_id,
                          std::optional<std::string> service_id,
                          std::optional<std::string> appointment_time,
                          std::optional<std::int64_t> duration, std::optional<std::string> notes) {
    POS_TRY(check_appointment_values(duration, notes));
    // Pairs each argument with its field name, by pointer to avoid copies, so that the error can
    // name the first field that fails.
    const std::pair<const std::optional<std::string>*, std::string_view> texts[] = {
        {&customer_id, "customer_id"},
        {&technician_id, "technician_id"},
        {&service_id, "service_id"},
        {&appointment_time, "appointment_time"}};
    for (const auto& [text, field] : texts)
        if (!bounds::clean_text(*text)) return fail(bounds::invalid_field(field));
    auto conn = POS_TRY(db::get_connection());
    POS_TRY(check_changed_span(conn, id, technician_id, appointment_time, duration));
    db::PartialUpdate update;
    // Set whatever the caller gave, so the update has a column to write even when every argument
    // is absent.
    update.set("updated_at", now_text());
    update.set_given("customer_id", customer_id);
    update.set_given("technician_id", technician_id);
    update.set_given("service_id", service_id);
    update.set_given("appointment_time", appointment_time);
    update.set_given("duration", duration);
    update.set_given("notes", notes);
    POS_TRY_CTX(update.run_by_id(conn, "appointments", id), "更新预约失败: ");
    return ok();
}

// Deleting an id that matches no row is reported as an error, so a second delete of the same
// appointment fails.
Status delete_appointment(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    auto changed =
        POS_TRY_CTX(conn.execute("DELETE FROM appointments WHERE id = ?1", {id}), "删除预约失败: ");
    if (changed == 0) return fail("预约不存在");
    return ok();
}

Status update_appointment_status(std::string id, std::string status) {
    auto conn = POS_TRY(db::get_connection());
    if (!is_status(status))
        return fail(fmt::format("Invalid status: {}. Must be one of: {}", status, status_list()));

    // IMMEDIATE: the previous status is read and then written over in one step, so two
    // concurrent completions cannot both see "not yet completed".
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    // A failure returns before the commit, so the status and the customer's visit are stored
    // together or not at all.
    POS_TRY(set_appointment_status(conn, id, status));
    POS_TRY_CTX(tx.commit(), "Failed to commit appointment status: ");
    return ok();
}

// Opens no transaction and does not check the status against kStatuses; both are left to the
// caller. Setting "completed" on an appointment already completed writes the status again but
// leaves the customer untouched.
Status set_appointment_status(db::Connection& conn, const std::string& id,
                              const std::string& status) {
    // The first ten characters are the day: "2025-06-01 10:00:00" gives "2025-06-01", the day
    // asked about in the visit check.
    auto st = POS_TRY_CTX(conn.prepare("SELECT status, customer_id, substr(appointment_time, "
                                       "1, 10) FROM appointments WHERE id = ?1"),
                          "Failed to update appointment status: ");
    POS_TRY_CTX(st.bind({id}), "Failed to update appointment status: ");
    bool found = POS_TRY_CTX(st.step(), "Failed to update appointment status: ");
    if (!found) return fail("预约不存在");
    // A status that is NULL or cannot be read counts as not completed.
    auto previous = st.row().opt_text(0);
    const bool was_completed = previous && *previous == "completed";
    const std::string customer_id = st.row().opt_text(1).value_or(std::nullopt).value_or("");
    const std::string day = st.row().opt_text(2).value_or(std::nullopt).value_or("");
    st = db::Statement();
    // Asked before the completion is stored: the service may already count as the visit of
    // its sale.
    bool new_visit = false;
    if (status == "completed" && !was_completed)
        new_visit = POS_TRY_CTX(is_new_visit(conn, customer_id, day, VisitRecord::appointment),
                                "Failed to update customer visit info: ");

    POS_TRY_CTX(conn.execute("UPDATE appointments SET status = ?1 WHERE id = ?2", {status, id}),
                "Failed to update appointment status: ");
    // A completion is a visit once, and only when its sale has not counted it already.
    if (status == "completed" && !was_completed) {
        // last_visit moves to the present moment on each new completion, even when the visit was
        // already counted; in that case ?3 is 0 and visit_count keeps its value.
        POS_TRY_CTX(conn.execute("UPDATE customers SET last_visit = ?1, "
                                 "visit_count = visit_count + ?3, updated_at = ?1 "
                                 "WHERE id = (SELECT customer_id FROM appointments WHERE id = ?2)",
                                 {now_text(), id, new_visit ? 1 : 0}),
                    "Failed to update customer visit info: ");
    }
    return ok();
}

}  // namespace pos::commands::appointment
