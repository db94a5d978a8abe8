// The store's plan of marketing posts: one statement per command, every value bound.
#include "commands/marketing/marketing.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/insert_record.hpp"
#include "db/partial_update.hpp"
#include "db/read_row.hpp"
#include "db/store.hpp"

namespace pos::commands::marketing {
// Each filter is optional and those given are combined with AND; with none, the whole plan is
// listed.
Result<std::vector<MarketingScheduled>> list_marketing_scheduled(
    std::optional<std::string> status, std::optional<std::string> date_from,
    std::optional<std::string> date_to) {
    auto conn = POS_TRY(db::get_connection());
    // The columns follow the order of MarketingScheduled::fields(); keep the two in step when
    // adding one. "WHERE 1=1" lets every filter start with AND, whichever comes first.
    std::string sql =
        "SELECT id, content, platform, category, status, scheduled_at, published_at, "
        "image_prompt, hashtags, style, related_item, is_favorite, notes, created_at, updated_at "
        "FROM marketing_scheduled WHERE 1=1";
    db::Params params;
    // The value is pushed before the number is written, so the list's size is that value's own
    // one-based placeholder. With no status and only date_from given, the text becomes " AND
    // scheduled_at >= ?1".
    auto filter = [&](const std::optional<std::string>& value, std::string_view condition) {
        if (!value) return;
        params.emplace_back(*value);
        sql += condition;
        sql += std::to_string(params.size());
    };
    filter(status, " AND status = ?");
    // A comparison with NULL is never true in SQL, so giving either date also leaves out posts
    // that have no planned time. Both ends of the range are inclusive.
    filter(date_from, " AND scheduled_at >= ?");
    filter(date_to, " AND scheduled_at <= ?");
    // SQLite sorts NULL first in ascending order, so unplanned posts head the list, newest first
    // among themselves.
    sql += " ORDER BY scheduled_at ASC, created_at DESC";
    return conn.query_list(sql, params, db::read_row<MarketingScheduled>,
                           {"查询排期内容失败: ", "读取排期内容失败: ", "解析排期内容失败: "});
}

Result<std::string> create_marketing_scheduled(
    std::string content, std::optional<std::string> platform, std::optional<std::string> category,
    std::optional<std::string> status, std::optional<std::string> scheduled_at,
    std::optional<std::string> hashtags, std::optional<std::string> style,
    std::optional<std::string> related_item, std::optional<std::string> notes) {
    // Checked before a connection is taken. Content and notes may be up to kLongTextMax; the short
    // fields use the default limit and share one message.
    POS_TRY(check_bounds({
        {bounds::clean_text(content, bounds::kLongTextMax), "排期内容无效"},
        {bounds::clean_text(platform) && bounds::clean_text(category) &&
             bounds::clean_text(status) && bounds::clean_text(scheduled_at) &&
             bounds::clean_text(hashtags) && bounds::clean_text(style) &&
             bounds::clean_text(related_item),
         "排期参数无效"},
        {bounds::clean_text(notes, bounds::kLongTextMax), "备注无效"},
    }));
    auto conn = POS_TRY(db::get_connection());
    // Read once, so both timestamps of a new post are equal.
    const std::string now = now_text();
    // Omitted values get defaults: platform "moments", status "draft", and hashtags "[]", the text
    // of an empty JSON array. A missing scheduled_at stays none. Designated initializers must keep
    // the order in which the struct declares its members.
    MarketingScheduled post{.id = short_id("ms_"),
                            .content = std::move(content),
                            .platform = platform.value_or("moments"),
                            .category = category.value_or(""),
                            .status = status.value_or("draft"),
                            .scheduled_at = std::move(scheduled_at),
                            .published_at = std::nullopt,
                            .image_prompt = "",
                            .hashtags = hashtags.value_or("[]"),
                            .style = style.value_or(""),
                            .related_item = related_item.value_or(""),
                            .is_favorite = 0,
                            .notes = notes.value_or(""),
                            .created_at = now,
                            .updated_at = now};
    auto r = db::insert_record(conn, "marketing_scheduled", post);
    if (!r) return fail("创建排期内容失败: " + r.error());
    // The id is generated here, so this return is how the caller learns it.
    return post.id;
}

// Applies the same limits as creation to the members given. related_item is not part of the edit,
// so it keeps the value set at creation.
Status update_marketing_scheduled(std::string id, MarketingScheduledEdit edit) {
    POS_TRY(check_bounds({
        {bounds::clean_text(edit.content, bounds::kLongTextMax), "排期内容无效"},
        {bounds::clean_text(edit.platform) && bounds::clean_text(edit.category) &&
             bounds::clean_text(edit.status) && bounds::clean_text(edit.scheduled_at) &&
             bounds::clean_text(edit.hashtags) && bounds::clean_text(edit.style),
         "排期参数无效"},
        {bounds::clean_text(edit.notes, bounds::kLongTextMax), "备注无效"},
    }));
    auto conn = POS_TRY(db::get_connection());
    db::PartialUpdate update;
    // The order of these calls fixes the placeholder numbers. The condition below names ?2
    // literally, so the id must be bound second, and the edited members come after it. An edit
    // with no members still renews updated_at.
    update.set("updated_at", now_text());  // ?1
    update.bind(id);                       // ?2
    update.given(edit);
    auto r = update.run(conn, "marketing_scheduled", "id = ?2");
    if (!r) return fail("更新排期内容失败: " + r.error());
    return ok();
}

Status delete_marketing_scheduled(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    // A DELETE that matches no row is not an SQL error, and no row count is looked at here.
    auto r = conn.execute("DELETE FROM marketing_scheduled WHERE id = ?1", {id});
    if (!r) return fail("删除排期内容失败: " + r.error());
    return ok();
}

Status toggle_scheduled_favorite(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    // The flip happens inside one statement, so no other write can come between reading the flag
    // and changing it. 1 becomes 0; 0, NULL or another value becomes 1.
    auto r = conn.execute(
        "UPDATE marketing_scheduled SET is_favorite = CASE WHEN is_favorite = 1 THEN 0 ELSE 1 "
        "END, updated_at = ?1 WHERE id = ?2",
        {now_text(), id});
    if (!r) return fail("切换收藏失败: " + r.error());
    return ok();
}

}  // namespace pos::commands::marketing
