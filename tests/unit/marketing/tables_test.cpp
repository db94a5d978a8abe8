// The request settings of the generator's branches and of the frame commands, including the
// time-out each hands to the AI call, and the slot filler.
#include <gtest/gtest.h>

#include "commands/marketing/marketing.hpp"

namespace pos::commands::marketing {
namespace {

// Checks the settings lookups and the slot filler as plain functions, with no store or dispatcher.
// The first two tests walk a table of cases, each holding the input and the settings it must give,
// so a change to a setting has to be made here too. Content types match exactly, case included,
// and whatever matches none gets the generic branch.
TEST(MarketingTables, BranchesTakeTheirSettingsByExactContentType) {
    struct Case {
        const char* type;
        std::optional<std::string> mode;
        const char* branch;
        double temperature;
        std::int64_t max_tokens;
        std::uint64_t timeout;
    };
    // The mode counts for douyin only: absent or exactly "script" gives the script branch, while
    // any other text, even an empty one, gives the caption. moments keeps its branch whatever the
    // mode. A branch name such as "douyin_script" is not itself a content type.
    const Case cases[] = {
        {"douyin", std::nullopt, "douyin_script", 0.8, 2000, 120},
        {"douyin", "script", "douyin_script", 0.8, 2000, 120},
        {"douyin", "caption", "douyin_caption", 0.8, 1500, 120},
        {"douyin", "", "douyin_caption", 0.8, 1500, 120},
        {"douyin", "Script", "douyin_caption", 0.8, 1500, 120},
        {"moments", std::nullopt, "moments", 0.8, 1500, 120},
        {"moments", "caption", "moments", 0.8, 1500, 120},
        {"xiaohongshu", std::nullopt, "xiaohongshu", 0.8, 2500, 120},
        {"wechat_article", std::nullopt, "wechat_article", 0.8, 4096, 120},
        {"xiaohongshu_title", std::nullopt, "xiaohongshu_title", 0.8, 1024, 60},
        {"wechat_article_outline", std::nullopt, "wechat_article_outline", 0.7, 1024, 60},
        {"Moments", std::nullopt, "generic", 0.8, 1500, 120},
        {"wechat", std::nullopt, "generic", 0.8, 1500, 120},
        {"", std::nullopt, "generic", 0.8, 1500, 120},
        {"generic", std::nullopt, "generic", 0.8, 1500, 120},
        {"douyin_script", std::nullopt, "generic", 0.8, 1500, 120},
    };
    for (const auto& c : cases) {
        const ContentBranch& b = content_branch(c.type, c.mode);
        EXPECT_EQ(b.name, c.branch) << c.type;
        EXPECT_EQ(b.temperature, c.temperature) << c.type;
        EXPECT_EQ(b.max_tokens, c.max_tokens) << c.type;
        EXPECT_EQ(b.timeout_secs, c.timeout) << c.type;
    }
}

TEST(MarketingTables, FrameCommandsKeepTheirKeysAndSettings) {
    struct Case {
        const char* name;
        std::array<std::string_view, 2> keys;
        std::int64_t max_tokens;
    };
    // The key list always has two places, and an empty string marks an unused one. Arrays compare
    // place by place, so the order of the keys matters.
    const Case cases[] = {
        {"ai_generate_seasonal_campaign", {"holidays", "platform_specs"}, 4096},
        {"ai_batch_generate_marketing", {"platform_specs", ""}, 4096},
        {"ai_adapt_content_for_platform", {"platform_specs", ""}, 2048},
        {"ai_generate_image_prompt", {"", ""}, 512},
    };
    for (const auto& c : cases) {
        const FrameCommand& f = frame_command(c.name);
        EXPECT_EQ(f.name, c.name);
        EXPECT_EQ(f.own_keys, c.keys) << c.name;
        EXPECT_EQ(f.temperature, 0.7) << c.name;
        EXPECT_EQ(f.max_tokens, c.max_tokens) << c.name;
        EXPECT_EQ(f.timeout_secs, 120u) << c.name;
    }
}

TEST(MarketingTables, SlotsFillInOrderWithoutRescanningValues) {
    EXPECT_EQ(fill_slots("a{}b{}c", {"1", "2"}), "a1b2c");
    // The first value is itself "{}". Scanning the result again would put x into it and give
    // "x{}".
    EXPECT_EQ(fill_slots("{}{}", {"{}", "x"}), "{}x");
    // Only a brace directly followed by its closing brace is a slot, so JSON inside a prompt keeps
    // its braces.
    EXPECT_EQ(fill_slots(R"({"k": [...]} {})", {"v"}), R"({"k": [...]} v)");
    // A value without a slot is dropped, and a slot without a value stays in the text.
    EXPECT_EQ(fill_slots("no slot", {"v"}), "no slot");
    EXPECT_EQ(fill_slots("{} and {}", {"one"}), "one and {}");
}

}  // namespace
}  // namespace pos::commands::marketing
