/*
 * Checks what create_appointment accepts, refuses and stores, and how update_appointment treats a
 * booking that is moved. Most tests are tables whose rows go through book, which folds the answer
 * and the error into one text that can be compared either way. Where a row may succeed, the
 * appointments are cleared between rows, because an accepted booking would occupy the slot for a
 * later one. Several rows also settle which refusal is told when more than one applies. The last
 * test books one slot from two threads.
 */
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "appointment_fixture.hpp"
#include "commands/appointment/appointment.hpp"

namespace pos::test {
namespace {

namespace appt = pos::commands::appointment;

class Booking : public AppointmentStore {
  protected:
    // The answer of create_appointment, or its error text prefixed by "ERR ".
    std::string book(const std::string& data) {
        // data is pasted in as it stands and must be valid JSON. Callers look for a refusal with
        // rfind("ERR", 0), which matches at position 0 only: npos means the booking went through.
        auto a = call("create_appointment", "{\"data\":" + data + "}");
        return a ? *a : "ERR " + a.error();
    }
    // Books for c2, while put_appointment writes rows for c1, so a conflict between the two can
    // only come from the shared technician.
    std::string book_t1(const std::string& time, int duration = 60) {
        return book(R"({"customer_id":"c2","technician_id":"t1","appointment_time":")" + time +
                    R"(","duration":)" + std::to_string(duration) + "}");
    }
};

TEST_F(Booking, AppliesDefaultsAndEchoesTheTimeAsReceived) {
    for (std::string time : {"2025-03-08 10:00", "2025-03-09 10:00:00"}) {
        auto out = book(R"({"customer_id":"c1","appointment_time":")" + time + "\"}");
        // Stops at a refusal, as the parse below would throw on the error text.
        ASSERT_EQ(out.rfind("ERR", 0), std::string::npos) << out;
        Json j = Json::parse(out);
        std::string id = j["id"];
        // 36 characters is the text form of a UUID. Index 14 is the first digit of its third
        // group, after 8 and 4 digits with a hyphen each, and holds the version.
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(id[14], '4');  // version 4
        // Keys in field order, absent values as null.
        EXPECT_EQ(out, R"({"id":")" + id +
                           R"(","customer_id":"c1","technician_id":null,"service_id":null,)"
                           R"("appointment_time":")" +
                           time +
                           R"(","duration":60,"status":"pending","source":"manual","notes":"",)"
                           R"("created_at":"2025-03-01 12:00:00"})");
        // The column keeps the text as received, so it holds times with and without seconds side
        // by side. Code that compares them has to treat them as times and not as texts.
        EXPECT_EQ(text_of("SELECT appointment_time FROM appointments WHERE id = '" + id + "'"),
                  time);
        EXPECT_EQ(text_of("SELECT source || '|' || notes || '|' || duration || '|' || status || "
                          "'|' || created_at || '|' || coalesce(updated_at, 'null') "
                          "FROM appointments WHERE id = '" +
                          id + "'"),
                  "manual||60|pending|2025-03-01 12:00:00|null");
    }
    // Each optional field is given here, so none of the defaults may win over a value that was
    // sent.
    auto full = Json::parse(book(R"({"customer_id":"c1","technician_id":"t1","service_id":"s1",)"
                                 R"("appointment_time":"2025-03-10 11:00","duration":15,)"
                                 R"("source":"walk_in","notes":"VIP"})"));
    EXPECT_EQ(full["technician_id"], "t1");
    EXPECT_EQ(full["service_id"], "s1");
    EXPECT_EQ(full["duration"], 15);
    EXPECT_EQ(full["source"], "walk_in");
    EXPECT_EQ(full["notes"], "VIP");
}

