// The heavy statements plan well on a store without statistics: each reaches its rows through
// the index meant for it, never by walking the status index.
#include <gtest/gtest.h>

#include <string>

#include "commands/analytics/statements.hpp"
#include "db/prefix_filter.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {

namespace sql = commands::analytics::sql;

std::string plan_of(db::Connection& c, const std::string& statement) {
    auto st = c.prepare("EXPLAIN QUERY PLAN " + statement);
    EXPECT_TRUE(st) << st.error() << "\n" << statement;
    if (!st) return {};
    std::string plan;
    for (;;) {
        auto more = st->step();
        if (!more || !*more) break;
        auto detail = st->row().text(3);
        if (detail) plan += *detail + "\n";
    }
    return plan;
}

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

}  // namespace
}  // namespace pos::test
