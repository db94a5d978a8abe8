// The five date-range reports through the real dispatcher: rows, their order, the desktop
// member order and the failure texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "analytics_fixture.hpp"

namespace pos::test {
namespace {

// Both days are included in full: an order at 23:59:59 on 03-03 counts, one at 00:00:00 on 03-04
// does not. The rows in the tests are placed around these two edges.
const char* kWindow = R"({"startDate":"2025-03-01","endDate":"2025-03-03"})";

// Lists the keys in the order they were written. Comparing Json values ignores member order, so
// the order needs this separate check.
std::vector<std::string> keys_of(const OJson& o) {
    std::vector<std::string> keys;
    for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
    return keys;
}

class Reports : public AnalyticsStore {
  protected:
    // The first row of a desktop answer with its keys in the order written.
    OJson first_row(const std::string& command) {
        // A failed call is recorded with ADD_FAILURE because the fatal ASSERT macros cannot be
        // used in a function that returns a value. The empty object returned then has no keys, so
        // the caller's comparison fails as well.
        auto a = call(command, kWindow);
        if (!a) {
            ADD_FAILURE() << a.error();
            return OJson();
        }
        OJson rows = OJson::parse(*a);
        return rows.empty() ? OJson() : rows[0];
    }
};

TEST_F(Reports, TheRevenueTrendHasOneRowPerDayWithCompletedOrders) {
    customer("c1");
    order("o1", "c1", 100.0, "2025-03-01 00:00:00");
    // An order without a customer still counts: 100 + 50 gives the 150.0 and the 2 orders of
    // 03-01.
    order("o2", std::nullopt, 50.0, "2025-03-01 18:00:00");
    order("o3", "c1", 70.0, "2025-03-03 23:59:59");
    order("o4", "c1", 999.0, "2025-03-04 00:00:00");
    // The three orders of 03-02 are voided, refunded and pending. None is completed, so the day
    // has no row at all rather than a row of zeros.
    order("o5", "c1", 888.0, "2025-03-02 10:00:00", "voided");
    order("o6", "c1", 777.0, "2025-03-02 10:00:00", "refunded");
    order("o7", "c1", 666.0, "2025-03-02 10:00:00", "pending");
    // One second before the window. It shows up only in the call with the open start below, whose
    // two rows are 02-28 and 03-01.
    order("o8", "c1", 5.0, "2025-02-28 23:59:59");
    // Compared as text, which pins the row order, the member order and the revenue written as a
    // float (150.0) next to an integer count.
    EXPECT_EQ(*call("get_revenue_trend", kWindow),
              R"([{"date":"2025-03-01","revenue":150.0,"orders":2},)"
              R"({"date":"2025-03-03","revenue":70.0,"orders":1}])");
    // An empty start leaves the window open towards the past; an empty end selects nothing.
    EXPECT_EQ(call_ok("get_revenue_trend", R"({"startDate":"","endDate":"2025-03-01"})").size(),
              2u);
    EXPECT_EQ(call_ok("get_revenue_trend", R"({"startDate":"2025-03-01","endDate":""})"),
              Json::array());
}

TEST_F(Reports, TheServiceRankingGroupsServiceLinesByName) {
    customer("c1");
    // The category in the ranking comes from this product row. Lines whose item_id is "gone" match
    // no product and are still ranked, with an empty category.
    product("s1", "service", 0, 0, true, "面部");
    order("o1", "c1", 100.0, "2025-03-01 10:00:00");
    order("o2", "c1", 300.0, "2025-03-03 10:00:00");
    order("o3", "c1", 999.0, "2025-03-02 10:00:00", "voided");
    order("o4", "c1", 999.0, "2025-03-04 10:00:00");
    line({.id = "l1", .order_id = "o1", .name = "面部护理", .subtotal = 100.0, .item_id = "s1"});
    line({.id = "l2",
          .order_id = "o2",
          .name = "面部护理",
          .subtotal = 300.0,
          .quantity = 2,
          .item_id = "s1"});
    // Product and package lines stay out of the ranking even though their order is completed and
    // inside the window.
    line({.id = "l3", .order_id = "o1", .name = "精华液", .subtotal = 80.0, .type = "product"});
    line({.id = "l4", .order_id = "o1", .name = "护理套餐", .subtotal = 80.0, .type = "package"});
    line({.id = "l5", .order_id = "o2", .name = "肩颈按摩", .subtotal = 50.0, .item_id = "gone"});
    // Every line of the name has quantity 0: no unit price, the mean reads 0.
    line({.id = "l6",
          .order_id = "o2",
          .name = "赠送护理",
          .subtotal = 0.0,
          .quantity = 0,
          .item_id = "gone"});
    // The same name appears on a voided order inside the window and on a completed order after it;
    // neither line may bring the name into the ranking.
    line({.id = "l7", .order_id = "o3", .name = "头皮护理", .subtotal = 999.0});
    line({.id = "l8", .order_id = "o4", .name = "头皮护理", .subtotal = 999.0});

    Json rows = call_ok("get_service_ranking", kWindow);
    ASSERT_EQ(rows.size(), 3u);
    // The count is the number of lines (2), not the quantity sold (3). The average is the mean of
    // the lines' unit prices: 100 / 1 and 300 / 2 give (100 + 150) / 2 = 125, not 400 / 3.
    EXPECT_EQ(rows[0], Json::parse(R"({"service_name":"面部护理","category":"面部","count":2,
                                       "revenue":400.0,"avg_price":125.0})"));
    Json rest = Json::array({rows[1], rows[2]});
    // The two remaining names both have a count of 1, and the test does not fix their order; it
    // swaps them into a known one before comparing.
    if (rest[0]["service_name"] != "肩颈按摩") std::swap(rest[0], rest[1]);
    EXPECT_EQ(rest, Json::parse(R"([
        {"service_name":"肩颈按摩","category":"","count":1,"revenue":50.0,"avg_price":50.0},
        {"service_name":"赠送护理","category":"","count":1,"revenue":0.0,"avg_price":0.0}])"));
    EXPECT_EQ(
        keys_of(first_row("get_service_ranking")),
        (std::vector<std::string>{"service_name", "category", "count", "revenue", "avg_price"}));
}

// The rows start from the customers, not from the orders, so gold is listed although its only
// customer bought nothing. The levels sort as text: diamond, gold, normal.
TEST_F(Reports, TheCustomerAnalysisListsEveryHeldLevelAscending) {
    customer("c1", "normal");
    // This customer has no orders but still counts in the divisor: normal took 100 + 70 = 170,
    // which over two customers gives 85.0 on average, and two visits give 1.0 each.
    customer("c4", "normal");
    customer("c2", "gold");
    customer("c3", "diamond");
    order("o1", "c1", 100.0, "2025-03-01 00:00:00");
    order("o2", "c1", 70.0, "2025-03-03 23:59:59");
    order("o3", "c1", 999.0, "2025-03-02 10:00:00", "voided");
    order("o4", "c1", 999.0, "2025-03-04 00:00:00");
    order("o5", "c3", 200.0, "2025-03-02 12:00:00");
    // An order without a customer belongs to no level, so its 500 appears in none of the totals.
    order("o6", std::nullopt, 500.0, "2025-03-02 12:00:00");
    EXPECT_EQ(call_ok("get_customer_analysis", kWindow), Json::parse(R"([
        {"member_level":"diamond","customer_count":1,"total_spending":200.0,"avg_spending":200.0,
         "visit_count":1,"avg_visits":1.0},
        {"member_level":"gold","customer_count":1,"total_spending":0.0,"avg_spending":0.0,
         "visit_count":0,"avg_visits":0.0},
        {"member_level":"normal","customer_count":2,"total_spending":170.0,"avg_spending":85.0,
         "visit_count":2,"avg_visits":1.0}])"));
    EXPECT_EQ(keys_of(first_row("get_customer_analysis")),
              (std::vector<std::string>{"member_level", "customer_count", "total_spending",
                                        "avg_spending", "visit_count", "avg_visits"}));
    // A start after the end still lists the levels, with zero order figures.
    Json none =
        call_ok("get_customer_analysis", R"({"startDate":"2025-03-04","endDate":"2025-03-01"})");
    ASSERT_EQ(none.size(), 3u);
    for (const auto& r : none) {
        EXPECT_EQ(r["visit_count"], 0);
        EXPECT_EQ(r["total_spending"], 0.0);
        // JSON numbers compare by value, so an integer 0 would pass the line above; this check
        // makes sure the zero is still written as a float.
        EXPECT_TRUE(r["total_spending"].is_number_float());
    }
}

TEST_F(Reports, TheTimeSlotsJoinTheCustomersCompletedOrdersOfThatDay) {
    customer("c1");
    customer("c2");
    // The two completed orders of c1 on 03-03 would put revenue in the 10:00 slot if the cancelled
    // booking a1 were joined. The expected 0.0 there shows that it is not.
    order("o1", "c1", 70.0, "2025-03-03 23:59:59");
    order("o2", "c1", 30.0, "2025-03-03 08:00:00");
    order("o3", "c1", 999.0, "2025-03-04 00:00:00");
    order("o4", "c1", 500.0, "2025-03-03 09:00:00", "voided");
    // Counted once per completed order of the customer that day; a cancelled booking not at
    // all (nor its customer's orders).
    appointment("a1", "c1", "2025-03-03 10:15", "cancelled");
    // A no-show keeps its slot, unlike a cancelled booking. The minutes are dropped, so 10:45
    // falls into 10:00; this customer has no orders, hence revenue 0.0.
    appointment("a2", "c2", "2025-03-03 10:45", "no_show");
    appointment("a3", "c2", "2025-03-01 14:30:00", "completed");
    appointment("a4", "c1", "2025-03-04 09:00");
    // A time SQLite cannot read has no slot and is left out.
    appointment("a5", "c1", "2025-03-02 bad");
    // The earlier date comes first although its slot is later: 14:00 of 03-01 stands before 10:00
    // of 03-03, so the slot is not the first sort key.
    EXPECT_EQ(
        *call("get_time_slot_analysis", kWindow),
        R"([{"time_slot":"14:00","date":"2025-03-01","appointment_count":1,"revenue":0.0},)"
        R"({"time_slot":"10:00","date":"2025-03-03","appointment_count":1,"revenue":0.0}])");
}

TEST_F(Reports, TheTechnicianPerformanceSumsTheirLinesOfCompletedOrders) {
    employee("e1", "张技师");
    employee("e2", "李技师");
    // The orders themselves carry 0.0, yet the expected revenue is the sum of the lines'
    // subtotals.
    order("p1", std::nullopt, 0.0, "2025-03-02 10:00:00");
    order("p2", std::nullopt, 0.0, "2025-03-03 10:00:00");
    order("p3", std::nullopt, 0.0, "2025-03-02 10:00:00", "voided");
    order("p4", std::nullopt, 0.0, "2025-03-05 10:00:00");
    line({.id = "l1", .order_id = "p1", .subtotal = 100.0, .technician = "e1", .commission = 10.0});
    line({.id = "l2",
          .order_id = "p1",
          .subtotal = 50.0,
          .type = "product",
          .technician = "e1",
          .commission = 5.0});
    // A line without a commission amount adds nothing to the sum: e1 gets 10 + 5 + 20 = 35, while
    // the revenue takes all four lines, 100 + 50 + 30 + 200 = 380.
    line({.id = "l3",
          .order_id = "p1",
          .subtotal = 30.0,
          .type = "package",
          .technician = "e1",
          .commission = std::nullopt});
    line({.id = "l4", .order_id = "p2", .subtotal = 200.0, .technician = "e1", .commission = 20.0});
    // None of e2's lines has a commission amount: the sum reads 0.
    line({.id = "l5",
          .order_id = "p1",
          .subtotal = 80.0,
          .technician = "e2",
          .commission = std::nullopt});
    // No employee has this id. The line is not lost: it gets a row with an empty name and no
    // attendance.
    line(
        {.id = "l6", .order_id = "p1", .subtotal = 60.0, .technician = "ghost", .commission = 6.0});
    // An empty technician id forms a group of its own, whereas the next line names no technician
    // and its 1000 appears in no row.
    line({.id = "l7", .order_id = "p2", .subtotal = 40.0, .technician = "", .commission = 4.0});
    line({.id = "l8", .order_id = "p1", .subtotal = 1000.0});
    line({.id = "l9", .order_id = "p3", .subtotal = 500.0, .technician = "e2"});
    line({.id = "l10", .order_id = "p4", .subtotal = 700.0, .technician = "e1"});
    attendance("e1", "2025-03-01");
    attendance("e1", "2025-03-02", "leave");
    attendance("e1", "2025-03-03", "absent");
    // This day lies after the window. That leaves three attendance rows for e1 and an expected 2,
    // so the status decides whether a recorded day counts.
    attendance("e1", "2025-03-04", "late");
    // Being late still counts as a day attended, as the 1 for e2 shows.
    attendance("e2", "2025-03-01", "late");
    // The rows run by falling revenue: 380, 80, 60, 40.
    EXPECT_EQ(call_ok("get_technician_performance", kWindow), Json::parse(R"([
        {"technician_id":"e1","technician_name":"张技师","service_count":2,"revenue":380.0,
         "commission":35.0,"avg_rating":0.0,"attendance_days":2},
        {"technician_id":"e2","technician_name":"李技师","service_count":1,"revenue":80.0,
         "commission":0.0,"avg_rating":0.0,"attendance_days":1},
        {"technician_id":"ghost","technician_name":"","service_count":1,"revenue":60.0,
         "commission":6.0,"avg_rating":0.0,"attendance_days":0},
        {"technician_id":"","technician_name":"","service_count":1,"revenue":40.0,
         "commission":4.0,"avg_rating":0.0,"attendance_days":0}])"));
    EXPECT_EQ(keys_of(first_row("get_technician_performance")),
              (std::vector<std::string>{"technician_id", "technician_name", "service_count",
                                        "revenue", "commission", "avg_rating", "attendance_days"}));
}

TEST_F(Reports, EveryReportIsEmptyOnAnEmptyStoreAndForAStartAfterTheEnd) {
    // The customer analysis is not in this list because it answers with the held levels even when
    // the start lies after the end.
    for (const char* command : {"get_revenue_trend", "get_service_ranking",
                                "get_time_slot_analysis", "get_technician_performance"}) {
        SCOPED_TRACE(command);
        // No rows means an empty array, not null or an error.
        EXPECT_EQ(*call(command, kWindow), "[]");
        EXPECT_EQ(*call(command, R"({"startDate":"2025-03-04","endDate":"2025-03-01"})"), "[]");
    }
}

TEST_F(Reports, AMissingTableFailsTheReportThatNamesIt) {
    struct Case {
        const char* table;
        const char* command;
        const char* text;
    };
    // Each case takes one more table away, in an order that leaves the later reports' tables.
    const Case cases[] = {
        {"attendance", "get_technician_performance",
         "Failed to prepare technician performance query: 数据库操作失败：no such table: "
         "attendance"},
        {"appointments", "get_time_slot_analysis",
         "Failed to prepare time slot query: 数据库操作失败：no such table: appointments"},
        {"products", "get_service_ranking",
         "Failed to prepare service ranking query: 数据库操作失败：no such table: products"},
        {"customers", "get_customer_analysis",
         "Failed to prepare customer analysis query: 数据库操作失败：no such table: customers"},
        {"orders", "get_revenue_trend",
         "Failed to prepare revenue trend query: 数据库操作失败：no such table: orders"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        // The report has to work just before its table goes. This proves that the tables removed
        // in earlier rounds are not among those it reads, and that the failure below comes from
        // this one rename.
        EXPECT_TRUE(call(k.command, kWindow));
        // After the rename the old name no longer resolves, so SQLite rejects the statement while
        // preparing it, before any row is read.
        run(std::string("ALTER TABLE ") + k.table + " RENAME TO " + k.table + "_gone", {});
        EXPECT_EQ(call_err(k.command, kWindow), k.text);
    }
}

TEST_F(Reports, AValueOfTheWrongKindFailsTheWholeReport) {
    order("o1", std::nullopt, 10.0, "2025-03-01 10:00:00");
    // The text still sorts inside the window, so the order is selected, but SQLite's date
    // functions give NULL for it. That NULL lands in column 0, the date, and fails the whole
    // report although o1 is readable.
    order("o2", std::nullopt, 10.0, "2025-03-02 not a time");
    EXPECT_EQ(
        call_err("get_revenue_trend", kWindow)
            .rfind("Failed to collect revenue trend: Invalid column type Null at index: 0", 0),
        0u);
    // SQLite stores a blob unchanged even in a text column. The line hangs on o1, a completed
    // order inside the window, so the blob becomes the technician id in column 0 and cannot be
    // read as text.
    run("INSERT INTO order_items (id, order_id, type, item_id, item_name, price, subtotal, "
        "technician_id, created_at) VALUES ('l1', 'o1', 'service', 's', 'n', 1, 1, ?1, 't')",
        {db::Blob{"\x01"}});
    EXPECT_EQ(call_err("get_technician_performance", kWindow)
                  .rfind("Failed to collect technician performance: Invalid column type Blob at "
                         "index: 0",
                         0),
              0u);
}

// Arguments are checked in order, startDate first. With both missing, or both of the wrong kind,
// the error names startDate; endDate is named only once startDate is valid.
TEST_F(EmptyStoreFixture, AReportWithoutItsDatesFailsBeforeOpeningTheStore) {
    for (const char* command : {"get_revenue_trend", "get_service_ranking", "get_customer_analysis",
                                "get_time_slot_analysis", "get_technician_performance"}) {
        SCOPED_TRACE(command);
        const std::string name(command);
        EXPECT_EQ(call_err(command, "{}"), "invalid args `startDate` for command `" + name +
                                               "`: command " + name +
                                               " missing required key startDate");
        // An explicit null is refused as an invalid argument rather than read as an open start,
        // which is what an empty string means.
        EXPECT_EQ(call_err(command, R"({"startDate":null,"endDate":1})")
                      .rfind("invalid args `startDate` for command `" + name + "`", 0),
                  0u);
        EXPECT_EQ(call_err(command, R"({"startDate":"2025-03-01"})"),
                  "invalid args `endDate` for command `" + name + "`: command " + name +
                      " missing required key endDate");
    }
    // After fifteen failed calls, three for each command, the database file still does not exist:
    // the arguments are checked before the store is opened.
    EXPECT_FALSE(std::filesystem::exists(db_file()));
}

}  // namespace
}  // namespace pos::test
