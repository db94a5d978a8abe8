// Writes one built-in industry template into the store: its settings, services, staff and
// goods, all or nothing.
#include <fmt/format.h>

#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/store.hpp"
#include "settings.hpp"
#include "settings_rows.hpp"

namespace pos::commands::settings {

namespace {

// A staff entry of count n stands for n people; from two on they are told apart by a number.
std::string staff_name(const TemplateEmployee& e, int j) {
    return e.count == 1 ? e.name : e.name + std::to_string(j);
}

Status write_template(db::Connection& conn, const IndustryTemplate& t, const std::string& now) {
    for (const auto& [key, value] : t.settings) {
        POS_TRY_CTX(upsert_setting_row(conn, key, value, now), "更新设置失败: ");
    }
    for (const auto& s : t.services) {
        POS_TRY_CTX(conn.execute("INSERT INTO products (id, name, category, type, price, duration, "
                                 "stock_quantity, is_active, created_at, updated_at) "
                                 "VALUES (?1, ?2, ?3, 'service', ?4, ?5, 999, 1, ?6, ?6)",
                                 {new_uuid(), s.name, s.category, s.price, s.duration, now}),
                    "添加服务失败: ");
    }
    for (const auto& e : t.employees) {
        for (int j = 1; j <= e.count; ++j) {
            // Placeholders until the owner puts real people in: never offered for a booking
            // or a service line until marked bookable.
            POS_TRY_CTX(conn.execute("INSERT INTO employees (id, name, role, status, skills, "
                                     "certifications, can_book, created_at, updated_at) "
                                     "VALUES (?1, ?2, ?3, 'active', '[]', '[]', 0, ?4, ?4)",
                                     {new_uuid(), staff_name(e, j), e.role, now}),
                        "添加员工失败: ");
        }
    }
    for (const auto& p : t.products) {
        POS_TRY_CTX(conn.execute("INSERT INTO products (id, name, category, type, price, "
                                 "stock_quantity, is_active, created_at, updated_at) "
                                 "VALUES (?1, ?2, ?3, 'product', ?4, ?5, 1, ?6, ?6)",
                                 {new_uuid(), p.name, p.category, p.price, p.stock, now}),
                    "添加产品失败: ");
    }
    return ok();
}

}  // namespace

Status apply_industry_template(std::string template_id) {
    auto conn = POS_TRY(db::get_connection());
    std::string now = now_text();
    // Immediate, so a concurrent writer waits on the busy timeout rather than failing the
    // first upsert on a lock upgrade.
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    auto templates = POS_TRY(get_industry_templates());
    const IndustryTemplate* chosen = nullptr;
    for (const auto& t : templates) {
        if (t.id == template_id) {
            chosen = &t;
            break;
        }
    }
    if (!chosen) return fail(fmt::format("模板不存在: {}", template_id));
    POS_TRY(write_template(conn, *chosen, now));
    POS_TRY_CTX(tx.commit(), "Failed to commit template: ");
    return ok();
}

}  // namespace pos::commands::settings
