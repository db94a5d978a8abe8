// Product categories: the list with product counts, and its maintenance.
#include <fmt/format.h>

#include "commands/inventory/inventory.hpp"
#include "commands/inventory/rows.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "db/store.hpp"

namespace pos::commands::inventory {

namespace {

// Both writers return this before check_category runs, so a label of blanks alone gets this text
// and not the general one.
constexpr const char* kEmptyLabel = "分类名称不能为空";

// A category's place in the lists: a whole number from 0 to 10,000 (none is 0).
constexpr std::int64_t kSortOrderMax = 10'000;

// The texts and the place of a category, after its empty label was refused.
Status check_category(const std::string& label, const CategoryData& data) {
    // The label arrives trimmed, the code as the caller sent it. An absent place counts as 0 and
    // passes; 10,000 passes too, while -1 and 10,001 are refused.
    return check_bounds({
        {bounds::name(label) && bounds::clean_text(data.value, bounds::kNameMax), "分类名称无效"},
        {data.sort_order.value_or(0) >= 0 && data.sort_order.value_or(0) <= kSortOrderMax,
         "排序值无效"},
    });
}

// Tells a value that is already taken from every other database failure, so that the writers can
// answer with a readable text and not the raw cause.
bool unique_failure(const Error& cause) {
    return db::fault_of(cause).kind == db::Fault::unique;
}

// Uses the same is_active filter as the list's product_count. The error stays in the Result
// because the callers differ: update_category turns it into 0, delete_category stops on it.
Result<std::int64_t> count_active(db::Connection& conn, const std::string& code) {
    return conn.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM products WHERE category = ?1 AND is_active = 1", {code});
}

}  // namespace

Result<std::vector<ProductCategory>> get_product_categories() {
    auto conn = POS_TRY(db::get_connection());
    // The is_active test belongs in the join: in a WHERE it would drop categories without active
    // products. COUNT(p.id) skips the NULL of an unmatched row, so such a category shows 0, where
    // COUNT(*) would show 1.
    auto st = POS_TRY_CTX(
        conn.prepare("SELECT c.id, c.value, c.label, c.sort_order, COUNT(p.id) AS product_count "
                     "FROM product_categories c LEFT JOIN products p ON p.category = c.value AND "
                     "p.is_active = 1 GROUP BY c.id ORDER BY c.sort_order ASC, c.created_at ASC"),
        "Failed to prepare categories query: ");
    // Nothing is bound, so running the statement can only fail while stepping, that is in
    // collecting its rows.
    return POS_TRY_CTX(st.collect(db::read_row<ProductCategory>), "Failed to collect categories: ");
}

Result<ProductCategory> create_category(CategoryData data) {
    std::string label = trim_unicode(data.label);
    if (label.empty()) return fail(kEmptyLabel);
    POS_TRY(check_category(label, data));
    // A blank code falls back to the trimmed label: value " " with label " Hair " stores "Hair" as
    // both.
    std::string code = trim_unicode(data.value);
    if (code.empty()) code = label;
    auto conn = POS_TRY(db::get_connection());
    ProductCategory c{new_uuid(), code, label, data.sort_order.value_or(0), 0};
    auto inserted = conn.execute(
        "INSERT INTO product_categories (id, value, label, sort_order, created_at) VALUES (?1, "
        "?2, ?3, ?4, ?5)",
        {c.id, c.value, c.label, c.sort_order, now_text()});
    if (!inserted) {
        if (unique_failure(inserted.error()))
            return fail(fmt::format("分类 '{}' 已存在", data.label));
        return fail("Failed to create category: " + inserted.error());
    }
    return c;
}

Result<ProductCategory> update_category(std::string id, CategoryData data) {
    std::string label = trim_unicode(data.label);
    if (label.empty()) return fail(kEmptyLabel);
    POS_TRY(check_category(label, data));
    auto conn = POS_TRY(db::get_connection());
    std::string now = now_text();
    // The category and the products that carry its code change together: a failed rename
    // leaves both as they were.
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    // Read before the UPDATE overwrites it: products refer to a category by this code and not by
    // its id, so the old code is the only way to find them.
    auto old_code =
        conn.query_value<std::string>("SELECT value FROM product_categories WHERE id = ?1", {id});
    if (!old_code) return fail("分类不存在: " + old_code.error());
    ProductCategory c{id, trim_unicode(data.value), label, data.sort_order.value_or(0), 0};
    auto updated = conn.execute(
        "UPDATE product_categories SET value = ?1, label = ?2, sort_order = ?3 WHERE id = ?4",
        {c.value, c.label, c.sort_order, id});
    if (!updated) {
        if (unique_failure(updated.error()))
            return fail(fmt::format("分类标识 '{}' 已存在", data.value));
        return fail("Failed to update category: " + updated.error());
    }
    // Renaming "hair" to "cut" rewrites every product row that holds "hair", inactive ones
    // included. When only the label or place changes, products keep their updated_at.
    if (c.value != *old_code) {
        POS_TRY_CTX(conn.execute("UPDATE products SET category = ?1, updated_at = ?2 WHERE "
                                 "category = ?3",
                                 {c.value, now, *old_code}),
                    "Failed to migrate products: ");
    }
    POS_TRY_CTX(tx.commit(), "Failed to update category: ");
    // The change is already committed here, so a failed count reports 0 and does not turn a stored
    // update into an error.
    c.product_count = count_active(conn, c.value).value_or(0);
    return c;
}

Status delete_category(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    auto code =
        conn.query_value<std::string>("SELECT value FROM product_categories WHERE id = ?1", {id});
    if (!code) return fail("分类不存在: " + code.error());
    // Only active products hold a category back; delete_product just clears is_active, so products
    // retired that way do not count.
    auto used = POS_TRY_CTX(count_active(conn, *code), "Failed to check products: ");
    if (used > 0) return fail(fmt::format("该分类下有 {} 个产品，请先移动或删除相关产品", used));
    POS_TRY_CTX(conn.execute("DELETE FROM product_categories WHERE id = ?1", {id}),
                "Failed to delete category: ");
    return ok();
}

}  // namespace pos::commands::inventory
