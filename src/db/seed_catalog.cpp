// Seed blocks: default customer tags, product categories and member levels.
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "db/seed.hpp"

namespace pos::db::seed {

namespace {

// The views point at string literals, so they stay valid for the whole run and can be bound
// without copying into strings first.
struct DefaultTag {
    std::string_view id, name, color;
};

// The size is written by hand, so a sixth tag needs 6 here. Extra entries do not compile, while
// too large a size leaves trailing entries with empty fields that the insert loop would still
// write.
constexpr std::array<DefaultTag, 5> kTags{{
    {"tag_default_1", "VIP", "#ff4d4f"},
    {"tag_default_2", "新客", "#1890ff"},
    {"tag_default_3", "老客", "#52c41a"},
    {"tag_default_4", "高消费", "#faad14"},
    {"tag_default_5", "敏感肌", "#eb2f96"},
}};

struct DefaultCategory {
    std::string_view id, value, label;
    int sort_order;
};

// The position is explicit and starts at 1, so moving a line here leaves the stored order
// unchanged.
constexpr std::array<DefaultCategory, 7> kCategories{{
    {"pcat-skincare", "skincare", "护肤类", 1},
    {"pcat-cosmetics", "cosmetics", "彩妆类", 2},
    {"pcat-haircare", "haircare", "美发类", 3},
    {"pcat-nail", "nail", "美甲类", 4},
    {"pcat-fragrance", "fragrance", "香氛类", 5},
    {"pcat-beautyDevice", "beautyDevice", "美容仪器", 6},
    {"pcat-tool", "tool", "工具耗材", 7},
}};

struct DefaultLevel {
    std::string_view level, label, color;
    double min_spending, discount_rate, points_rate;
    // JSON array held as text; a level without benefits uses "[]", not an empty string.
    std::string_view benefits;
    int sort_order;
};

// Thresholds rise with sort_order from 0 to 80000, while discount_rate falls from 1.0 to 0.8 and
// points_rate climbs from 1.0 to 3.0. A new level has to fit into all of these sequences.
constexpr std::array<DefaultLevel, 5> kLevels{{
    {"normal", "普通会员", "#8C8C8C", 0.0, 1.0, 1.0, "[]", 0},
    {"silver", "银卡会员", "#A0AEC0", 3000.0, 0.95, 1.2, R"(["生日双倍积分"])", 1},
    {"gold", "金卡会员", "#D4A574", 10000.0, 0.9, 1.5, R"(["生日双倍积分","专属折扣","优先预约"])",
     2},
    {"platinum", "钻石会员", "#722ED1", 30000.0, 0.85, 2.0,
     R"(["生日双倍积分","专属折扣","优先预约","免费体验"])", 3},
    {"diamond", "黑卡会员", "#2D2D2D", 80000.0, 0.8, 3.0,
     R"(["生日双倍积分","专属折扣","优先预约","免费体验","私人顾问"])", 4},
}};

}  // namespace

// A failed emptiness check ends the function with that error through POS_TRY. A table that already
// holds rows is left alone and counts as success.
Status default_tags(Connection& c) {
    if (!POS_TRY(table_empty_strict(c, "tags"))) return ok();
    return in_transaction(c, "tags", [&]() -> Status {
        // Read once before the loop so that all the tags carry the same creation time.
        const std::string now = now_text();
        for (const auto& t : kTags) {
            auto r =
                c.execute("INSERT INTO tags (id, name, color, created_at) VALUES (?1, ?2, ?3, ?4)",
                          {t.id, t.name, t.color, now});
            if (!r)
                return fail(fmt::format("Failed to insert default tag '{}': {}", t.name, r.error()),
                            r.error());
        }
        return ok();
    });
}

Status product_categories(Connection& c) {
    if (!POS_TRY(table_empty_strict(c, "product_categories"))) return ok();
    return in_transaction(c, "product_categories", [&]() -> Status {
        const std::string now = now_text();
        for (const auto& k : kCategories) {
            auto r = c.execute(
                "INSERT INTO product_categories (id, value, label, sort_order, created_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5)",
                {k.id, k.value, k.label, k.sort_order, now});
            // Returning here skips the remaining categories and hands the failure to
            // in_transaction, with the original error beside the readable message.
            if (!r)
                return fail(
                    fmt::format("Failed to insert default category '{}': {}", k.value, r.error()),
                    r.error());
        }
        return ok();
    });
}

// The emptiness check is the lenient one and has no POS_TRY, so unlike the two functions above it
// cannot end this one with an error.
Status member_levels(Connection& c) {
    if (!table_empty_lenient(c, "member_level_config")) return ok();
    return in_transaction(c, "member_level_config", [&]() -> Status {
        for (const auto& l : kLevels) {
            auto r = c.execute(
                "INSERT INTO member_level_config (level, label, color, min_spending, "
                "discount_rate, "
                "points_rate, benefits, sort_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                {l.level, l.label, l.color, l.min_spending, l.discount_rate, l.points_rate,
                 l.benefits, l.sort_order});
            if (!r)
                return fail(
                    fmt::format("Failed to insert member level '{}': {}", l.level, r.error()),
                    r.error());
        }
        return ok();
    });
}

}  // namespace pos::db::seed
