/*
 * Exercises staff attendance from arrival to month history: checking in and out, marking
 * absentees, listing and counting a day, and reading one employee's records. A typical case fixes
 * the clock and the opening or closing setting, sends a command by name with JSON arguments, then
 * compares the answer and often the stored row. Order matters within a case, because a status
 * depends on the clock and settings at the moment of the call, and a check-out needs an open
 * arrival before it. Rows for other days or in unusual states are put in by SQL. The month range
 * text is tested last, directly and without a store.
 */
#include <gtest/gtest.h>

#include "commands/employee/employee.hpp"
#include "staff_fixture.hpp"

namespace pos::test {
namespace {

namespace emp = pos::commands::employee;

// GoogleTest runs SetUp before each test, so every TEST_F here starts with employee e1 on the
// staff, and the names expected for e1 rely on it. Further employees are added by the tests that
// need them.
class Attendance : public StaffStore {
  protected:
    void SetUp() override {
        StaffStore::SetUp();
        add_employee("e1", "甲");
    }
    // Joins one attendance row into a single text such as "2025-03-10 09:01:00|-|late|0.0|". The
    // two times need COALESCE because joining NULL with || makes the whole SQL result NULL; "-"
    // then stands for a time not yet recorded. Notes come last and are empty on an ordinary row.
    std::string day_row(const std::string& employee, const std::string& date) {
        return text_of(
            "SELECT COALESCE(check_in_time, '-') || '|' || COALESCE(check_out_time, '-') || '|' "
            "|| status || '|' || work_hours || '|' || notes FROM attendance WHERE employee_id = '" +
            employee + "' AND date = '" + date + "'");
    }
    // One day from check-in to check-out at the two times, and the answer of the check-out.
    struct Day {
        const char* in;
        const char* out;
        // Expected after the check-out, which may replace the status that the check-in gave.
        const char* status;
        // Whole minutes divided by 60, so the cases write the minutes out, as in 541 / 60.0.
        double hours;
    };
    // Plays each day from an empty attendance table, so the final query needs no WHERE and the
    // last day's row stays behind for the caller. A failed ASSERT returns from this helper only;
    // the calling test goes on.
    void expect_days(std::initializer_list<Day> days) {
        for (const auto& d : days) {
            exec("DELETE FROM attendance");
            fix_now(d.in);
            ASSERT_TRUE(call("check_in", R"({"employeeId":"e1"})"));
            fix_now(d.out);
            Json a = call_ok("check_out", R"({"employeeId":"e1"})");
            const std::string label = std::string(d.in) + " to " + d.out;
            EXPECT_EQ(a["status"], d.status) << label;
            EXPECT_DOUBLE_EQ(a["work_hours"].get<double>(), d.hours) << label;
            EXPECT_EQ(a["check_in_time"], d.in);
            EXPECT_EQ(a["check_out_time"], d.out);
            // The day belongs to the arrival: one that starts on 2025-03-10 and ends after
            // midnight keeps the date 2025-03-10.
            EXPECT_EQ(a["date"], std::string(d.in).substr(0, 10));
            EXPECT_EQ(a["employee_name"], "甲");
            // Reads the row back, so that the answer and what was stored are held to the same
            // status and time.
            EXPECT_EQ(text_of("SELECT status || '|' || check_out_time FROM attendance"),
                      std::string(d.status) + "|" + d.out);
        }
    }
    // The two times are spliced in as SQL expressions, so a caller passes its own quotes, NULL or
    // a blob literal. Work hours and notes are left to the table's defaults, which day_row shows
    // as 0.0 and an empty text.
    void put_row(const std::string& id, const std::string& employee, const std::string& date,
                 const std::string& check_in, const std::string& status,
                 const std::string& check_out = "NULL") {
        exec(
            "INSERT INTO attendance (id, employee_id, date, check_in_time, check_out_time, "
            "status, created_at) VALUES ('" +
            id + "', '" + employee + "', '" + date + "', " + check_in + ", " + check_out + ", '" +
            status + "', '" + date + " 08:00:00')");
    }
};

// Only hours and minutes count against the opening time: 09:00:59 is still "09:00" and on time,
// while 09:01:00 is late. With no settings row the opening time is 09:00.
TEST_F(Attendance, CheckInIsLateOnlyAfterTheOpeningMinute) {
    struct Case {
        const char* opening;  // nullptr: no settings row
        const char* now;
        const char* status;
    } cases[] = {
        {"09:00", "2025-03-10 08:59:59", "normal"},
        {"09:00", "2025-03-10 09:00:59", "normal"},
        {"09:00", "2025-03-10 09:01:00", "late"},
        {nullptr, "2025-03-10 09:01:00", "late"},
        {nullptr, "2025-03-10 09:00:00", "normal"},
        // Compared as text: an unpadded opening time sorts after every clock text.
        {"9:00", "2025-03-10 23:59:00", "normal"},
        {"10:30", "2025-03-10 10:31:00", "late"},
    };
    // Each case clears the table first, since a second check-in by e1 on the same date would be
    // refused.
    for (const auto& c : cases) {
        exec("DELETE FROM attendance");
        if (c.opening)
            set_setting("business_hours_start", c.opening);
        else
            exec("DELETE FROM settings WHERE key = 'business_hours_start'");
        fix_now(c.now);
        Json a = call_ok("check_in", R"({"employeeId":"e1"})");
        // Streaming c.opening is fine for the nullptr cases too: a GoogleTest message prints a
        // null character pointer as "(null)".
        EXPECT_EQ(a["status"], c.status) << c.opening << " " << c.now;
        EXPECT_EQ(a["check_in_time"], c.now);
        EXPECT_EQ(a["created_at"], c.now);
        EXPECT_EQ(a["check_out_time"], nullptr);
        EXPECT_EQ(a["employee_name"], "甲");
        EXPECT_EQ(a["date"], "2025-03-10");
        EXPECT_EQ(day_row("e1", "2025-03-10"), std::string(c.now) + "|-|" + c.status + "|0.0|");
    }
}

TEST_F(Attendance, CheckInRefusals) {
    add_employee("gone", "乙", "status = 'inactive'");
    // An inactive employee can still check in. No clock is set in this test, so "late" rests on
    // the time the fixture starts with. This row is also what the first case below runs into.
    EXPECT_EQ(call_ok("check_in", R"({"employeeId":"gone"})")["status"], "late");
    const std::string before = table("attendance");
    struct Case {
        const char* args;
        const char* error;
    } cases[] = {
        {R"({"employeeId":"gone"})", "今日已签到"},
        {R"({"employeeId":"nobody"})", "员工不存在: nobody"},
        {R"({"employeeId":""})", "员工不存在: "},
        {R"({"employeeId":7})",
         "invalid args `employeeId` for command `check_in`: invalid type: integer `7`, expected "
         "a string"},
        {R"({"employee_id":"gone"})",
         "invalid args `employeeId` for command `check_in`: command check_in missing required "
         "key employeeId"},
    };
    // The empty id is treated like an unknown one, so its message ends right after the colon. A
    // number is refused by type, and the snake_case key counts as a missing employeeId.
    for (const auto& c : cases) EXPECT_EQ(call_err("check_in", c.args), c.error) << c.args;
    EXPECT_EQ(table("attendance"), before);
}

// A second check-in that lands between this one's look for today's row and its write: the
// store's unique day per employee refuses the write, and the answer is the same as for a day
// already begun. The trigger plays the other check-in, inside the refused statement.
TEST_F(Attendance, ACheckInBeatenToTheDayByAnotherSaysTheDayIsBegun) {
    fix_now("2025-03-10 08:30:00");
    // The WHEN clause keeps the trigger from firing for the row it inserts itself. The check-in's
    // own insert then meets a row with the same employee and date.
    exec(
        "CREATE TRIGGER beaten BEFORE INSERT ON attendance WHEN NEW.id <> 'other' BEGIN "
        "INSERT INTO attendance (id, employee_id, date, check_in_time, status, created_at) "
        "VALUES ('other', NEW.employee_id, NEW.date, NEW.check_in_time, 'normal', "
        "NEW.created_at); END");
    const std::string before = table("attendance");
    EXPECT_EQ(call_err("check_in", R"({"employeeId":"e1"})"), "今日已签到");
    // SQLite undoes a failed statement as a whole, including what its triggers wrote, so the row
    // 'other' is gone as well.
    EXPECT_EQ(table("attendance"), before);
}

TEST_F(Attendance, CheckOutStatusAndHours) {
    // Every arrival here is on time, so the check-out alone decides the status.
    set_setting("business_hours_start", "12:30");
    // The closing time in effect is 21:00. Leaving before it is early_leave whatever the hours, as
    // the 10 hours ending at 18:00 show. From 21:00 on, more than 540 whole minutes is overtime.
    // Seconds are dropped from the span: 11:59:01 to 21:00:00 is 540 minutes and 59 seconds, so
    // 9.0 and normal, while 11:59:00 gives 541 minutes and overtime. The span of minus 30 seconds
    // drops to 0.0 in the same way.
    expect_days({
        {"2025-03-10 09:00:00", "2025-03-10 20:59:59", "early_leave", 719 / 60.0},
        {"2025-03-10 12:00:00", "2025-03-10 21:00:00", "normal", 9.0},
        {"2025-03-10 11:59:01", "2025-03-10 21:00:00", "normal", 9.0},
        {"2025-03-10 11:59:00", "2025-03-10 21:00:00", "overtime", 541 / 60.0},
        {"2025-03-10 12:30:00", "2025-03-10 21:05:00", "normal", 515 / 60.0},
        {"2025-03-10 08:00:00", "2025-03-10 18:00:00", "early_leave", 10.0},
        // A clock set back gives negative hours, stored as they are.
        {"2025-03-10 12:00:00", "2025-03-10 11:00:00", "early_leave", -1.0},
        {"2025-03-10 12:00:00", "2025-03-10 11:59:30", "early_leave", 0.0},
    });
}

TEST_F(Attendance, ALateArrivalStaysLateAfterCheckOut) {
    // Opening at 09:00: each day starts late and ends in each of the check-out's cases.
    expect_days({
        {"2025-03-10 12:30:00", "2025-03-10 21:05:00", "late", 515 / 60.0},
        {"2025-03-10 09:01:00", "2025-03-10 20:00:00", "late", 659 / 60.0},
        {"2025-03-10 09:01:00", "2025-03-10 22:00:00", "late", 779 / 60.0},
    });
    // The row keeps its hours and its late mark; the day's summary still counts it late.
    Json s = call_ok("get_attendance_summary", R"({"date":"2025-03-10"})");
    // Only the last day's row is left by expect_days, hence a count of one. A late arrival is
    // counted under both late and checked_in.
    EXPECT_EQ(s["late"], 1);
    EXPECT_EQ(s["checked_in"], 1);
}

TEST_F(Attendance, CheckOutRefusalsChangeNothing) {
    put_row("y", "e1", "2025-03-09", "'2025-03-09 09:00:00'", "normal");
    // A bare clock time cannot be read as a full check-in time. Yesterday's open row for e1 is
    // there too, and the error shows that today's row is the one taken.
    put_row("bad", "e1", "2025-03-10", "'10:00'", "normal");
    add_employee("e2", "乙");
    // SQLite keeps a blob as a blob even in a text column, so reading this check-in time as text
    // fails on its type.
    put_row("blob", "e2", "2025-03-10", "X'3132'", "normal");
    add_employee("e3", "丙");
    const std::string before = table("attendance");
    struct Case {
        const char* employee;
        std::string error;
    } cases[] = {
        {"e3", "未找到今日签到记录"},
        {"nobody", "未找到今日签到记录"},
        {"e1", "Invalid check-in time: "},
        {"e2",
         "Failed to get check-in time: Invalid column type Blob at index: 2, name: "
         "check_in_time"},
    };
    for (const auto& c : cases) {
        std::string err =
            call_err("check_out", std::string(R"({"employeeId":")") + c.employee + "\"}");
        // Only the start is compared, because the message for an unreadable time goes on with
        // further detail after the colon.
        EXPECT_EQ(err.substr(0, c.error.size()), c.error) << err;
    }
    EXPECT_EQ(table("attendance"), before);

    // After midnight, yesterday's open day is not today's (hours that close the same day).
    exec("DELETE FROM attendance WHERE id = 'bad'");
    fix_now("2025-03-10 00:30:00");
    EXPECT_EQ(call_err("check_out", R"({"employeeId":"e1"})"), "未找到今日签到记录");
    EXPECT_EQ(day_row("e1", "2025-03-09"), "2025-03-09 09:00:00|-|normal|0.0|");

    // A closed day stays closed.
    fix_now("2025-03-10 10:00:00");
    ASSERT_TRUE(call("check_in", R"({"employeeId":"e3"})"));
    fix_now("2025-03-10 21:00:00");
    ASSERT_TRUE(call("check_out", R"({"employeeId":"e3"})"));
    const std::string closed = day_row("e3", "2025-03-10");
    // Once closed, the day gives the same answer as one never begun, since a check-out looks for
    // an arrival that is still open. A new check-in is refused because the day's row exists.
    EXPECT_EQ(call_err("check_out", R"({"employeeId":"e3"})"), "未找到今日签到记录");
    EXPECT_EQ(call_err("check_in", R"({"employeeId":"e3"})"), "今日已签到");
    EXPECT_EQ(day_row("e3", "2025-03-10"), closed);
}

TEST_F(Attendance, OvernightHoursCloseOnTheNextDay) {
    // Opening at 17:30, so that each arrival below is on time.
    set_setting("business_hours_start", "17:30");
    set_setting("business_hours_end", "02:00");
    // Closing at 02:00 before an opening at 17:30 means closing on the next day. So leaving at
    // 23:00 on the arrival's own date is early, although "23:00" is the larger clock text. From
    // 17:30 to 02:10 is 520 minutes, normal; from 12:00 to 02:00 is 14 hours, overtime.
    expect_days({
        {"2025-03-10 17:30:00", "2025-03-11 02:10:00", "normal", 520 / 60.0},
        {"2025-03-10 13:00:00", "2025-03-11 01:30:00", "early_leave", 12.5},
        {"2025-03-10 13:00:00", "2025-03-10 23:00:00", "early_leave", 10.0},
        {"2025-03-10 12:00:00", "2025-03-11 02:00:00", "overtime", 14.0},
        {"2025-03-10 00:30:00", "2025-03-10 01:00:00", "early_leave", 0.5},
    });
    // Today's own open day comes first; a day two days back is not taken.
    exec("DELETE FROM attendance");
    put_row("y", "e1", "2025-03-10", "'2025-03-10 13:00:00'", "normal");
    put_row("t", "e1", "2025-03-11", "'2025-03-11 00:10:00'", "normal");
    put_row("old", "e1", "2025-03-09", "'2025-03-09 13:00:00'", "normal");
    // At 01:00 on the 11th both the 11th and the 10th can be closed. The first check-out takes
    // "t", the second "y", and the third finds nothing, as "old" is out of reach.
    fix_now("2025-03-11 01:00:00");
    EXPECT_EQ(call_ok("check_out", R"({"employeeId":"e1"})")["id"], "t");
    EXPECT_EQ(call_ok("check_out", R"({"employeeId":"e1"})")["id"], "y");
    EXPECT_EQ(call_err("check_out", R"({"employeeId":"e1"})"), "未找到今日签到记录");
    EXPECT_EQ(day_row("e1", "2025-03-09"), "2025-03-09 13:00:00|-|normal|0.0|");
}

TEST_F(Attendance, AbsenceMarkingAndTheRealArrival) {
    add_employee("e2", "乙");
    add_employee("e3", "丙", "status = 'on_leave'");
    add_employee("e4", "丁", "status = 'inactive'");
    add_employee("e5", "戊", "status = 'resigned'");
    fix_now("2025-03-10 08:30:00");
    ASSERT_TRUE(call("check_in", R"({"employeeId":"e2"})"));
    fix_now("2025-03-10 09:15:00");
    // Only e1 is marked: e2 has already checked in, and the other three are not active. The answer
    // is the number of rows added, so a second run on the same day gives 0.
    EXPECT_EQ(call_ok("auto_mark_absent"), 1);
    EXPECT_EQ(call_ok("auto_mark_absent", R"({"ignored":true})"), 0);
    EXPECT_EQ(day_row("e1", "2025-03-10"), "-|-|absent|0.0|系统自动标记");
    EXPECT_EQ(text_of("SELECT created_at FROM attendance WHERE employee_id = 'e1'"),
              "2025-03-10 09:15:00");
    EXPECT_EQ(count("SELECT COUNT(*) FROM attendance WHERE employee_id IN ('e3','e4','e5')"), 0);

    // Check-out on the mark finds no arrival and changes nothing.
    const std::string before = table("attendance");
    EXPECT_EQ(call_err("check_out", R"({"employeeId":"e1"})"), "未找到今日签到记录");
    EXPECT_EQ(table("attendance"), before);

    // The arrival takes the mark over: same row, the arrival's time and status, notes cleared.
    const std::string id = text_of("SELECT id FROM attendance WHERE employee_id = 'e1'");
    fix_now("2025-03-10 09:40:00");
    Json a = call_ok("check_in", R"({"employeeId":"e1"})");
    EXPECT_EQ(a["id"], id);
    EXPECT_EQ(a["status"], "late");
    EXPECT_EQ(a["notes"], "");
    // The creation time stays that of the absence mark at 09:15, not that of the arrival at 09:40.
    EXPECT_EQ(a["created_at"], "2025-03-10 09:15:00");
    EXPECT_EQ(day_row("e1", "2025-03-10"), "2025-03-10 09:40:00|-|late|0.0|");
    EXPECT_EQ(count("SELECT COUNT(*) FROM attendance WHERE employee_id = 'e1'"), 1);
    EXPECT_EQ(call_err("check_in", R"({"employeeId":"e1"})"), "今日已签到");
    fix_now("2025-03-10 21:00:00");
    EXPECT_EQ(call_ok("check_out", R"({"employeeId":"e1"})")["status"], "late");

    // A later day, and a store without active staff.
    fix_now("2025-03-11 09:00:00");
    // The new date has no rows yet, so both active employees, e1 and e2, are marked.
    EXPECT_EQ(call_ok("auto_mark_absent"), 2);
    exec("UPDATE employees SET status = 'inactive'");
    fix_now("2025-03-12 09:00:00");
    EXPECT_EQ(call_ok("auto_mark_absent"), 0);
}

TEST_F(Attendance, DayListAndSummary) {
    add_employee("e2", "乙");
    add_employee("e3", "丙");
    add_employee("e4", "丁", "status = 'inactive'");
    add_employee("e5", "戊");
    add_employee("e6", "己");
    put_row("r-late", "e1", "2025-03-10", "'2025-03-10 09:30:00'", "late");
    put_row("r-abs", "e3", "2025-03-10", "NULL", "absent");
    put_row("r-in", "e4", "2025-03-10", "'2025-03-10 08:50:00'", "normal");
    put_row("r-leave", "e5", "2025-03-10", "'2025-03-10 08:40:00'", "leave");
    put_row("r-other", "e1", "2025-03-09", "'2025-03-09 08:00:00'", "normal");
    // A row whose employee is gone is still listed.
    exec(
        "PRAGMA foreign_keys = OFF; "
        "INSERT INTO attendance (id, employee_id, date, check_in_time, status, created_at) "
        "VALUES ('r-ghost', 'missing', '2025-03-10', '2025-03-10 10:00:00', 'normal', "
        "'2025-03-10 10:00:00'); PRAGMA foreign_keys = ON;");

    // Joins the ids in the order the command returns them, so a comparison checks the sorting as
    // well as the selection.
    auto ids = [&](const std::string& args) {
        std::string out;
        for (const auto& a : call_ok("get_attendance_records", args))
            out += (out.empty() ? "" : ",") + a["id"].get<std::string>();
        return out;
    };
    EXPECT_EQ(ids("{}"), ids(R"({"date":"2025-03-10"})"));
    // Sorted by check-in time, with the NULL of the absent row first: 08:40, 08:50, 09:30, 10:00.
    // A date that is null or left out means today, whereas an empty text below is taken as a date
    // that matches no row.
    EXPECT_EQ(ids(R"({"date":null})"), "r-abs,r-leave,r-in,r-late,r-ghost");
    EXPECT_EQ(ids(R"({"date":"2025-03-09"})"), "r-other");
    EXPECT_EQ(ids(R"({"date":""})"), "");
    Json list = call_ok("get_attendance_records", "{}");
    EXPECT_EQ(list[0]["check_in_time"], nullptr);
    // The list keeps the row without an employee and gives null for the name.
    EXPECT_EQ(list[4]["employee_name"], nullptr);
    EXPECT_EQ(list[3]["employee_name"], "甲");

    // The raw answer text is compared, which fixes the order of the keys as well. The leave row is
    // not counted as checked in although it has a time. Not checked in is what remains: 5 - 3 - 1
    // - 1 = 0.
    auto answer = call("get_attendance_summary", "{}");
    ASSERT_TRUE(answer) << answer.error();
    // total_active 5 (e1, e2, e3, e5, e6); checked in e1, e4 and the row of no employee.
    EXPECT_EQ(
        *answer,
        R"({"total_active":5,"checked_in":3,"late":1,"absent":1,"leave":1,"not_checked_in":0})");
    exec("DELETE FROM attendance WHERE id IN ('r-ghost', 'r-in')");
    // With those two rows gone one arrival is left, and 5 - 1 - 1 - 1 = 2.
    EXPECT_EQ(call_ok("get_attendance_summary", R"({"date":"2025-03-10"})")["not_checked_in"], 2);
    EXPECT_EQ(
        *call("get_attendance_summary", R"({"date":""})"),
        R"({"total_active":5,"checked_in":0,"late":0,"absent":0,"leave":0,"not_checked_in":5})");
    exec("UPDATE employees SET status = 'inactive'");
    // No active staff against three counted rows would give 0 - 3; the answer stops at 0.
    EXPECT_EQ(call_ok("get_attendance_summary", "{}")["not_checked_in"], 0);

    // One row that cannot be read fails the whole list; it is not skipped.
    exec("UPDATE attendance SET notes = NULL WHERE id = 'r-late'");
    EXPECT_EQ(call_err("get_attendance_records", "{}"),
              "Failed to collect attendance: Invalid column type Null at index: 7, name: notes");
}

TEST_F(Attendance, OneEmployeesDayAndMonth) {
    put_row("abs", "e1", "2025-03-10", "NULL", "absent");
    Json rec = call_ok("get_employee_attendance_record", R"({"employeeId":"e1"})");
    EXPECT_EQ(rec["id"], "abs");
    EXPECT_EQ(rec["check_in_time"], nullptr);
    EXPECT_EQ(rec["check_out_time"], nullptr);
    // A day without a row is a successful answer of JSON null, not an error.
    EXPECT_EQ(*call("get_employee_attendance_record", R"({"employeeId":"e1","date":"2025-03-09"})"),
              "null");
    EXPECT_EQ(call_err("get_employee_attendance_record", R"({"date":"2025-03-09"})"),
              "invalid args `employeeId` for command `get_employee_attendance_record`: command "
              "get_employee_attendance_record missing required key employeeId");

    // The dates sit on the first and last days of months and years, where a range off by one day
    // would gain or lose a row.
    for (const char* d : {"2023-12-31", "2024-01-31", "2024-02-01", "2024-02-29", "2024-03-01",
                          "2024-12-01", "2024-12-31", "2025-01-01", "2025-03-05"})
        put_row(std::string("h") + d, "e1", d, "'" + std::string(d) + " 09:00:00'", "normal");
    auto days = [&](const std::string& args) {
        std::string out;
        for (const auto& a : call_ok("get_employee_attendance_history", args))
            out += (out.empty() ? "" : ",") + a["date"].get<std::string>();
        return out;
    };
    struct Case {
        const char* month;  // nullptr: not given
        const char* days;
    } cases[] = {
        {nullptr, "2025-03-10,2025-03-05"},
        {"2024-02", "2024-02-29,2024-02-01"},
        {"2024-12", "2024-12-31,2024-12-01"},
        {"2023-12", "2023-12-31"},
        {"2024-13", ""},
        {"2024-00", ""},
        // Parts that are missing or no number take year 2024 and month 1; nothing crashes.
        {"2024", "2024-01-31"},
        {"2024-2", ""},
        {"月份", ""},
        {"2024-1月", ""},
        {"", "2024-01-31,2023-12-31"},
        {"abcd-02", ""},
    };
    // The results fit a text comparison with the two ends that month_days gives. For "2024-2" the
    // range starts at "2024-2-01", which sorts after "2024-02-29", so nothing matches. For an
    // empty month it starts at "-01", which sorts before every digit, so all rows up to 2024-01-31
    // come back, newest first.
    for (const auto& c : cases) {
        Json args = {{"employeeId", "e1"}};
        // The key is added only when a month is given, so the nullptr case leaves it out
        // altogether and gets the current month.
        if (c.month) args["month"] = c.month;
        EXPECT_EQ(days(args.dump()), c.days) << (c.month ? c.month : "(none)");
    }
}

TEST(AttendanceMonthDays, TheLastDayOfAMonthText) {
    struct Case {
        const char* month;
        const char* first;
        const char* last;
    } cases[] = {
        {"2024-02", "2024-02-01", "2024-02-29"},
        {"2023-02", "2023-02-01", "2023-02-28"},
        {"2024-12", "2024-12-01", "2024-12-31"},
        {"2024-00", "2024-00-01", "2023-12-31"},
        {"2024-13", "2024-13-01", "2023-12-31"},
        {"2024-99", "2024-99-01", "2023-12-31"},
        {"2024-+3", "2024-+3-01", "2024-03-31"},
        {"+999-03", "+999-03-01", "0999-03-31"},
        {"-001-05", "-001-05-01", "-0001-05-31"},
        {"0000-12", "0000-12-01", "0-12-31"},
        {"2025x04", "2025x04-01", "2025-04-30"},
        {"abcd-11", "abcd-11-01", "2024-11-30"},
        {"2024-ab", "2024-ab-01", "2024-01-31"},
        {"20", "20-01", "2024-01-31"},
        {"2024-+", "2024-+-01", "2024-01-31"},
        {"2024-\xe6\x9c\x88", "2024-\xe6\x9c\x88-01", "2024-01-31"},
    };
    // The first day is the given text with "-01" added, unchecked. The last day is worked out from
    // the numbers read: "2025x04" shows that the separator is not looked at, and "2024-+3" that a
    // sign is accepted. An unreadable year becomes 2024 and an unreadable month 1. Months 00, 13
    // and 99 of 2024 end on 2023-12-31, before their own first day, so such a range is empty.
    for (const auto& c : cases) {
        auto d = emp::month_days(c.month);
        EXPECT_EQ(d.first, c.first) << c.month;
        EXPECT_EQ(d.last, c.last) << c.month;
    }
}

}  // namespace
}  // namespace pos::test
