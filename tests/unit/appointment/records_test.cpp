/*
 * Checks how the JSON arguments of create_appointment and save_schedule become records, and the
 * exact text answered when they do not. Failing values go through the whole command, so the
 * command's wrapping is compared along with the decoder's text, and a row count afterwards shows
 * that nothing was stored. Accepted values are checked through the command's answer or by calling
 * the decoder directly, where absent, null and given members can be told apart. The last test
 * sends requests to the separate harness program and reads the result back from the store both
 * share.
 */
#include <gtest/gtest.h>

#include "appointment_fixture.hpp"
#include "commands/appointment/appointment.hpp"

namespace pos::test {
namespace {

namespace appt = pos::commands::appointment;

// Adds nothing to the store fixture; it gives these tests their own suite name.
class ArgumentRecords : public AppointmentStore {};

// One failing input. The wrapping around `text` differs by command, so the loops add it and the
// same struct serves both tables.
struct DecodeCase {
    const char* data;  // the value of `data`
    const char* text;  // the decoder's text inside the entry's wrapping
};

// Two orders decide which failure is reported. Bad values are met in sorted key order, but missing
// fields are named in the record's positional order: `{}` reports customer_id although
// appointment_time sorts first. In the array form a wrong element is reported before a short
// length, so `[1]` fails on its type and not on having one element. Numbers are strict as well:
// 90.0 and 6e1 are refused for an i64 though both are whole, and 9223372036854775808 is one more
// than an i64 can hold.
TEST_F(ArgumentRecords, AppointmentDataFailureTexts) {
    const DecodeCase cases[] = {
        {"{}", "missing field `customer_id`"},
        {R"({"customer_id":"c1"})", "missing field `appointment_time`"},
        {R"({"customerId":"c1","appointmentTime":"2025-03-08 10:00"})",
         "missing field `customer_id`"},
        // appointment_time sorts before customer_id, and a bad member beats a missing field.
        {R"({"customer_id":5,"appointment_time":7})",
         "invalid type: integer `7`, expected a string"},
        {R"({"customer_id":5})", "invalid type: integer `5`, expected a string"},
        {R"({"customer_id":null,"appointment_time":"2025-03-08 10:00"})",
         "invalid type: null, expected a string"},
        {R"({"customer_id":"c1","appointment_time":"2025-03-08 10:00","duration":90.0})",
         "invalid type: floating point `90.0`, expected i64"},
        {R"({"customer_id":"c1","appointment_time":"2025-03-08 10:00","duration":6e1})",
         "invalid type: floating point `60.0`, expected i64"},
        {R"({"customer_id":"c1","appointment_time":"2025-03-08 10:00","duration":"90"})",
         "invalid type: string \"90\", expected i64"},
        {R"({"customer_id":"c1","appointment_time":"2025-03-08 10:00",)"
         R"("duration":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"customer_id":"c1","appointment_time":"2025-03-08 10:00","duration":true})",
         "invalid type: boolean `true`, expected i64"},
        {R"({"customer_id":"c1","appointment_time":"2025-03-08 10:00","technician_id":["t1"]})",
         "invalid type: sequence, expected a string"},
        {R"({"customer_id":"c1","appointment_time":"2025-03-08 10:00","notes":{}})",
         "invalid type: map, expected a string"},
        {R"(["c1",null,null])",
         "invalid length 3, expected struct AppointmentData with 7 elements"},
        {R"(["c1",null,null,"2025-03-08 10:00",60,"phone","VIP",{}])",
         "invalid length 8, expected fewer elements in array"},
        {R"([1])", "invalid type: integer `1`, expected a string"},
        {"null", "invalid type: null, expected struct AppointmentData"},
        {R"("c1")", "invalid type: string \"c1\", expected struct AppointmentData"},
        {"5", "invalid type: integer `5`, expected struct AppointmentData"},
    };
    for (const auto& c : cases) {
        // The value is pasted in as raw JSON text, so number spellings such as 6e1 reach the
        // command's own parser unchanged.
        EXPECT_EQ(call_err("create_appointment", std::string("{\"data\":") + c.data + "}"),
                  std::string("invalid args `data` for command `create_appointment`: ") + c.text)
            << c.data;
    }
    // An absent `data` key has its own text, which names the command and the key instead of a
    // decoding failure. Sending the record's members at the top level, without the `data` wrapper,
    // counts as the same mistake.
    const std::string missing =
        "invalid args `data` for command `create_appointment`: command create_appointment "
        "missing required key data";
    EXPECT_EQ(call_err("create_appointment", "{}"), missing);
    EXPECT_EQ(call_err("create_appointment",
                       R"({"customer_id":"c1","appointment_time":"2025-03-08 10:00"})"),
              missing);
    // Decoding comes before any write, so after all the refused calls the table must still be
    // empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM appointments"), 0);
}

// An omitted optional member and an explicit null give the same answer: no technician, no service,
// 60 minutes, source manual and empty notes. A given 0 is not treated as missing, so the duration
// 0 comes back as 0 and not as 60. The cases share one store and book different hours.
TEST_F(ArgumentRecords, AppointmentDataAcceptedForms) {
    struct Case {
        const char* data;
        const char* answered;  // technician_id|service_id|duration|source|notes as answered
    } cases[] = {
        {R"({"customer_id":"c1","appointment_time":"2025-03-08 10:00"})", "null|null|60|manual|"},
        {R"({"customer_id":"c1","appointment_time":"2025-03-08 11:00","technician_id":null,)"
         R"("service_id":null,"duration":null,"source":null,"notes":null})",
         "null|null|60|manual|"},
        // The desktop form: every key, duration null.
        {R"({"customer_id":"c1","technician_id":"t1","service_id":"s1",)"
         R"("appointment_time":"2025-03-08 12:00","duration":null,"source":"phone","notes":""})",
         "t1|s1|60|phone|"},
        // The phone form's foreign keys are skipped, whatever their values.
        {R"({"customer_id":"c1","employee_id":"t1","service_items":[{"id":"s1"}],)"
         R"("status":"confirmed","appointment_time":"2025-03-08 13:00","duration":0,)"
         R"("notes":"电话","source":"app"})",
         "null|null|0|app|电话"},
        // Position 6 is the source, 7 the notes.
        {R"(["c1",null,null,"2025-03-08 14:00",90,"phone","VIP"])", "null|null|90|phone|VIP"},
    };
    // Writes a JSON null as the word null and a number as its digits, so a duration answered as
    // text would show its quotes and fail the comparison.
    auto show = [](const Json& v) { return v.is_null() ? std::string("null") : v.dump(); };
    for (const auto& c : cases) {
        auto a = call("create_appointment", std::string("{\"data\":") + c.data + "}");
        // Stops at the first refused case, because the lines below read the answer through `*a`.
        ASSERT_TRUE(a) << c.data << ": " << a.error();
        Json j = Json::parse(*a);
        // Joins the answered members into one text in the order given at `answered`; the two ids
        // may be null and need the check before they are read as strings.
        std::string got =
            (j["technician_id"].is_null() ? "null" : j["technician_id"].get<std::string>()) + "|" +
            (j["service_id"].is_null() ? "null" : j["service_id"].get<std::string>()) + "|" +
            show(j["duration"]) + "|" + j["source"].get<std::string>() + "|" +
            j["notes"].get<std::string>();
        EXPECT_EQ(got, c.answered) << c.data;
        // The status is not taken from the caller: the phone form sends confirmed and the new
        // appointment is still pending.
        EXPECT_EQ(j["status"], "pending");
    }
    // An empty technician text is a value: the checks run and the insert meets the schema.
    auto d = decode::decode<appt::AppointmentData>(
        Json::parse(R"({"customer_id":"c1","technician_id":"","appointment_time":"x"})"));
    ASSERT_TRUE(d);
    // The optional must hold an empty text, which is different from holding nothing; turning ""
    // into null here would skip the technician checks.
    EXPECT_EQ(d->technician_id, std::optional<std::string>(""));
}

// The same rules hold one level down. A failure inside an entry is reported with the entry's own
// text, without its index or the outer record's name. With only a date given, start_time is
// reported before end_time, which again is positional and not sorted order. An entry given as an
// array must have all six elements, with null for the optional ones, so three elements are refused
// even though the required members are there.
TEST_F(ArgumentRecords, ScheduleDataFailureTexts) {
    const DecodeCase cases[] = {
        {R"({"technician_id":"t1"})", "missing field `entries`"},
        {R"({"entries":[]})", "missing field `technician_id`"},
        {R"({"technician_id":"t1","entries":{}})", "invalid type: map, expected a sequence"},
        {R"({"technician_id":"t1","entries":null})", "invalid type: null, expected a sequence"},
        {R"({"technician_id":"t1","entries":[7]})",
         "invalid type: integer `7`, expected struct ScheduleEntryData"},
        {R"({"technician_id":"t1","entries":[{"date":"2025-03-03","start_time":"09:00",)"
         R"("end_time":"18:00"},"x"]})",
         "invalid type: string \"x\", expected struct ScheduleEntryData"},
        {R"({"technician_id":"t1","entries":[{"date":"2025-03-03","start_time":"09:00",)"
         R"("end_time":"18:00","is_available":1}]})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"technician_id":"t1","entries":[{"date":"2025-03-03","start_time":"09:00",)"
         R"("end_time":"18:00","max_appointments":8.0}]})",
         "invalid type: floating point `8.0`, expected i64"},
        {R"({"technician_id":"t1","entries":[{"date":"2025-03-03","start_time":"09:00",)"
         R"("end_time":"18:00","max_appointments":9223372036854775808}]})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"technician_id":"t1","entries":[{"date":"2025-03-03","startTime":"09:00",)"
         R"("end_time":"18:00"}]})",
         "missing field `start_time`"},
        {R"({"technician_id":"t1","entries":[{"start_time":"09:00"}]})", "missing field `date`"},
        {R"({"technician_id":"t1","entries":[{"date":5,"end_time":"18:00"}]})",
         "invalid type: integer `5`, expected a string"},
        {R"({"technician_id":"t1","entries":[{"date":5,"note":6,"start_time":"09:00",)"
         R"("end_time":"18:00"}]})",
         "invalid type: integer `5`, expected a string"},
        // entries sorts before technician_id, so the element's failure wins.
        {R"({"technician_id":9,"entries":[{"date":"2025-03-03"}]})", "missing field `start_time`"},
        {R"({"technician_id":"t1","entries":[["2025-03-03","09:00","18:00"]]})",
         "invalid length 3, expected struct ScheduleEntryData with 6 elements"},
        {R"({"technician_id":"t1","entries":[["2025-03-03","09:00","18:00",null,null,null,1]]})",
         "invalid length 7, expected fewer elements in array"},
        {R"(["t1"])", "invalid length 1, expected struct ScheduleData with 2 elements"},
        {R"(["t1",[],3])", "invalid length 3, expected fewer elements in array"},
        {"null", "invalid type: null, expected struct ScheduleData"},
        {"true", "invalid type: boolean `true`, expected struct ScheduleData"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call_err("save_schedule", std::string("{\"data\":") + c.data + "}"),
                  std::string("invalid args `data` for command `save_schedule`: ") + c.text)
            << c.data;
    }
    // One table entry holds a good entry followed by a bad one; the good one must not have been
    // saved either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM technician_schedules"), 0);
}

TEST_F(ArgumentRecords, ScheduleEntryDataOnItsOwn) {
    // Reduces the result to one text, either OK or the failure, without a command's wrapping
    // around it.
    auto entry = [](const char* json) {
        auto r = decode::decode<appt::ScheduleEntryData>(Json::parse(json));
        return r ? std::string("OK") : r.error();
    };
    EXPECT_EQ(entry("7"), "invalid type: integer `7`, expected struct ScheduleEntryData");
    // The decoder checks types and presence only. A date of "x" and an empty start time are
    // strings, so they pass at this stage.
    EXPECT_EQ(entry(R"({"date":"x","start_time":"","end_time":"00:00"})"), "OK");
    EXPECT_EQ(entry(R"(["2025-03-03","09:00","18:00",null,null,null])"), "OK");
    auto both = decode::decode<appt::ScheduleEntryData>(
        Json::parse(R"({"date":"d","start_time":"s","end_time":"e","is_available":null,)"
                    R"("max_appointments":null,"note":null})"));
    ASSERT_TRUE(both);
    // These three test the optional itself and not the value in it: an is_available that held
    // false would count as present and fail here.
    EXPECT_FALSE(both->is_available);
    EXPECT_FALSE(both->max_appointments);
    EXPECT_FALSE(both->note);
    // Both entry forms may stand in one list, since the form is chosen for each element.
    auto mixed = decode::decode<appt::ScheduleData>(
        Json::parse(R"({"technician_id":"t1","entries":[["a","b","c",false,-3,"n"],)"
                    R"({"date":"d","start_time":"s","end_time":"e","is_available":true}]})"));
    ASSERT_TRUE(mixed) << mixed.error();
    ASSERT_EQ(mixed->entries.size(), 2u);
    // A limit of -3 is a valid i64, so decoding lets it through; its range is not the decoder's
    // concern.
    EXPECT_EQ(mixed->entries[0].max_appointments, std::optional<std::int64_t>(-3));
    // Here false was sent and must be kept as a value, unlike the null above, which leaves the
    // member empty.
    EXPECT_EQ(mixed->entries[0].is_available, std::optional<bool>(false));
    EXPECT_EQ(mixed->entries[1].date, "d");
}

// The real harness binary over the same store file.
TEST_F(ArgumentRecords, ThroughTheHarness) {
    // The harness runs on the real clock: the bookings lie ahead of it.
    put_appointment("held", "t1", "2030-03-08 09:00");
    // Each line is one request and they run in order on the same store. The held booking lasts 60
    // minutes, from 09:00 to 10:00, so 09:30 collides with it while 10:00 only touches its end and
    // is accepted. A failed request must not end the run, since good and bad ones alternate.
    auto out = run_harness(
        home(), {"lines"},
        R"({"cmd":"create_appointment","args":{"data":{"customer_id":"c1","technician_id":"t1","appointment_time":"2030-03-08 09:30"}}})"
        "\n"
        R"({"cmd":"create_appointment","args":{"data":{"customer_id":"c1","technician_id":"t1","appointment_time":"2030-03-08 10:00","notes":"ok"}}})"
        "\n"
        R"({"cmd":"update_appointment_status","args":{"id":"held","status":"completed"}})"
        "\n"
        R"({"cmd":"update_appointment_status","args":{"id":"gone","status":"completed"}})"
        "\n"
        R"({"cmd":"save_schedule","args":{"data":{"technician_id":"t1","entries":[7]}}})"
        "\n");
    std::vector<Json> lines;
    std::size_t pos = 0;
    // Splits the output at newlines. For a last line without one, `nl` is npos, substr takes the
    // rest and `pos` moves to the end, which stops the loop.
    while (pos < out.size()) {
        auto nl = out.find('\n', pos);
        std::string line = out.substr(pos, nl - pos);
        // Start-up diagnostics share standard output with the answer lines.
        if (!line.empty() && line[0] == '{') lines.push_back(Json::parse(line));
        pos = nl == std::string::npos ? out.size() : nl + 1;
    }
    // The checks below index the answers by request order, so a missing or extra answer has to
    // stop the test here; the whole output is printed to show which.
    ASSERT_EQ(lines.size(), 5u) << out;
    EXPECT_EQ(lines[0]["err"],
              "时间冲突：该技师在此时段已有预约 - 预约 held (2030-03-08 09:00 - 60分钟)");
    EXPECT_EQ(lines[1]["ok"]["notes"], "ok");
    EXPECT_EQ(lines[2]["ok"], nullptr);
    EXPECT_EQ(lines[3]["err"], "预约不存在");
    EXPECT_EQ(lines[4]["err"],
              "invalid args `data` for command `save_schedule`: invalid type: integer `7`, "
              "expected struct ScheduleEntryData");
    // Read from the store itself and not from an answer, so it shows what the harness process
    // really wrote.
    EXPECT_EQ(count("SELECT visit_count FROM customers WHERE id = 'c1'"), 5);
}

}  // namespace
}  // namespace pos::test