// The cause tells where reading stopped. A bare date ends too early, a T in place of the blank is
// an invalid character, and month 13, hour 24 and 30 February are out of range. Whatever follows
// the minutes or whole seconds is trailing, even a single blank or a fraction.
TEST_F(Booking, RefusesTimesThatFitNeitherForm) {
    struct Case {
        const char* time;
        const char* cause;
    } cases[] = {
        {"2025-03-08", "premature end of input"},
        {"", "premature end of input"},
        {"2025-03-08T10:00", "input contains invalid characters"},
        {"2025-13-08 10:00", "input is out of range"},
        {"2025-03-08 24:00", "input is out of range"},
        {"2025-02-30 10:00", "input is out of range"},
        {"2025-03-08 10:00:00.5", "trailing input"},
        {"2025-03-08 10:00 ", "trailing input"},
        {"300000-01-01 10:00", "input is out of range"},  // beyond the calendar's years
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            book(std::string(R"({"customer_id":"c1","technician_id":"t1","appointment_time":")") +
                 c.time + "\"}"),
            std::string("ERR Invalid appointment time format: ") + c.cause)
            << c.time;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM appointments"), 0);
}

// Both large values fit a 64-bit integer, but the end of the visit does not fit the calendar:
// 200000000000 minutes is about 380000 years. The answer must be a plain refusal that names the
// number, with no row written.
TEST_F(Booking, RefusesADurationThatLeavesTheCalendarBeforeAnyWrite) {
    // The number is passed as text, so the JSON carries it digit for digit up to the limits of 64
    // bits.
    auto book_for = [&](const char* d) {
        return book(std::string(R"({"customer_id":"c1","technician_id":"t1",)"
                                R"("appointment_time":"2025-03-08 10:00","duration":)") +
                    d + "}");
    };
    for (const char* d : {"9223372036854775807", "200000000000"})
        EXPECT_EQ(book_for(d), std::string("ERR 预约时长超出可用范围: ") + d + " 分钟");
    // Below a minute there is no visit at all.
    for (const char* d : {"-9223372036854775808", "-15", "0"})
        EXPECT_EQ(book_for(d), "ERR 时长无效") << d;
    EXPECT_EQ(count("SELECT COUNT(*) FROM appointments"), 0);
}

// Two visits overlap when each starts before the other ends, so touching ones are fine. From
// 08:00, 60 minutes end at 09:00 and fit, while 61 end at 09:01 and conflict. A start at 09:59:59
// is still one second too early.
TEST_F(Booking, OverlapCheckTable) {
    // t1 holds 09:00-10:00 (stored without seconds) on 2025-03-08.
    open_all_day();
    // The hours are opened beforehand because the 08:00 rows lie before the seeded opening at
    // 09:00 and would be refused for that instead.
    put_appointment("a-0900", "t1", "2025-03-08 09:00");
    // The message quotes the stored time and length of the appointment in the way, not those of
    // the new one, so one text serves each conflicting row.
    const std::string conflict =
        "ERR 时间冲突：该技师在此时段已有预约 - 预约 a-0900 (2025-03-08 09:00 - 60分钟)";
    struct Case {
        const char* technician;
        const char* time;
        int duration;
        bool conflicts;
    } cases[] = {
        {"t1", "2025-03-08 10:00", 60, false},     // starts when it ends
        {"t1", "2025-03-08 10:00:00", 60, false},  // same instant with seconds
        {"t1", "2025-03-08 09:59:59", 60, true},
        {"t1", "2025-03-08 09:30", 60, true},
        {"t1", "2025-03-08 09:30:00", 15, true},  // inside
        {"t1", "2025-03-08 08:00", 60, false},    // ends when it starts
        {"t1", "2025-03-08 08:00", 61, true},
        {"t1", "2025-03-08 08:00", 180, true},  // encloses it
        {"t2", "2025-03-08 09:30", 60, false},  // another technician
        {"t1", "2025-03-09 09:30", 60, false},  // another day
    };
    for (const auto& c : cases) {
        auto out = book(std::string(R"({"customer_id":"c2","technician_id":")") + c.technician +
                        R"(","appointment_time":")" + c.time + R"(","duration":)" +
                        std::to_string(c.duration) + "}");
        if (c.conflicts)
            EXPECT_EQ(out, conflict) << c.technician << " " << c.time << " " << c.duration;
        else
            EXPECT_EQ(out.rfind("ERR", 0), std::string::npos)
                << c.technician << " " << c.time << " " << c.duration << ": " << out;
        // Keep the table independent: remove what a passing case booked.
        exec("DELETE FROM appointments WHERE id <> 'a-0900'");
    }
}

