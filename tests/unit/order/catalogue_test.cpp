/*
 * Tests the coupon and package card commands from the outside: JSON arguments go in by command
 * name, and the returned JSON or error text is compared. The fixtures build on OrderStore, whose
 * helpers also run SQL directly and set the clock, which expected timestamps show starting at
 * 2026-03-10 10:00:00. Around refused commands the tests take a snapshot of the tables and compare
 * it afterwards, to show that nothing was written. Failed deletions are provoked with a temporary
 * trigger that aborts them.
 */
#include <gtest/gtest.h>

#include <set>

#include "order_fixture.hpp"

namespace pos::test {
namespace {

class Coupons : public OrderStore {
  protected:
    // A complete valid coupon whose dates enclose the test clock's day. Keys in extra replace the
    // defaults one by one, so a test names just the field it is about.
    static Json input(Json extra = Json::object()) {
        Json c{{"name", "春季券"},
               {"type", "fixed"},
               {"value", 10},
               {"total_count", 5},
               {"start_date", "2026-03-01"},
               {"end_date", "2026-03-31"}};
        // A null in extra is stored as an explicit null and does not remove the key. The update
        // test relies on this, because null and left out mean different things there.
        for (auto& [k, v] : extra.items()) c[k] = v;
        return c;
    }
    Json create(Json extra = Json::object()) {
        return call_ok("create_coupon", Json{{"coupon", input(std::move(extra))}}.dump());
    }
};

TEST_F(Coupons, CreateAppliesDefaultsAndListsNewestFirst) {
    // The input tries to set used_count and id. Both are ignored: the count starts at 0 and the
    // store makes its own id.
    Json c = create({{"used_count", 7}, {"id", "mine"}});
    // The raw text is compared because parsing would hide the key order and the number format,
    // such as 10 coming back as 10.0. The search starts after the id, which differs on each run.
    auto text = call("create_coupon", Json{{"coupon", input()}}.dump());
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with(R"({"id":")"));
    EXPECT_NE(text->find(R"(,"name":"春季券","type":"fixed","value":10.0,"min_spend":0.0,)"
                         R"("max_discount":null,"applicable_services":"[]",)"
                         R"("applicable_products":"[]","total_count":5,"used_count":0,)"
                         R"("per_customer_limit":1,"start_date":"2026-03-01",)"
                         R"("end_date":"2026-03-31","is_active":true,)"
                         R"("created_at":"2026-03-10 10:00:00"})"),
              std::string::npos)
        << *text;
    EXPECT_EQ(c["used_count"], 0);
    EXPECT_NE(c["id"], "mine");
    // 36 characters is the length of a UUID written with hyphens.
    EXPECT_EQ(c["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(call_ok("list_coupons").size(), 2u);
    // The first two coupons share one creation time. Moving the clock on an hour makes the third
    // the clear newest, so its place at the head of the list is certain.
    fix_now("2026-03-10 11:00:00");
    Json newer = create({{"value", 15}, {"type", "percentage"}, {"is_active", false}});
    Json list = call_ok("list_coupons");
    EXPECT_EQ(list[0]["id"], newer["id"]);
    EXPECT_EQ(list[0]["is_active"], false);
    EXPECT_EQ(list[0]["value"], 15.0);

    // The type "discount" gets past argument reading and is refused by the table's own CHECK, so
    // the error carries the command's prefix and the database text.
    std::string before = snapshot({"coupons"});
    EXPECT_TRUE(
        call_err("create_coupon", Json{{"coupon", input({{"type", "discount"}})}}.dump())
            .starts_with("Failed to create coupon: 数据库约束检查失败：CHECK constraint failed"));
    EXPECT_EQ(snapshot({"coupons"}), before);
}

TEST_F(Coupons, ReadingTextsOfTheInput) {
    // Wrong value types come first, then a missing field, then the array form with 10 and 13
    // elements where 12 are expected, and last a value that is neither object nor array. Each text
    // must match exactly.
    const std::pair<Json, std::string> cases[] = {
        {input({{"total_count", 2.5}}), "invalid type: floating point `2.5`, expected i64"},
        {input({{"value", "10"}}), "invalid type: string \"10\", expected f64"},
        {input({{"is_active", 1}}), "invalid type: integer `1`, expected a boolean"},
        {Json{{"name", "x"}}, "missing field `type`"},
        {Json::array({"n", "fixed", 10, nullptr, nullptr, nullptr, nullptr, 5, nullptr, "a"}),
         "invalid length 10, expected struct CouponInput with 12 elements"},
        {Json::array({"n", "fixed", 10, nullptr, nullptr, nullptr, nullptr, 5, nullptr, "a", "b",
                      nullptr, 1}),
         "invalid length 13, expected fewer elements in array"},
        {Json("x"), "invalid type: string \"x\", expected struct CouponInput"},
    };
    for (const auto& [coupon, text] : cases)
        EXPECT_EQ(call_err("create_coupon", Json{{"coupon", coupon}}.dump()),
                  "invalid args `coupon` for command `create_coupon`: " + text);
    // Leaving out the whole argument has its own wording, different from a missing field inside
    // it.
    EXPECT_EQ(call_err("create_coupon", "{}"),
              "invalid args `coupon` for command `create_coupon`: command create_coupon missing "
              "required key coupon");
    // The array form assigns by position: the 5th element is max_discount and the 9th
    // per_customer_limit. A null last element gives the default, so is_active becomes true. The
    // dates "a" and "b" are accepted as plain text.
    Json arr =
        call_ok("create_coupon", Json{{"coupon", Json::array({"n", "gift", 10, nullptr, 3, nullptr,
                                                              nullptr, 5, 2, "a", "b", nullptr})}}
                                     .dump());
    EXPECT_EQ(arr["max_discount"], 3.0);
    EXPECT_EQ(arr["per_customer_limit"], 2);
    EXPECT_EQ(arr["is_active"], true);
    // Just the array call above wrote a row, so the refused calls left nothing behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM coupons"), 1);
}

TEST_F(Coupons, UpdateKeepsWhatTheInputLeavesOut) {
    // The optional fields get values unlike their defaults, for instance a limit of 3 where the
    // default is 1. Otherwise a kept value could not be told from a reset one.
    Json c = create({{"max_discount", 30},
                     {"applicable_services", "[\"s1\"]"},
                     {"per_customer_limit", 3},
                     {"is_active", false},
                     {"min_spend", 50}});
    std::string id = c["id"];
    // Input cannot set used_count, so SQL sets it, and both updates below must leave the 4 alone.
    sql("UPDATE coupons SET used_count = 4 WHERE id = '" + id + "'");
    // Left out: kept. Given as null: the default.
    Json r = call_ok(
        "update_coupon",
        Json{{"id", id}, {"coupon", input({{"name", "新名"}, {"max_discount", nullptr}})}}.dump());
    EXPECT_TRUE(r.is_null());
    // The update returns null, so the result has to be read back through the list.
    Json got = call_ok("list_coupons")[0];
    EXPECT_EQ(got["name"], "新名");
    EXPECT_EQ(got["max_discount"], nullptr);
    EXPECT_EQ(got["applicable_services"], "[\"s1\"]");
    EXPECT_EQ(got["per_customer_limit"], 3);
    EXPECT_EQ(got["is_active"], false);
    EXPECT_EQ(got["min_spend"], 50.0);
    EXPECT_EQ(got["used_count"], 4);
    EXPECT_EQ(got["created_at"], c["created_at"]);
    // The array form writes every field.
    call_ok("update_coupon",
            Json{{"id", id},
                 {"coupon", Json::array({"n", "fixed", 1, nullptr, nullptr, nullptr, nullptr, 9,
                                         nullptr, "a", "b", nullptr})}}
                .dump());
    // An array cannot leave out a field, so its nulls reset what the object form kept: services to
    // "[]", the limit from 3 to 1, min_spend from 50 to 0.
    got = call_ok("list_coupons")[0];
    EXPECT_EQ(got["applicable_services"], "[]");
    EXPECT_EQ(got["per_customer_limit"], 1);
    EXPECT_EQ(got["is_active"], true);
    EXPECT_EQ(got["min_spend"], 0.0);
    EXPECT_EQ(got["used_count"], 4);

    // Taken before both calls, so the final comparison covers an unknown id, which succeeds
    // without effect, and a type that the CHECK refuses.
    std::string before = snapshot({"coupons"});
    EXPECT_TRUE(call("update_coupon", Json{{"id", "nope"}, {"coupon", input()}}.dump()));
    EXPECT_TRUE(
        call_err("update_coupon", Json{{"id", id}, {"coupon", input({{"type", "x"}})}}.dump())
            .starts_with("Failed to update coupon: 数据库约束检查失败：CHECK constraint failed"));
    EXPECT_EQ(snapshot({"coupons"}), before);
}

// Both commands must apply the same limits with the same messages. The single coupon made first
// serves as the update target.
TEST_F(Coupons, BoundsRefuseAndChangeNothing) {
    Json c = create();
    std::string id = c["id"];
    // Each entry breaks one limit on an otherwise valid coupon. A percentage must lie from 1 to
    // 99, so 100 and 0.5 are refused, while other types just must not be negative. total_count may
    // be 0, but per_customer_limit starts at 1.
    const std::pair<Json, const char*> cases[] = {
        {{{"type", "percentage"}, {"value", 120}}, "折扣券的优惠值须在1到99之间"},
        {{{"type", "percentage"}, {"value", 100}}, "折扣券的优惠值须在1到99之间"},
        {{{"type", "percentage"}, {"value", 0.5}}, "折扣券的优惠值须在1到99之间"},
        {{{"type", "percentage"}, {"value", -10}}, "折扣券的优惠值须在1到99之间"},
        {{{"type", "fixed"}, {"value", -1}}, "优惠值不能为负数"},
        {{{"type", "gift"}, {"value", -0.01}}, "优惠值不能为负数"},
        {{{"min_spend", -100}}, "最低消费不能为负数"},
        {{{"max_discount", -5}}, "最大优惠额不能为负数"},
        {{{"total_count", -1}}, "发放总量不能为负数"},
        {{{"per_customer_limit", 0}}, "每人限领至少为1"},
        {{{"per_customer_limit", -2}}, "每人限领至少为1"},
    };
    std::string before = snapshot({"coupons"});
    for (const auto& [extra, error] : cases) {
        // Adds the case's JSON to a failure message, since the same lines run for each entry.
        SCOPED_TRACE(extra.dump());
        EXPECT_EQ(call_err("create_coupon", Json{{"coupon", input(extra)}}.dump()), error);
        EXPECT_EQ(call_err("update_coupon", Json{{"id", id}, {"coupon", input(extra)}}.dump()),
                  error);
    }
    EXPECT_EQ(snapshot({"coupons"}), before);
    // The edges are taken; 0 keeps its meanings (no threshold, no cap, none left).
    for (const Json& extra :
         {Json{{"type", "percentage"}, {"value", 1}}, Json{{"type", "percentage"}, {"value", 99}},
          Json{{"type", "percentage"}, {"value", 8.5}, {"max_discount", 0}},
          Json{{"type", "fixed"}, {"value", 0}, {"min_spend", 0}, {"total_count", 0}}}) {
        SCOPED_TRACE(extra.dump());
        // The input holds integers in places while the store returns floating point, so both sides
        // are compared as double.
        EXPECT_EQ(create(extra)["value"], extra["value"].get<double>());
        EXPECT_TRUE(
            call_ok("update_coupon", Json{{"id", id}, {"coupon", input(extra)}}.dump()).is_null());
    }
}

TEST_F(Coupons, AvailableToday) {
    add_customer("c1", "王丽");
    add_customer("c2", "张敏");
    struct Case {
        std::string id, extra;
        bool available;
    };
    // The id says what sets the coupon apart from "running", and extra holds the column
    // assignments that make it so. Today is 2026-03-10, and both end points count as inside the
    // range. "upside down" fails on both dates: its start on the 31st is still ahead and its end
    // on the 1st has passed.
    const Case cases[] = {
        {"running", "", true},
        {"ends today", "end_date = '2026-03-10'", true},
        {"starts tomorrow", "start_date = '2026-03-11'", false},
        {"ended", "end_date = '2026-03-09'", false},
        {"upside down", "start_date = '2026-03-31', end_date = '2026-03-01'", false},
        {"none left", "total_count = 0", false},
        {"used up", "used_count = 100", false},
        {"off", "is_active = 0", false},
        {"used by c1", "per_customer_limit = 3", false},
    };
    for (const auto& c : cases) add_coupon(c.id, "fixed", 5, c.extra);
    // The usage row below names this order and customer c1, so both exist before it is inserted.
    sql("INSERT INTO orders (id, order_no, customer_id, created_at) VALUES ('o', 'O', 'c1', "
        "'2026-01-01')");
    // A single use hides the coupon from c1, although its per_customer_limit is 3.
    sql("INSERT INTO coupon_usage (id, coupon_id, customer_id, order_id, discount_amount, "
        "created_at) VALUES ('u', 'used by c1', 'c1', 'o', 1, '2026-01-01')");
    Json got = call_ok("get_available_coupons", R"({"customerId": "c1"})");
    std::set<std::string> ids;
    // Collected into a set because this test checks which coupons are offered, not their order.
    for (const auto& c : got) ids.insert(c["id"]);
    for (const auto& c : cases) EXPECT_EQ(ids.count(c.id), c.available ? 1u : 0u) << c.id;
    // c2 has no usage rows, so it gets "running", "ends today" and also "used by c1".
    EXPECT_EQ(call_ok("get_available_coupons", R"({"customerId": "c2"})").size(), 3u);
    // The plain list shows the nine coupons whether or not they can be used today.
    EXPECT_EQ(call_ok("list_coupons").size(), std::size(cases));

    // Deleting a coupon takes its usage rows with it; a failed deletion keeps both.
    sql("CREATE TRIGGER fault BEFORE DELETE ON coupons BEGIN SELECT RAISE(ABORT, 'boom'); END");
    // Both tables are captured, because a deletion that removed the usage rows and then failed on
    // the coupon would show up just in coupon_usage.
    std::string before = snapshot({"coupons", "coupon_usage"});
    EXPECT_EQ(call_err("delete_coupon", R"({"id": "used by c1"})"),
              "Failed to delete coupon: boom");
    EXPECT_EQ(snapshot({"coupons", "coupon_usage"}), before);
    sql("DROP TRIGGER fault");
    EXPECT_TRUE(call_ok("delete_coupon", R"({"id": "used by c1"})").is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM coupon_usage"), 0);
    // Deleting an unknown id succeeds quietly, as updating one does.
    EXPECT_TRUE(call_ok("delete_coupon", R"({"id": "nope"})").is_null());
}

class PackageCards : public OrderStore {};

TEST_F(PackageCards, BoundsRefuseAndChangeNothing) {
    // Gives the update calls an existing row to aim at, so a refusal cannot be put down to a
    // missing card.
    Json card = call_ok("create_package_card",
                        R"({"card": {"name": "十次卡", "price": 980, "total_count": 10,
                            "duration_days": 365}})");
    // Written as raw JSON text so that the array form fits in the same table. In the last entry
    // the 5th element is total_count, and its 0 is refused just as in the object form.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"name": "x", "price": -1500})", "售价不能为负数"},
        {R"({"name": "x", "price": 1, "original_price": -1})", "原价不能为负数"},
        {R"({"name": "x", "price": 1, "total_count": 0})", "总次数至少为1"},
        {R"({"name": "x", "price": 1, "total_count": -3})", "总次数至少为1"},
        {R"({"name": "x", "price": 1, "duration_days": -30})", "有效期至少为1天"},
        {R"({"name": "x", "price": 1, "duration_days": 0})", "有效期至少为1天"},
        {R"(["x", 1, 0, "count", 0, 365, "[]", true, 0, ""])", "总次数至少为1"},
    };
    std::string before = snapshot({"package_cards"});
    for (const auto& [input, error] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(call_err("create_package_card", std::string(R"({"card": )") + input + "}"),
                  error);
        // The same text is parsed and nested beside the id, so update sees the same card that
        // create refused.
        EXPECT_EQ(call_err("update_package_card",
                           Json{{"id", card["id"]}, {"card", Json::parse(input)}}.dump()),
                  error);
    }
    EXPECT_EQ(snapshot({"package_cards"}), before);
    // A free card of one use for one day, without an original price, is taken.
    Json edge = call_ok("create_package_card",
                        R"({"card": {"name": "体验卡", "price": 0, "original_price": 0,
                            "total_count": 1, "duration_days": 1}})");
    // 1 is the lowest value taken for both the count and the days, one step above the refused 0.
    EXPECT_EQ(edge["total_count"], 1);
    EXPECT_EQ(edge["duration_days"], 1);
}

