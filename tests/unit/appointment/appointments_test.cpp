/*
 * Exercises the commands that list, fetch, edit and delete appointments and change their status,
 * mostly by JSON arguments and exact answer texts, and in places through the C++ functions behind
 * them. Rows are written directly by the fixture, so a test can start from states without passing
 * the booking checks. SQL reads afterwards show what a command stored, as several of them answer
 * just null. The clock is moved between steps, so a timestamp in a row tells which step wrote it.
 * The last test completes one appointment from two threads and counts the visits.
 */
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "appointment_fixture.hpp"
#include "commands/appointment/appointment.hpp"

namespace pos::test {
namespace {

namespace appt = pos::commands::appointment;

class Appointments : public AppointmentStore {
  protected:
    // Ids in the order of the answer, so comparing them checks the sorting as well as the filter.
    std::vector<std::string> ids_of(const std::string& args) {
        std::vector<std::string> out;
        for (const auto& d : call_ok("get_appointments", args))
            out.push_back(d["appointment"]["id"]);
        return out;
    }
    // Steps at different times leave different timestamps, which is how the tests tell a fresh
    // write from an old one.
    void set_time(int h, int m) { set_fixed_now(DateTime{2025, 3, 8, h, m, 0}); }
};

using Ids = std::vector<std::string>;

TEST_F(Appointments, DetailsNestTheAppointmentAndJoinTheNames) {
    // a1 has a row behind each joined name. a2 has no technician and a service id without a
    // product, so its names must come back as null and the joins must not drop the row. a1 has an
    // updated_at, so that its absence from the answer proves something.
    exec(
        "INSERT INTO appointments (id, customer_id, technician_id, service_id, appointment_time, "
        "duration, status, source, notes, created_at, updated_at) VALUES "
        "('a1', 'c1', 't1', 's1', '2025-03-08 10:00', 90, 'confirmed', 'phone', 'VIP', "
        "'2025-03-01 08:00:00', '2025-03-02 08:00:00'), "
        "('a2', 'c2', NULL, 'gone', '2025-03-08 11:00:00', 60, 'pending', 'manual', '', "
        "'2025-03-01 08:00:00', NULL)");
    auto one = call("get_appointment", R"({"id":"a1"})");
    ASSERT_TRUE(one) << one.error();
    // No updated_at key; the appointment is an object under "appointment".
    EXPECT_EQ(
        *one,
        R"({"appointment":{"id":"a1","customer_id":"c1","technician_id":"t1","service_id":"s1",)"
        R"("appointment_time":"2025-03-08 10:00","duration":90,"status":"confirmed",)"
        R"("source":"phone","notes":"VIP","created_at":"2025-03-01 08:00:00"},)"
        R"("customer_name":"王小美","customer_phone":"13800000001",)"
        R"("technician_name":"张技师","service_name":"深层清洁"})");
    auto list = call_ok("get_appointments");
    // Guards the index 1 below. a2 is the second entry because 11:00 sorts after 10:00.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["appointment"]["technician_id"], nullptr);
    EXPECT_EQ(list[1]["technician_name"], nullptr);
    EXPECT_EQ(list[1]["service_name"], nullptr);  // no product row
    EXPECT_EQ(list[1]["appointment"]["service_id"], "gone");
    // The desktop's list is written as its rows are read, with the bytes of the records' tree.
    auto tree = appt::get_appointments(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(tree) << tree.error();
    auto text = call("get_appointments");
    ASSERT_TRUE(text) << text.error();
    // Two routes to the same list are held together here: a field added, renamed or moved in just
    // one of them breaks this line.
    EXPECT_EQ(*text, *dump_compact(OJson(*tree)));

    // The LAN bridge's value form has the same members, keys in byte order.
    auto rec = appt::get_appointment("a1");
    ASSERT_TRUE(rec) << rec.error();
    // Going from the ordered tree to Json sorts the keys, which is why the expected text begins
    // with appointment_time and not with id.
    Json value = OJson(*rec);
    EXPECT_EQ(
        value.dump(),
        R"({"appointment":{"appointment_time":"2025-03-08 10:00","created_at":"2025-03-01 08:00:00",)"
        R"("customer_id":"c1","duration":90,"id":"a1","notes":"VIP","service_id":"s1",)"
        R"("source":"phone","status":"confirmed","technician_id":"t1"},)"
        R"("customer_name":"王小美","customer_phone":"13800000001",)"
        R"("service_name":"深层清洁","technician_name":"张技师"})");
}

// A null source makes the whole list fail, the sound row included, while the lookup of a single
// appointment reads the same null as an empty text.
TEST_F(Appointments, OneUnreadableRowFailsTheListButNotTheLookup) {
    put_appointment("ok", "t1", "2025-03-08 09:00");
    // The nulls are written out, since a column left out of the insert could be filled by a
    // default.
    exec(
        "INSERT INTO appointments (id, customer_id, appointment_time, duration, source, notes, "
        "created_at) VALUES ('bad', 'c1', '2025-03-08 12:00', 45, NULL, NULL, '2025-03-01')");
    // Index 7 counts from zero in field order: id is 0, status is 6, source is 7. notes is null
    // too, but source comes before it.
    EXPECT_EQ(call_err("get_appointments"),
              "Failed to collect appointments: Invalid column type Null at index: 7, name: source");
    auto lenient = call_ok("get_appointment", R"({"id":"bad"})");
    EXPECT_EQ(lenient["appointment"]["notes"], "");
    EXPECT_EQ(lenient["appointment"]["source"], "");
    EXPECT_EQ(lenient["appointment"]["duration"], 45);
    EXPECT_EQ(lenient["technician_name"], nullptr);
    EXPECT_EQ(call_err("get_appointment", R"({"id":"nope"})"),
              "获取预约详情失败: Query returned no rows");
}

TEST_F(Appointments, ListFiltersTable) {
    // The later time goes in first, so insertion order cannot pass for time order. Times with and
    // without seconds are mixed, and d8-none has no technician.
    put_appointment("d8-late", "t1", "2025-03-08 15:00:00", 60, "confirmed");
    put_appointment("d8-early", "t2", "2025-03-08 09:00", 60, "confirmed");
    put_appointment("d8-none", "", "2025-03-08 12:00", 60, "pending");
    put_appointment("d9", "t1", "2025-03-09 10:00", 60, "confirmed");
    put_appointment("apr", "t2", "2025-04-01 10:00", 60, "cancelled");
    // The date behaves as a prefix of the stored time: "2025-03" finds the three rows of the 8th
    // and d9, but not apr. An empty date filters nothing, whereas an empty technicianId finds
    // nothing, not even the row without a technician. page, perPage and the snake-case
    // technician_id have no effect.
    struct Case {
        const char* args;
        Ids ids;
    } cases[] = {
        {"{}", {"d8-early", "d8-none", "d8-late", "d9", "apr"}},
        {R"({"page":1,"perPage":2})", {"d8-early", "d8-none", "d8-late", "d9", "apr"}},
        {R"({"date":""})", {"d8-early", "d8-none", "d8-late", "d9", "apr"}},
        {R"({"date":null,"technicianId":null,"status":null})",
         {"d8-early", "d8-none", "d8-late", "d9", "apr"}},
        {R"({"date":"2025-03-08"})", {"d8-early", "d8-none", "d8-late"}},
        {R"({"date":"2025-03"})", {"d8-early", "d8-none", "d8-late", "d9"}},
        {R"({"date":"2025-03-08","status":"confirmed"})", {"d8-early", "d8-late"}},
        {R"({"technicianId":"t1"})", {"d8-late", "d9"}},
        {R"({"technicianId":""})", {}},
        {R"({"date":"2025-03-08","technicianId":"t2","status":"confirmed"})", {"d8-early"}},
        {R"({"status":"cancelled"})", {"apr"}},
        {R"({"date":"2025-03-10"})", {}},
        {R"({"technician_id":"t1"})", {"d8-early", "d8-none", "d8-late", "d9", "apr"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids_of(c.args), c.ids) << c.args;
    // A value of the wrong type is refused and not turned into text: the integer 1 is no status.
    EXPECT_EQ(call_err("get_appointments", R"({"status":1})"),
              "invalid args `status` for command `get_appointments`: invalid type: integer `1`, "
              "expected a string");
    EXPECT_EQ(call_err("get_appointment", R"({"id":7})"),
              "invalid args `id` for command `get_appointment`: invalid type: integer `7`, "
              "expected a string");
}

TEST_F(Appointments, UpdateChangesOnlyWhatIsGiven) {
    put_appointment("a1", "t1", "2025-03-08 09:00");
    put_appointment("other", "t2", "2025-03-08 14:00");
    // The row as one text. A null technician or service shows as "-" and an empty one as nothing
    // between the bars, so the two can be told apart.
    auto row = [&] {
        return text_of(
            "SELECT customer_id || '|' || coalesce(technician_id, '-') || '|' || "
            "coalesce(service_id, '-') || '|' || appointment_time || '|' || duration "
            "|| '|' || notes || '|' || status || '|' || source || '|' || "
            "coalesce(updated_at, 'null') FROM appointments WHERE id = 'a1'");
    };
    set_time(10, 0);
    // An edit that names no field still succeeds and still sets updated_at.
    ASSERT_TRUE(call("update_appointment", R"({"id":"a1"})"));
    EXPECT_EQ(row(), "c1|t1|-|2025-03-08 09:00|60||pending|manual|2025-03-08 10:00:00");

    set_time(10, 5);
    // Moves onto t2's 14:00 slot: no checks run here.
    auto r = call("update_appointment",
                  R"({"id":"a1","customerId":"c2","technicianId":"t2","serviceId":"s1",)"
                  R"("appointmentTime":"2025-03-08 14:30","duration":15,"notes":"改约",)"
                  R"("employeeId":"t1","status":"completed"})");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "null");
    // 14:30 falls inside the other appointment, 14:00 to 15:00 with t2, and is accepted, as an
    // edit is not tested for overlap. It lies after the clock and within the opening hours, which
    // do matter for a moved booking. The status and employeeId that were sent change nothing: the
    // row is still pending.
    EXPECT_EQ(row(), "c2|t2|s1|2025-03-08 14:30|15|改约|pending|manual|2025-03-08 10:05:00");

    // Null leaves a field as it is; an empty text is stored.
    ASSERT_TRUE(call("update_appointment", R"({"id":"a1","notes":null,"serviceId":""})"));
    // notes was sent as null and keeps its text; serviceId was sent as "" and is now empty. An
    // empty service passes because the column is not tied to products, unlike the empty customerId
    // further down.
    EXPECT_EQ(row(), "c2|t2||2025-03-08 14:30|15|改约|pending|manual|2025-03-08 10:05:00");
    ASSERT_TRUE(call("update_appointment", R"({"id":"a1","notes":""})"));
    EXPECT_EQ(row(), "c2|t2||2025-03-08 14:30|15||pending|manual|2025-03-08 10:05:00");

    // An unknown id is no error for an edit: the call succeeds and changes no row. Deleting and
    // changing the status answer the same case with an error.
    ASSERT_TRUE(call("update_appointment", R"({"id":"nobody","notes":"x"})"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM appointments WHERE notes = 'x'"), 0);

    // 60.0 is refused although it is whole, because JSON carries it as a floating number. The last
    // row lacks the id and also has a wrong duration, and the id is what gets reported.
    struct Case {
        const char* args;
        const char* error;
    } errors[] = {
        {R"({"id":"a1","technicianId":"ghost"})",
         "更新预约失败: 数据库约束检查失败：FOREIGN KEY constraint failed"},
        {R"({"id":"a1","customerId":""})",
         "更新预约失败: 数据库约束检查失败：FOREIGN KEY constraint failed"},
        {R"({"id":"a1","duration":90.5})",
         "invalid args `duration` for command `update_appointment`: invalid type: floating "
         "point `90.5`, expected i64"},
        {R"({"id":"a1","duration":60.0})",
         "invalid args `duration` for command `update_appointment`: invalid type: floating "
         "point `60.0`, expected i64"},
        {R"({"id":"a1","duration":"90"})",
         "invalid args `duration` for command `update_appointment`: invalid type: string "
         "\"90\", expected i64"},
        {R"({"duration":"x"})",
         "invalid args `id` for command `update_appointment`: command update_appointment "
         "missing required key id"},
    };
    for (const auto& e : errors)
        EXPECT_EQ(call_err("update_appointment", e.args), e.error) << e.args;
    // The whole row is compared, so no refused edit can have left a part of its change behind.
    EXPECT_EQ(row(), "c2|t2||2025-03-08 14:30|15||pending|manual|2025-03-08 10:05:00");
}

TEST_F(Appointments, DeleteReportsAMissingAppointment) {
    // The row is completed, the status that counts a visit, so the unchanged count at the end
    // shows that deleting takes none back.
    put_appointment("a1", "t1", "2025-03-08 09:00", 60, "completed");
    auto r = call("delete_appointment", R"({"id":"a1"})");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "null");
    // A second delete of the same id fails just as one for an id that never existed, so a caller
    // that repeats the call must expect this error.
    EXPECT_EQ(call_err("delete_appointment", R"({"id":"a1"})"), "预约不存在");
    EXPECT_EQ(call_err("delete_appointment", R"({"id":"never"})"), "预约不存在");
    // Deleting never touches the customer.
    EXPECT_EQ(count("SELECT visit_count FROM customers WHERE id = 'c1'"), 4);
}

// The steps act on one row in turn, each starting from the status the last one left, so their
// order matters. Entering completed raises the count from 4 to 5 at 10:00; at 11:00 the row is
// completed already and nothing is added; after cancelled, completing it at 13:00 makes 6.
TEST_F(Appointments, StatusTransitionsCountAVisitOnlyOnEnteringCompleted) {
    put_appointment("a1", "t1", "2025-03-08 09:00");
    // Belongs to c2 and is never updated, so c2's count shows whether a change reaches beyond its
    // own appointment.
    put_appointment("a2", "t2", "2025-03-08 09:00", 60, "pending", "c2");
    // last_visit and updated_at both take the clock of the counted completion, so the hour in the
    // expected text names the step that last wrote the customer.
    auto visits = [&] {
        return text_of(
            "SELECT visit_count || '|' || coalesce(last_visit, 'null') || '|' || "
            "updated_at FROM customers WHERE id = 'c1'");
    };
    struct Case {
        const char* status;
        int hour;
        const char* customer;  // visit_count | last_visit | updated_at afterwards
    } steps[] = {
        {"confirmed", 9, "4|null|2025-01-01 09:00:00"},
        {"in_progress", 9, "4|null|2025-01-01 09:00:00"},
        {"completed", 10, "5|2025-03-08 10:00:00|2025-03-08 10:00:00"},
        {"completed", 11, "5|2025-03-08 10:00:00|2025-03-08 10:00:00"},  // no second visit
        {"cancelled", 12, "5|2025-03-08 10:00:00|2025-03-08 10:00:00"},  // not taken back
        {"completed", 13, "6|2025-03-08 13:00:00|2025-03-08 13:00:00"},
        {"pending", 14, "6|2025-03-08 13:00:00|2025-03-08 13:00:00"},
        {"no_show", 15, "6|2025-03-08 13:00:00|2025-03-08 13:00:00"},
    };
    for (const auto& s : steps) {
        set_time(s.hour, 0);
        auto r = call("update_appointment_status",
                      std::string(R"({"id":"a1","status":")") + s.status + "\"}");
        ASSERT_TRUE(r) << s.status << ": " << r.error();
        EXPECT_EQ(*r, "null");
        EXPECT_EQ(text_of("SELECT status FROM appointments WHERE id = 'a1'"), s.status);
        EXPECT_EQ(visits(), s.customer) << s.status << " at " << s.hour;
    }
    // The status change leaves the appointment's own updated_at alone; the other customer too.
    EXPECT_EQ(text_of("SELECT coalesce(updated_at, 'null') FROM appointments WHERE id = 'a1'"),
              "null");
    EXPECT_EQ(count("SELECT visit_count FROM customers WHERE id = 'c2'"), 0);

    // Statuses are matched letter for letter: "Completed" with a capital is refused like any
    // unknown word.
    struct Bad {
        const char* args;
        const char* error;
    } bad[] = {
        {R"({"id":"a1","status":"Completed"})",
         "Invalid status: Completed. Must be one of: [\"pending\", \"confirmed\", "
         "\"in_progress\", \"completed\", \"cancelled\", \"no_show\"]"},
        {R"({"id":"a1","status":"done"})",
         "Invalid status: done. Must be one of: [\"pending\", \"confirmed\", \"in_progress\", "
         "\"completed\", \"cancelled\", \"no_show\"]"},
        {R"({"id":"nope","status":"completed"})", "预约不存在"},
        {R"({"id":"a1","status":null})",
         "invalid args `status` for command `update_appointment_status`: invalid type: null, "
         "expected a string"},
    };
    for (const auto& b : bad) EXPECT_EQ(call_err("update_appointment_status", b.args), b.error);
    // no_show is what the last good step left; the refused calls change neither it nor the
    // customer.
    EXPECT_EQ(text_of("SELECT status FROM appointments WHERE id = 'a1'"), "no_show");
    EXPECT_EQ(visits(), "6|2025-03-08 13:00:00|2025-03-08 13:00:00");
}

// Both calls must succeed, but only the one that finds the appointment not yet completed may add a
// visit: 4 becomes 5, not 6. That holds only if reading the old status and writing the new one
// cannot interleave with the other call.
TEST_F(Appointments, ConcurrentCompletionsCountOneVisit) {
    put_appointment("a1", "t1", "2025-03-08 09:00");
    // Holds each thread until both have arrived, to make the two calls likely to overlap.
    std::latch start(2);
    Status results[2];
    // Each thread writes its own element and the results are read after both joins, so they need
    // no lock.
    auto run = [&](int i) {
        start.arrive_and_wait();
        results[i] = appt::update_appointment_status("a1", "completed");
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_TRUE(results[0]) << results[0].error();
    EXPECT_TRUE(results[1]) << results[1].error();
    EXPECT_EQ(count("SELECT visit_count FROM customers WHERE id = 'c1'"), 5);
}

}  // namespace
}  // namespace pos::test
