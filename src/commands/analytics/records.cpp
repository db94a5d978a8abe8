#include "commands/analytics/analytics.hpp"
#include "core/record_json.hpp"

namespace pos::commands::analytics {

namespace {

// Each record is written once for both JSON kinds: the ordered one keeps the field order of
// the desktop answer, the sorted one gives the LAN bridge its byte-ordered keys.

template <class J>
void write(J& j, const TopService& t) {
    j = J::object();
    j["service_name"] = t.service_name;
    j["count"] = t.count;
    j["revenue"] = t.revenue;
}

template <class J>
void write(J& j, const HourlyCount& h) {
    j = J::object();
    j["hour"] = h.hour;
    j["count"] = h.count;
}

template <class J>
void write(J& j, const DashboardStats& s) {
    j = J::object();
    j["today_revenue"] = s.today_revenue;
    j["today_orders"] = s.today_orders;
    j["today_customers"] = s.today_customers;
    j["today_appointments"] = s.today_appointments;
    j["month_revenue"] = s.month_revenue;
    j["month_orders"] = s.month_orders;
    j["new_customers_month"] = s.new_customers_month;
    j["pending_appointments"] = s.pending_appointments;
    j["low_stock_products"] = s.low_stock_products;
    J top = J::array();
    for (const auto& t : s.top_services) top.push_back(J(t));
    j["top_services"] = std::move(top);
    J hours = J::array();
    for (const auto& h : s.hourly_distribution) hours.push_back(J(h));
    j["hourly_distribution"] = std::move(hours);
    j["today_new_customers"] = s.today_new_customers;
}

template <class J>
void write(J& j, const AnalyticsSummary& s) {
    j = J::object();
    j["today_revenue"] = s.today_revenue;
    j["today_orders"] = s.today_orders;
    j["today_customers"] = s.today_customers;
    j["today_appointments"] = s.today_appointments;
}

template <class J>
void write(J& j, const RevenuePoint& p) {
    j = J::object();
    j["date"] = p.date;
    j["revenue"] = p.revenue;
    j["orders"] = p.orders;
}

template <class J>
void write(J& j, const ServiceRanking& s) {
    j = J::object();
    j["service_name"] = s.service_name;
    j["category"] = s.category;
    j["count"] = s.count;
    j["revenue"] = s.revenue;
    j["avg_price"] = s.avg_price;
}

template <class J>
void write(J& j, const MemberLevelStats& m) {
    j = J::object();
    j["member_level"] = m.member_level;
    j["customer_count"] = m.customer_count;
    j["total_spending"] = m.total_spending;
    j["avg_spending"] = m.avg_spending;
    j["visit_count"] = m.visit_count;
    j["avg_visits"] = m.avg_visits;
}

template <class J>
void write(J& j, const TimeSlotStat& t) {
    j = J::object();
    j["time_slot"] = t.time_slot;
    j["date"] = t.date;
    j["appointment_count"] = t.appointment_count;
    j["revenue"] = t.revenue;
}

template <class J>
void write(J& j, const TechnicianPerformance& t) {
    j = J::object();
    j["technician_id"] = t.technician_id;
    j["technician_name"] = t.technician_name;
    j["service_count"] = t.service_count;
    j["revenue"] = t.revenue;
    j["commission"] = t.commission;
    j["avg_rating"] = t.avg_rating;
    j["attendance_days"] = t.attendance_days;
}

}  // namespace

POS_RECORD_JSON(TopService)
POS_RECORD_JSON(HourlyCount)
POS_RECORD_JSON(DashboardStats)
POS_RECORD_JSON(AnalyticsSummary)
POS_RECORD_JSON(RevenuePoint)
POS_RECORD_JSON(ServiceRanking)
POS_RECORD_JSON(MemberLevelStats)
POS_RECORD_JSON(TimeSlotStat)
POS_RECORD_JSON(TechnicianPerformance)

}  // namespace pos::commands::analytics