TEST_F(PackageCards, CreateListUpdateDelete) {
    auto text = call("create_package_card", R"({"card": {"name": "十次卡", "price": 980}})");
    ASSERT_TRUE(text) << text.error();
    Json c = Json::parse(*text);
    std::string id = c["id"];
    // Fields left out get their defaults. Count and duration become 0 here, although an explicit 0
    // is refused, so the limits apply to given values and not to the defaults.
    EXPECT_EQ(*text, R"({"id":")" + id +
                         R"(","name":"十次卡","price":980.0,"original_price":0.0,"type":"count",)"
                         R"("total_count":0,"duration_days":0,"items":"[]","is_active":true,)"
                         R"("sort_order":0,"description":"","created_at":"2026-03-10 10:00:00",)"
                         R"("updated_at":"2026-03-10 10:00:00"})");
    fix_now("2026-03-10 11:00:00");
    // is_active appears twice, and the later null wins over the false, so the default true is
    // stored, as the list check below shows. items is kept as given, without being read as JSON.
    Json b = call_ok("create_package_card",
                     R"({"card": {"name": "年卡", "price": 1, "is_active": false, "sort_order": 1,
                         "items": "not json", "type": "time", "is_active": null}})");
    Json d = call_ok("create_package_card", R"({"card": {"name": "新卡", "price": 1}})");
    // Lower sort_order comes first, and newer comes first among equals. The card from 11:00 leads
    // the one from 10:00, and the card with sort_order 1 comes last despite also being from 11:00.
    Json list = call_ok("list_package_cards");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["id"], d["id"]);
    EXPECT_EQ(list[1]["id"], id);
    EXPECT_EQ(list[2]["items"], "not json");
    EXPECT_EQ(list[2]["is_active"], true);

    // A null is an error for the required name, whereas optional fields take it as a request for
    // the default.
    const std::pair<std::string, std::string> bad[] = {
        {R"({"name": "x", "price": 1, "total_count": 10.5})",
         "invalid type: floating point `10.5`, expected i64"},
        {R"({"name": "x", "price": 1, "items": []})", "invalid type: sequence, expected a string"},
        {R"({"name": "x"})", "missing field `price`"},
        {R"({"name": null, "price": 1})", "invalid type: null, expected a string"},
        {R"(["x", 1])", "invalid length 2, expected struct PackageCardInput with 10 elements"},
        {R"(5)", "invalid type: integer `5`, expected struct PackageCardInput"},
    };
    std::string before = snapshot({"package_cards"});
    for (const auto& [card, text] : bad)
        EXPECT_EQ(call_err("create_package_card", R"({"card": )" + card + "}"),
                  "invalid args `card` for command `create_package_card`: " + text);
    EXPECT_TRUE(
        call_err("create_package_card", R"({"card": {"name": "x", "price": 1, "type": "y"}})")
            .starts_with(
                "Failed to create package card: 数据库约束检查失败：CHECK constraint failed"));
    EXPECT_EQ(snapshot({"package_cards"}), before);

    // Update: left out keeps, null writes the default, updated_at moves, created_at stays.
    fix_now("2026-03-12 08:00:00");
    // The input names just name, price and items. The type "time" and sort_order 1 must survive,
    // and the null turns "not json" into "[]".
    call_ok("update_package_card",
            Json{{"id", b["id"]}, {"card", {{"name", "年卡2"}, {"price", 2}, {"items", nullptr}}}}
                .dump());
    Json got;
    // Looked up by id so that the check does not depend on the list order. If the card were
    // missing, got would stay null and the comparisons would fail.
    for (const auto& x : call_ok("list_package_cards"))
        if (x["id"] == b["id"]) got = x;
    EXPECT_EQ(got["name"], "年卡2");
    EXPECT_EQ(got["items"], "[]");
    EXPECT_EQ(got["type"], "time");
    EXPECT_EQ(got["sort_order"], 1);
    EXPECT_EQ(got["created_at"], "2026-03-10 11:00:00");
    EXPECT_EQ(got["updated_at"], "2026-03-12 08:00:00");
    EXPECT_TRUE(
        call_ok("update_package_card", R"({"id": "nope", "card": {"name": "n", "price": 1}})")
            .is_null());

    add_customer("c1", "王丽");
    // A purchase by c1 that refers to the card, so that the deletion has a dependent row to deal
    // with.
    sql("INSERT INTO customer_packages (id, customer_id, package_id, purchased_at, created_at) "
        "VALUES ('cp', 'c1', '" +
        id + "', '2026-01-01', '2026-01-01')");
    sql("CREATE TRIGGER fault BEFORE DELETE ON package_cards BEGIN SELECT RAISE(ABORT, 'boom'); "
        "END");
    // As with coupons, the purchases are captured too, so a half-finished deletion would be
    // noticed.
    before = snapshot({"package_cards", "customer_packages"});
    EXPECT_EQ(call_err("delete_package_card", Json{{"id", id}}.dump()),
              "Failed to delete package card: boom");
    EXPECT_EQ(snapshot({"package_cards", "customer_packages"}), before);
    sql("DROP TRIGGER fault");
    EXPECT_TRUE(call_ok("delete_package_card", Json{{"id", id}}.dump()).is_null());
    // A successful deletion also removes what customers bought of this card.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customer_packages"), 0);
    // The other two cards are untouched.
    EXPECT_EQ(call_ok("list_package_cards").size(), 2u);
}

}  // namespace
}  // namespace pos::test
