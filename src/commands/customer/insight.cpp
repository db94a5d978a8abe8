// The rule-based customer insight: visit figures, preferences, six months of spending, a
// churn-risk class and suggestions for the staff.
#include <fmt/format.h>

#include "commands/customer/customer.hpp"
#include "commands/customer/rows.hpp"
#include "core/clock.hpp"
#include "db/store.hpp"

namespace pos::commands::customer {

namespace {

// Both times of day are dropped first, so this counts calendar days, not 24-hour spans: 23:50 to
// 00:10 the next morning is 1. The result is negative when `from` is the later date.
std::int64_t days_between(const DateTime& from, const DateTime& to) {
    DateTime a{from.year, from.month, from.day, 0, 0, 0};
    DateTime b{to.year, to.month, to.day, 0, 0, 0};
    return (b.to_seconds() - a.to_seconds()) / 86400;
}

// The limits are strict: 30 days since the last visit is still active, 31 is medium_risk, 61
// high_risk and 91 churned. A last visit dated in the future gives a negative distance and so also
// counts as active.
std::string risk_level_of(const Customer& c, const DateTime& today) {
    if (c.visit_count == 0) return "new";
    if (!c.last_visit) return "unknown";
    auto last = parse_datetime(*c.last_visit, "%Y-%m-%d %H:%M:%S");
    if (!last) return "unknown";
    std::int64_t d = days_between(*last, today);
    if (d > 90) return "churned";
    if (d > 60) return "high_risk";
    if (d > 30) return "medium_risk";
    return "active";
}

// The texts compared here must stay equal to those risk_level_of returns. "unknown" matches no
// branch, so such a customer gets at most the balance and points hints, which are added whatever
// the risk.
std::vector<std::string> suggestions_for(const std::string& risk, const Customer& c) {
    std::vector<std::string> out;
    if (risk == "new") {
        out = {"新客户，建议做好首次服务体验", "可提供新客优惠促进二次到店"};
    } else if (risk == "active") {
        out = {"客户活跃度高，可推荐升级会员等级", "适合推荐高价值服务项目"};
    } else if (risk == "medium_risk") {
        out = {"客户到店频率有所降低，建议加强互动"};
    } else if (risk == "high_risk") {
        out = {"该客户有流失风险，建议安排回访关怀", "可推送个性化服务推荐"};
    } else if (risk == "churned") {
        out = {"该客户已超过90天未到店，建议主动联系回访", "可提供专属回归优惠吸引返店"};
    }
    if (c.balance > 0)
        out.push_back(fmt::format("客户储值余额 {:.2f}，可推荐使用余额消费", c.balance));
    if (c.points > 1000) out.push_back(fmt::format("客户积分 {}，可提醒积分兑换", c.points));
    return out;
}

}  // namespace

Result<CustomerInsight> get_customer_insights(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    CustomerInsight insight;
    insight.customer = POS_TRY(get_customer(id));
    // A reference into the result being built, so the customer must not be moved out of `insight`
    // before the last use of `c`.
    const Customer& c = insight.customer;
    // One clock reading serves the visit frequency, the trend's bound and the risk class, so they
    // agree even across midnight.
    DateTime now = now_local();

    if (c.visit_count > 0) {
        auto joined = parse_date(c.join_date);
        DateTime from = joined ? *joined : now;
        // A month is taken as 30 days: 6 visits since joining 60 days ago make 6 / 2 = 3 a month.
        // A join date that is today, in the future or unparsable leaves no positive span, and the
        // visit count itself is used.
        double months = static_cast<double>(days_between(from, now)) / 30.0;
        double n = static_cast<double>(c.visit_count);
        insight.visit_frequency = months > 0 ? n / months : n;
        insight.average_spending = c.total_spending / n;
    }

    {
        auto st = POS_TRY_CTX(
            conn.prepare(
                "SELECT oi.item_name, COUNT(*) as cnt FROM order_items oi JOIN orders o ON "
                "oi.order_id = o.id WHERE o.customer_id = ?1 AND o.status = 'completed' "
                "AND oi.type = 'service' GROUP BY oi.item_name ORDER BY cnt DESC LIMIT 5"),
            "Failed to prepare services query: ");
        POS_TRY_CTX(st.bind({id}), "Failed to query preferred services: ");
        insight.preferred_services = st.collect_skip(read_preferred_service_name);
    }

    if (c.preferred_technician) {
        // Any failure, an unknown employee included, leaves the name empty.
        auto st = conn.prepare("SELECT name FROM employees WHERE id = ?1");
        if (st) {
            const db::Param params[] = {*c.preferred_technician};
            auto name = read_single_text(*st, params);
            if (name) insight.preferred_technician_name = std::move(*name);
        }
    }

    {
        // The bound is six months before the program's own clock, in local time.
        auto st = POS_TRY_CTX(
            conn.prepare("SELECT strftime('%Y-%m', o.created_at) as month, SUM(o.final_amount) as "
                         "amount FROM orders o WHERE o.customer_id = ?1 AND o.status = "
                         "'completed' AND o.created_at >= datetime(?2, '-6 months') GROUP BY "
                         "month ORDER BY month"),
            "Failed to prepare spending trend query: ");
        POS_TRY_CTX(st.bind({id, now.text()}), "Failed to query spending trend: ");
        // Months without a completed order have no entry, and a bound in mid-month can yield
        // seven: from 15 July it reaches back to 15 January, whose month is then only partly
        // summed.
        insight.spending_trend = st.collect_skip(map_monthly_spending_row);
    }

    insight.risk_level = risk_level_of(c, now);
    insight.suggestions = suggestions_for(insight.risk_level, c);
    return insight;
}

}  // namespace pos::commands::customer
