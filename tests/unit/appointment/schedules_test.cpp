/*
 * Checks the technicians' schedule days: reading a week, saving, deleting, and their use when an
 * appointment is booked. Most checks go through the commands with JSON arguments and compare the
 * answer or its error text; after a save or delete the table is also read with plain SQL, so a
 * wrong write cannot hide behind a good answer. Rows are keyed by technician and date, which is
 * why a second save of a day changes its row and keeps the id and creation time. A save is all or
 * nothing over its entries.
 */
#include <gtest/gtest.h>

#include "appointment_fixture.hpp"
#include "commands/appointment/appointment.hpp"

namespace pos::test {
namespace {

namespace appt = pos::commands::appointment;

class Schedules : public AppointmentStore {
  protected:
    // Shortens each answered row to technician@date@start in the order received, so comparing the
    // lists checks the sorting as well as the selection.
    std::vector<std::string> days_of(const std::string& command, const std::string& args) {
        std::vector<std::string> out;
        for (const auto& s : call_ok(command, args))
            out.push_back(s["technician_id"].get<std::string>() + "@" +
                          s["date"].get<std::string>() + "@" + s["start_time"].get<std::string>());
        return out;
    }
    // Gives the raw answer on success, which for this command is the text null, or the error after
    // "ERR ". One comparison then covers both the outcome and its text.
    std::string save(const std::string& data) {
        auto r = call("save_schedule", "{\"data\":" + data + "}");
        return r ? *r : "ERR " + r.error();
    }
    // Joins the stored columns in SQL. In SQLite a NULL operand makes the whole `||` result NULL,
    // so an expected text also shows that none of these columns is NULL. The id comes first so
    // that callers can cut it off when it is generated.
    std::string row_of(const std::string& technician, const std::string& date) {
        return text_of(
            "SELECT id || '|' || start_time || '|' || end_time || '|' || is_available || '|' || "
            "max_appointments || '|' || note || '|' || created_at FROM technician_schedules "
            "WHERE technician_id = '" +
            technician + "' AND date = '" + date + "'");
    }
};

using Days = std::vector<std::string>;

// A week is the given day and the six after it, both ends included. From 2025-03-03 it reaches
// 2025-03-09, so the rows on 03-02 and 03-10 must stay out. The start need not be a Monday: from
// 2025-03-05 it runs to 03-11 and leaves out 03-12.
TEST_F(Schedules, WeekWindowsTable) {
    for (const char* d : {"2025-02-24", "2025-03-02", "2025-03-03", "2025-03-05", "2025-03-09",
                          "2025-03-10", "2025-03-11", "2025-03-12", "2025-12-28", "2025-12-29",
                          "2025-12-31", "2026-01-01", "2026-01-04", "2026-01-05"})
        put_schedule("t1", d, "09:00", "18:00");
    // This row starts earlier than t1's on the same day, so it must come first; sorting by
    // technician before start time would put it second.
    put_schedule("t2", "2025-03-05", "08:30", "17:00");
    put_schedule("t2", "2026-01-02", "10:00", "19:00");
    struct Case {
        const char* command;
        const char* args;
        Days days;
    } cases[] = {
        {"get_schedule",
         R"({"weekStart":"2025-03-03"})",
         {"t1@2025-03-03@09:00", "t2@2025-03-05@08:30", "t1@2025-03-05@09:00",
          "t1@2025-03-09@09:00"}},
        // Across the year end, by date and then start time.
        {"get_schedule",
         R"({"weekStart":"2025-12-29"})",
         {"t1@2025-12-29@09:00", "t1@2025-12-31@09:00", "t1@2026-01-01@09:00",
          "t2@2026-01-02@10:00", "t1@2026-01-04@09:00"}},
        {"get_technician_schedule",
         R"({"technicianId":"t1","weekStart":"2025-12-29"})",
         {"t1@2025-12-29@09:00", "t1@2025-12-31@09:00", "t1@2026-01-01@09:00",
          "t1@2026-01-04@09:00"}},
        // Not aligned to a Monday: Wednesday to Tuesday.
        {"get_technician_schedule",
         R"({"technicianId":"t1","weekStart":"2025-03-05"})",
         {"t1@2025-03-05@09:00", "t1@2025-03-09@09:00", "t1@2025-03-10@09:00",
          "t1@2025-03-11@09:00"}},
        {"get_technician_schedule",
         R"({"technicianId":"t2","weekStart":"2025-12-28"})",
         {"t2@2026-01-02@10:00"}},
        // The lower bound is the text as sent: unpadded sorts after every March date.
        {"get_schedule", R"({"weekStart":"2025-3-3"})", {}},
        {"get_schedule", R"({"weekStart":"2024-03-03"})", {}},
    };
    // For "2025-3-3" the text comparison meets '3' against '0' in the month and puts the bound
    // after "2025-03-05", so no row of that week qualifies. That and a week without rows both give
    // an empty list and no error.
    for (const auto& c : cases) EXPECT_EQ(days_of(c.command, c.args), c.days) << c.args;
}

// The cause after the fixed prefix tells a malformed text from a date that does not exist: 2025
// has no 29 February, so that one is out of range, while slashes are invalid characters. A time
// after the date is refused as trailing input and not ignored. For 262142-12-28 the day itself is
// accepted, but six days later falls in the year 262143.
TEST_F(Schedules, WeekStartsThatAreNoDate) {
    struct Case {
        const char* week;
        const char* cause;
    } cases[] = {
        {"2025-13-01", "input is out of range"},
        {"2025-02-29", "input is out of range"},
        {"2025-03", "premature end of input"},
        {"", "premature end of input"},
        {"2025/03/03", "input contains invalid characters"},
        {"2025-03-03 00:00", "trailing input"},
        {"262142-12-28", "input is out of range"},  // no representable last day
    };
    for (const auto& c : cases) {
        std::string want = std::string("Invalid week_start format: ") + c.cause;
        EXPECT_EQ(call_err("get_schedule", std::string(R"({"weekStart":")") + c.week + "\"}"), want)
            << c.week;
        // Both commands must refuse the same text in the same words, so one expected string serves
        // the two calls.
        EXPECT_EQ(call_err("get_technician_schedule",
                           std::string(R"({"technicianId":"t1","weekStart":")") + c.week + "\"}"),
                  want)
            << c.week;
    }
    // With both keys absent, technicianId is the one reported.
    EXPECT_EQ(call_err("get_technician_schedule", "{}"),
              "invalid args `technicianId` for command `get_technician_schedule`: command "
              "get_technician_schedule missing required key technicianId");
    // The argument key is weekStart only; the snake case spelling counts as missing, even though
    // the format error above uses it.
    EXPECT_EQ(call_err("get_schedule", R"({"week_start":"2025-03-03"})"),
              "invalid args `weekStart` for command `get_schedule`: command get_schedule missing "
              "required key weekStart");
}

// Compares whole answers as text, so member names, their order and their types are all fixed. The
// row r2 stores 2 in is_available and is answered as false: a nonzero value is not enough to be
// available.
TEST_F(Schedules, RecordFormsAndStrictRows) {
    exec(
        "INSERT INTO technician_schedules (id, technician_id, date, start_time, end_time, "
        "is_available, max_appointments, note, created_at) VALUES "
        "('r1', 't1', '2025-03-03', '09:00', '21:00', 1, 6, '早班', '2025-03-01 08:00:00'), "
        "('r2', 't2', '2025-03-04', '10:00', '19:00', 2, 8, '', '2025-03-01 08:00:00')");
    auto r = call("get_schedule", R"({"weekStart":"2025-03-03"})");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, R"([{"id":"r1","technician_id":"t1","date":"2025-03-03","start_time":"09:00",)"
                  R"("end_time":"21:00","is_available":true,"max_appointments":6,"note":"早班",)"
                  R"("created_at":"2025-03-01 08:00:00","technician_name":"张技师"},)"
                  R"({"id":"r2","technician_id":"t2","date":"2025-03-04","start_time":"10:00",)"
                  R"("end_time":"19:00","is_available":false,"max_appointments":8,"note":"",)"
                  R"("created_at":"2025-03-01 08:00:00","technician_name":"陈技师"}])");
    auto list = appt::get_technician_schedule("t1", "2025-03-03");
    ASSERT_TRUE(list);
    // Converting the ordered object to Json sorts its keys, so the same row now begins with
    // created_at where the command's answer begins with id.
    Json value = OJson((*list)[0]);
    EXPECT_EQ(value.dump(),
              R"({"created_at":"2025-03-01 08:00:00","date":"2025-03-03","end_time":"21:00",)"
              R"("id":"r1","is_available":true,"max_appointments":6,"note":"早班",)"
              R"("start_time":"09:00","technician_id":"t1","technician_name":"张技师"})");

