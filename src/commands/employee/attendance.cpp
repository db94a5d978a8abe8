// Attendance: check-in, check-out, absence marking and the read-outs of the attendance table.
#include <charconv>

#include <fmt/format.h>

#include "commands/employee/employee.hpp"
#include "commands/employee/rows.hpp"
#include "commands/settings/settings.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/store.hpp"

namespace pos::commands::employee {

namespace {

// Answered when neither today nor, for overnight hours, yesterday has a row to close.
constexpr std::string_view kNoOpenRow = "未找到今日签到记录";
// Used at three points of check_in: the lookup, an update that changed nothing and a unique
// violation. The caller sees one answer however the duplicate came to light.
constexpr std::string_view kAlreadyCheckedIn = "今日已签到";
// Goes into the notes of an absence mark; check_in empties the notes when it takes the mark over.
constexpr std::string_view kAbsentNote = "系统自动标记";

// Opening and closing times are compared as text, so a setting has to be zero-padded "HH:MM":
// "9:00" would sort after "21:00". The fallback holds when the setting gives no value.
std::string business_hours_start() {
    return settings::get_setting("business_hours_start").value_or("09:00");
}
std::string business_hours_end() {
    return settings::get_setting("business_hours_end").value_or("21:00");
}

// A failed lookup gives no name instead of an error, because check_in and check_out ask only after
// the attendance row has been written.
std::optional<std::string> employee_name(db::Connection& conn, const std::string& id) {
    auto name = conn.query_value<std::string>("SELECT name FROM employees WHERE id = ?1", {id});
    if (!name) return std::nullopt;
    return std::move(*name);
}

// An open row to close: its id, day, stored check-in time and the remaining columns of the
// answer.
struct OpenRow {
    std::string id;
    std::string date;
    // Keeps the failure of the read instead of dropping the row, so check_out can say that the
    // check-in time is the problem and not that no row was found.
    Result<std::string> check_in_time;
    std::string notes;
    std::string created_at;
    // Taken from the stored status, so check_out can keep "late" without judging the arrival
    // again.
    bool late = false;
};

// The employee's row of that day that has no check-out. An absence mark is no open row.
std::optional<OpenRow> find_open_row(db::Connection& conn, const std::string& employee_id,
                                     const std::string& day) {
    auto row = conn.query_row(
        "SELECT id, date, check_in_time, notes, created_at, status FROM attendance "
        "WHERE employee_id = ?1 AND date = ?2 AND check_out_time IS NULL "
        "AND NOT (status = 'absent' AND check_in_time IS NULL)",
        {employee_id, day}, [](const db::Row& r) -> Result<OpenRow> {
            // id and date are required, and failing to read either makes the whole row count as
            // not found. Notes, creation time and status fall back to an empty text.
            auto id = POS_TRY(r.text("id"));
            auto date = POS_TRY(r.text("date"));
            return OpenRow{std::move(id),
                           std::move(date),
                           r.text("check_in_time"),
                           r.opt_text("notes").value_or(std::nullopt).value_or(""),
                           r.text("created_at").value_or(""),
                           r.text("status").value_or("") == "late"};
        });
    if (!row) return std::nullopt;
    return std::move(*row);
}

// Parses an ASCII integer the whole slice must hold, with an optional leading sign.
template <class I>
std::optional<I> parse_whole(std::string_view s, bool allow_minus) {
    if (!s.empty() && (s.front() == '+' || (allow_minus && s.front() == '-'))) {
        if (s.size() == 1) return std::nullopt;
    }
    bool negative = false;
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    else if (allow_minus && !s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    // The sign has been taken off above, because from_chars does not accept a leading '+'. Nothing
    // left means there is no number.
    if (s.empty()) return std::nullopt;
    I value{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Overflow and leftover characters both refuse the slice, so "1a" is no number, not 1.
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return negative ? static_cast<I>(-value) : value;
}

// "%Y-%m-%d" of a year that may be negative or above 9999.
std::string day_text(int y, int m, int d) {
    // The sign is written by hand because a width of 4 would count it: -5 has to give "-0005",
    // while {:04} alone gives "-005".
    if (y < 0) return fmt::format("-{:04}-{:02}-{:02}", -y, m, d);
    return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

}  // namespace

// ---- check-in, check-out, absence marking ----

Result<Attendance> check_in(std::string employee_id) {
    auto conn = POS_TRY(db::get_connection());
    // One reading of the clock supplies the day, the stamp and the lateness test, so they cannot
    // fall on different sides of midnight.
    const DateTime now = now_local();
    const std::string today = now.date_text();
    const std::string stamp = now.text();

    auto known = conn.query_value<std::int64_t>("SELECT COUNT(*) FROM employees WHERE id = ?1",
                                                {employee_id});
    if (!known || *known == 0) return fail("员工不存在: " + employee_id);

    // An absence mark of today (no check-in time) gives way to the real arrival.
    struct Existing {
        std::string id;
        bool absence_mark;
        std::string created_at;
    };
    auto existing = conn.query_row(
        "SELECT id, status, check_in_time, created_at FROM attendance "
        "WHERE employee_id = ?1 AND date = ?2",
        {employee_id, today}, [](const db::Row& r) -> Result<Existing> {
            // A missing or unreadable status becomes nullopt, which does not equal "absent", so
            // such a row blocks the check-in instead of being overwritten.
            auto status = r.opt_text("status").value_or(std::nullopt);
            bool mark = status == "absent" && r.is_null("check_in_time");
            auto id = POS_TRY(r.text("id"));
            return Existing{std::move(id), mark, r.text("created_at").value_or("")};
        });
    if (existing && !existing->absence_mark) return fail(std::string(kAlreadyCheckedIn));

    // Compared as text to the minute. With an opening of 09:00, an arrival at 09:00:59 is still
    // "09:00" and normal; 09:01 is late.
    const std::string status = now.format("%H:%M") > business_hours_start() ? "late" : "normal";
    Attendance a;
    a.employee_id = employee_id;
    a.date = today;
    a.check_in_time = stamp;
    a.status = status;
    a.work_hours = 0.0;
    a.notes = "";
    if (existing) {
        // The WHERE repeats the test for an absence mark, so if another call took the mark after
        // the lookup, no row changes and the next check reports it instead of overwriting that
        // arrival.
        auto taken = conn.execute(
            "UPDATE attendance SET check_in_time = ?1, status = ?2, notes = '' "
            "WHERE id = ?3 AND status = 'absent' AND check_in_time IS NULL",
            {stamp, status, existing->id});
        if (!taken) return fail("Failed to check in: " + taken.error());
        if (*taken == 0) return fail(std::string(kAlreadyCheckedIn));
        // The row keeps the id and creation time of the mark it replaces, and the answer has to
        // show those.
        a.id = existing->id;
        a.created_at = existing->created_at;
    } else {
        a.id = new_uuid();
        a.created_at = stamp;
        auto inserted = conn.execute(
            "INSERT INTO attendance (id, employee_id, date, check_in_time, status, work_hours, "
            "notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 0.0, '', ?4)",
            {a.id, employee_id, today, stamp, status});
        if (!inserted) {
            // A unique violation is read as a row for this day that arrived after the lookup found
            // none, so it gets the ordinary answer and not a database error.
            if (db::fault_of(inserted.error()).kind == db::Fault::unique)
                return fail(std::string(kAlreadyCheckedIn));
            return fail("Failed to check in: " + inserted.error());
        }
    }
    a.employee_name = employee_name(conn, employee_id);
    return a;
}

Result<Attendance> check_out(std::string employee_id) {
    auto conn = POS_TRY(db::get_connection());
    const DateTime now = now_local();
    const std::string today = now.date_text();
    const std::string stamp = now.text();
    const std::string opening = business_hours_start();
    // Opening 18:00 with closing 02:00 counts as overnight, since "02:00" sorts before "18:00".
    // Equal times count as overnight as well.
    const std::string closing = business_hours_end();
    // Hours that end at or before they start close on the next day: a day opened yesterday
    // is still today's shift until it is closed.
    const bool overnight = closing <= opening;

    auto open = find_open_row(conn, employee_id, today);
    // Today's row is tried first; yesterday's is considered only for overnight hours, so with
    // daytime hours a forgotten check-out is not closed a day late.
    if (!open && overnight) open = find_open_row(conn, employee_id, now.plus_days(-1).date_text());
    if (!open) return fail(std::string(kNoOpenRow));

    if (!open->check_in_time)
        return fail("Failed to get check-in time: " + open->check_in_time.error());
    // The pattern has to match the text check_in stores as its stamp; a time in another form ends
    // the check-out before anything is written.
    auto checked_in = parse_datetime(*open->check_in_time, "%Y-%m-%d %H:%M:%S");
    if (!checked_in) return fail("Invalid check-in time: " + checked_in.error());

    // Whole minutes, truncated toward zero.
    const std::int64_t minutes = (now.to_seconds() - checked_in->to_seconds()) / 60;
    // 8 h 30 min 45 s is 30,645 seconds, cut to 510 minutes and stored as 8.5 hours. Overtime
    // needs more than 9.0: 540 minutes are not overtime, 541 are.
    const double work_hours = static_cast<double>(minutes) / 60.0;

    // Leaving in the closing minute itself is not early: at 21:00 with a closing of 21:00 the test
    // is false.
    bool early = now.format("%H:%M") < closing;
    // The clock alone misjudges a night shift: with a closing of 02:00, leaving at 23:00 would not
    // look early. The limit therefore carries a date: a row of 2024-03-05 closes at "2024-03-06
    // 02:00", so both 23:00 on the 5th and 01:30 on the 6th are early. If the row's date does not
    // parse, the plain clock test stands.
    if (overnight) {
        if (auto day = parse_date(open->date))
            early = now.format("%Y-%m-%d %H:%M") < day->plus_days(1).date_text() + " " + closing;
    }
    // A late arrival stays on the record as late, however the day ends: the check-out only
    // judges the leaving of a day that began on time.
    const std::string status = open->late         ? "late"
                               : early            ? "early_leave"
                               : work_hours > 9.0 ? "overtime"
                                                  : "normal";

    POS_TRY_CTX(conn.execute("UPDATE attendance SET check_out_time = ?1, work_hours = ?2, "
                             "status = ?3 WHERE id = ?4",
                             {stamp, work_hours, status, open->id}),
                "Failed to check out: ");
    Attendance a;
    a.id = open->id;
    a.employee_id = employee_id;
    // The day of the row, which is yesterday when an overnight shift ends after midnight.
    a.date = open->date;
    a.check_in_time = *open->check_in_time;
    a.check_out_time = stamp;
    a.status = status;
    a.work_hours = work_hours;
    a.notes = open->notes;
    a.created_at = open->created_at;
    a.employee_name = employee_name(conn, employee_id);
    return a;
}

// Gives each active employee without an attendance row today an absence mark and returns how many
// were written. The marks have no check-in time, which is how check_in recognizes one it may
// replace. A second run on the same day finds them and adds no more.
Result<std::int64_t> auto_mark_absent() {
    auto conn = POS_TRY(db::get_connection());
    const DateTime now = now_local();
    const std::string today = now.date_text();
    const std::string stamp = now.text();

    auto st = POS_TRY_CTX(conn.prepare("SELECT id, name FROM employees WHERE status = 'active'"),
                          "Failed to prepare: ");
    POS_TRY_CTX(st.bind({}), "Query failed: ");
    // The name is read only as a test: an employee whose id or name cannot be read is skipped, and
    // the others are still marked.
    auto ids = st.collect_skip([](const db::Row& r) -> Result<std::string> {
        auto id = POS_TRY(r.text("id"));
        POS_TRY(r.text("name"));
        return id;
    });

    std::int64_t written = 0;
    for (const auto& id : ids) {
        auto has = conn.query_value<std::int64_t>(
            "SELECT COUNT(*) FROM attendance WHERE employee_id = ?1 AND date = ?2", {id, today});
        // A row of any status is enough, so a leave entry or a finished shift also prevents the
        // mark.
        if (has && *has > 0) continue;
        POS_TRY_CTX(conn.execute("INSERT INTO attendance (id, employee_id, date, status, "
                                 "work_hours, notes, created_at) "
                                 "VALUES (?1, ?2, ?3, 'absent', 0.0, ?4, ?5)",
                                 {new_uuid(), id, today, kAbsentNote, stamp}),
                    "Failed to mark absent: ");
        ++written;
    }
    return written;
}

// ---- read-outs ----

Result<std::vector<Attendance>> get_attendance_records(std::optional<std::string> date) {
    auto conn = POS_TRY(db::get_connection());
    const std::string day = date ? *date : today_text();
    // Absence marks come first in the list, because SQLite sorts a NULL check-in time before any
    // text in ascending order.
    auto st = POS_TRY_CTX(conn.prepare(std::string(kAttendanceSelect) +
                                       " WHERE a.date = ?1 ORDER BY a.check_in_time"),
                          "Failed to prepare attendance query: ");
    POS_TRY_CTX(st.bind({day}), "Failed to query attendance: ");
    return POS_TRY_CTX(st.collect(db::read_row<Attendance>), "Failed to collect attendance: ");
}

Result<AttendanceSummary> get_attendance_summary(std::optional<std::string> date) {
    auto conn = POS_TRY(db::get_connection());
    const std::string day = date ? *date : today_text();
    // A count that fails is taken as 0, so the summary is still returned; only a failed connection
    // makes the call fail.
    auto count = [&](std::string_view sql, bool with_day) -> std::int64_t {
        auto v = with_day ? conn.query_value<std::int64_t>(sql, {day})
                          : conn.query_value<std::int64_t>(sql);
        return v ? *v : 0;
    };
    AttendanceSummary s;
    s.total_active = count("SELECT COUNT(*) FROM employees WHERE status = 'active'", false);
    // Late arrivals are part of this number, so s.late is a subset of it and must not be
    // subtracted again below.
    s.checked_in = count(
        "SELECT COUNT(*) FROM attendance WHERE date = ?1 AND status IN "
        "('normal','late','early_leave','overtime')",
        true);
    s.late = count("SELECT COUNT(*) FROM attendance WHERE date = ?1 AND status = 'late'", true);
    s.absent = count("SELECT COUNT(*) FROM attendance WHERE date = ?1 AND status = 'absent'", true);
    s.leave = count("SELECT COUNT(*) FROM attendance WHERE date = ?1 AND status = 'leave'", true);
    // With 10 active, 6 checked in (2 of them late), 1 absent and 1 on leave, 2 remain. The
    // attendance counts are not limited to active employees, so the difference can drop below zero
    // and is held at 0.
    s.not_checked_in =
        std::max<std::int64_t>(s.total_active - (s.checked_in + s.absent + s.leave), 0);
    return s;
}

Result<std::optional<Attendance>> get_employee_attendance_record(std::string employee_id,
                                                                 std::optional<std::string> date) {
    auto conn = POS_TRY(db::get_connection());
    const std::string day = date ? *date : today_text();
    constexpr std::string_view kPrefix = "Failed to query employee attendance record: ";
    // Should the day have several rows, the latest check-in wins; SQLite puts NULL last in
    // descending order, so a real arrival comes before an absence mark.
    auto st = POS_TRY_CTX(
        conn.prepare(std::string(kAttendanceSelect) + " WHERE a.employee_id = ?1 AND a.date = ?2"
                                                      " ORDER BY a.check_in_time DESC LIMIT 1"),
        kPrefix);
    POS_TRY_CTX(st.bind({employee_id, day}), kPrefix);
    bool has = POS_TRY_CTX(st.step(), kPrefix);
    // No row for the day is a success with an empty optional, so callers can tell it from a failed
    // query.
    if (!has) return std::optional<Attendance>{};
    return std::optional<Attendance>(POS_TRY_CTX(db::read_row<Attendance>(st.row()), kPrefix));
}

MonthDays month_days(const std::string& month) {
    // Byte slices as the month text gives them; a slice that is cut short, or holds anything
    // but an ASCII number, is not a number.
    auto slice = [&](std::size_t from, std::size_t to) -> std::string_view {
        // Text that is too short gives an empty slice, which parse_whole refuses, so the fallbacks
        // below apply.
        if (month.size() < to) return {};
        return std::string_view(month).substr(from, to - from);
    };
    // "2024-02" gives year 2024 and month 2, so the last day is "2024-02-29". An unreadable year
    // becomes 2024 and an unreadable month 1; the character between them is not looked at.
    const int year = parse_whole<int>(slice(0, 4), true).value_or(2024);
    const unsigned number = parse_whole<unsigned>(slice(5, 7), false).value_or(1);
    std::string last;
    if (number == 12) {
        last = fmt::format("{}-12-31", year);
    } else if (number == 0) {
        // Month 0 ends on the last day of the year before: "2024-00" runs from "2024-00-01" to
        // "2023-12-31", a range that holds no day.
        last = day_text(year - 1, 12, 31);
    } else if (number <= 11) {
        last =
            day_text(year, static_cast<int>(number), days_in_month(year, static_cast<int>(number)));
    } else {
        last = "2023-12-31";
    }
    // The first day is built from the text as given, not from the parsed numbers, so fallback
    // values affect only the last day.
    return {month + "-01", std::move(last)};
}

Result<std::vector<Attendance>> get_employee_attendance_history(std::string employee_id,
                                                                std::optional<std::string> month) {
    auto conn = POS_TRY(db::get_connection());
    const MonthDays days = month_days(month ? *month : now_local().month_text());
    auto st = POS_TRY_CTX(
        conn.prepare(std::string(kAttendanceSelect) + " WHERE a.employee_id = ?1 AND a.date >= ?2"
                                                      " AND a.date <= ?3 ORDER BY a.date DESC"),
        "Failed to prepare: ");
    // Both ends are included and compared as text, which follows the calendar for zero-padded
    // YYYY-MM-DD dates.
    POS_TRY_CTX(st.bind({employee_id, days.first, days.last}), "Query failed: ");
    return POS_TRY_CTX(st.collect(db::read_row<Attendance>), "Collect failed: ");
}

}  // namespace pos::commands::employee
