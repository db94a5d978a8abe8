// The heavy statements plan well on a store without statistics: each reaches its rows through
// the index meant for it, never by walking the status index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/ai/customer_data.hpp"
#include "commands/ai/snapshot_sql.hpp"
#include "commands/analytics/statements.hpp"
#include "db/prefix_filter.hpp"
#include "db/summaries.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {

namespace sql = commands::analytics::sql;

TEST_F(StoreFixture, TheAnalyticsStatementsUseTheirIndexesWithoutStatistics) {
    auto c = conn();
    auto stats = c.has_table("sqlite_stat1");
    ASSERT_TRUE(stats);
    ASSERT_FALSE(*stats);

    const std::string day = db::prefix_filter("created_at", "2025-03-15").sql;
    const std::string o_day = db::prefix_filter("o.created_at", "2025-03-15").sql;
    struct Case {
        const char* name;
        std::string statement;
        const char* index;
    };
    const Case cases[] = {
        {"today's revenue", std::string(sql::kWindowRevenue) + day, "idx_orders_status_created_at"},
        {"today's customers", std::string(sql::kWindowCustomers) + day,
         "idx_orders_status_created_at"},
        {"a range's orders", std::string(sql::kWindowOrders) + "created_at BETWEEN ?1 AND ?2",
         "idx_orders_status_created_at"},
        {"today's appointments",
         std::string(sql::kWindowAppointments) +
             db::prefix_filter("appointment_time", "2025-03-15").sql,
         "idx_appointments_time"},
        {"the month's revenue", std::string(sql::kMonthRevenue), "idx_orders_status_created_at"},
        {"open appointments", std::string(sql::kPendingAppointments),
         "idx_appointments_status_time"},
        {"today's hours", std::string(sql::kHourlyHead) + o_day + std::string(sql::kHourlyTail),
         "idx_orders_status_created_at"},
        {"today's services",
         std::string(sql::kTopServicesHead) + o_day + std::string(sql::kTopServicesTail),
         "idx_orders_status_created_at"},
        {"revenue trend", std::string(sql::kRevenueTrend), "idx_orders_status_created_at"},
        {"service ranking", std::string(sql::kServiceRanking), "idx_orders_status_created_at"},
        {"customer analysis", std::string(sql::kCustomerAnalysis), "idx_orders_status_created_at"},
        {"time slots", std::string(sql::kTimeSlot), "idx_orders_customer_created_at"},
        {"technician performance", std::string(sql::kTechnicianPerformance),
         "idx_orders_status_created_at"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string plan = plan_of(c, k.statement);
        EXPECT_NE(plan.find(k.index), std::string::npos) << plan;
        EXPECT_EQ(plan.find("idx_orders_status "), std::string::npos) << plan;
        EXPECT_EQ(plan.find("idx_appointments_status "), std::string::npos) << plan;
    }
}

// A day's distinct customers (the dashboard's today, the phone's of every status) are counted
// in the day's entries of idx_orders_day_customer alone: no visit of the table for each order,
// and no temporary b-tree of the day's customers, since the entries come in customer order.
// The completed ones' times after the day's prefix (a time that is no time of the day, as a
// rule none) are a range of the time index, each customer looked up in the day's entries.
TEST_F(StoreFixture, ADaysCustomersAreCountedInTheDaysIndexEntriesAlone) {
    auto c = conn();
    ASSERT_FALSE(*c.has_table("sqlite_stat1"));
    const std::string day =
        "SEARCH orders USING COVERING INDEX idx_orders_day_customer (<expr>=?)\n";
    const auto count = [](const std::string& plan, const std::string& part) {
        std::size_t n = 0;
        for (auto at = plan.find(part); at != std::string::npos; at = plan.find(part, at + 1)) ++n;
        return n;
    };

    const std::string every = plan_of(c, std::string(sql::kDayCustomers));
    EXPECT_EQ(every, day);

    const std::string completed = plan_of(c, std::string(sql::kDayCompletedCustomers));
    EXPECT_NE(completed.find(day), std::string::npos) << completed;
    const std::string rest =
        "USE TEMP B-TREE FOR count(DISTINCT)\nSEARCH o USING COVERING INDEX "
        "idx_orders_status_created_at (status=? AND created_at>? AND created_at<?)\n";
    EXPECT_NE(completed.find(rest), std::string::npos) << completed;
    EXPECT_EQ(count(completed, "TEMP B-TREE"), 1U) << completed;
    EXPECT_NE(completed.find("SEARCH orders USING COVERING INDEX idx_orders_day_customer (<expr>=? "
                             "AND customer_id=?"),
              std::string::npos)
        << completed;
    EXPECT_EQ(count(completed, "SCAN orders"), 0U) << completed;
    EXPECT_EQ(count(completed, "SCAN o\n"), 0U) << completed;
}

// The summaries' own reads: filling a day walks that day's rows by the index of its column,
// a read of a window takes its valid days by their mark and the stored rows by day (the month
// bits by year), and the compass reads the summaries leave out have indexes of their own.
TEST_F(StoreFixture, TheSummaryReadsAndFillsUseTheirIndexesWithoutStatistics) {
    auto c = conn();
    ASSERT_FALSE(*c.has_table("sqlite_stat1"));
    namespace ai = commands::ai::sql;
    struct Case {
        std::string name;
        std::string statement;
        std::vector<const char*> indexes;
    };
    std::vector<Case> cases = {
        {"appointments by status", ai::kAppointmentsByStatus, {"idx_appointments_created_status"}},
        {"best sellers", ai::kBestsellers, {"idx_order_items_created_at"}},
        {"recent orders", ai::kRecentOrders, {"idx_orders_status_created_at"}},
        {"order window", ai::kOrderWindow, {"idx_orders_status_created_at"}},
    };
    const std::vector<const char*> fill_index = {
        "idx_orders_status_created_at", "idx_orders_status_created_at",
        "idx_orders_status_created_at", "idx_orders_status_created_at",
        "idx_appointments_time",        "idx_order_items_created_at",
        "idx_orders_status_created_at", "idx_orders_status_created_at",
        "idx_appointments_time"};
    std::size_t i = 0;
    for (const db::SummaryFill* f : db::summary::kFills) {
        const std::string range = fmt::format("{0} >= ?1 AND {0} < ?2", f->column);
        cases.push_back({std::string(f->table) + " fill",
                         fmt::format(fmt::runtime(f->select), fmt::arg("range", range)),
                         {fill_index[i++]}});
        db::SummaryReads reads(c, "2025-03-15");
        db::Binder b;
        // With one valid day the rows come from both roads: the day's mark and stored rows,
        // and the rest of the window from the orders.
        ASSERT_TRUE(
            c.execute("INSERT OR REPLACE INTO summary_days VALUES (?1, '2025-03-10', '2025-03-11')",
                      {std::string(f->kind->name)}));
        auto read = reads.rows(*f, {"2025-03-01 00:00:00", "2025-03-14 23:59:59"}, b);
        ASSERT_TRUE(read) << read.error();
        // The month bits are read by year, and a customer's other years by their key.
        cases.push_back(
            {std::string(f->table) + " read",
             *read,
             {f->year_masks ? "SEARCH p USING PRIMARY KEY (customer_id=? AND year=?)"
                            : "SEARCH d USING INDEX sqlite_autoindex_summary_days_1 (kind=?"}});
        const std::string want = f->year_masks ? fmt::format("idx_{}_year", f->table)
                                               : fmt::format("idx_{}_day", f->table);
        const std::string plan = plan_of(c, *read);
        EXPECT_NE(plan.find(want), std::string::npos) << f->table << "\n" << plan;
        EXPECT_NE(plan.find(fill_index[i - 1]), std::string::npos) << f->table << "\n" << plan;
    }
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string plan = plan_of(c, k.statement);
        for (const char* index : k.indexes) EXPECT_NE(plan.find(index), std::string::npos) << plan;
        EXPECT_EQ(plan.find("idx_orders_status "), std::string::npos) << plan;
        EXPECT_EQ(plan.find("idx_appointments_status "), std::string::npos) << plan;
        EXPECT_EQ(plan.find("SCAN o\n"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("SCAN oi\n"), std::string::npos) << plan;
    }
}

// A summary read with an open end (the compass's windows and best sellers, the dashboard's
// month) takes the rest after its last valid day by the time index, bounded on both sides: on
// a store without statistics, and on one with the statistics ANALYZE under analysis_limit left
// on the large store.
TEST_F(StoreFixture, TheOpenEndOfASummaryReadUsesItsTimeIndexWithAndWithoutStatistics) {
    auto c = conn();
    ASSERT_FALSE(*c.has_table("sqlite_stat1"));
    const std::vector<const char*> time_index = {
        "idx_orders_status_created_at", "idx_orders_status_created_at",
        "idx_orders_status_created_at", "idx_orders_status_created_at",
        "idx_appointments_time",        "idx_order_items_created_at",
        "idx_orders_status_created_at", "idx_orders_status_created_at",
        "idx_appointments_time"};
    for (const bool analysed : {false, true}) {
        SCOPED_TRACE(analysed ? "with statistics" : "without statistics");
        if (analysed)
            // ANALYZE under analysis_limit = 1000 on the generated 200k/2M/1M store (no row
            // counts of the tables themselves, the lines' time index reckoned 2.7x its 5M rows):
            // with one bound the lines after the last valid day were a walk of every line.
            set_statistics(
                c, {
                       {"appointments", "idx_appointments_created_status", "484800 1001 1001"},
                       {"appointments", "idx_appointments_customer", "1047066 41"},
                       {"appointments", "idx_appointments_status", "1134000 1001"},
                       {"appointments", "idx_appointments_status_created", "484800 1001 1001"},
                       {"appointments", "idx_appointments_status_time", "1072170 1001 8"},
                       {"appointments", "idx_appointments_technician", "1010394 1001"},
                       {"appointments", "idx_appointments_time", "1128400 53"},
                       {"appointments", "sqlite_autoindex_appointments_1", "1091200 1"},
                       {"customers", "idx_customers_member_level", "158457 1001"},
                       {"customers", "sqlite_autoindex_customers_1", "192717 1"},
                       {"order_items", "idx_order_items_created_at", "13716000 3"},
                       {"order_items", "idx_order_items_order", "2757760 3"},
                       {"order_items", "idx_order_items_technician", "19995976 1001"},
                       {"order_items", "sqlite_autoindex_order_items_1", "3397680 1"},
                       {"orders", "idx_orders_created_at", "2206764 1"},
                       {"orders", "idx_orders_customer", "11374272 134"},
                       {"orders", "idx_orders_customer_created_at", "3927000 134 1 1 1"},
                       {"orders", "idx_orders_order_no", "2205200 1"},
                       {"orders", "idx_orders_status", "2136836 1001"},
                       {"orders", "idx_orders_status_created_at", "6974566 1001 1 1 1"},
                       {"orders", "sqlite_autoindex_orders_1", "2202240 1"},
                       {"orders", "sqlite_autoindex_orders_2", "2205200 1"},
                   });
        std::size_t i = 0;
        for (const db::SummaryFill* f : db::summary::kFills) {
            SCOPED_TRACE(f->table);
            ASSERT_TRUE(c.execute("INSERT OR REPLACE INTO summary_days VALUES (?1, ?2, ?3)",
                                  {std::string(f->kind->name),
                                   std::string(f->kind->monthly ? "2025-05" : "2025-06-14"),
                                   std::string(f->kind->monthly ? "2025-06-01" : "2025-06-15")}));
            db::SummaryReads reads(c, "2025-06-15");
            db::Binder b;
            auto read = reads.rows(*f, {"2025-05-16 15:00:00", std::nullopt}, b);
            ASSERT_TRUE(read) << read.error();
            const std::string plan = plan_of(c, *read);
            EXPECT_NE(plan.find(time_index[i++]), std::string::npos) << plan;
            for (const char* scan : {"SCAN o\n", "SCAN oi\n", "SCAN a\n"})
                EXPECT_EQ(plan.find(scan), std::string::npos) << *read << "\n" << plan;
        }
        // The compass's best sellers whole: its lines by their time, both ends bound.
        db::SummaryReads reads(c, "2025-06-15");
        db::Binder b;
        auto best = reads.statement(commands::ai::sql::kSummedBestsellers, db::summary::kLineSales,
                                    {"2025-05-16 15:00:00", std::nullopt}, b);
        ASSERT_TRUE(best) << best.error();
        const std::string plan = plan_of(c, *best);
        EXPECT_NE(plan.find("SEARCH oi USING INDEX idx_order_items_created_at (created_at>? AND "
                            "created_at<?)"),
                  std::string::npos)
            << plan;
        EXPECT_EQ(plan.find("SCAN oi\n"), std::string::npos) << plan;
    }
}

// The compass's customer and booking reads: the top spenders are the head of the spending
// index (no sort of the table), the averages one walk of that index, and each status's
// bookings a range of (status, created_at) after seeks for the statuses, or the kept counts'
// days and the rows of the window's first day, never a walk of the whole appointments table
// or a sort of the window's rows.
TEST_F(StoreFixture, TheCompassCustomerAndBookingReadsUseTheirIndexesWithoutStatistics) {
    auto c = conn();
    ASSERT_FALSE(*c.has_table("sqlite_stat1"));
    namespace ai = commands::ai::sql;
    struct Case {
        const char* name;
        const char* statement;
        std::vector<const char*> wanted, unwanted;
    };
    const Case cases[] = {
        {"top spenders",
         ai::kTopCustomers,
         {"SCAN customers USING INDEX idx_customers_spending_visits\n"},
         {"TEMP B-TREE"}},
        {"averages",
         ai::kCustomerAverages,
         {"SCAN customers USING COVERING INDEX idx_customers_spending_visits\n"},
         {}},
        {"forecast's top spenders",
         commands::ai::sql::kForecastCustomers,
         {"SCAN c USING INDEX idx_customers_spending_visits\n"},
         {"TEMP B-TREE"}},
        {"bookings per status",
         ai::kAppointmentsByStatusSeek,
         {"SEARCH a USING COVERING INDEX idx_appointments_status_created (status=? AND "
          "created_at>?)"},
         {"SCAN appointments", "SCAN a\n", "TEMP B-TREE FOR GROUP BY"}},
        {"bookings per status, kept counts",
         ai::kSummedAppointmentsByStatus,
         {"SEARCH summary_booking_statuses USING PRIMARY KEY (day>?)",
          "SEARCH appointments USING COVERING INDEX idx_appointments_created_status (created_at>? "
          "AND created_at<?)"},
         {"SCAN appointments", "SCAN summary_booking_statuses"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string plan = plan_of(c, k.statement);
        for (const char* w : k.wanted) EXPECT_NE(plan.find(w), std::string::npos) << plan;
        for (const char* u : k.unwanted) EXPECT_EQ(plan.find(u), std::string::npos) << plan;
    }
}

}  // namespace
}  // namespace pos::test
