/*
 * Gives the analytics commands' result records their JSON form, one macro line per type.
 */
#include "commands/analytics/analytics.hpp"
#include "core/record_json.hpp"

namespace pos::commands::analytics {

// DashboardStats carries lists of TopService and HourlyCount, so its JSON relies on theirs.
POS_RECORD_JSON(TopService)
POS_RECORD_JSON(HourlyCount)
POS_RECORD_JSON(DashboardStats)
POS_RECORD_JSON(AnalyticsSummary)
POS_RECORD_JSON(TodayFigures)
POS_RECORD_JSON(TodaySummary)
POS_RECORD_JSON(RevenuePoint)
POS_RECORD_JSON(ServiceRanking)
POS_RECORD_JSON(MemberLevelStats)
POS_RECORD_JSON(TimeSlotStat)
POS_RECORD_JSON(TechnicianPerformance)

}  // namespace pos::commands::analytics
