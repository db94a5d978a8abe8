/*
 * Exercises the product category commands against a test store: list, create, update and delete.
 * Calls pass JSON text and the tests compare answers, exact error messages and the stored rows.
 * Products refer to a category by its code, not its id, so changing a code has to move the
 * products along and counting works by matching codes. Refused calls are checked by comparing a
 * snapshot of the store from before and after.
 */
#include <gmock/gmock.h>

#include "inventory_fixture.hpp"

namespace pos::test {
namespace {

using ::testing::HasSubstr;

class Categories : public InventoryStore {
  protected:
    // Puts the list into one string of "code=count " parts in the order returned, so a single
    // comparison covers order, codes and counts. Each part ends in a space, the last one included.
    std::string labels() {
        std::string out;
        for (const auto& c : call_ok("get_product_categories"))
            out += c["value"].get<std::string>() + "=" +
                   std::to_string(c["product_count"].get<int>()) + " ";
        return out;
    }
};

TEST_F(Categories, SeededListInOrderWithCounts) {
    auto answer = call("get_product_categories");
    ASSERT_TRUE(answer) << answer.error();
    // Parsing and dumping again puts the keys in alphabetical order. The field order of the answer
    // itself is therefore checked on the raw text further down.
    Json list = Json::parse(*answer);
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(
        Json::parse(*answer)[0].dump(),
        R"({"id":"pcat-skincare","label":"护肤类","product_count":0,"sort_order":1,"value":"skincare"})");
    EXPECT_THAT(
        *answer,
        HasSubstr(
            R"({"id":"pcat-skincare","value":"skincare","label":"护肤类","sort_order":1,"product_count":0})"));
    EXPECT_EQ(labels(),
              "skincare=0 cosmetics=0 haircare=0 nail=0 fragrance=0 beautyDevice=0 tool=0 ");

    // Active rows of every kind count by exact code; retired rows and near-miss codes do not.
    add_product("a", "A", "product");
    add_product("b", "B", "service");
    add_product("c", "C", "product", 0, "is_active = 0");
    add_product("d", "D", "product", 0, "category = 'Skincare'");
    add_product("e", "E", "product", 0, "category = 'skincare '");
    add_product("f", "F", "product", 0, "category = 'tool'");
    EXPECT_EQ(labels(),
              "skincare=2 cosmetics=0 haircare=0 nail=0 fragrance=0 beautyDevice=0 tool=1 ");
}

TEST_F(Categories, CreateTrimsAndFallsBackToTheLabel) {
    // The code consists of a space and an ideographic space, which trims to nothing, so the
    // trimmed label takes its place. The missing sort order becomes 0.
    Json c = call_ok("create_category",
                     "{\"data\":{\"value\":\" \\u3000\",\"label\":\"\\u3000面部 \"}}");
    EXPECT_EQ(c["value"], "面部");
    EXPECT_EQ(c["label"], "面部");
    EXPECT_EQ(c["sort_order"], 0);
    EXPECT_EQ(c["product_count"], 0);
    // Listed before the seeded ones (sort order 0).
    EXPECT_EQ(call_ok("get_product_categories")[0]["value"], "面部");

    // This product already carries the code before the category exists. The answer to the create
    // call still reports 0, while the list, which counts afresh, shows 1.
    add_product("a", "A", "product", 0, "category = 'body'");
    // The data may also come as an array, read by position as value, label and sort order.
    Json b = call_ok("create_category", R"({"data":["body","身体",9]})");
    EXPECT_EQ(b["product_count"], 0);
    EXPECT_EQ(b["sort_order"], 9);
    EXPECT_THAT(labels(), HasSubstr("body=1"));

    // A null sort order counts as 0, like a missing one, so both new categories share that place.
    // The clock is set before the second one is made, and the earlier category stays ahead of it.
    fix_now("2026-03-10 09:31:00");
    call_ok("create_category", R"({"data":{"value":"z","label":"Z","sort_order":null}})");
    auto list = call_ok("get_product_categories");
    EXPECT_EQ(list[0]["value"], "面部");
    EXPECT_EQ(list[1]["value"], "z");
}

TEST_F(Categories, CreateRefusals) {
    // The code is trimmed before the duplicate check, so " skincare\\n" collides with "skincare",
    // yet the message quotes the label just as it was sent, spaces included. An unknown key such
    // as "sortOrder" is passed over. An object may leave out the sort order, but an array must
    // have all three elements.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"data":{"value":"x","label":" \t "}})", "分类名称不能为空"},
        {"{\"data\":{\"value\":\"x\",\"label\":\"\\u3000\\u00a0\"}}", "分类名称不能为空"},
        {R"({"data":{"value":"skincare","label":" 护肤 "}})", "分类 ' 护肤 ' 已存在"},
        {R"({"data":{"value":" skincare\n","label":"护肤"}})", "分类 '护肤' 已存在"},
        {R"({"data":{"label":"x"}})",
         "invalid args `data` for command `create_category`: missing field `value`"},
        {R"({"data":{"value":"x","label":"x","sort_order":1.5}})",
         "invalid args `data` for command `create_category`: invalid type: floating point `1.5`, "
         "expected i64"},
        {R"({"data":{"value":"x","label":"x","sortOrder":1,"sort_order":"1"}})",
         "invalid args `data` for command `create_category`: invalid type: string \"1\", "
         "expected i64"},
        {R"({"data":["x","x"]})",
         "invalid args `data` for command `create_category`: invalid length 2, expected struct "
         "CategoryData with 3 elements"},
    };
    std::string before = snapshot();
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(call_err("create_category", args), error);
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Categories, UpdateRenamesProductsTogether) {
    add_product("a", "A", "product");
    add_product("b", "B", "product", 0, "is_active = 0");
    add_product("c", "C", "product", 0, "category = 'tool'");
    // Moves the clock away from the time the products were added, so that a changed updated_at
    // reveals which rows an update touched.
    fix_now("2026-03-12 08:00:00");

    // Same code: no product touched, the current count returned; sort order resets to 0.
    Json same = call_ok("update_category",
                        R"({"id":"pcat-skincare","data":{"value":"skincare","label":"护肤"}})");
    EXPECT_EQ(same["product_count"], 1);
    EXPECT_EQ(same["sort_order"], 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE updated_at = '2026-03-12 08:00:00'"), 0);

    // The new code is stored trimmed. Products a and b both follow it, but the count is 1 because
    // b is inactive.
    Json moved = call_ok(
        "update_category",
        R"({"id":"pcat-skincare","data":{"value":" 护肤类 ","label":"护肤类","sort_order":3}})");
    EXPECT_EQ(moved["value"], "护肤类");
    EXPECT_EQ(moved["product_count"], 1);
    EXPECT_EQ(moved["sort_order"], 3);
    // Inactive products are renamed too and get the new time; c, under another code, keeps both
    // its code and its old time.
    EXPECT_EQ(text("SELECT group_concat(id || ':' || category || ':' || updated_at, ' ') FROM "
                   "products ORDER BY id"),
              "a:护肤类:2026-03-12 08:00:00 b:护肤类:2026-03-12 08:00:00 c:tool:2026-01-01 "
              "10:00:00");

    // An empty code is stored as it is, without falling back to the label.
    Json empty =
        call_ok("update_category", R"({"id":"pcat-nail","data":{"value":"","label":"美甲"}})");
    EXPECT_EQ(empty["value"], "");
}

TEST_F(Categories, UpdateRefusalsChangeNothing) {
    add_product("a", "A", "product");
    std::string before = snapshot();
    // As with create, the comparison uses the trimmed code, but here the message quotes the code
    // as sent. The row with an unknown id and a blank label shows that the label is checked before
    // the category is looked up.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id":"pcat-skincare","data":{"value":"tool","label":"x"}})", "分类标识 'tool' 已存在"},
        {R"({"id":"pcat-skincare","data":{"value":" tool ","label":"x"}})",
         "分类标识 ' tool ' 已存在"},
        {R"({"id":"nope","data":{"value":"n","label":"x"}})", "分类不存在: Query returned no rows"},
        {R"({"id":"nope","data":{"value":"n","label":" "}})", "分类名称不能为空"},
        {R"({"id":"pcat-skincare","data":{"value":"n","label":"x","sort_order":"1"}})",
         "invalid args `data` for command `update_category`: invalid type: string \"1\", "
         "expected i64"},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(call_err("update_category", args), error);
    }
    // A rename of the products that fails leaves the category as it was too.
    sql("CREATE TRIGGER refuse_rename BEFORE UPDATE OF category ON products BEGIN SELECT "
        "RAISE(ABORT, 'renaming refused'); END");
    // Taken again once the trigger is in place, so the comparison covers the failed update alone.
    before = snapshot();
    // The trigger's own text appears behind the command's prefix. The category row and the
    // products must change together or not at all, or products would be left with a code that no
    // category has.
    EXPECT_EQ(call_err("update_category",
                       R"({"id":"pcat-skincare","data":{"value":"skin","label":"x"}})"),
              "Failed to migrate products: renaming refused");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Categories, DeleteOnlyWhenNoActiveProductUsesIt) {
    for (const char* id : {"a", "b", "c"}) add_product(id, id, "product");
    // Inactive, so it doesn't stop the tool category from being deleted below.
    add_product("d", "D", "product", 0, "category = 'tool', is_active = 0");
    std::string before = snapshot();
    // The message gives the number of active products in the way, here a, b and c.
    EXPECT_EQ(call_err("delete_category", R"({"id":"pcat-skincare"})"),
              "该分类下有 3 个产品，请先移动或删除相关产品");
    EXPECT_EQ(call_err("delete_category", R"({"id":"nope"})"),
              "分类不存在: Query returned no rows");
    EXPECT_EQ(snapshot(), before);

    EXPECT_TRUE(call_ok("delete_category", R"({"id":"pcat-tool"})").is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM product_categories WHERE id = 'pcat-tool'"), 0);
    // Deleting the category leaves the inactive product's code as it was, so a product row may
    // carry a code without a category.
    EXPECT_EQ(text("SELECT category FROM products WHERE id = 'd'"), "tool");
}

}  // namespace
}  // namespace pos::test
