/*
 * Checks saving and reading the consumables linked to a service, through two commands and through
 * direct SQL on the same store. The fixture seeds active and retired products of several kinds; a
 * test then saves a list by command, reads the table back as short text and compares. A save swaps
 * the full list or leaves the old one as it was, so the refusal test compares snapshots from
 * before and after. Damaged rows are written with SQL, since the save command refuses such
 * quantities.
 */
#include <gmock/gmock.h>

#include "inventory_fixture.hpp"

namespace pos::test {
namespace {

class Consumables : public InventoryStore {
  protected:
    void SetUp() override {
        // The base also fixes the clock at 2026-03-10 09:30:00, which the created_at check below
        // relies on.
        InventoryStore::SetUp();
        add_product("s1", "深层清洁", "service");
        add_product("s2", "旧服务", "service", 0, "is_active = 0");
        add_product("c1", "棉片", "consumable", 10);
        // c2 is of kind product and may still be linked as a consumable, while the service s3 may
        // not; c3 has the right kind but is retired.
        add_product("c2", "精油", "product", 10);
        add_product("c3", "停用耗材", "consumable", 10, "is_active = 0");
        add_product("s3", "补水", "service");
    }

    // Gives the links of one service in insertion order, such as "c1x2 c2x1". COALESCE turns the
    // NULL that group_concat yields for no rows into an empty string, so a cleared list compares
    // equal to "".
    std::string links(const char* service) {
        return text(std::string("SELECT COALESCE(group_concat(consumable_id || 'x' || quantity, "
                                "' '), '') FROM (SELECT * FROM service_consumables WHERE "
                                "service_id = '") +
                    service + "' ORDER BY rowid)");
    }
};

TEST_F(Consumables, SaveReplacesTheWholeList) {
    // The entries use the two accepted forms, an object with keys and an array by position. The
    // null quantity of c2 is stored as 1.
    EXPECT_TRUE(call_ok("set_service_consumables",
                        R"({"serviceId":"s1","consumables":[{"consumable_id":"c1","quantity":2},)"
                        R"(["c2",null]]})")
                    .is_null());
    EXPECT_EQ(links("s1"), "c1x2 c2x1");
    std::string first_ids = text("SELECT group_concat(id) FROM service_consumables");

    auto answer = call("get_service_consumables", R"({"serviceId":"s1"})");
    ASSERT_TRUE(answer) << answer.error();
    Json list = Json::parse(*answer);
    ASSERT_EQ(list.size(), 2u);
    // The id is not known beforehand, so it is taken from the answer and put into the expected
    // text. Comparing raw text also pins the key order, which lookups by key would not show.
    std::string id0 = list[0]["id"];
    EXPECT_THAT(*answer,
                ::testing::StartsWith(
                    R"([{"id":")" + id0 +
                    R"(","service_id":"s1","consumable_id":"c1","consumable_name":"棉片",)"
                    R"("quantity":2,"created_at":"2026-03-10 09:30:00","consumable_stock":)"));
    EXPECT_EQ(list[1]["consumable_name"], "精油");
    // The stock comes along, for the cashier's shortage on the line.
    EXPECT_EQ(list[0]["consumable_stock"], 10);
    EXPECT_EQ(list[0]["consumable_active"], true);

    // Saved again: new ids; a quantity under one is refused and keeps the list; a retired
    // service is accepted.
    for (const char* q : {"0", "-1"})
        EXPECT_EQ(call_err("set_service_consumables",
                           std::string(R"({"serviceId":"s1","consumables":[["c1",)") + q + "]]}"),
                  "耗材用量无效");
    EXPECT_EQ(links("s1"), "c1x2 c2x1");
    // c2 comes without a quantity and gets 1, and the order follows the new request, not the
    // former list.
    call_ok(
        "set_service_consumables",
        R"({"serviceId":"s1","consumables":[{"consumable_id":"c2"},{"consumable_id":"c1","quantity":3}]})");
    EXPECT_EQ(links("s1"), "c2x1 c1x3");
    // first_ids holds the comma-joined ids of the first save. instr looks for a current id inside
    // it, so a count of 0 means that no row outlived the later save.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM service_consumables WHERE instr('" + first_ids + "', id) > 0"),
        0);
    call_ok("set_service_consumables", R"({"serviceId":"s2","consumables":[["c1",1]]})");
    EXPECT_EQ(links("s2"), "c1x1");

    // A link whose consumable was retired later is still listed.
    sql("UPDATE products SET is_active = 0 WHERE id = 'c2'");
    EXPECT_EQ(call_ok("get_service_consumables", R"({"serviceId":"s1"})").size(), 2u);

    EXPECT_TRUE(
        call_ok("set_service_consumables", R"({"serviceId":"s1","consumables":[]})").is_null());
    EXPECT_EQ(links("s1"), "");
    EXPECT_EQ(links("s2"), "c1x1");
    // Reading an unknown service gives an empty array, whereas saving to one is an error.
    EXPECT_EQ(call_ok("get_service_consumables", R"({"serviceId":"nope"})"), Json::array());
}