// A completed visit still holds its slot; cancelled and no_show give it up.
TEST_F(Booking, OnlyLiveAppointmentsOccupyTheSlot) {
    struct Case {
        const char* status;
        bool conflicts;
    } cases[] = {{"pending", true},   {"confirmed", true},  {"in_progress", true},
                 {"completed", true}, {"cancelled", false}, {"no_show", false}};
    for (const auto& c : cases) {
        // Without this, the booking let through after the cancelled row would be the conflict in
        // the no_show row.
        exec("DELETE FROM appointments");
        put_appointment("held", "t1", "2025-03-08 09:00:00", 60, c.status);
        auto out = book_t1("2025-03-08 09:30");
        EXPECT_EQ(out.rfind("ERR 时间冲突", 0) == 0, c.conflicts) << c.status << ": " << out;
    }
}

// 09:45 lies in a1, which runs until 10:00, and in a2, which runs from 09:30 to 11:00, so both
// must be named.
TEST_F(Booking, ListsEveryConflictInOneMessage) {
    put_appointment("a1", "t1", "2025-03-08 09:00", 60);
    put_appointment("a2", "t1", "2025-03-08 09:30:00", 90);
    put_appointment("a3", "t1", "not a time", 60);  // unreadable by datetime(): never conflicts
    auto out = book_t1("2025-03-08 09:45");
    const std::string one = "预约 a1 (2025-03-08 09:00 - 60分钟)";
    const std::string two = "预约 a2 (2025-03-08 09:30:00 - 90分钟)";
    const std::string head = "ERR 时间冲突：该技师在此时段已有预约 - ";
    // The order of the conflicts within the message is left open, so either one passes.
    EXPECT_TRUE(out == head + one + ", " + two || out == head + two + ", " + one) << out;
    // The three are a1, a2 and a3: the refused booking added none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM appointments"), 3);
}

// t1 is both occupied and marked as unavailable on that day, yet neither matters to a booking that
// names no technician.
TEST_F(Booking, WithoutTechnicianNothingIsChecked) {
    put_appointment("busy", "t1", "2025-03-08 09:00");
    put_schedule("t1", "2025-03-08", "09:00", "21:00", 0);
    auto out = book(R"({"customer_id":"c1","appointment_time":"2025-03-08 09:00"})");
    EXPECT_EQ(out.rfind("ERR", 0), std::string::npos) << out;
    // The same customer may hold two appointments at once with two technicians.
    EXPECT_EQ(
        book(R"({"customer_id":"c1","technician_id":"t2","appointment_time":"2025-03-08 09:00"})")
            .rfind("ERR", 0),
        std::string::npos);
}

// The schedule bounds the start of a visit, not its end: 21:00 for an hour passes although it runs
// until 22:00. The start is cut to its minute before the comparison, so 21:00:59 counts as 21:00
// and gets in, while 08:59:59 counts as 08:59 and does not.
TEST_F(Booking, ScheduleAvailabilityTable) {
    const std::string closed = "ERR 该技师在此日期不可用，请查看排班情况";
    open_all_day();  // the schedule's own edges, not the store's hours
    put_schedule("t1", "2025-03-08", "09:00", "21:00", 1);
    put_schedule("t1", "2025-03-09", "09:00", "21:00", 0);
    put_schedule("t1", "2025-03-11", "09:00", "21:00", 2);  // only 1 opens the day
    struct Case {
        const char* time;
        bool ok;
    } cases[] = {
        {"2025-03-08 09:00", true},     {"2025-03-08 21:00", true},  // both ends included
        {"2025-03-08 21:00:59", true},                               // seconds are dropped
        {"2025-03-08 15:30:00", true},  {"2025-03-08 21:01", false}, {"2025-03-08 08:59", false},
        {"2025-03-08 08:59:59", false}, {"2025-03-09 12:00", false},  // closed day
        {"2025-03-11 12:00", false},                                  // is_available 2
        {"2025-03-10 03:00", true},                                   // no row: any time
    };
    for (const auto& c : cases) {
        auto out = book_t1(c.time);
        if (c.ok)
            EXPECT_EQ(out.rfind("ERR", 0), std::string::npos) << c.time << ": " << out;
        else
            EXPECT_EQ(out, closed) << c.time;
        // The rows at 21:00 and 21:00:59 would otherwise collide with each other.
        exec("DELETE FROM appointments");
    }
}

