/*
 * Runs the harness binary against the store of the fixture, first with a single call and then with
 * a script of JSON lines on its input. The id from the first answer goes into the script, and the
 * final state is read straight from the store with SQL.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "inventory_fixture.hpp"

namespace pos::test {
namespace {

class InventoryHarness : public InventoryStore {};

// The whole road through the harness binary on one store file: a good with opening stock,
// movements, a stock-take, the ledger and the figures.
TEST_F(InventoryHarness, GoodsMovementsAndStockTakeThroughTheHarness) {
    std::string created = run_harness(
        home(), {"call", "create_product",
                 R"({"data":{"name":"玫瑰精华","category":"skincare","type":"product","price":128,)"
                 R"("stock_quantity":12}})"});
    Json c = Json::parse(created);
    ASSERT_TRUE(c.contains("ok")) << created;
    std::string id = c["ok"]["id"];

    // Builds one request as a single line of JSON; the newline ends the request.
    auto line = [](const char* cmd, Json args) {
        return Json{{"cmd", cmd}, {"args", std::move(args)}}.dump() + "\n";
    };
    // The stock runs 12 + 5 = 17, the request for 30 is refused, 17 - 7 = 10, and the count of 9
    // sets it to 9. The last line is refused for its zero quantity.
    std::string script =
        line("stock_in", {{"productId", id}, {"quantity", 5}, {"operatorId", "李"}}) +
        line("stock_out", {{"productId", id}, {"quantity", 30}}) +
        line("stock_out", {{"productId", id}, {"quantity", 7}, {"operatorId", "王"}}) +
        line("batch_stock_adjust",
             {{"items", Json::array({Json::array({id, 9})})}, {"notes", "盘点"}}) +
        line("get_stock_records", {{"productId", id}, {"type", "out"}}) +
        line("get_inventory_stats", Json::object()) +
        line("stock_in", {{"productId", id}, {"quantity", 0}});
    std::istringstream out(run_harness(home(), {"lines"}, script));
    std::vector<Json> answers;
    // Answers are matched to requests by position, so a refused request must still produce its
    // line.
    for (std::string l; std::getline(out, l);) answers.push_back(Json::parse(l));
    ASSERT_EQ(answers.size(), 7u);
    EXPECT_TRUE(answers[0]["ok"].is_null()) << answers[0];
    EXPECT_EQ(answers[1]["err"], "库存不足或产品不存在");
    EXPECT_TRUE(answers[2]["ok"].is_null()) << answers[2];
    EXPECT_EQ(answers[3]["ok"]["adjusted_count"], 1);
    // Counting 9 where 10 were on the books is reported as 1, without a sign.
    EXPECT_EQ(answers[3]["ok"]["total_discrepancy"], 1);
    const Json& outs = answers[4]["ok"]["data"];
    ASSERT_EQ(outs.size(), 2u) << answers[4];
    EXPECT_EQ(answers[4]["ok"]["total"], 2);
    EXPECT_EQ(answers[5]["ok"]["today_in"], 2);   // opening stock, stock-in
    EXPECT_EQ(answers[5]["ok"]["today_out"], 2);  // stock-out, stock-take 10 -> 9
    EXPECT_EQ(answers[6]["err"], "数量必须大于0");
    EXPECT_EQ(stock(id), 9);
    // Opening stock, stock-in, stock-out and stock-take; the two refused movements leave no row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_records"), 4);
}

}  // namespace
}  // namespace pos::test
