// The five date-range reports over the window start_date 00:00:00 to end_date 23:59:59, each
// read from the daily summaries of its whole days and the rows of the rest, in one read of
// the store; rows strictly in statement order, all or nothing.
#include <string_view>

#include <fmt/format.h>

#include "commands/analytics/analytics.hpp"
#include "commands/analytics/statements.hpp"
#include "core/clock.hpp"
#include "db/store.hpp"
#include "db/summaries.hpp"

namespace pos::commands::analytics {

namespace {

struct ReportTexts {
    std::string_view prepare, query, collect;
};

// `outer` over the fill's rows of the window; `b` may hold the outer's own values already.
template <class F>
auto run_report(std::string_view outer, const db::SummaryFill& fill, const db::SummaryWindow& w,
                db::Binder b, const ReportTexts& texts, F&& map)
    -> decltype(std::declval<db::Statement&>().collect(map)) {
    auto c = POS_TRY(db::get_connection());
    db::SummaryReads reads(c, today_text());
    reads.prepare(*fill.kind, w);
    POS_TRY_CTX(reads.begin(), texts.query);
    const std::string sql = POS_TRY_CTX(reads.statement(outer, fill, w, b), texts.query);
    auto st = POS_TRY_CTX(c.prepare(sql), texts.prepare);
    POS_TRY_CTX(st.bind(b.params), texts.query);
    auto rows = POS_TRY_CTX(st.collect(std::forward<F>(map)), texts.collect);
    POS_TRY_CTX(reads.end(), texts.query);
    return rows;
}

db::SummaryWindow window(const std::string& start_date, const std::string& end_date) {
    return {start_date + " 00:00:00", end_date + " 23:59:59"};
}

}  // namespace

Result<std::vector<RevenuePoint>> get_revenue_trend(std::string start_date, std::string end_date) {
    return run_report(sql::kSummedRevenueTrend, db::summary::kOrderHours,
                      window(start_date, end_date), {},
                      {"Failed to prepare revenue trend query: ", "Failed to query revenue trend: ",
                       "Failed to collect revenue trend: "},
                      [](const db::Row& r) -> Result<RevenuePoint> {
                          RevenuePoint p;
                          p.date = POS_TRY(r.text(0));
                          p.revenue = POS_TRY(r.real(1));
                          p.orders = POS_TRY(r.i64(2));
                          return p;
                      });
}

Result<std::vector<ServiceRanking>> get_service_ranking(std::string start_date,
                                                        std::string end_date) {
    return run_report(sql::kSummedServiceRanking, db::summary::kServices,
                      window(start_date, end_date), {},
                      {"Failed to prepare service ranking query: ",
                       "Failed to query service ranking: ", "Failed to collect service ranking: "},
                      [](const db::Row& r) -> Result<ServiceRanking> {
                          ServiceRanking s;
                          s.service_name = POS_TRY(r.text(0));
                          s.category = POS_TRY(r.opt_text(1)).value_or("");
                          s.count = POS_TRY(r.i64(2));
                          s.revenue = POS_TRY(r.real(3));
                          // Every line of the name has quantity 0: no unit price to average.
                          s.avg_price = POS_TRY(r.opt_real(4)).value_or(0.0);
                          return s;
                      });
}

Result<std::vector<MemberLevelStats>> get_customer_analysis(std::string start_date,
                                                            std::string end_date) {
    // The customers of each level are counted apart from the window's orders, so the orders
    // are reached by their own index instead of through every customer.
    return run_report(
        sql::kSummedCustomerAnalysis, db::summary::kLevelSpending, window(start_date, end_date), {},
        {"Failed to prepare customer analysis query: ", "Failed to query customer analysis: ",
         "Failed to collect customer analysis: "},
        [](const db::Row& r) -> Result<MemberLevelStats> {
            MemberLevelStats m;
            m.member_level = POS_TRY(r.text(0));
            m.customer_count = POS_TRY(r.i64(1));
            m.total_spending = POS_TRY(r.real(2));
            m.avg_spending = POS_TRY(r.real(3));
            m.visit_count = POS_TRY(r.i64(4));
            m.avg_visits = POS_TRY(r.real(5));
            return m;
        });
}

Result<std::vector<TimeSlotStat>> get_time_slot_analysis(std::string start_date,
                                                         std::string end_date) {
    // The orders of the appointment's day as a range on created_at, so that the join walks
    // the customer's orders of that day by index; an appointment time that SQLite cannot read
    // as a date has no slot and is left out.
    return run_report(sql::kSummedTimeSlot, db::summary::kTimeSlots, window(start_date, end_date),
                      {},
                      {"Failed to prepare time slot query: ", "Failed to query time slots: ",
                       "Failed to collect time slots: "},
                      [](const db::Row& r) -> Result<TimeSlotStat> {
                          TimeSlotStat t;
                          t.time_slot = POS_TRY(r.text(0));
                          t.date = POS_TRY(r.text(1));
                          t.appointment_count = POS_TRY(r.i64(2));
                          t.revenue = POS_TRY(r.real(3));
                          return t;
                      });
}

Result<std::vector<TechnicianPerformance>> get_technician_performance(std::string start_date,
                                                                      std::string end_date) {
    db::Binder b;
    const std::string outer = fmt::format(
        fmt::runtime(sql::kSummedTechnicianPerformance), fmt::arg("first", b(start_date)),
        fmt::arg("last", b(end_date)), fmt::arg("parts", "{parts}"));
    return run_report(
        outer, db::summary::kTechnicians, window(start_date, end_date), std::move(b),
        {"Failed to prepare technician performance query: ",
         "Failed to query technician performance: ", "Failed to collect technician performance: "},
        [](const db::Row& r) -> Result<TechnicianPerformance> {
            TechnicianPerformance t;
            t.technician_id = POS_TRY(r.text(0));
            t.technician_name = POS_TRY(r.opt_text(1)).value_or("");
            t.service_count = POS_TRY(r.i64(2));
            t.revenue = POS_TRY(r.real(3));
            // None of the technician's lines has a commission amount.
            t.commission = POS_TRY(r.opt_real(4)).value_or(0.0);
            t.avg_rating = POS_TRY(r.real(5));
            t.attendance_days = POS_TRY(r.i64(6));
            return t;
        });
}

}  // namespace pos::commands::analytics
