#include "commands/customer/rows.hpp"

namespace pos::commands::customer {

Result<Customer> map_customer_row(const db::Row& r) {
    Customer c;
    c.id = POS_TRY(r.text("id"));
    c.name = POS_TRY(r.text("name"));
    c.phone = POS_TRY(r.opt_text("phone"));
    c.gender = POS_TRY(r.opt_text("gender"));
    c.birthday = POS_TRY(r.opt_text("birthday"));
    c.avatar = POS_TRY(r.opt_text("avatar"));
    c.member_level = POS_TRY(r.text("member_level"));
    c.points = POS_TRY(r.i64("points"));
    c.balance = POS_TRY(r.real("balance"));
    c.join_date = POS_TRY(r.text("join_date"));
    c.tags = POS_TRY(r.text("tags"));
    c.personality_tags = POS_TRY(r.text("personality_tags"));
    c.allergy_history = POS_TRY(r.text("allergy_history"));
    c.preferred_technician = POS_TRY(r.opt_text("preferred_technician"));
    c.preferences = POS_TRY(r.text("preferences"));
    c.notes = POS_TRY(r.text("notes"));
    c.total_spending = POS_TRY(r.real("total_spending"));
    c.visit_count = POS_TRY(r.i64("visit_count"));
    c.last_visit = POS_TRY(r.opt_text("last_visit"));
    c.memory_bank = POS_TRY(r.opt_text("memory_bank"));
    c.ai_tags = POS_TRY(r.opt_text("ai_tags"));
    c.created_at = POS_TRY(r.text("created_at"));
    c.updated_at = POS_TRY(r.text("updated_at"));
    return c;
}

namespace {

// Binds, steps once and hands the first row to `read`; the statement is reset afterwards
// whatever the outcome.
template <class F>
auto first_row(db::Statement& st, std::span<const db::Param> params, F&& read)
    -> std::invoke_result_t<F, const db::Row&> {
    struct Reset {
        db::Statement& s;
        ~Reset() { s.reset(); }
    } reset{st};
    POS_TRY(st.bind(params));
    bool has = POS_TRY(st.step());
    if (!has) return fail(db::kNoRows);
    return read(st.row());
}

}  // namespace

Result<Customer> read_customer_row(db::Statement& st, std::span<const db::Param> params) {
    return first_row(st, params, map_customer_row);
}

Result<std::string> read_single_text(db::Statement& st, std::span<const db::Param> params) {
    return first_row(st, params, [](const db::Row& r) { return r.text(0); });
}

Result<std::int64_t> read_single_count(db::Statement& st, std::span<const db::Param> params) {
    return first_row(st, params, [](const db::Row& r) { return r.i64(0); });
}

Result<CustomerPhoto> map_customer_photo_row(const db::Row& r) {
    CustomerPhoto p;
    p.id = POS_TRY(r.text("id"));
    p.customer_id = POS_TRY(r.text("customer_id"));
    p.file_name = POS_TRY(r.text("file_name"));
    p.file_path = POS_TRY(r.text("file_path"));
    p.note = POS_TRY(r.text("note"));
    p.source = POS_TRY(r.text("source"));
    p.created_by = POS_TRY(r.opt_text("created_by"));
    p.created_at = POS_TRY(r.text("created_at"));
    p.updated_at = POS_TRY(r.text("updated_at"));
    return p;
}

Result<CustomerFollowup> map_customer_followup_row(const db::Row& r) {
    CustomerFollowup f;
    f.id = POS_TRY(r.text("id"));
    f.customer_id = POS_TRY(r.text("customer_id"));
    f.employee_id = POS_TRY(r.opt_text("employee_id"));
    f.type = POS_TRY(r.text("type"));
    f.content = POS_TRY(r.text("content"));
    f.next_followup_date = POS_TRY(r.opt_text("next_followup_date"));
    f.created_at = POS_TRY(r.text("created_at"));
    return f;
}

Result<Tag> map_tag_row(const db::Row& r) {
    Tag t;
    t.id = POS_TRY(r.text(0));
    t.name = POS_TRY(r.text(1));
    t.color = POS_TRY(r.text(2));
    t.created_at = POS_TRY(r.text(3));
    return t;
}

Result<MemberLevelConfig> map_member_level_row(const db::Row& r) {
    MemberLevelConfig m;
    m.level = POS_TRY(r.text("level"));
    m.label = POS_TRY(r.text("label"));
    m.color = POS_TRY(r.text("color"));
    m.min_spending = POS_TRY(r.real("min_spending"));
    m.discount_rate = POS_TRY(r.real("discount_rate"));
    m.points_rate = POS_TRY(r.real("points_rate"));
    m.benefits = POS_TRY(r.text("benefits"));
    m.icon = POS_TRY(r.text("icon"));
    m.sort_order = POS_TRY(r.i64("sort_order"));
    return m;
}

Result<std::string> read_preferred_service_name(const db::Row& r) {
    return r.text(0);
}

Result<MonthlySpending> map_monthly_spending_row(const db::Row& r) {
    MonthlySpending m;
    m.month = POS_TRY(r.text(0));
    m.amount = POS_TRY(r.real(1));
    return m;
}

}  // namespace pos::commands::customer
