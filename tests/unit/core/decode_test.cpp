/*
 * Checks how parsed JSON values are turned into typed C++ values and which error text comes back
 * when they do not fit. The tests go from the wording used to describe a value, through single
 * values and containers, to a whole record decoded from an object or from an array. The record
 * tests share the `Booking` type and mostly go through `err_of`, which folds success and failure
 * into one string so that a table of cases can be compared directly. Error texts are compared in
 * full, so any change of wording shows up here.
 */
#include <gtest/gtest.h>

#include "core/decode.hpp"

namespace pos {
namespace {

struct Booking {
    // The two plain strings must be present in the object form. The three optional members may be
    // missing or null there, and both then decode without error.
    std::string customer_id;
    std::optional<std::string> technician_id;
    std::optional<std::int64_t> duration;
    std::string appointment_time;
    std::optional<std::string> notes;

    static constexpr std::string_view record_name = "Booking";
    // The order of this tuple is also the order of the elements in the array form: in `["c", null,
    // 90, "t", "VIP"]` the third element, 90, becomes `duration`. Moving an entry changes what the
    // array tests mean.
    static constexpr auto fields() {
        return std::tuple{decode::field("customer_id", &Booking::customer_id),
                          decode::field("technician_id", &Booking::technician_id),
                          decode::field("duration", &Booking::duration),
                          decode::field("appointment_time", &Booking::appointment_time),
                          decode::field("notes", &Booking::notes)};
    }
};

// Malformed JSON would throw in the parser before any decoding, so the cases passed here have to
// be well-formed JSON, even those expected to fail.
std::string err_of(const char* json) {
    auto r = decode::decode<Booking>(Json::parse(json));
    return r ? std::string("OK") : r.error();
}

// The kind follows how the number was written, not its value: `6e1` has an exponent, so it parses
// as floating point and is shown as `60.0`, while `5` stays an integer. Strings are shown with
// their quotes, backslashes and newlines escaped again, and containers by kind alone.
TEST(Describe, ShowsEveryKindOfValue) {
    struct Case {
        const char* json;
        const char* shown;
    } cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"5", "integer `5`"},
        {"-7", "integer `-7`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"60.0", "floating point `60.0`"},
        {"6e1", "floating point `60.0`"},
        {"20.5", "floating point `20.5`"},
        {"\"a\\\"b\\\\c\\n\"", "string \"a\\\"b\\\\c\\n\""},
        {"\"中文\"", "string \"中文\""},
        {"[1]", "sequence"},
        {"{}", "map"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode::describe(Json::parse(c.json)), c.shown) << c.json;
}

TEST(ValueDecoders, AcceptAndRejectByKind) {
    EXPECT_EQ(*decode::decode<std::string>(Json("x")), "x");
    EXPECT_EQ(decode::decode<std::string>(Json(5)).error(),
              "invalid type: integer `5`, expected a string");
    // The lowest 64-bit value must survive parsing and decoding unchanged.
    EXPECT_EQ(*decode::decode<std::int64_t>(Json::parse("-9223372036854775808")), INT64_MIN);
    // This is one above the largest signed 64-bit value. It is still an integer, so the fault is
    // "invalid value" (out of range), whereas a wrong kind gives "invalid type".
    EXPECT_EQ(decode::decode<std::int64_t>(Json::parse("9223372036854775808")).error(),
              "invalid value: integer `9223372036854775808`, expected i64");
    EXPECT_EQ(decode::decode<std::int64_t>(Json::parse("60.0")).error(),
              "invalid type: floating point `60.0`, expected i64");
    EXPECT_EQ(decode::decode<std::int64_t>(Json("20")).error(),
              "invalid type: string \"20\", expected i64");
    EXPECT_EQ(decode::decode<std::int32_t>(Json::parse("2147483648")).error(),
              "invalid value: integer `2147483648`, expected i32");
    EXPECT_EQ(decode::decode<std::int32_t>(Json::parse("-2147483649")).error(),
              "invalid value: integer `-2147483649`, expected i32");
    // The conversion goes one way: an integer is accepted where a double is wanted, but `60.0` was
    // refused above as an i64 although it has no fraction.
    EXPECT_EQ(*decode::decode<double>(Json(1)), 1.0);
    EXPECT_EQ(decode::decode<double>(Json("0.1")).error(),
              "invalid type: string \"0.1\", expected f64");
    EXPECT_EQ(decode::decode<bool>(Json(1)).error(),
              "invalid type: integer `1`, expected a boolean");
    // The error of a bad element is passed up as it is, with no index or key added. The map case
    // below does the same for a bad value.
    EXPECT_EQ((decode::decode<std::vector<std::string>>(Json::parse("[\"a\",2]")).error()),
              "invalid type: integer `2`, expected a string");
    EXPECT_EQ((decode::decode<std::vector<std::string>>(Json("a")).error()),
              "invalid type: string \"a\", expected a sequence");
    EXPECT_EQ(
        (decode::decode<std::map<std::string, std::string>>(Json::parse("{\"a\":1}")).error()),
        "invalid type: integer `1`, expected a string");
    EXPECT_EQ((decode::decode<std::map<std::string, std::string>>(Json::parse("[]")).error()),
              "invalid type: sequence, expected a map");
    // Null is a successful decode that holds an empty optional, so the result is dereferenced
    // first and the optional inside it is then asked for a value.
    EXPECT_FALSE(decode::decode<std::optional<std::string>>(Json(nullptr))->has_value());
}

TEST(RecordDecoder, ObjectForm) {
    // A value of the wrong type is reported before a missing field: `{"customer_id":5}` fails on
    // the 5 and not on the absent `appointment_time`. Missing fields are reported in the order of
    // `fields()`.
    struct Case {
        const char* json;
        const char* expected;
    } cases[] = {
        {R"({"customer_id":"c","appointment_time":"t"})", "OK"},
        {R"({"customer_id":"c","appointment_time":"t","technician_id":null,"duration":null,"notes":null})",
         "OK"},
        {R"({"customerId":"c","appointmentTime":"t"})", "missing field `customer_id`"},
        {R"({})", "missing field `customer_id`"},
        {R"({"customer_id":"c"})", "missing field `appointment_time`"},
        // Members are met in ascending key order: appointment_time sorts before customer_id.
        {R"({"customer_id":5,"appointment_time":7})",
         "invalid type: integer `7`, expected a string"},
        {R"({"customer_id":5})", "invalid type: integer `5`, expected a string"},
        {R"({"customer_id":"c","appointment_time":"t","duration":90.0})",
         "invalid type: floating point `90.0`, expected i64"},
        {R"({"customer_id":"c","appointment_time":"t","duration":"90"})",
         "invalid type: string \"90\", expected i64"},
        {R"({"customer_id":"c","appointment_time":"t","duration":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"customer_id":null,"appointment_time":"t"})", "invalid type: null, expected a string"},
        // Unknown keys are skipped whatever their value.
        {R"({"customer_id":"c","appointment_time":"t","service_items":[1,{}],"employee_id":3})",
         "OK"},
        {R"(null)", "invalid type: null, expected struct Booking"},
        {R"("x")", "invalid type: string \"x\", expected struct Booking"},
        {R"(true)", "invalid type: boolean `true`, expected struct Booking"},
    };
    for (const auto& c : cases) EXPECT_EQ(err_of(c.json), c.expected) << c.json;
}

TEST(RecordDecoder, ArrayForm) {
    // Elements are decoded from left to right and the length fault comes when they run out, so
    // `[5, null, null]` reports the 5 and not its length of 3. Unlike the object form, trailing
    // optional elements may not be left out. Too many elements give a different text from too few.
    struct Case {
        const char* json;
        const char* expected;
    } cases[] = {
        {R"(["c", null, 90, "t", "VIP"])", "OK"},
        {R"(["c", null, null])", "invalid length 3, expected struct Booking with 5 elements"},
        {R"(["c", null, null, "t", null, 1])",
         "invalid length 6, expected fewer elements in array"},
        {R"([5, null, null])", "invalid type: integer `5`, expected a string"},
        {R"([])", "invalid length 0, expected struct Booking with 5 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(err_of(c.json), c.expected) << c.json;
    // An empty string is a present value, unlike null, and a negative duration passes because the
    // decoder checks type and range of the integer type, not meaning.
    auto r = decode::decode<Booking>(Json::parse(R"(["c", "", -30, "t", "VIP"])"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r->technician_id, "");
    EXPECT_EQ(*r->duration, -30);
    EXPECT_EQ(*r->notes, "VIP");
}

// The parsed object holds one value per key, so the earlier 5, which would be a type error, is
// gone before the decoder looks at the field.
TEST(RecordDecoder, RepeatedKeyKeepsLastValue) {
    auto r = decode::decode<Booking>(
        Json::parse(R"({"customer_id":5,"customer_id":"c","appointment_time":"t"})"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->customer_id, "c");
}

}  // namespace
}  // namespace pos