// 22:00 is inside the late appointment, 21:00 to 23:00, and also past the schedule's end. Just the
// conflict is reported.
TEST_F(Booking, OverlapIsReportedBeforeTheSchedule) {
    // With the seeded closing at 21:00, the visit from 22:00 to 23:00 would break the store's
    // hours too.
    close_at("23:59");
    put_schedule("t1", "2025-03-08", "09:00", "21:00", 1);
    put_appointment("late", "t1", "2025-03-08 21:00", 120);
    EXPECT_EQ(book_t1("2025-03-08 22:00"),
              "ERR 时间冲突：该技师在此时段已有预约 - 预约 late (2025-03-08 21:00 - 120分钟)");
}

// The three refusals of the opening hours and the clock, with the "ERR " that the booking and the
// edit test put before an error.
const std::string kPast = "ERR 预约时间已过";
const std::string kEarly = "ERR 预约开始时间早于营业时间";
const std::string kLate = "ERR 预约结束时间超出营业时间";

// The start is measured against the clock and the opening, the end against the closing. At 12:00 a
// start at 11:45 is just accepted and 11:44:59 is not. An hour from 20:00 ends at 21:00 and fits;
// from 20:30 it ends at 21:30 and is refused.
TEST_F(Booking, ABookingLiesWithinItsDay) {
    // The fixture's clock stands at 2025-03-01 12:00:00; the seeded store opens 09:00-21:00.
    struct Case {
        const char* time;
        int duration;
        // nullptr in opening or closing stands for the seeded hour, 09:00 or 21:00.
        const char* opening;
        const char* closing;
        // Points at one of the constants above; nullptr means that the booking must go through.
        const std::string* refusal;
    } cases[] = {
        {"2025-03-01 11:45", 60, nullptr, nullptr, nullptr},  // a quarter of an hour of grace
        {"2025-03-01 11:44:59", 60, nullptr, nullptr, &kPast},
        {"2025-02-28 15:00", 60, nullptr, nullptr, &kPast},
        {"2025-02-28 08:00", 60, nullptr, nullptr, &kPast},   // the past is told first
        {"2025-03-02 09:00", 60, nullptr, nullptr, nullptr},  // from opening
        {"2025-03-02 08:59", 60, nullptr, nullptr, &kEarly},
        {"2025-03-02 00:30", 30, nullptr, nullptr, &kEarly},
        {"2025-03-02 20:00", 60, nullptr, nullptr, nullptr},  // over at closing
        {"2025-03-02 20:30", 60, nullptr, nullptr, &kLate},
        {"2025-03-02 23:30", 60, nullptr, "23:59", &kLate},  // past midnight
        {"2025-03-02 20:30", 60, nullptr, "22:00", nullptr},
        {"2025-03-02 21:30", 60, nullptr, "22:00", &kLate},
        {"2025-03-02 07:30", 60, "07:30", nullptr, nullptr},
        {"2025-03-02 09:00", 60, "not a time", nullptr, nullptr},  // unreadable: the seeded hours
        {"2025-03-02 08:00", 60, "not a time", nullptr, &kEarly},
        // Open past midnight (12:00 to 02:00): a start after midnight belongs to the evening.
        {"2025-03-02 12:00", 60, "12:00", "02:00", nullptr},
        {"2025-03-02 23:30", 150, "12:00", "02:00", nullptr},
        {"2025-03-03 01:00", 60, "12:00", "02:00", nullptr},
        {"2025-03-03 01:30", 60, "12:00", "02:00", &kLate},
        {"2025-03-02 11:00", 60, "12:00", "02:00", &kEarly},
        {"2025-03-02 03:00", 60, "12:00", "02:00", &kEarly},
    };
    // A closing earlier than the opening lies on the next day. With 12:00 to 02:00, a visit at
    // 23:30 for 150 minutes ends at 02:00 and fits, and so does 01:00 for 60; 01:30 for 60 ends at
    // 02:30 and is late. A start at 03:00 comes after that evening has closed, so it counts as too
    // early for the day's own opening.
    for (const auto& c : cases) {
        // Both hours are written on each pass, or a row would inherit those of the row before it.
        open_at(c.opening ? c.opening : "09:00");
        close_at(c.closing ? c.closing : "21:00");
        auto out = book(std::string(R"({"customer_id":"c1","technician_id":"t1",)") +
                        R"("appointment_time":")" + c.time + R"(","duration":)" +
                        std::to_string(c.duration) + "}");
        if (c.refusal) {
            EXPECT_EQ(out, *c.refusal) << c.time << " " << c.duration;
        } else {
            EXPECT_EQ(out.rfind("ERR", 0), std::string::npos) << c.time << ": " << out;
        }
        exec("DELETE FROM appointments");
    }
    // A refused booking writes nothing.
    book_t1("2025-02-28 15:00");
    EXPECT_EQ(count("SELECT COUNT(*) FROM appointments"), 0);
}

