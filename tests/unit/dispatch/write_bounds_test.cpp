// The write commands against values outside their meaning, through the real dispatcher on a
// real store: every refused value answers a text and leaves every table (the operation log
// included) as it was; the values in range still pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "dispatch/dispatcher.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {

// What the varied field holds, which decides the values tried.
enum class Kind {
    money,      // 0 .. 100,000,000
    count,      // whole, 0 .. 100,000,000
    positive,   // whole, 1 .. 100,000,000
    points,     // whole, 0 .. 10^12
    rate,       // a share of the sale, 0 .. 1
    name,       // not blank, at most 100 characters
    text,       // at most 2,000 characters
    long_text,  // notes and contents: at most 20,000 characters
    limit,      // whole, 0 .. 1,000 (a day's appointments)
    place,      // whole, 0 .. 10,000 (a category's sort order)
    day,        // "YYYY-MM-DD", a day of the calendar
    clock,      // "HH:MM" or "HH:MM:SS"
    phone       // a mobile of 11 digits or a landline with its area code; empty passes
};

struct WriteCase {
    const char* command;
    // The arguments; the string "@" is the varied value, "$c", "$p", "$s", "$e", "$coupon",
    // "$card", "$payroll", "$appt", "$tpl" and "$post" the ids of the fixture's rows, and "$n" a
    // text no other call used.
    const char* args;
    // Picks the values from both refused_values and passing_values, so one wrong kind puts both
    // halves of the check on the wrong range.
    Kind kind;
};

