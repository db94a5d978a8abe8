/*
 * Pins the exact texts with which customer records are refused when decoded from JSON, and the
 * shape in which records are written back. The first tests feed JSON straight to the decoder, as
 * objects and as arrays, and compare its message or "OK". The fixture test sends the same kinds of
 * input through the commands, where the message arrives inside an argument error, and then checks
 * that the store is unchanged. The last test covers key order and which unset fields are left out.
 * Wording, order of checks and field counts are all part of what is compared.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/customer/records.hpp"
#include "commands/order/records.hpp"
#include "customer_fixture.hpp"
#include "record_array.hpp"

namespace pos::test {
namespace {

using commands::customer::CustomerData;
using commands::customer::CustomerPhotoData;
using commands::customer::MemberLevelConfigInput;

// Returns "OK" for a successful decode and the decoder's message otherwise, so accepted and
// refused inputs can share one table. The EXPECT is about the case itself: its text has to be
// valid JSON before the decoder is asked anything.
template <class R>
std::string decode_error(const std::string& json) {
    auto v = parse_json(json);
    EXPECT_TRUE(v) << json;
    auto r = decode::decode<R>(*v);
    return r ? "OK" : r.error();
}

TEST(CustomerRecords, CustomerDataTexts) {
    // The count comes from the type, so the expected messages follow when a field is added to
    // CustomerData.
    constexpr std::size_t n = kFieldCount<CustomerData>;
    std::string one_over = array_form<CustomerData>();
    // Inserts before the closing bracket, turning "[a,b]" into "[a,b,1]", which makes an array
    // with one element too many.
    one_over.insert(one_over.size() - 1, ",1");
    // Whole numbers are accepted for f64, but 10.5 is refused for i64, and so is
    // 9223372036854775808, one above the i64 maximum. Unknown keys are skipped whatever they hold.
    // In an array the elements are checked as they are read, so "[1]" reports the wrong type of
    // its first element and not the short length.
    struct Case {
        std::string json;
        std::string result;
    } cases[] = {
        {"{}", "OK"},
        {array_form<CustomerData>(), "OK"},
        {json_array({}, n - 1),
         fmt::format("invalid length {}, expected struct CustomerData with {} elements", n - 1, n)},
        {one_over,
         fmt::format("invalid length {}, expected fewer elements in array", n + 1)},
        {R"({"tags":["VIP"]})", "invalid type: sequence, expected a string"},
        {R"({"tags":"[\"VIP\"]"})", "OK"},
        {R"({"points":10.5})", "invalid type: floating point `10.5`, expected i64"},
        {R"({"points":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"balance":100})", "OK"},
        {R"({"balance":"100"})", "invalid type: string \"100\", expected f64"},
        {R"({"balance":true})", "invalid type: boolean `true`, expected f64"},
        {R"({"preferences":{}})", "invalid type: map, expected a string"},
        // Members are looked at in key order: "birthday" sorts before "name".
        {R"({"name":1,"birthday":2})", "invalid type: integer `2`, expected a string"},
        {R"({"unknown":[1,2],"customerName":5})", "OK"},
        {"null", "invalid type: null, expected struct CustomerData"},
        {R"("x")", "invalid type: string \"x\", expected struct CustomerData"},
        {"[1]", "invalid type: integer `1`, expected a string"},
    };
    for (const auto& cs : cases)
        EXPECT_EQ(decode_error<CustomerData>(cs.json), cs.result) << cs.json;

    // The customer form's object: null keys are not given.
    auto form =
        parse_json(R"({"name":"王","phone":"138","gender":"female","birthday":"1990-01-01",)"
                   R"("member_level":"gold","notes":"","points":null,"balance":null,)"
                   R"("tags":null,"personality_tags":null,"allergy_history":null,)"
                   R"("preferred_technician":null,"preferences":null})");
    // A null and an absent key both leave the member unset, as the checks on points and avatar
    // show, while the empty notes stay a given, empty text. Code that updates a customer can tell
    // the two apart.
    auto d = decode::decode<CustomerData>(*form);
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->name, "王");
    EXPECT_EQ(d->notes, "");
    EXPECT_FALSE(d->points || d->balance || d->tags || d->avatar || d->memory_bank || d->ai_tags);
    auto b = decode::decode<CustomerData>(*parse_json(R"({"balance":100})"));
    ASSERT_TRUE(b && b->balance);
    EXPECT_EQ(*b->balance, 100.0);
}

// image_data is required, and leaving it out gives another message than sending null. The array
// form needs all 4 elements: three are refused even though the last one may be null in the object
// form.
TEST(CustomerRecords, PhotoDataTexts) {
    struct Case {
        const char* json;
        const char* result;
    } cases[] = {
        {R"({"image_data":"AAAA","source":"pc","created_by":null})", "OK"},
        {R"({"note":"x"})", "missing field `image_data`"},
        {R"({"image_data":null})", "invalid type: null, expected a string"},
        {R"({"image_data":"A","note":5})", "invalid type: integer `5`, expected a string"},
        {R"(["AAAA",null,"mobile","u1"])", "OK"},
        {R"(["AAAA",null,"mobile"])",
         "invalid length 3, expected struct CustomerPhotoData with 4 elements"},
        {R"(["AAAA",null,null,null,null])", "invalid length 5, expected fewer elements in array"},
        {"5", "invalid type: integer `5`, expected struct CustomerPhotoData"},
    };
    for (const auto& cs : cases)
        EXPECT_EQ(decode_error<CustomerPhotoData>(cs.json), cs.result) << cs.json;
}

// A wrong type is reported before a missing field: {"color":1} lacks level and label too, yet the
// message is about the integer. Missing fields are named one at a time, level before label. A
// sort_order of 1.0 is refused although it is whole, because it is written as a floating point
// number.
TEST(CustomerRecords, MemberLevelConfigInputTexts) {
    struct Case {
        const char* json;
        const char* result;
    } cases[] = {
        {"{}", "missing field `level`"},
        {R"({"level":"gold"})", "missing field `label`"},
        {R"({"label":"金"})", "missing field `level`"},
        {R"({"color":1})", "invalid type: integer `1`, expected a string"},
        {R"({"benefits":1,"level":2})", "invalid type: integer `1`, expected a string"},
        {R"({"level":"gold","label":"金","sort_order":1.0})",
         "invalid type: floating point `1.0`, expected i64"},
        {R"({"level":"gold","label":"金","sort_order":2.5})",
         "invalid type: floating point `2.5`, expected i64"},
        {R"({"level":"gold","label":"金","min_spending":3000,"discount_rate":0.95,"extra":[]})",
         "OK"},
        {R"({"level":"gold","label":"金","points_rate":"1.5"})",
         "invalid type: string \"1.5\", expected f64"},
        {R"(["gold","金",null,null,null,null,null,null,null])", "OK"},
        {R"(["gold","金"])",
         "invalid length 2, expected struct MemberLevelConfigInput with 9 elements"},
        {R"(["gold","金",null,null,null,null,null,null,null,null])",
         "invalid length 10, expected fewer elements in array"},
        {"true", "invalid type: boolean `true`, expected struct MemberLevelConfigInput"},
    };
    for (const auto& cs : cases)
        EXPECT_EQ(decode_error<MemberLevelConfigInput>(cs.json), cs.result) << cs.json;
}

// The entries wrap the same texts in the host's argument error and run nothing.
class CustomerRecordEntries : public CustomerStore {};

TEST_F(CustomerRecordEntries, DecoderTextsReachThePageInsideTheArgumentError) {
    // The array [null] gets past its first element, since null is allowed there, and then fails on
    // length 1. The expected count again comes from the type.
    const std::string one_of_many =
        fmt::format("invalid args `data` for command `create_customer`: invalid length 1, "
                    "expected struct CustomerData with {} elements",
                    kFieldCount<CustomerData>);
    // Argument names must match exactly: customer_id does not count as customerId, so that call is
    // refused like the one with no arguments. Errors inside a record name the argument that holds
    // it, data or config.
    struct Case {
        const char* command;
        const char* args;
        std::string error;
    } cases[] = {
        {"create_customer", R"({"data":null})",
         "invalid args `data` for command `create_customer`: invalid type: null, expected struct "
         "CustomerData"},
        {"create_customer", "{}",
         "invalid args `data` for command `create_customer`: command create_customer missing "
         "required key data"},
        {"create_customer", R"({"data":[null]})", one_of_many},
        {"upload_customer_photo", "{}",
         "invalid args `customerId` for command `upload_customer_photo`: command "
         "upload_customer_photo missing required key customerId"},
        {"upload_customer_photo", R"({"customer_id":"c1","data":{"image_data":"AAAA"}})",
         "invalid args `customerId` for command `upload_customer_photo`: command "
         "upload_customer_photo missing required key customerId"},
        {"upload_customer_photo", R"({"customerId":"c1","data":{"note":"x"}})",
         "invalid args `data` for command `upload_customer_photo`: missing field `image_data`"},
        {"update_member_level", R"({"config":{"level":"gold"}})",
         "invalid args `config` for command `update_member_level`: missing field `label`"},
        {"update_member_level", R"({"config":"gold"})",
         "invalid args `config` for command `update_member_level`: invalid type: string "
         "\"gold\", expected struct MemberLevelConfigInput"},
    };
    for (const auto& cs : cases) EXPECT_EQ(call_err(cs.command, cs.args), cs.error) << cs.args;
    // None of the refused calls may leave a trace: no customer, no photo row and no photo folder.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM customer_photos"), 0);
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "customer_photos"));
    // The refused update_member_level calls were aimed at "gold", so its row must still have the
    // label and sort order it had from the set-up.
    EXPECT_EQ(count("SELECT COUNT(*) FROM member_level_config WHERE level = 'gold' AND label = "
                    "'金卡会员' AND sort_order = 2"),
              1);
}

}  // namespace
}  // namespace pos::test

namespace pos::test {
namespace {

// Compares the two JSON forms of a record. OJson keeps the fields in the order they are written,
// with id first, while Json sorts them, so ai_tags comes first. Apart from the order they must
// hold the same values.
TEST(CustomerRecords, JsonValueFormSortsKeysAndKeepsOmissions) {
    commands::customer::Customer c;
    c.id = "c";
    OJson o = c;
    Json v = o;
    EXPECT_TRUE(v.dump().starts_with(R"({"ai_tags":null,"allergy_history":"","avatar":null,)"))
        << v.dump();
    EXPECT_TRUE(o.dump().starts_with(R"({"id":"c","name":"","phone":null,)")) << o.dump();
    EXPECT_EQ(v, Json::parse(o.dump()));
    // Unset fields are not all treated alike: has_signature, created_by_name and an item's
    // technician_name are left out, while customer_name is written as null. The added item gives
    // items[0] something to check.
    commands::order::OrderDetail d;
    d.items.emplace_back();
    Json dv = OJson(d);
    EXPECT_EQ(dv.size(), 4u);
    EXPECT_FALSE(dv.contains("has_signature") || dv.contains("created_by_name"));
    EXPECT_FALSE(dv["items"][0].contains("technician_name"));
    // Once set, the two optional fields appear, and they come at the end of the object, after
    // customer_name.
    d.has_signature = true;
    d.created_by_name = "管理员";
    OJson dov = d;
    EXPECT_TRUE(dov.dump().ends_with(
        R"("customer_name":null,"has_signature":true,"created_by_name":"管理员"})"))
        << dov.dump();
}

}  // namespace
}  // namespace pos::test