    // A row whose technician is gone reads with a null name.
    {
        auto c = conn();
        exec(c, "PRAGMA foreign_keys = OFF");
        exec(c,
             "INSERT INTO technician_schedules (id, technician_id, date, start_time, end_time, "
             "created_at) VALUES ('r3', 'left', '2025-03-05', '09:00', '18:00', '2025-03-01')");
    }
    // Index 2 is the added row, the latest date of the three. Its presence shows that a missing
    // technician does not drop the row from the list.
    EXPECT_EQ(call_ok("get_schedule", R"({"weekStart":"2025-03-03"})")[2]["technician_name"],
              nullptr);
    // NULL in max_appointments makes the whole list fail.
    exec("UPDATE technician_schedules SET max_appointments = NULL WHERE id = 'r2'");
    // Rows r1 and r3 are still readable, but no partial list is answered. Index 6 counts the
    // answered columns from zero: id is 0 and max_appointments is 6.
    EXPECT_EQ(call_err("get_schedule", R"({"weekStart":"2025-03-03"})"),
              "Failed to collect schedule: Invalid column type Null at index: 6, name: "
              "max_appointments");
}

TEST_F(Schedules, SaveUpsertsKeepIdAndCreatedAt) {
    // The clock is fixed so that created_at is known exactly, and it is moved a day before the
    // second save to tell a kept creation time from a new one.
    set_fixed_now(DateTime{2025, 3, 1, 9, 0, 0});
    EXPECT_EQ(save(R"({"technician_id":"t1","entries":[)"
                   R"({"date":"2025-03-03","start_time":"09:00","end_time":"18:00",)"
                   R"("is_available":false,"max_appointments":5,"note":"培训"},)"
                   R"({"date":"2025-03-04","start_time":"10:00","end_time":"19:00"}]})"),
              "null");
    // The id is generated by the save, so it is read back to compare it after the next one.
    const std::string first_id = text_of(
        "SELECT id FROM technician_schedules WHERE technician_id = 't1' AND date = "
        "'2025-03-03'");
    EXPECT_EQ(first_id.size(), 36u);
    EXPECT_EQ(row_of("t1", "2025-03-03"), first_id + "|09:00|18:00|0|5|培训|2025-03-01 09:00:00");
    // The id has 36 characters and a separator follows, so position 37 starts at the times.
    // Members left out of the entry were stored as available, limit 8 and an empty note.
    EXPECT_EQ(row_of("t1", "2025-03-04").substr(37), "10:00|19:00|1|8||2025-03-01 09:00:00");

    // A later save of the same day replaces the times, availability, limit and note.
    set_fixed_now(DateTime{2025, 3, 2, 9, 0, 0});
    EXPECT_EQ(
        save(
            R"({"technician_id":"t1","entries":[)"
            R"({"date":"2025-03-03","start_time":"12:00","end_time":"21:00"},)"
            R"(["2025-03-05","08:00","07:00",null,0,null],["2025-03-06","08:00","07:00",null,0,null],)"
            R"({"date":"2025-03-05","start_time":"11:00","end_time":"20:00","note":"后者"}]})"),
        "null");
    // Left out members are reset to their defaults and do not keep the earlier values: 0, 5 and
    // the old note become 1, 8 and empty. Only the id and the creation time survive.
    EXPECT_EQ(row_of("t1", "2025-03-03"), first_id + "|12:00|21:00|1|8||2025-03-01 09:00:00");
    // The second call did not name this day, so it is unchanged: a save does not replace the
    // technician's whole schedule.
    EXPECT_EQ(row_of("t1", "2025-03-04").substr(37), "10:00|19:00|1|8||2025-03-01 09:00:00");
    // Two entries for one day in one call: the later one's values.
    EXPECT_EQ(row_of("t1", "2025-03-05").substr(37), "11:00|20:00|1|8|后者|2025-03-02 09:00:00");
    // An end before the start and a limit of 0 are stored as sent (a negative limit is refused).
    EXPECT_EQ(row_of("t1", "2025-03-06").substr(37), "08:00|07:00|1|0||2025-03-02 09:00:00");
    // Four days were named over both calls, 03-03 to 03-06; the repeated ones must not have added
    // rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM technician_schedules"), 4);

    // An empty list succeeds and must not be taken as a request to clear the schedule.
    EXPECT_EQ(save(R"({"technician_id":"t1","entries":[]})"), "null");
    EXPECT_EQ(save(R"(["t2",[]])"), "null");
    EXPECT_EQ(count("SELECT COUNT(*) FROM technician_schedules"), 4);
}

TEST_F(Schedules, AFailedSaveWritesNothing) {
    // No technician has the id ghost, so the foreign key refuses the row; the count further down
    // also covers this call.
    EXPECT_EQ(save(R"({"technician_id":"ghost","entries":[)"
                   R"({"date":"2025-03-03","start_time":"09:00","end_time":"18:00"},)"
                   R"({"date":"2025-03-04","start_time":"09:00","end_time":"18:00"}]})"),
              "ERR Failed to save schedule: 数据库约束检查失败：FOREIGN KEY constraint failed");
    put_schedule("t1", "2025-03-03", "09:00", "18:00");
    // An entry that fails after an earlier one of the call was written takes it back too.
    exec(
        "CREATE TRIGGER refuse_0304 BEFORE INSERT ON technician_schedules "
        "WHEN NEW.date = '2025-03-04' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The first entry changes the existing row to 12:00 to 13:00 before the trigger refuses the
    // second, so the rollback has to undo an update and not just an insert.
    EXPECT_EQ(save(R"({"technician_id":"t1","entries":[)"
                   R"({"date":"2025-03-03","start_time":"12:00","end_time":"13:00"},)"
                   R"({"date":"2025-03-04","start_time":"09:00","end_time":"18:00"}]})"),
              "ERR Failed to save schedule: refused");
    EXPECT_EQ(count("SELECT COUNT(*) FROM technician_schedules"), 1);
    // The original times show that the update was taken back; the count alone could not, since an
    // update leaves it the same.
    EXPECT_EQ(row_of("t1", "2025-03-03"), "t1-2025-03-03|09:00|18:00|1|8||2025-03-01 08:00:00");
}

TEST_F(Schedules, DeleteSucceedsWhetherOrNotTheRowExists) {
    put_schedule("t1", "2025-03-03", "09:00", "18:00");
    // The second round repeats the id that the first has just removed, and the last id was never
    // stored. Callers get the same null each time and cannot learn from it whether a row was
    // deleted.
    for (const char* id : {"t1-2025-03-03", "t1-2025-03-03", "never"}) {
        auto r = call("delete_schedule", std::string(R"({"id":")") + id + "\"}");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, "null");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM technician_schedules"), 0);
}

// Saved days are what booking checks against.
TEST_F(Schedules, BookingReadsTheSavedDays) {
    ASSERT_EQ(save(R"({"technician_id":"t1","entries":[)"
                   R"({"date":"2025-03-08","start_time":"09:00","end_time":"12:00"},)"
                   R"({"date":"2025-03-09","start_time":"09:00","end_time":"12:00",)"
                   R"("is_available":false}]})"),
              "null");
    // Books with no duration, so the default of 60 minutes applies.
    auto book = [&](const char* time) {
        auto r = call("create_appointment",
                      std::string(R"({"data":{"customer_id":"c1","technician_id":"t1",)"
                                  R"("appointment_time":")") +
                          time + "\"}}");
        return r ? std::string("ok") : r.error();
    };
    // Runs from 11:00 to 12:00 and ends exactly when the working day does, which is still allowed.
    EXPECT_EQ(book("2025-03-08 11:00"), "ok");
    EXPECT_EQ(book("2025-03-08 12:30"), "该技师在此日期不可用，请查看排班情况");
    // The time lies inside that day's 09:00 to 12:00, so the refusal comes from is_available being
    // false. Its text is the same as for a time outside the hours.
    EXPECT_EQ(book("2025-03-09 10:00"), "该技师在此日期不可用，请查看排班情况");
}

}  // namespace
}  // namespace pos::test
