// Service commission rates and the commission read-outs. Commissions are fixed on each order
// line at checkout; these commands only add up what was recorded.
#include "commands/employee/employee.hpp"
#include "commands/employee/rows.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/read_row.hpp"
#include "db/store.hpp"

namespace pos::commands::employee {

namespace {

// A sum that reads 0 when its query fails.
double sum_or_zero(db::Connection& conn, std::string_view sql, std::initializer_list<db::Param> p) {
    // Two layers come back: the outer one says whether the query ran, the inner optional whether
    // it gave a number.
    auto v = conn.query_value<std::optional<double>>(sql, p);
    // `*v` tests that the optional holds a number, not that the number differs from zero; `**v` is
    // the sum itself.
    return v && *v ? **v : 0.0;
}

}  // namespace

// Adds up the commission recorded on one technician's service lines in completed orders. Either
// bound may be missing: get_employee_commissions uses that for its all-time and open-ended totals,
// while generate_payroll passes both ends of a month. Bounds are inclusive and compared as text,
// so they must be written in the same form as created_at.
double technician_commission(db::Connection& conn, const std::string& employee_id,
                             const std::optional<std::string>& from,
                             const std::optional<std::string>& to) {
    std::string sql =
        "SELECT COALESCE(SUM(oi.commission_amount), 0.0) FROM order_items oi "
        "JOIN orders o ON oi.order_id = o.id WHERE oi.technician_id = ?1 AND oi.type = 'service' "
        "AND oi.commission_amount > 0 AND o.status = 'completed'";
    // The employee id must stay first, because the fixed part of the SQL names it ?1.
    db::Params params{employee_id};
    if (from) {
        params.emplace_back(*from);
        // The placeholder number is the list's size after the push, so it fits whichever bounds
        // are present: `to` becomes ?3 after a `from`, but ?2 when it stands alone.
        sql += " AND oi.created_at >= ?" + std::to_string(params.size());
    }
    if (to) {
        params.emplace_back(*to);
        sql += " AND oi.created_at <= ?" + std::to_string(params.size());
    }
    auto v = conn.query_value<std::optional<double>>(sql, params);
    // A failed query and a technician without commission both come out as 0; callers get no error
    // to tell them apart.
    return v && *v ? **v : 0.0;
}

// ---- rates ----

Result<std::vector<ServiceCommissionRate>> get_service_commission_rates(
    std::optional<std::string> service_id) {
    auto conn = POS_TRY(db::get_connection());
    // The rate comes from a subquery rather than a join, so a service yields one row even with
    // several stored rates: the latest updated active store-wide one wins, and a service without
    // any shows 0. The employee columns are NULL to fill the record's fields.
    std::string sql =
        "SELECT p.id, p.id as service_id, p.name as service_name, p.category, p.price, "
        "NULL as employee_id, NULL as employee_name, "
        "COALESCE((SELECT scr.commission_rate FROM service_commission_rates scr "
        "WHERE scr.service_id = p.id AND scr.employee_id IS NULL AND scr.is_active = 1 "
        "ORDER BY scr.updated_at DESC LIMIT 1), 0.0) as commission_rate "
        "FROM products p WHERE p.type = 'service' AND p.is_active = 1";
    db::Params params;
    if (service_id) {
        // The literal ?1 holds because this is the statement's only parameter.
        sql += " AND p.id = ?1";
        params.emplace_back(*service_id);
    }
    sql += " ORDER BY p.sort_order ASC, p.created_at DESC";
    auto st = POS_TRY_CTX(conn.prepare(sql), "Failed to prepare: ");
    POS_TRY_CTX(st.bind(params), "Query failed: ");
    return POS_TRY_CTX(st.collect(db::read_row<ServiceCommissionRate>), "Read row failed: ");
}

// Writes the store-wide rate, the row whose employee_id is NULL, by updating first and inserting
// only if nothing matched. The rate is a share, so 0.15 means 15 % and 15 is refused.
Result<bool> set_service_commission_rate(std::string service_id, std::optional<std::string>,
                                         double commission_rate) {
    auto conn = POS_TRY(db::get_connection());
    const std::string stamp = now_text();
    // Written so that NaN fails too.
    if (!(commission_rate >= 0.0 && commission_rate <= 1.0))
        return fail("Commission rate must be between 0 and 1");
    auto found = conn.query_value<bool>(
        "SELECT COUNT(*) > 0 FROM products WHERE id = ?1 AND type = 'service' AND is_active = 1",
        {service_id});
    // A failed lookup is reported apart from a lookup that ran and found no active service.
    if (!found) return fail("Failed to verify service: " + found.error());
    if (!*found) return fail("Service not found");
    // The match ignores is_active and the update sets it to 1, so a switched-off store-wide rate
    // is revived instead of gaining a second row.
    auto updated = POS_TRY_CTX(
        conn.execute("UPDATE service_commission_rates SET commission_rate = ?1, is_active = 1, "
                     "updated_at = ?2 WHERE service_id = ?3 AND employee_id IS NULL",
                     {commission_rate, stamp, service_id}),
        "Failed to update commission rate: ");
    if (updated == 0) {
        POS_TRY_CTX(conn.execute("INSERT INTO service_commission_rates (id, service_id, "
                                 "employee_id, commission_rate, is_active, created_at, "
                                 "updated_at) VALUES (?1, ?2, NULL, ?3, 1, ?4, ?4)",
                                 {new_uuid(), service_id, commission_rate, stamp}),
                    "Failed to set commission rate: ");
    }
    return true;
}

// ---- read-outs ----

Result<CommissionStats> get_commission_summary(std::optional<std::string> month) {
    // Totals one month of completed orders, the current local month when none is given.
    auto conn = POS_TRY(db::get_connection());
    const std::string m = month ? *month : now_local().month_text();
    const std::string from = m + "-01 00:00:00";
    // Day 31 serves for every month because the comparison is on text: for 2024-02, a line stamped
    // 2024-02-29 18:00:00 still sorts below 2024-02-31 23:59:59, and the first of March sorts
    // above it.
    const std::string to = m + "-31 23:59:59";
    // Ends inside its WHERE clause so that each sum below can append one more AND condition; ?1
    // and ?2 stay the month's bounds in all of them.
    constexpr std::string_view kLines =
        "SELECT COALESCE(SUM(oi.commission_amount), 0.0) FROM order_items oi "
        "JOIN orders o ON oi.order_id = o.id WHERE oi.commission_amount > 0 "
        "AND o.status = 'completed' AND oi.created_at >= ?1 AND oi.created_at <= ?2";
    CommissionStats s;
    s.total_service_commission =
        sum_or_zero(conn, std::string(kLines) + " AND oi.type = 'service'", {from, to});
    s.total_product_commission =
        sum_or_zero(conn, std::string(kLines) + " AND oi.type = 'product'", {from, to});
    // Each line once, however many card payments its order has.
    s.total_card_commission =
        sum_or_zero(conn,
                    std::string(kLines) +
                        " AND EXISTS (SELECT 1 FROM payments pay WHERE pay.order_id = o.id"
                        " AND pay.method = 'card')",
                    {from, to});
    // Card commission is left out because it overlaps the other two: an order paid by card with 30
    // on a service and 20 on a product gives 50 by card and a total of 50, not 100.
    s.total_commission = s.total_service_commission + s.total_product_commission;
    return s;
}

Result<EmployeeCommissions> get_employee_commissions(std::string employee_id,
                                                     std::optional<std::string> start_date,
                                                     std::optional<std::string> end_date) {
    auto conn = POS_TRY(db::get_connection());
    // One clock reading feeds both the day and the month, so the two cannot disagree around
    // midnight.
    const DateTime now = now_local();
    const std::string today = now.date_text();
    const std::string month_first = now.format("%Y-%m-01");
    // A bare date works as a lower bound: 2024-05-01 is a prefix of 2024-05-01 00:00:00 and sorts
    // before it, so the whole first day is included.
    std::string from = month_first;
    std::string to = today + " 23:59:59";
    // The range changes only when both dates are present; one alone leaves month-to-date in force.
    // The texts are bound as received.
    if (start_date && end_date) {
        from = *start_date;
        to = *end_date;
    }

    auto st = POS_TRY_CTX(
        conn.prepare("SELECT oi.id, oi.order_id, o.order_no, o.status as order_status, "
                     "oi.item_name, oi.commission_amount, oi.subtotal, oi.commission_rate, "
                     "oi.created_at FROM order_items oi JOIN orders o ON oi.order_id = o.id "
                     "WHERE oi.technician_id = ?1 AND oi.type = 'service' "
                     "AND oi.commission_amount > 0 AND o.status = 'completed' "
                     "AND oi.created_at >= ?2 AND oi.created_at <= ?3 "
                     "ORDER BY oi.created_at DESC LIMIT 100"),
        "Failed to prepare commission query: ");
    POS_TRY_CTX(st.bind({employee_id, from, to}), "Failed to query commissions: ");
    EmployeeCommissions out;
    // The list is taken without POS_TRY, unlike prepare and bind above, so reading the rows does
    // not end the command with an error.
    out.records = st.collect_skip([](const db::Row& r) -> Result<CommissionRecord> {
        CommissionRecord c;
        c.id = POS_TRY(r.text("id"));
        c.order_id = POS_TRY(r.text("order_id"));
        c.order_no = POS_TRY(r.text("order_no"));
        c.order_status = POS_TRY(r.text("order_status"));
        c.item_name = POS_TRY(r.text("item_name"));
        c.commission_amount = POS_TRY(r.real("commission_amount"));
        c.subtotal = POS_TRY(r.real("subtotal"));
        c.commission_rate = POS_TRY(r.real("commission_rate"));
        c.created_at = POS_TRY(r.text("created_at"));
        return c;
    });
    // These three totals follow neither the requested dates nor the limit of 100 records, so they
    // need not equal the sum of the listed lines.
    out.total_commission = technician_commission(conn, employee_id, std::nullopt, std::nullopt);
    out.today_commission =
        technician_commission(conn, employee_id, today + " 00:00:00", std::nullopt);
    out.month_commission =
        technician_commission(conn, employee_id, month_first + " 00:00:00", std::nullopt);
    return out;
}

}  // namespace pos::commands::employee