TEST_F(Consumables, RefusedSavesKeepThePreviousList) {
    call_ok("set_service_consumables", R"({"serviceId":"s1","consumables":[["c1",3]]})");
    // The service cases send an empty list, so the service id alone can cause the refusal; c1
    // exists but is not a service. Several lists put a valid c2 before the bad entry, to catch a
    // save that stops halfway. The repeated c2 is caught by the table's UNIQUE constraint. Among
    // the quantities, 1.0 is refused although it is whole, and 2147483648 is one above the largest
    // i32.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"serviceId":"nope","consumables":[]})", "服务项目不存在"},
        {R"({"serviceId":"c1","consumables":[]})", "服务项目不存在"},
        {R"({"serviceId":"s1","consumables":[["c2",1],["c3",1]]})", "耗材不存在或已停用: c3"},
        {R"({"serviceId":"s1","consumables":[["c2",1],["s3",1]]})", "耗材不存在或已停用: s3"},
        {R"({"serviceId":"s1","consumables":[["ghost",1]]})", "耗材不存在或已停用: ghost"},
        {R"({"serviceId":"s1","consumables":[["c2",1],["c2",2]]})",
         "Failed to insert consumable: 数据库约束检查失败：UNIQUE constraint failed: "
         "service_consumables.service_id, "
         "service_consumables.consumable_id"},
        {R"({"serviceId":"s1"})",
         "invalid args `consumables` for command `set_service_consumables`: command "
         "set_service_consumables missing required key consumables"},
        {R"({"serviceId":"s1","consumables":null})",
         "invalid args `consumables` for command `set_service_consumables`: invalid type: null, "
         "expected a sequence"},
        {R"({"serviceId":"s1","consumables":[["c2"]]})",
         "invalid args `consumables` for command `set_service_consumables`: invalid length 1, "
         "expected struct ServiceConsumableInput with 2 elements"},
        {R"({"serviceId":"s1","consumables":[["c2",1,1]]})",
         "invalid args `consumables` for command `set_service_consumables`: invalid length 3, "
         "expected fewer elements in array"},
        {R"({"serviceId":"s1","consumables":[{"consumable_id":"c2","quantity":1.0}]})",
         "invalid args `consumables` for command `set_service_consumables`: invalid type: "
         "floating point `1.0`, expected i32"},
        {R"({"serviceId":"s1","consumables":[{"consumable_id":"c2","quantity":2147483648}]})",
         "invalid args `consumables` for command `set_service_consumables`: invalid value: "
         "integer `2147483648`, expected i32"},
        {R"({"serviceId":"s1","consumables":[{"consumable_id":"c2","quantity":"1"}]})",
         "invalid args `consumables` for command `set_service_consumables`: invalid type: "
         "string \"1\", expected i32"},
        {R"({"serviceId":"s1","consumables":[{"quantity":1}]})",
         "invalid args `consumables` for command `set_service_consumables`: missing field "
         "`consumable_id`"},
    };
    // Taken after the first save, so the comparison at the end also proves that c1 with quantity 3
    // is still linked.
    std::string before = snapshot();
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(call_err("set_service_consumables", args), error);
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Consumables, AnUnreadableLinkFailsTheListInsteadOfShorteningIt) {
    call_ok("set_service_consumables", R"({"serviceId":"s1","consumables":[["c1",1],["c2",1]]})");
    // SQLite keeps text that is no number as text even in an integer column, so the row can be
    // stored but not read as a number. Index 4 in the message counts the columns from 0.
    sql("UPDATE service_consumables SET quantity = 'many' WHERE consumable_id = 'c2'");
    EXPECT_EQ(call_err("get_service_consumables", R"({"serviceId":"s1"})"),
              "Failed to collect service consumables: Invalid column type Text at index: 4, name: "
              "quantity");
    // 3000000000 fits SQLite's 64-bit integer but not an i32, so this row fails on range instead
    // of type.
    sql("UPDATE service_consumables SET quantity = 3000000000 WHERE consumable_id = 'c2'");
    EXPECT_THAT(call_err("get_service_consumables", R"({"serviceId":"s1"})"),
                ::testing::StartsWith("Failed to collect service consumables: "));
}

}  // namespace
}  // namespace pos::test
