// Payroll: the month's list, the hand-made changes and the generation from base salaries and
// the commissions recorded at checkout.
#include "commands/employee/employee.hpp"
#include "commands/employee/rows.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/partial_update.hpp"
#include "db/store.hpp"

namespace pos::commands::employee {

// Lists one month by employee name, or every month with the latest first. The added clauses rely
// on kPayrollSelect naming the payroll table p and the employee table e.
Result<std::vector<Payroll>> get_payrolls(std::optional<std::string> month) {
    auto conn = POS_TRY(db::get_connection());
    db::Params params;
    std::string sql(kPayrollSelect);
    if (month) {
        sql += " WHERE p.month = ?1 ORDER BY e.name";
        params.emplace_back(*month);
    } else {
        sql += " ORDER BY p.month DESC, e.name";
    }
    auto st = POS_TRY_CTX(conn.prepare(sql), "Failed to prepare: ");
    POS_TRY_CTX(st.bind(params), "Query failed: ");
    return POS_TRY_CTX(st.collect(db::read_row<Payroll>), "Collect failed: ");
}

Result<Payroll> update_payroll(std::string id, PayrollUpdateData data) {
    POS_TRY(bounds::check_record(data));
    POS_TRY(check_bounds(
        {{bounds::money(data.bonus), "奖金无效"}, {bounds::money(data.deduction), "扣款无效"}}));
    auto conn = POS_TRY(db::get_connection());
    db::PartialUpdate sets;
    // Set unconditionally, so the update has a column to write even when the request carries no
    // change.
    sets.set("updated_at", now_text());
    sets.set_given("bonus", data.bonus);
    sets.set_given("deduction", data.deduction);
    sets.set_given("status", data.status);
    sets.set_given("notes", data.notes);

    // The change, the new total and the read-back are one unit: an error leaves the row as it
    // was, an unknown id included.
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to update payroll: ");
    POS_TRY_CTX(sets.run_by_id(conn, "payrolls", id), "Failed to update payroll: ");
    // Runs after the field update so that it reads the new bonus and deduction from the row;
    // salary and commission are the stored ones. With 3000 base, 500 commission, 200 bonus and 100
    // deduction the total becomes 3600.
    POS_TRY_CTX(conn.execute("UPDATE payrolls SET total_amount = base_salary + "
                             "commission_amount + bonus - deduction WHERE id = ?1",
                             {id}),
                "Failed to recalculate total: ");
    auto payroll = POS_TRY_CTX(conn.query_row(std::string(kPayrollSelect) + " WHERE p.id = ?1",
                                              {id}, db::read_row<Payroll>),
                               "Failed to fetch payroll: ");
    POS_TRY_CTX(tx.commit(), "Failed to update payroll: ");
    return payroll;
}

Result<std::vector<Payroll>> generate_payroll(std::string month) {
    {
        // The enclosing block ends the statement, the transaction and this connection before
        // get_payrolls opens its own below.
        auto conn = POS_TRY(db::get_connection());
        const std::string stamp = now_text();
        const std::string from = month + "-01 00:00:00";
        // As text, day 31 closes shorter months too: 2024-04-30 20:00:00 sorts below 2024-04-31
        // 23:59:59.
        const std::string to = month + "-31 23:59:59";

        // A month is generated whole or not at all.
        auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to generate payroll: ");
        auto st = POS_TRY_CTX(conn.prepare("SELECT id, base_salary, commission_rate FROM "
                                           "employees WHERE status IN ('active', 'on_leave')"),
                              "Failed to prepare: ");
        POS_TRY_CTX(st.bind({}), "Query failed: ");
        struct Paid {
            std::string id;
            double base_salary;
        };
        // The staff are gathered into a list first, so the loop below writes without a read still
        // being stepped through.
        auto staff = st.collect_skip([](const db::Row& r) -> Result<Paid> {
            return build<Paid>(r.text("id"), r.real("base_salary"));
        });

        // Confirmed and paid payrolls are settled: only drafts take the new figures.
        constexpr std::string_view kUpsert =
            "INSERT INTO payrolls (id, employee_id, month, base_salary, commission_amount, "
            "bonus, deduction, total_amount, status, notes, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, 0.0, 0.0, ?6, 'draft', '', ?7, ?7) "
            "ON CONFLICT(employee_id, month) DO UPDATE SET "
            "base_salary = excluded.base_salary, commission_amount = excluded.commission_amount, "
            "total_amount = excluded.base_salary + excluded.commission_amount + payrolls.bonus - "
            "payrolls.deduction, updated_at = excluded.updated_at "
            "WHERE payrolls.status = 'draft'";
        for (const auto& e : staff) {
            // Sums the amounts fixed on the order lines, so a later change of rate does not alter
            // what a month pays.
            const double commission = technician_commission(conn, e.id, from, to);
            // The new id and the plain sum matter only for a fresh row. On a conflict the stored
            // id, bonus, deduction, notes and created_at stay, and the total is rebuilt from them:
            // 3000 base and 400 commission insert as 3400, but a draft with bonus 200 and
            // deduction 50 becomes 3550. The conflict target needs a unique index on employee_id
            // and month.
            POS_TRY_CTX(conn.execute(kUpsert, {new_uuid(), e.id, month, e.base_salary, commission,
                                               e.base_salary + commission, stamp}),
                        "Failed to generate payroll: ");
        }
        POS_TRY_CTX(tx.commit(), "Failed to generate payroll: ");
    }
    // Returns everything stored for the month, so settled payrolls that the upsert left alone
    // appear beside the drafts.
    return get_payrolls(month);
}

}  // namespace pos::commands::employee