// Each row varies one field and keeps the others acceptable, which the passing values prove: a
// refusal can then be put down to the varied field. A row is sent once for each value of its kind,
// so a text that should differ between calls has to be "$n" and not a literal.
const WriteCase kWrites[] = {
    {"create_customer", R"({"data":{"name":"@"}})", Kind::name},
    {"create_customer", R"({"data":{"name":"顾客","balance":"@"}})", Kind::money},
    {"create_customer", R"({"data":{"name":"顾客","points":"@"}})", Kind::points},
    {"create_customer", R"({"data":{"name":"顾客","notes":"@"}})", Kind::long_text},
    {"create_customer", R"({"data":{"name":"顾客","phone":"@"}})", Kind::phone},
    {"update_customer", R"({"id":"$c","data":{"phone":"@"}})", Kind::phone},
    {"update_customer", R"({"id":"$c","data":{"balance":"@"}})", Kind::money},
    {"update_customer", R"({"id":"$c","data":{"allergy_history":"@"}})", Kind::long_text},
    {"update_customer", R"({"id":"$c","data":{"tags":"@"}})", Kind::text},
    {"create_customer_tag", R"({"name":"@"})", Kind::name},
    {"create_customer_tag", R"({"name":"$n","color":"@"})", Kind::name},
    {"update_member_level",
     R"({"config":{"level":"normal","label":"普通会员","min_spending":"@"}})", Kind::money},
    {"update_member_level", R"({"config":{"level":"normal","label":"@"}})", Kind::name},
    {"create_appointment",
     R"({"data":{"customer_id":"$c","appointment_time":"2030-03-08 10:00","duration":"@"}})",
     Kind::positive},
    {"create_appointment",
     R"({"data":{"customer_id":"$c","appointment_time":"2030-03-09 10:00","notes":"@"}})",
     Kind::long_text},
    {"update_appointment", R"({"id":"$appt","duration":"@"})", Kind::positive},
    {"update_appointment", R"({"id":"$appt","notes":"@"})", Kind::long_text},
    {"save_schedule",
     R"({"data":{"technician_id":"$e","entries":[{"date":"2030-03-08","start_time":"09:00",)"
     R"("end_time":"18:00","note":"@"}]}})",
     Kind::long_text},
    {"save_schedule",
     R"({"data":{"technician_id":"$e","entries":[{"date":"2030-03-08","start_time":"09:00",)"
     R"("end_time":"18:00","max_appointments":"@"}]}})",
     Kind::limit},
    {"save_schedule",
     R"({"data":{"technician_id":"$e","entries":[{"date":"@","start_time":"09:00",)"
     R"("end_time":"18:00"}]}})",
     Kind::day},
    {"save_schedule",
     R"({"data":{"technician_id":"$e","entries":[{"date":"2030-03-08","start_time":"@",)"
     R"("end_time":"18:00"}]}})",
     Kind::clock},
    {"save_schedule",
     R"({"data":{"technician_id":"$e","entries":[{"date":"2030-03-08","start_time":"09:00",)"
     R"("end_time":"@"}]}})",
     Kind::clock},
    {"create_notification", R"({"title":"@","message":"内容"})", Kind::name},
    {"create_notification", R"({"title":"通知","message":"@"})", Kind::text},
    {"update_member_level", R"({"config":{"level":"@","label":"新等级"}})", Kind::name},
    {"create_coupon",
     R"({"coupon":{"name":"满减","type":"fixed","value":"@","total_count":10,)"
     R"("start_date":"2030-01-01","end_date":"2030-12-31"}})",
     Kind::money},
    {"create_coupon",
     R"({"coupon":{"name":"@","type":"fixed","value":5,"total_count":10,)"
     R"("start_date":"2030-01-01","end_date":"2030-12-31"}})",
     Kind::name},
    {"create_coupon",
     R"({"coupon":{"name":"满减","type":"fixed","value":5,"total_count":"@",)"
     R"("start_date":"2030-01-01","end_date":"2030-12-31"}})",
     Kind::count},
    {"update_coupon",
     R"({"id":"$coupon","coupon":{"name":"满减","type":"fixed","value":5,"total_count":10,)"
     R"("start_date":"2030-01-01","end_date":"2030-12-31","min_spend":"@"}})",
     Kind::money},
    {"create_package_card", R"({"card":{"name":"焕颜","price":"@"}})", Kind::money},
    {"create_package_card", R"({"card":{"name":"焕颜","price":10,"total_count":"@"}})",
     Kind::positive},
    {"create_package_card", R"({"card":{"name":"焕颜","price":10,"description":"@"}})",
     Kind::long_text},
    {"update_package_card",
     R"({"id":"$card","card":{"name":"焕颜","price":10,"original_price":"@"}})", Kind::money},
    {"create_product",
     R"({"data":{"name":"精华","category":"skincare","type":"product","price":"@"}})", Kind::money},
    {"create_product", R"({"data":{"name":"@","category":"skincare","type":"product","price":1}})",
     Kind::name},
    {"create_product",
     R"({"data":{"name":"精华","category":"skincare","type":"product","price":1,)"
     R"("low_stock_threshold":"@"}})",
     Kind::count},
    {"update_product",
     R"({"id":"$p","data":{"name":"精华","category":"skincare",)"
     R"("type":"product","price":1,"cost_price":"@"}})",
     Kind::money},
    {"stock_in", R"({"productId":"$p","quantity":"@"})", Kind::positive},
    {"stock_out", R"({"productId":"$p","quantity":1,"reason":"@"})", Kind::text},
    {"stock_adjust", R"({"productId":"$p","actualQuantity":"@"})", Kind::count},
    {"batch_stock_adjust", R"({"items":[{"product_id":"$p","actual_quantity":"@"}]})", Kind::count},
    {"set_service_consumables",
     R"({"serviceId":"$s","consumables":[{"consumable_id":"$p","quantity":"@"}]})", Kind::positive},
    {"create_category", R"({"data":{"value":"$n","label":"@"}})", Kind::name},
    {"create_category", R"({"data":{"value":"$n","label":"$n","sort_order":"@"}})", Kind::place},
    {"update_category", R"({"id":"$cat","data":{"value":"$n","label":"$n","sort_order":"@"}})",
     Kind::place},
    {"create_employee", R"({"data":{"name":"@"}})", Kind::name},
    {"create_employee", R"({"data":{"name":"小美","baseSalary":"@"}})", Kind::money},
    {"update_employee", R"({"id":"$e","data":{"name":"小美","commissionRate":"@"}})", Kind::rate},
    {"update_employee", R"({"id":"$e","data":{"name":"小美","notes":"@"}})", Kind::long_text},
    {"create_employee", R"({"data":{"name":"小丽","phone":"@"}})", Kind::phone},
    {"update_employee", R"({"id":"$e","data":{"name":"小美","phone":"@"}})", Kind::phone},
    {"update_setting", R"({"key":"store_phone","value":"@"})", Kind::phone},
    {"update_payroll", R"({"id":"$payroll","data":{"bonus":"@"}})", Kind::money},
    {"set_service_commission_rate", R"({"serviceId":"$s","commissionRate":"@"})", Kind::rate},
    {"create_order",
     R"({"data":{"items":[{"type":"product","item_id":"$p","item_name":"精华","price":0,)"
     R"("quantity":1}],"payments":[{"method":"cash","amount":0}],"notes":"@"}})",
     Kind::long_text},
    {"create_marketing_template",
     R"({"name":"@","category":"节日","industryType":"美容","content":"内容"})", Kind::name},
    {"create_marketing_template",
     R"({"name":"模板","category":"节日","industryType":"美容","content":"@"})", Kind::long_text},
    {"update_marketing_template", R"({"id":"$tpl","content":"@"})", Kind::long_text},
    {"create_marketing_scheduled", R"({"content":"@"})", Kind::long_text},
    {"update_marketing_scheduled", R"({"id":"$post","hashtags":"@"})", Kind::text},
};

