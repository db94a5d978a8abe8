// Lookup, changes and status of existing appointments.
#include <array>

#include <fmt/format.h>

#include "commands/appointment/appointment.hpp"
#include "commands/appointment/visits.hpp"
#include "core/clock.hpp"
#include "core/text.hpp"
#include "db/partial_update.hpp"
#include "db/store.hpp"

namespace pos::commands::appointment {

namespace {

// In this order: the invalid-status message lists them so.
constexpr std::array<std::string_view, 6> kStatuses = {"pending",   "confirmed", "in_progress",
                                                       "completed", "cancelled", "no_show"};

bool is_status(std::string_view s) {
    for (auto v : kStatuses)
        if (v == s) return true;
    return false;
}

std::string status_list() {
    std::vector<std::string> quoted;
    for (auto v : kStatuses) quoted.push_back(fmt::format("\"{}\"", v));
    return "[" + join(quoted, ", ") + "]";
}

}  // namespace

std::optional<std::string> next_day_of(const std::string& date) {
    auto d = parse_date(date);
    if (!d || d->date_text() != date || d->year < 1000 || d->year > 9998) return std::nullopt;
    return d->plus_days(1).date_text();
}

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

constexpr std::string_view kListPrepareFailed = "Failed to prepare query: ";
constexpr std::string_view kListQueryFailed = "Failed to query appointments: ";
constexpr std::string_view kListCollectFailed = "Failed to collect appointments: ";

// The rows of the appointment list, bound and ready to step.
Result<db::Statement> appointment_rows(db::Connection& conn, const std::optional<std::string>& date,
                                       const std::optional<std::string>& technician_id,
                                       const std::optional<std::string>& status) {
    std::vector<std::string> conditions;
    db::Params values;
    if (date) {
        if (auto next = next_day_of(*date)) {
            conditions.push_back(
                fmt::format("a.appointment_time >= ?{} AND a.appointment_time < ?{}",
                            values.size() + 1, values.size() + 2));
            values.emplace_back(*date);
            values.emplace_back(*next);
        } else {
            conditions.push_back(fmt::format("a.appointment_time LIKE ?{}", values.size() + 1));
            values.emplace_back(*date + "%");
        }
    }
    if (technician_id) {
        conditions.push_back(fmt::format("a.technician_id = ?{}", values.size() + 1));
        values.emplace_back(*technician_id);
    }
    if (status) {
        conditions.push_back(fmt::format("a.status = ?{}", values.size() + 1));
        values.emplace_back(*status);
    }
    std::string sql(kDetailSelect);
    if (!conditions.empty()) sql += " WHERE " + join(conditions, " AND ");
    sql += " ORDER BY a.appointment_time ASC";

    auto rows = conn.prepare(sql);
    if (!rows) return fail(std::string(kListPrepareFailed) + rows.error());
    if (auto bound = rows->bind(values); !bound)
        return fail(std::string(kListQueryFailed) + bound.error());
    return rows;
}

}  // namespace

Result<std::vector<AppointmentWithDetails>> get_appointments(
    std::optional<std::string> date, std::optional<std::string> technician_id,
    std::optional<std::string> status) {
    auto conn = POS_TRY(db::get_connection());
    auto rows = POS_TRY(appointment_rows(conn, date, technician_id, status));
    auto list = rows.collect(map_appointment_details_row);
    if (!list) return fail(std::string(kListCollectFailed) + list.error());
    return list;
}

Result<std::string> write_appointments(std::optional<std::string> date,
                                       std::optional<std::string> technician_id,
                                       std::optional<std::string> status) {
    auto conn = POS_TRY(db::get_connection());
    auto rows = POS_TRY(appointment_rows(conn, date, technician_id, status));
    return write_record_list(rows, map_appointment_details_row, kListCollectFailed);
}

Status update_appointment(std::string id, std::optional<std::string> customer_id,
                          std::optional<std::string> technician_id,
                          std::optional<std::string> service_id,
                          std::optional<std::string> appointment_time,
                          std::optional<std::int64_t> duration, std::optional<std::string> notes) {
    auto conn = POS_TRY(db::get_connection());
    db::PartialUpdate update;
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
    auto st = POS_TRY_CTX(conn.prepare("SELECT status, customer_id, substr(appointment_time, "
                                       "1, 10) FROM appointments WHERE id = ?1"),
                          "Failed to update appointment status: ");
    POS_TRY_CTX(st.bind({id}), "Failed to update appointment status: ");
    bool found = POS_TRY_CTX(st.step(), "Failed to update appointment status: ");
    if (!found) return fail("预约不存在");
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
        POS_TRY_CTX(conn.execute("UPDATE customers SET last_visit = ?1, "
                                 "visit_count = visit_count + ?3, updated_at = ?1 "
                                 "WHERE id = (SELECT customer_id FROM appointments WHERE id = ?2)",
                                 {now_text(), id, new_visit ? 1 : 0}),
                    "Failed to update customer visit info: ");
    }
    POS_TRY_CTX(tx.commit(), "Failed to commit appointment status: ");
    return ok();
}

}  // namespace pos::commands::appointment