// An edit that moves a booking keeps to the same span; one that keeps its time may leave it in
// the past, and one that does not move it is not measured at all.
TEST_F(Booking, AnEditThatMovesTheBookingKeepsToTheSameSpan) {
    // A change of time, length or technician is a move, and a value sent unchanged is not. A new
    // technician for "after" therefore has its old time measured, 20:30 to 21:30, and is refused.
    // "gone" may keep its past time, but the hours still bind it: 720 minutes from 10:00 end at
    // 22:00, after closing.
    struct Case {
        // "next" lies ahead of the clock, "gone" lies behind it, "after" ends past closing time
        // and "ghost" has no row.
        const char* id;
        // Raw JSON members, placed after the id in the arguments.
        const char* change;
        std::string answer;  // "null" when accepted
    } cases[] = {
        {"next", R"("appointmentTime":"2025-03-02 11:00")", "null"},
        {"next", R"("appointmentTime":"2025-03-02 08:30")", kEarly},
        {"next", R"("appointmentTime":"2025-03-02 20:30")", kLate},
        {"next", R"("duration":720)", kLate},
        {"next", R"("appointmentTime":"2025-02-28 15:00")", kPast},
        {"next", R"("appointmentTime":"2025-03-01 11:45","technicianId":"t2")", "null"},
        {"next", R"("appointmentTime":"soon")",
         "ERR Invalid appointment time format: input contains invalid characters"},
        {"gone", R"("duration":90)", "null"},  // its time is kept
        {"gone", R"("technicianId":"t2")", "null"},
        {"gone", R"("appointmentTime":"2025-02-28 10:00:00")", "null"},  // the same instant
        {"gone", R"("appointmentTime":"2025-02-28 11:00")", kPast},
        {"gone", R"("duration":720)", kLate},
        {"after", R"("notes":"改约")", "null"},  // not moved: not measured
        {"after", R"("technicianId":"t2")", kLate},
        // Every field as the desktop sends it, none changed: not moved.
        {"after", R"("technicianId":"t1","appointmentTime":"2025-03-02 20:30","duration":60)",
         "null"},
        {"ghost", R"("appointmentTime":"2025-03-02 03:00")", "null"},  // nothing to change
    };
    // One text for the whole table, sorted by id so that two readings can be compared. The joined
    // columns must not be null, as || with a NULL gives NULL and group_concat would leave that row
    // out.
    const std::string rows =
        "SELECT group_concat(id || technician_id || appointment_time || duration || notes, ';') "
        "FROM (SELECT * FROM appointments ORDER BY id)";
    for (const auto& c : cases) {
        // The rows are built anew for each case, so an accepted move does not shift the starting
        // point of the next.
        exec("DELETE FROM appointments");
        put_appointment("next", "t1", "2025-03-02 10:00", 60);
        put_appointment("gone", "t1", "2025-02-28 10:00", 60);
        put_appointment("after", "t1", "2025-03-02 20:30", 60);  // written outside the hours
        const std::string before = text_of(rows);
        auto r =
            call("update_appointment", std::string(R"({"id":")") + c.id + R"(",)" + c.change + "}");
        EXPECT_EQ(r ? *r : "ERR " + r.error(), c.answer) << c.id << " " << c.change;
        // A refused edit changes nothing.
        if (c.answer != "null") {
            EXPECT_EQ(text_of(rows), before) << c.id << " " << c.change;
        }
    }
}

// Unknown customers, technicians and sources reach the insert and come back as the database's
// constraint errors. An empty technician_id does not mean "none": it is looked up like an id and
// fails, whereas a missing one is stored as null.
TEST_F(Booking, TheSchemaIsTheOnlyCheckOfTheValues) {
    struct Case {
        const char* data;
        const char* error_prefix;
    } cases[] = {
        {R"({"customer_id":"nobody","appointment_time":"2025-03-08 10:00"})",
         "ERR Failed to create appointment: 数据库约束检查失败：FOREIGN KEY constraint failed"},
        {R"({"customer_id":"c1","technician_id":"","appointment_time":"2025-03-08 10:00"})",
         "ERR Failed to create appointment: 数据库约束检查失败：FOREIGN KEY constraint failed"},
        {R"({"customer_id":"c1","technician_id":"ghost","appointment_time":"2025-03-08 10:00"})",
         "ERR Failed to create appointment: 数据库约束检查失败：FOREIGN KEY constraint failed"},
        {R"({"customer_id":"c1","source":"","appointment_time":"2025-03-08 10:00"})",
         "ERR Failed to create appointment: 数据库约束检查失败：CHECK constraint failed"},
        {R"({"customer_id":"c1","source":"fax","appointment_time":"2025-03-08 10:00"})",
         "ERR Failed to create appointment: 数据库约束检查失败：CHECK constraint failed"},
    };
    for (const auto& c : cases) {
        auto out = book(c.data);
        // Position 0 makes this a prefix test, so the error may go on after the expected text.
        EXPECT_EQ(out.rfind(c.error_prefix, 0), 0u) << c.data << ": " << out;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM appointments"), 0);
    // A service id is not tied to products.
    auto out =
        book(R"({"customer_id":"c1","service_id":"gone","appointment_time":"2025-03-08 10:00"})");
    EXPECT_EQ(out.rfind("ERR", 0), std::string::npos) << out;
}

// The two visits, at 10:00 and at 10:30 with t1, overlap at the default length of an hour. One
// must win and the other must be told of the conflict, which requires that the overlap check and
// the insert cannot interleave with those of the other call.
TEST_F(Booking, TwoConcurrentBookingsOfOneSlotLetExactlyOneThrough) {
    // A single round could run the two calls one after the other by chance, so the race is tried
    // several times.
    for (int round = 0; round < 5; ++round) {
        exec("DELETE FROM appointments");
        std::latch start(2);
        // The placeholder text does not match the conflict prefix below, so a thread that stored
        // no answer would make the test fail.
        Result<appt::Appointment> results[2] = {fail("not run"), fail("not run")};
        auto run = [&](int i) {
            appt::AppointmentData d;
            d.customer_id = i == 0 ? "c1" : "c2";
            d.technician_id = "t1";
            d.appointment_time = i == 0 ? "2025-03-08 10:00" : "2025-03-08 10:30:00";
            // The data is filled in before the wait, so nothing but the call itself follows the
            // release.
            start.arrive_and_wait();
            results[i] = appt::create_appointment(d);
        };
        std::thread a(run, 0), b(run, 1);
        a.join();
        b.join();
        int succeeded = 0;
        for (const auto& r : results) {
            if (r) {
                ++succeeded;
            } else {
                // The winner's id differs from round to round, so the message is compared only up
                // to the place where the id starts.
                EXPECT_EQ(r.error().rfind("时间冲突：该技师在此时段已有预约 - 预约 ", 0), 0u)
                    << r.error();
            }
        }
        EXPECT_EQ(succeeded, 1) << "round " << round;
        // The stored rows have to agree with the answers: one success, one row.
        EXPECT_EQ(count("SELECT COUNT(*) FROM appointments"), 1);
    }
}

}  // namespace
}  // namespace pos::test