// Decides which of the two base lists refused_values starts from. A new number kind has to be
// added here as well as to the switches, otherwise it would be tried with the text values.
bool numeric(Kind k) {
    return k == Kind::money || k == Kind::count || k == Kind::positive || k == Kind::points ||
           k == Kind::rate || k == Kind::limit || k == Kind::place;
}

// The values each kind refuses: wrong types, NaN and infinities, negative and huge numbers,
// 1 MiB texts, NUL and other control bytes, invalid UTF-8.
std::vector<Json> refused_values(Kind k) {
    const double inf = std::numeric_limits<double>::infinity();
    // The number kinds share a base list of values that lie outside all their ranges, and the
    // switch adds those next to each kind's own limits. -1 is below the ranges that start at 0 as
    // well as the one that starts at 1. 1e308 is finite, so it has to be caught by the upper limit
    // and not by a test for infinity.
    if (numeric(k)) {
        std::vector<Json> v = {Json("五"), Json::array(), Json(std::nan("")), Json(inf),
                               Json(-inf), Json(-1),      Json(1e308)};
        switch (k) {
            case Kind::money:
                // One hundredth above the ceiling, which a double still tells apart from
                // 100,000,000.
                v.push_back(100'000'000.01);
                break;
            case Kind::count:
            // The two kinds differ in zero alone: it passes as a count and is refused as a
            // positive.
            case Kind::positive:
                // Inside the range, so nothing but the rule for whole numbers can refuse it.
                v.push_back(2.5);
                v.push_back(100'000'001);
                // Stays an integer in the JSON value, and no double holds it exactly, so the upper
                // limit is tried on the integer form too.
                v.push_back(std::numeric_limits<std::int64_t>::max());
                if (k == Kind::positive) v.push_back(0);
                break;
            case Kind::points:
                v.push_back(2.5);
                // One above 10^12, the largest value that passes.
                v.push_back(1'000'000'000'001);
                break;
            case Kind::rate:
                // A rate is a share and not a percentage: 0.15 stands for 15 percent and 1 is the
                // whole sale, so anything above 1 is refused.
                v.push_back(1.01);
                break;
            case Kind::limit:
            case Kind::place:
                v.push_back(2.5);
                v.push_back(-5);
                // One above the ceiling of the kind at hand, since the two kinds share the rest of
                // this branch.
                v.push_back(k == Kind::limit ? 1'001 : 10'001);
                // A whole number far beyond 32 bits, unlike 1e308 which is sent as a
                // floating-point value.
                v.push_back(1'000'000'000'000'000);
                break;
            // The text kinds do not get here, as numeric(k) was true above.
            default:
                break;
        }
        return v;
    }
    // The base list for the text kinds: a number, 1,048,576 letters, a NUL, two bytes that never
    // occur in UTF-8, an escape byte and a carriage return. The string with the NUL needs its
    // length of 3 spelled out, because a plain literal would end at the NUL and leave just "a".
    // Tab and newline are missing here on purpose: passing_values sends both and expects them to
    // be taken.
    std::vector<Json> v = {Json(5),
                           Json(std::string(1 << 20, 'a')),
                           Json(std::string("a\0b", 3)),
                           Json(std::string("\xff\xfe")),
                           Json(std::string("a\x1b[31m")),
                           Json(std::string("a\rb"))};
    if (k == Kind::name) {
        // U+3000 is the full-width space, so a name counts as blank even when its spaces are not
        // all ASCII.
        v.push_back(Json("  \u3000 "));
        // 303 characters in 303 bytes. The longest passing name has 100 characters in 300 bytes,
        // so this one is too long by either measure.
        v.push_back(Json(std::string(101 * 3, 'x')));
    }
    // One character over the limit; passing_values sends exactly 2,000.
    if (k == Kind::text) v.push_back(Json(std::string(2001, 'x')));
    if (k == Kind::long_text) v.push_back(Json(std::string(20'001, 'x')));
    // Both the shape and the calendar are tried: "2030-3-8" lacks its zeros, while "2030-02-30"
    // has the right shape but names no day. A time after the date is refused as well, and so is
    // the empty string.
    if (k == Kind::day)
        for (const char* d : {"", " ", "2030-3-8", "2030-02-30", "2030-03-08 10:00", "08/03/2030"})
            v.push_back(Json(d));
    // "24:00" is refused although "23:59:59" passes, so the end of a day cannot be written as hour
    // 24. The hour needs two digits, seconds take no fraction, and a trailing space is not trimmed
    // away.
    if (k == Kind::clock)
        for (const char* t : {"", " ", "9:00", "24:00", "09:60", "09:00:00.5", "0900", "09:00 "})
            v.push_back(Json(t));
    // What the walk typed (a 7-digit staff phone, "abc-123" at onboarding) and its neighbours.
    if (k == Kind::phone)
        for (const char* t : {"abc-123", "1234567", "12812345678", "1381234567", "138 1234 5678",
                              "+8613812345678", "0571-8888", " 13812345678"})
            v.push_back(Json(t));
    return v;
}

// Values in range, the edges included.
std::vector<Json> passing_values(Kind k) {
    // A kind without a case would fall through to the empty list at the end, and the loop over the
    // passing values would then try nothing for it without failing.
    switch (k) {
        case Kind::money:
            // Both edges of the range, and a fraction, which money allows and the whole-number
            // kinds do not.
            return {Json(0), Json(12.5), Json(100'000'000)};
        case Kind::count:
            // 7 comes after 0, so the last count sent to the stock rows is not zero when the
            // create_order row sells the same product further down the table.
            return {Json(0), Json(7)};
        case Kind::positive:
            return {Json(1), Json(30)};
        case Kind::points:
            return {Json(0), Json(1'000'000'000'000)};
        case Kind::rate:
            return {Json(0), Json(0.15), Json(1)};
        case Kind::name: {
            // Each of these characters takes three bytes in UTF-8, so the name is 300 bytes long.
            // It passes only if the limit of 100 is counted in characters.
            std::string hundred;
            for (int i = 0; i < 100; ++i) hundred += "名";
            return {Json("王丽"), Json(hundred)};
        }
        case Kind::text:
            // Tab and newline are the control characters a text may hold, and 2,000 characters is
            // exactly the limit.
            return {Json("正常\t文本\n两行"), Json(std::string(2000, 'x'))};
        case Kind::long_text:
            return {Json("备注\n第二行"), Json(std::string(20'000, 'x'))};
        case Kind::limit:
            return {Json(0), Json(8), Json(1'000)};
        case Kind::place:
            return {Json(0), Json(10'000)};
        case Kind::day:
            // 2032 is a leap year, so its 29 February has to pass while 30 February is refused.
            return {Json("2030-03-08"), Json("2032-02-29")};
        case Kind::clock:
            return {Json("09:00"), Json("23:59:59"), Json("00:00")};
        // The empty string passes here, which is why refused_values leaves it out for phones. The
        // landlines are tried with and without a hyphen after the area code, and the second one
        // has an extension.
        case Kind::phone:
            return {Json("13812345678"), Json("0571-88886666"), Json("01012345678-801"), Json("")};
    }
    return {};
}

// Fills the store with one row of each sort the templates refer to, using the commands themselves,
// and keeps the ids under their placeholder names. fill() then turns a template into arguments,
// send() runs the call and whole_store() shows whether it left a trace. The test framework builds
// a new object for each test, so ids_ and fresh_ start over each time.
class WriteBounds : public StoreFixture {
  protected:
    void SetUp() override {
        // Has to come first: the commands below run on what the base class prepares.
        StoreFixture::SetUp();
        ids_["$c"] = call_ok("create_customer", R"({"data":{"name":"王丽"}})")["id"];
        // Stock starts at 100 so that the stock_out row and the orders have units to take.
        ids_["$p"] = call_ok("create_product", R"({"data":{"name":"精华","category":"skincare",)"
                                               R"("type":"product","price":10,)"
                                               R"("stock_quantity":100}})")["id"];
        ids_["$s"] = call_ok("create_product", R"({"data":{"name":"护理","category":"facial",)"
                                               R"("type":"service","price":100,)"
                                               R"("duration":60}})")["id"];
        ids_["$e"] = call_ok("create_employee", R"({"data":{"name":"小美"}})")["id"];
        ids_["$coupon"] =
            call_ok("create_coupon", R"({"coupon":{"name":"满减","type":"fixed","value":5,)"
                                     R"("total_count":10,"start_date":"2030-01-01",)"
                                     R"("end_date":"2030-12-31"}})")["id"];
        ids_["$card"] =
            call_ok("create_package_card", R"({"card":{"name":"焕颜","price":10}})")["id"];
        // Needs the customer's id from above. The day, 1 March, is kept apart from 8 and 9 March,
        // which the templates use for their own appointments.
        ids_["$appt"] =
            call_ok("create_appointment", R"({"data":{"customer_id":")" + ids_["$c"] +
                                              R"(","appointment_time":"2030-03-01 10:00"}})")["id"];
        // This command and create_marketing_scheduled answer the id itself and not an object, so
        // there is no ["id"] to take.
        ids_["$tpl"] = call_ok("create_marketing_template",
                               R"({"name":"模板","category":"节日","industryType":"美容",)"
                               R"("content":"内容"})");
        ids_["$post"] = call_ok("create_marketing_scheduled", R"({"content":"内容"})");
        // "bounds" cannot clash with a "$n" text, as those are the letter n followed by a number.
        ids_["$cat"] =
            call_ok("create_category", R"({"data":{"value":"bounds","label":"界"}})")["id"];
        // Comes after the employee has been created, so that the month has someone to pay.
        auto payrolls = call_ok("generate_payroll", R"({"month":"2030-03"})");
        // Indexing an empty array would yield null, and turning that into a string throws. A fatal
        // failure here also keeps the test body from running.
        ASSERT_FALSE(payrolls.empty());
        ids_["$payroll"] = payrolls[0]["id"];
    }

    // The template with "@" replaced by the value and the ids filled in.
    Json fill(const Json& t, const Json& value) {
        // Only a string that equals a placeholder as a whole is replaced, so "@" inside a longer
        // text stays. The value goes in as JSON and not as text, which is how a quoted "@" can
        // become a number, an array or NaN.
        if (t.is_string()) {
            const std::string& s = t.get_ref<const std::string&>();
            if (s == "@") return value;
            // Counts up at each occurrence and not once per call: a template with two "$n" gets n1
            // and n2 the first time, then n3 and n4.
            if (s == "$n") return "n" + std::to_string(++fresh_);
            // A placeholder missing from ids_ is no error here. The string is sent as it stands,
            // so a misspelt one reaches the command as a literal id.
            if (auto it = ids_.find(s); it != ids_.end()) return it->second;
            return t;
        }
        // Works on a copy, because the caller fills the same parsed template again for the next
        // value. Numbers, booleans and null pass through unchanged.
        Json out = t;
        if (t.is_object())
            for (auto& [k, v] : out.items()) v = fill(t[k], value);
        if (t.is_array())
            for (std::size_t i = 0; i < t.size(); ++i) out[i] = fill(t[i], value);
        return out;
    }

    // Sent as a value, not as text: a JSON text cannot hold NaN or invalid UTF-8.
    dispatch::AnswerText send(const std::string& name, Json args) {
        // The answer tests as true when the command went through; the text of a refusal is read
        // from error(), and only after that test.
        dispatch::Call c;
        c.name = name;
        c.args = std::move(args);
        c.app = &app_;
        return dispatch::dispatch_blocking(std::move(c));
    }

    // Every row of every table, the operation log included.
    std::string whole_store() {
        // The table names are read from the database each time, so a table added later is compared
        // without a change here. SQLite's own tables, virtual ones and those declared WITHOUT
        // ROWID are left out of the comparison. The ORDER BY gives two snapshots the same table
        // order, without which equal stores could compare as different.
        auto c = conn();
        auto tables = c.query_list(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
            "AND sql NOT LIKE 'CREATE VIRTUAL%' AND sql NOT LIKE '%WITHOUT ROWID%' ORDER BY name",
            {}, [](const db::Row& r) { return r.text(0); });
        // A failed query is recorded as a test failure, and the empty list below avoids reading a
        // result that is not there.
        EXPECT_TRUE(tables);
        return snapshot(tables ? *tables : std::vector<std::string>{});
    }

    // The keys keep their dollar sign, exactly as the templates spell them.
    std::map<std::string, std::string> ids_;
    int fresh_ = 0;
};

// Makes a value fit for a failure message. The replace handler is needed because dump() would
// otherwise throw on the invalid UTF-8 values, and NaN and the infinities come out as null. Text
// beyond 40 bytes is cut and its full length added: the 1 MiB string shows as 40 bytes followed by
// (1048578), which is its 1,048,576 letters and two quotes.
std::string shown(const Json& v) {
    std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    return s.size() > 40 ? s.substr(0, 40) + "…(" + std::to_string(s.size()) + ")" : s;
}

TEST_F(WriteBounds, EveryWriteRefusesValuesOutsideItsMeaningAndChangesNothing) {
    for (const auto& w : kWrites) {
        const Json tmpl = Json::parse(w.args);
        for (const Json& bad : refused_values(w.kind)) {
            // Taken again for each value, since the passing writes of earlier rows have changed
            // the store by now.
            const std::string before = whole_store();
            auto r = send(w.command, fill(tmpl, bad));
            // Fatal, because the next line reads error(), which only a refusal has. The first bad
            // value that is taken therefore ends the whole table.
            ASSERT_FALSE(r) << w.command << " " << w.args << " took " << shown(bad);
            EXPECT_FALSE(r.error().empty()) << w.command;
            EXPECT_EQ(whole_store(), before) << w.command << " " << w.args << " " << shown(bad);
        }
        // These writes are kept, and all rows run on one store, so a row sees what the passing
        // values before it left behind. They go after the refusals, and a failure here does not
        // stop the remaining rows.
        for (const Json& good : passing_values(w.kind)) {
            auto r = send(w.command, fill(tmpl, good));
            EXPECT_TRUE(r) << w.command << " " << w.args << " " << shown(good) << ": "
                           << (r ? "" : r.error());
        }
    }
}

// Goes beyond the table test by fixing the exact message. One field can have several: a price of
// -1 and a price of 1e9 are refused with different texts, and so are durations of -15 and
// 100,000,001, which shows which of the checks answered.
TEST_F(WriteBounds, RefusalsNameTheField) {
    struct Case {
        const char* command;
        const char* args;
        // Held as JSON so that each row keeps the type it is written in: -1 is an integer, 1e308 a
        // floating-point number and " " a string.
        Json value;
        const char* error;
    } cases[] = {
        {"create_customer", R"({"data":{"name":"@"}})", " ", "姓名无效"},
        {"create_customer", R"({"data":{"name":"顾客","balance":"@"}})", 1e308, "余额无效"},
        {"create_customer", R"({"data":{"name":"顾客","notes":"@"}})", std::string("a\0", 2),
         "字段值无效: notes"},
        {"create_package_card", R"({"card":{"name":"焕颜","price":"@"}})", -1, "售价不能为负数"},
        {"create_package_card", R"({"card":{"name":"焕颜","price":"@"}})", 1e9, "售价无效"},
        {"stock_in", R"({"productId":"$p","quantity":"@"})", 100'000'001, "数量无效"},
        {"create_appointment",
         R"({"data":{"customer_id":"$c","appointment_time":"2030-03-08 10:00","duration":"@"}})",
         -15, "时长无效"},
        {"create_appointment",
         R"({"data":{"customer_id":"$c","appointment_time":"2030-03-08 10:00","duration":"@"}})",
         100'000'001, "预约时长超出可用范围: 100000001 分钟"},
        {"update_appointment", R"({"id":"$appt","duration":"@"})", 0, "时长无效"},
        {"save_schedule",
         R"({"data":{"technician_id":"$e","entries":[{"date":"2030-03-08","start_time":"09:00",)"
         R"("end_time":"18:00","max_appointments":"@"}]}})",
         -5, "预约上限无效"},
        {"save_schedule",
         R"({"data":{"technician_id":"$e","entries":[{"date":"2030-03-08","start_time":"09:00",)"
         R"("end_time":"18:00","max_appointments":"@"}]}})",
         1'000'000'000'000'000, "预约上限无效"},
        {"save_schedule",
         R"({"data":{"technician_id":"$e","entries":[{"date":"@","start_time":"09:00",)"
         R"("end_time":"18:00"}]}})",
         "", "排班日期无效"},
        {"save_schedule",
         R"({"data":{"technician_id":"$e","entries":[{"date":"2030-03-08","start_time":"@",)"
         R"("end_time":"18:00"}]}})",
         "", "开始时间无效"},
        {"create_category", R"({"data":{"value":"$n","label":"$n","sort_order":"@"}})", -5,
         "排序值无效"},
        {"update_category", R"({"id":"$cat","data":{"value":"$n","label":"$n","sort_order":"@"}})",
         1'000'000'000'000'000, "排序值无效"},
        {"create_customer_tag", R"({"name":"$n","color":"@"})", "", "颜色无效"},
        {"create_customer_tag", R"({"name":"$n","color":"@"})", " ", "颜色无效"},
        {"create_customer", R"({"data":{"name":"顾客","phone":"@"}})", "abc-123",
         "电话号码无效，请填写11位手机号或带区号的固定电话"},
        {"update_employee", R"({"id":"$e","data":{"name":"小美","phone":"@"}})", "1234567",
         "电话号码无效，请填写11位手机号或带区号的固定电话"},
        {"update_setting", R"({"key":"store_phone","value":"@"})", "abc-123",
         "电话号码无效，请填写11位手机号或带区号的固定电话"},
        {"create_notification", R"({"title":"@","message":"内容"})", "", "通知标题无效"},
        {"create_notification", R"({"title":"通知","message":"@"})", std::string(1 << 20, 'a'),
         "通知内容无效"},
        {"create_notification", R"({"title":"通知","message":"@"})", std::string("a\0b", 3),
         "通知内容无效"},
        // An empty key would add a sixth level.
        {"update_member_level", R"({"config":{"level":"@","label":"新等级"}})", "", "等级标识无效"},
        // Without a session the password rule is not told: nobody is logged in on this PC.
        {"pc_change_password", R"({"oldPassword":"x","newPassword":"@"})", "", "未登录"},
        {"pc_change_password", R"({"oldPassword":"x","newPassword":"@"})", "12345", "未登录"},
        {"onboarding_change_password", R"({"newPassword":"@"})", "", "未登录"},
        // A discount of 0 or less is ignored by the sale; one above any price is refused.
        {"create_order",
         R"({"data":{"items":[{"type":"product","item_id":"$p","item_name":"精华","price":0}],)"
         R"("payments":[{"method":"cash","amount":0}],"discount_amount":"@"}})",
         1e9, "优惠金额无效"},
        {"update_payroll", R"({"id":"$payroll","data":{"bonus":"@"}})",
         std::numeric_limits<double>::infinity(), "字段值无效: bonus"},
    };
    for (const auto& c : cases) {
        const std::string before = whole_store();
        auto r = send(c.command, fill(Json::parse(c.args), c.value));
        ASSERT_FALSE(r) << c.command << " " << shown(c.value);
        // The full text is compared, so rewording a message means changing its row here.
        EXPECT_EQ(r.error(), c.error) << c.command << " " << shown(c.value);
        EXPECT_EQ(whole_store(), before) << c.command << " " << shown(c.value);
    }
}

// The phone rule holds for writes: phones stored before it still read, and a write that leaves
// the phone out keeps them.
TEST_F(WriteBounds, PhonesStoredBeforeTheRuleStillReadAndOtherFieldsStillSave) {
    {
        // Written straight into the tables, because the commands would refuse these phones: both
        // values are among those refused_values tries. The block ends the use of this connection
        // before the commands run.
        auto c = conn();
        ASSERT_TRUE(
            c.execute("UPDATE customers SET phone = 'abc-123' WHERE id = ?1", {ids_["$c"]}));
        ASSERT_TRUE(
            c.execute("UPDATE employees SET phone = '1234567' WHERE id = ?1", {ids_["$e"]}));
        // An UPDATE that matches no row succeeds too, so it is the read of get_settings below that
        // proves the row was there and changed.
        ASSERT_TRUE(c.exec("UPDATE settings SET value = 'abc-123' WHERE key = 'store_phone'"));
    }
    EXPECT_EQ(call_ok("get_customer", R"({"id":")" + ids_["$c"] + R"("})")["phone"], "abc-123");
    Json staff = call_ok("get_employees");
    // Takes the list either as the answer itself or from under "data".
    if (staff.is_object()) staff = staff["data"];
    const auto held = std::find_if(staff.begin(), staff.end(),
                                   [&](const Json& e) { return e["id"] == ids_["$e"]; });
    // Fatal, since held is dereferenced next.
    ASSERT_NE(held, staff.end());
    EXPECT_EQ((*held)["phone"], "1234567");
    EXPECT_EQ(call_ok("get_settings")["store_phone"], "abc-123");
    // The new data names only the notes, and the answer must still carry the old phone: the rule
    // is applied to a phone that is sent, not to the one already stored.
    EXPECT_EQ(call_ok("update_customer",
                      R"({"id":")" + ids_["$c"] + R"(","data":{"notes":"新"}})")["phone"],
              "abc-123");
    EXPECT_EQ(call_ok("update_employee", R"({"id":")" + ids_["$e"] +
                                             R"(","data":{"name":"小美","notes":"新"}})")["phone"],
              "1234567");
    // The stored store_phone is still one the rule refuses at this point, and saving a different
    // key has to work all the same.
    EXPECT_TRUE(send("update_setting", Json{{"key", "store_name"}, {"value", "美丽小屋"}}));
}

TEST_F(WriteBounds, AnUnknownCustomerIsRefusedWithoutALogRow) {
    // The snapshot covers the operation log, so a log row written before the customer is looked up
    // would show as a difference.
    const std::string before = whole_store();
    EXPECT_EQ(call_err("update_customer", R"({"id":"nobody","data":{"notes":"x"}})"),
              "Customer not found: Query returned no rows");
    EXPECT_EQ(whole_store(), before);
}

// A stored rate from before the checks (or written by hand) still earns whole points within
// 0..10^12, and the column stays INTEGER.
TEST_F(WriteBounds, PointsStayWholeAndWithinTheirCeilingWhateverTheStoredRate) {
    struct Case {
        // Bound as text, which lets "abc" be stored as a rate just like a number.
        const char* rate;
        const char* start;
        // The balance after one sale of 100. At a rate of 1.5 the sale earns 150 on top of 3,
        // which makes 153. At 1e308 the product of rate and amount is beyond the largest double,
        // and the balance still has to end at exactly 10^12. From 999,999,999,999 there is room
        // for a single point.
        std::int64_t points;
    } cases[] = {
        {"-5", "0", 0},
        {"1e308", "0", 1'000'000'000'000},
        {"1e308", "999999999999", 1'000'000'000'000},
        {"1.5", "3", 3 + 150},
        {"abc", "0", 0},  // reads as a rate of 0
    };
    // The rate and the starting points are both set anew for each case, so the result of one sale
    // does not carry into the next.
    for (const auto& c : cases) {
        exec("UPDATE settings SET value = ?1 WHERE key = 'points_rate'", {c.rate});
        exec("UPDATE customers SET points = CAST(?1 AS INTEGER) WHERE id = ?2",
             {c.start, ids_["$c"]});
        // The product is stored with a price of 10 but the order line says 100, and the expected
        // points follow the 100.
        call_ok("create_order", R"({"data":{"customer_id":")" + ids_["$c"] +
                                    R"(","items":[{"type":"product","item_id":")" + ids_["$p"] +
                                    R"(","item_name":"精华","price":100}],)"
                                    R"("payments":[{"method":"cash","amount":100}]}})");
        // SQLite lets an INTEGER column hold a floating-point value when it cannot be turned into
        // a whole number without loss, so the stored type is asked for separately from the amount.
        EXPECT_EQ(text_of("SELECT typeof(points) FROM customers WHERE id = ?1", {ids_["$c"]}),
                  "integer")
            << c.rate;
        EXPECT_EQ(count("SELECT points FROM customers WHERE id = ?1", {ids_["$c"]}), c.points)
            << c.rate << " from " << c.start;
    }
}

}  // namespace
}  // namespace pos::test
