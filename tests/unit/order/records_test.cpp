/*
 * Checks how a checkout request is read from JSON and how the order records are written back to
 * it. The first test sends malformed requests through the dispatcher, compares the error texts
 * word for word and takes a snapshot around each call, then checks out two unusual but valid
 * requests. The second needs no store: it fills records in memory and compares the key-ordered
 * OJson form with the sorted Json form.
 */
#include <gtest/gtest.h>

#include "commands/order/records.hpp"
#include "order_fixture.hpp"

namespace pos::test {
namespace {

using namespace commands::order;

class OrderRecords : public OrderStore {};

TEST_F(OrderRecords, ReadingTextsOfTheCheckoutRequest) {
    // One more than the largest signed 64-bit integer, so it is a valid JSON number that does not
    // fit the field.
    const std::string big = "9223372036854775808";
    // Each request stops at its first error, and the order of the checks is not that of the text:
    // a bad customer_id is reported ahead of bad items written before it. Whole numbers are
    // accepted for a price, but 2.0 is refused as a quantity. Records may also come as arrays,
    // matched by position, where both too few and too many elements are errors: a payment takes 4
    // and an order 8.
    const std::pair<std::string, std::string> cases[] = {
        {R"({})", "missing field `items`"},
        {R"({"items": []})", "missing field `payments`"},
        {R"({"customer_id": 5, "items": [], "payments": []})",
         "invalid type: integer `5`, expected a string"},
        {R"({"items": 1, "customer_id": 2, "payments": []})",
         "invalid type: integer `2`, expected a string"},
        {R"({"items": {}, "payments": []})", "invalid type: map, expected a sequence"},
        {R"({"items": [5], "payments": []})",
         "invalid type: integer `5`, expected struct CreateOrderItemData"},
        {R"({"items": [], "payments": ["cash"]})",
         "invalid type: string \"cash\", expected struct CreatePaymentData"},
        {R"({"items": [{"item_id": "p1"}], "payments": []})", "missing field `type`"},
        {R"({"items": [{"type": "product", "item_id": "p", "item_name": "n", "price": "88"}],
             "payments": []})",
         "invalid type: string \"88\", expected f64"},
        {R"({"items": [{"type": "product", "item_id": "p", "item_name": "n", "price": 1,
             "quantity": 2.0}], "payments": []})",
         "invalid type: floating point `2.0`, expected i64"},
        {R"({"items": [], "payments": [], "points_used": )" + big + "}",
         "invalid value: integer `" + big + "`, expected i64"},
        {R"({"items": [], "payments": [{"amount": 1}]})", "missing field `method`"},
        {R"({"items": [], "payments": [["cash", 100]]})",
         "invalid length 2, expected struct CreatePaymentData with 4 elements"},
        {R"({"items": [], "payments": [["cash", 100, null, null, null]]})",
         "invalid length 5, expected fewer elements in array"},
        {R"([null, [], [], null, null, null, null])",
         "invalid length 7, expected struct CreateOrderData with 8 elements"},
        {R"(null)", "invalid type: null, expected struct CreateOrderData"},
        {R"("x")", "invalid type: string \"x\", expected struct CreateOrderData"},
    };
    for (const auto& [data, text] : cases) {
        // Taken anew for each case, so a refused request that still wrote a row is pinned to its
        // own input.
        std::string before = snapshot();
        // The case is pasted into the arguments as it stands, so it must be valid JSON by itself.
        EXPECT_EQ(call_err("create_order", R"({"data": )" + data + "}"),
                  "invalid args `data` for command `create_order`: " + text)
            << data;
        EXPECT_EQ(snapshot(), before);
    }
    EXPECT_EQ(call_err("create_order", R"({"Data": {}})"),
              "invalid args `data` for command `create_order`: command create_order missing "
              "required key data");

    // Read cleanly: camelCase keys are skipped, null is absent, forms may mix.
    add_product("g1", "精华液", "product", 10, "9");
    // The second item and the payment are given by position. The prices 10 and 20 add up to the 30
    // paid in cash.
    Json d = checkout(Json::parse(R"({"customerId": "c1", "customer_id": null, "coupon_id": null,
        "items": [{"type": "product", "item_id": "g1", "item_name": "y", "price": 10},
                  ["package", "s1", "z", 20, 1, 1, null, null]],
        "payments": [["cash", 30, null, null]]})"));
    EXPECT_EQ(d["order"]["customer_id"], nullptr);
    EXPECT_EQ(d["items"].size(), 2u);
    // The array's creator is read, but the sale is booked to the PC session.
    log_in_pc("ua-desk", "NULL");
    // All 8 places are filled: the notes are the seventh and the creator the eighth. The order has
    // no items and no payments, and is still accepted.
    Json arr = checkout(Json::parse(R"([null, [], [], null, null, null, "整单", "u1"])"));
    EXPECT_EQ(arr["order"]["notes"], "整单");
    EXPECT_EQ(arr["order"]["created_by"], "ua-desk");
}

// OJson keeps keys in the order they were written, Json sorts them. Converting one to the other
// directly must give the same value as going through text.
TEST(OrderRecordForms, BothJsonFormsCarryTheSameKeysAndOmissions) {
    OrderDetail d;
    d.order.id = "o";
    d.items.emplace_back();
    d.payments.emplace_back();
    OJson o = d;
    Json v = o;
    EXPECT_EQ(v, Json::parse(o.dump()));
    // The four keys are order, items, payments and customer_name. The signature flag and the
    // creator's name are not set yet, so they are left out, while an empty customer name is
    // written as null.
    EXPECT_EQ(v.size(), 4u);
    EXPECT_FALSE(v["items"][0].contains("technician_name"));
    EXPECT_TRUE(v["items"][0]["technician_id"].is_null());
    EXPECT_TRUE(v["payments"][0]["reference_no"].is_null());
    EXPECT_TRUE(o.dump().starts_with(R"({"order":{"id":"o","order_no":"","customer_id":null,)"));
    // Once set, false is written out; only an unset flag is omitted.
    d.has_signature = false;
    d.created_by_name = "店长";
    d.items[0].technician_name = "李";
    // Both forms are copies, so they have to be built again after the record changes.
    o = d;
    v = o;
    EXPECT_TRUE(o.dump().ends_with(R"("customer_name":null,"has_signature":false,)"
                                   R"("created_by_name":"店长"})"));
    EXPECT_EQ(v, Json::parse(o.dump()));
    // Sorted, created_by_name comes first, although the ordered text above ends with it.
    EXPECT_TRUE(v.dump().starts_with(R"({"created_by_name":"店长","customer_name":null,)"));

    Coupon c;
    PackageCard p;
    PrintResult r;
    PrinterInfo i{"P", true};
    // Each pair holds the sorted and the ordered form of one record, so a single comparison serves
    // four types.
    for (auto [json, ordered] :
         {std::pair<Json, OJson>{OJson(c), c}, {OJson(p), p}, {OJson(r), r}, {OJson(i), i}})
        EXPECT_EQ(json, Json::parse(ordered.dump()));
    EXPECT_EQ(OJson(i).dump(), R"({"name":"P","is_default":true})");
    // Counted on default records: a key added, dropped or omitted when empty changes these
    // numbers.
    EXPECT_EQ(Json(OJson(c)).size(), 15u);
    EXPECT_EQ(Json(OJson(p)).size(), 13u);
}

}  // namespace
}  // namespace pos::test
