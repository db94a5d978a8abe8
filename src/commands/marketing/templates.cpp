// The store's library of marketing templates: one statement per command, every value bound.
#include "commands/marketing/marketing.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/insert_record.hpp"
#include "db/partial_update.hpp"
#include "db/read_row.hpp"
#include "db/store.hpp"

namespace pos::commands::marketing {
// Reads and writes the marketing_templates table for listing, adding, editing, deleting and
// counting use. Each function asks for its own connection, and the two that take template text
// check it first, so refused input never gets as far as the database. A failed statement comes
// back with a text in front that names the operation. The count raised by increment_template_usage
// decides the list's order, so every recorded use can move a template up.
Result<std::vector<MarketingTemplate>> list_marketing_templates(
    std::optional<std::string> industry_type, std::optional<std::string> category) {
    auto conn = POS_TRY(db::get_connection());
    std::string sql =
        "SELECT id, name, category, industry_type, platform, content, variables, style_tags, "
        "image_prompt_hint, is_builtin, is_active, usage_count, created_at, updated_at FROM "
        "marketing_templates WHERE is_active = 1 AND (industry_type = ?1 OR industry_type = "
        "'default')";
    // Leaving the industry out does not list every industry: it lists 美容 and the rows stored as
    // 'default'. Any other industry also gets the 'default' rows beside its own.
    db::Params params{industry_type.value_or("美容")};
    if (category) {
        // The bare "?" after "?1" is parameter 2.
        sql += " AND category = ?";
        // Values are bound by position, so the category has to be appended after the industry.
        params.emplace_back(*category);
    }
    // Templates used equally often come newest first.
    sql += " ORDER BY usage_count DESC, created_at DESC";
    return conn.query_list(sql, params, db::read_row<MarketingTemplate>,
                           {"查询营销模板失败: ", "读取营销模板失败: ", "解析营销模板失败: "});
}

Result<std::string> create_marketing_template(
    std::string name, std::string category, std::string industry_type,
    std::optional<std::string> platform, std::string content, std::optional<std::string> variables,
    std::optional<std::string> style_tags, std::optional<std::string> image_prompt_hint) {
    // The check has to come before the strings are moved into the template below, since a
    // moved-from string no longer holds the input.
    POS_TRY(check_bounds({
        {bounds::name(name), "模板名称无效"},
        {bounds::clean_text(category) && bounds::clean_text(industry_type) &&
             bounds::clean_text(platform),
         "模板分类无效"},
        {bounds::clean_text(content, bounds::kLongTextMax), "模板内容无效"},
        {bounds::clean_text(variables) && bounds::clean_text(style_tags) &&
             bounds::clean_text(image_prompt_hint),
         "模板参数无效"},
    }));
    auto conn = POS_TRY(db::get_connection());
    // One reading of the clock fills both stamps, so a new row has equal created_at and
    // updated_at.
    const std::string now = now_text();
    // A template the store writes is never built in, and starts active and unused.
    MarketingTemplate t{.id = short_id("mt_"),
                        .name = std::move(name),
                        .category = std::move(category),
                        .industry_type = std::move(industry_type),
                        .platform = platform.value_or(""),
                        .content = std::move(content),
                        .variables = variables.value_or("[]"),
                        .style_tags = style_tags.value_or("[]"),
                        .image_prompt_hint = image_prompt_hint.value_or(""),
                        .is_builtin = 0,
                        .is_active = 1,
                        .usage_count = 0,
                        .created_at = now,
                        .updated_at = now};
    auto r = db::insert_record(conn, "marketing_templates", t);
    if (!r) return fail("创建营销模板失败: " + r.error());
    return t.id;
}

Status update_marketing_template(std::string id, MarketingTemplateEdit edit) {
    POS_TRY(check_bounds({
        {bounds::name(edit.name), "模板名称无效"},
        {bounds::clean_text(edit.category) && bounds::clean_text(edit.platform), "模板分类无效"},
        {bounds::clean_text(edit.content, bounds::kLongTextMax), "模板内容无效"},
        {bounds::clean_text(edit.variables) && bounds::clean_text(edit.style_tags) &&
             bounds::clean_text(edit.image_prompt_hint),
         "模板参数无效"},
    }));
    auto conn = POS_TRY(db::get_connection());
    db::PartialUpdate update;
    // The calls number the parameters: the stamp is first and the id second, which is what "id =
    // ?2" below relies on. Putting a set or given call before the bind would shift the id to
    // another number. The stamp is set whether or not the edit gives a field.
    update.set("updated_at", now_text());  // ?1
    update.bind(id);                       // ?2
    update.given(edit);
    auto r = update.run(conn, "marketing_templates", "id = ?2");
    if (!r) return fail("更新营销模板失败: " + r.error());
    return ok();
}

Status delete_marketing_template(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    // The is_builtin condition keeps built-in templates in the table. The number of deleted rows
    // is not looked at, so a built-in or unknown id also ends in ok.
    auto r = conn.execute("DELETE FROM marketing_templates WHERE id = ?1 AND is_builtin = 0", {id});
    if (!r) return fail("删除营销模板失败: " + r.error());
    return ok();
}

Status increment_template_usage(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    // The addition happens inside the statement, so two uses at once are both counted. The
    // updated_at stamp stays as it was, because a use is not an edit.
    auto r = conn.execute(
        "UPDATE marketing_templates SET usage_count = usage_count + 1 WHERE id = ?1", {id});
    if (!r) return fail("更新模板使用次数失败: " + r.error());
    return ok();
}

}  // namespace pos::commands::marketing
