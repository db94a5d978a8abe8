// Member levels and the customer tag catalogue.
#include "commands/customer/customer.hpp"
#include "commands/customer/rows.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/store.hpp"

namespace pos::commands::customer {

Result<std::vector<MemberLevelConfig>> get_member_levels() {
    auto conn = POS_TRY(db::get_connection());
    return conn.query_list(
        "SELECT level, label, color, min_spending, discount_rate, "
        "points_rate, benefits, COALESCE(icon, '') AS icon, "
        "sort_order FROM member_level_config ORDER BY sort_order",
        {}, db::read_row<MemberLevelConfig>,
        {"Failed to query member_level_config: ", "Failed to query member_level_config: ",
         "Failed to collect member_level_config: "});
}

Status update_member_level(MemberLevelConfigInput config) {
    // The discount is the share of the price the level pays (0.9 shows as 90 %), so it lies
    // between nothing and the full price; a level never takes points away.
    POS_TRY(bounds::check_record(config));
    POS_TRY(check_bounds({
        // An empty key would be one more level beside the five.
        {bounds::name(config.level), "等级标识无效"},
        {bounds::name(config.label), "等级名称无效"},
        {config.min_spending.value_or(0) >= 0, "升级消费不能为负数"},
        {bounds::money(config.min_spending), "升级消费无效"},
        {config.discount_rate.value_or(1) >= 0 && config.discount_rate.value_or(1) <= 1,
         "折扣须在0到100%之间"},
        {config.points_rate.value_or(1) >= 0, "积分倍率不能为负数"},
        {bounds::rate(config.points_rate), "积分倍率无效"},
    }));
    auto conn = POS_TRY(db::get_connection());
    auto written = conn.execute(
        "INSERT INTO member_level_config (level, label, color, min_spending, discount_rate, "
        "points_rate, benefits, icon, sort_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
        "ON CONFLICT(level) DO UPDATE SET label = excluded.label, color = excluded.color, "
        "min_spending = excluded.min_spending, discount_rate = excluded.discount_rate, "
        "points_rate = excluded.points_rate, benefits = excluded.benefits, icon = excluded.icon, "
        "sort_order = excluded.sort_order",
        {config.level, config.label, config.color.value_or("#8C8C8C"),
         config.min_spending.value_or(0.0), config.discount_rate.value_or(1.0),
         config.points_rate.value_or(1.0), config.benefits.value_or("[]"), config.icon.value_or(""),
         config.sort_order.value_or(0)});
    if (!written) return fail("Failed to update member level: " + written.error());
    return ok();
}

Result<std::vector<Tag>> get_customer_tags() {
    auto conn = POS_TRY(db::get_connection());
    return conn.query_list(
        "SELECT id, name, color, created_at FROM tags ORDER BY name", {}, db::read_row<Tag>,
        {"Failed to prepare tags query: ", "Failed to query tags: ", "Failed to collect tags: "});
}

Result<Tag> create_customer_tag(std::string name, std::optional<std::string> color) {
    // A colour is any name the pages can show (a hex code or a colour word), never blank; none
    // takes the table's default.
    POS_TRY(
        check_bounds({{bounds::name(name), "标签名称无效"}, {bounds::name(color), "颜色无效"}}));
    auto conn = POS_TRY(db::get_connection());
    // A failed count counts as no duplicate: the UNIQUE constraint still decides.
    auto count = [&]() -> Result<std::int64_t> {
        auto st = POS_TRY(conn.prepare("SELECT COUNT(*) FROM tags WHERE name = ?1"));
        const db::Param params[] = {name};
        return read_single_count(st, params);
    }();
    if (count && *count >= 1) return fail("标签名称已存在");
    Tag tag{new_uuid(), name, color.value_or("#1890ff"), now_text()};
    auto inserted =
        conn.execute("INSERT INTO tags (id, name, color, created_at) VALUES (?1, ?2, ?3, ?4)",
                     {tag.id, tag.name, tag.color, tag.created_at});
    if (!inserted) return fail("Failed to create tag: " + inserted.error());
    return tag;
}

}  // namespace pos::commands::customer
