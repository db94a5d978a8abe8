// AI marketing content: the content generator, sales scripts, marketing advice, birthday
// messages, the marketing AI frame (seasonal campaigns, batches, platform adaptation, image
// prompts), and the store's marketing templates and post plan. The AI commands read what their
// prompt needs, let go of every connection, send one request and return the reply text as it
// came; nothing they produce is stored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"

namespace pos::commands::marketing {

// ---- content generator ----

// The nineteen argument values of one generation; absent and null are both none.
struct MarketingContentArgs {
    std::string content_type;
    std::optional<std::string> style;
    std::optional<std::string> related_item;
    std::optional<std::string> length;
    std::optional<std::string> occasion;
    std::optional<std::string> custom_prompt;
    std::optional<std::vector<std::string>> platforms;  // never read
    std::optional<bool> generate_variations;            // never read
    std::optional<std::string> script_mode;
    std::optional<std::string> hook_type;
    std::optional<std::string> video_duration;
    std::optional<std::string> script_outline;
    std::optional<std::string> title_input;
    std::optional<bool> optimize_title;  // never read
    std::optional<std::string> format_type;
    std::optional<std::string> article_type;
    std::optional<std::string> article_outline;
    std::optional<std::string> cta_type;
    std::optional<std::string> cta_text;
};

// One branch of the generator: its prompts and request settings.
struct ContentBranch {
    std::string_view name;
    std::string_view system_template;
    std::string_view user_template;
    double temperature;
    std::int64_t max_tokens;
    std::uint64_t timeout_secs;
};

// The branch a content type (and, for douyin, the script mode) takes; exact comparison.
const ContentBranch& content_branch(std::string_view content_type,
                                    const std::optional<std::string>& script_mode);

// The only generator: the desktop entry and the LAN bridge both call it.
Result<std::string> generate_marketing_content_body(const MarketingContentArgs& args);

Result<std::string> ai_generate_marketing_content(
    std::string content_type, std::optional<std::string> style,
    std::optional<std::string> related_item, std::optional<std::string> length,
    std::optional<std::string> occasion, std::optional<std::string> custom_prompt,
    std::optional<std::vector<std::string>> platforms, std::optional<bool> generate_variations,
    std::optional<std::string> script_mode, std::optional<std::string> hook_type,
    std::optional<std::string> video_duration, std::optional<std::string> script_outline,
    std::optional<std::string> title_input, std::optional<bool> optimize_title,
    std::optional<std::string> format_type, std::optional<std::string> article_type,
    std::optional<std::string> article_outline, std::optional<std::string> cta_type,
    std::optional<std::string> cta_text);

// ---- data-reading AI commands ----

Result<std::string> ai_sales_scripts(std::string customer_id, std::string dilemma,
                                     std::optional<std::string> target_product_id,
                                     std::optional<std::string> tone,
                                     std::optional<std::string> scenario);
Result<std::string> get_marketing_suggestions();
Result<std::string> generate_birthday_message(std::string customer_id, std::string template_type);

// ---- the marketing AI frame ----

// What a frame command shares with the frame: its industry keys after system_role and
// domain_keywords, the end of its system prompt and its request settings.
struct FrameCommand {
    std::string_view name;
    std::array<std::string_view, 2> own_keys;  // empty entries are unused
    std::string_view system_tail;
    double temperature;
    std::int64_t max_tokens;
    std::uint64_t timeout_secs;
};

const FrameCommand& frame_command(std::string_view name);

Result<std::string> ai_generate_seasonal_campaign(std::string season, std::string campaign_name,
                                                  std::optional<std::string> discount_info,
                                                  std::optional<std::string> date_range,
                                                  std::optional<std::string> platform,
                                                  std::optional<std::string> style);
Result<std::string> ai_batch_generate_marketing(std::vector<Json> items,
                                                std::optional<std::string> shared_style,
                                                std::optional<std::string> platform);
Result<std::string> ai_adapt_content_for_platform(std::string content, std::string source_platform,
                                                  std::string target_platform,
                                                  std::optional<std::string> style);
Result<std::string> ai_generate_image_prompt(std::string content,
                                             std::optional<std::string> platform,
                                             std::optional<std::string> style);

// ---- marketing templates ----

struct MarketingTemplate {
    std::string id;
    std::string name;
    std::string category;
    std::string industry_type;
    std::string platform;
    std::string content;
    std::string variables;
    std::string style_tags;
    std::string image_prompt_hint;
    std::int64_t is_builtin = 0;
    std::int64_t is_active = 1;
    std::int64_t usage_count = 0;
    std::string created_at;
    std::string updated_at;

    static constexpr auto fields() {
        using R = MarketingTemplate;
        return std::tuple{field("id", &R::id),
                          field("name", &R::name),
                          field("category", &R::category),
                          field("industry_type", &R::industry_type),
                          field("platform", &R::platform),
                          field("content", &R::content),
                          field("variables", &R::variables),
                          field("style_tags", &R::style_tags),
                          field("image_prompt_hint", &R::image_prompt_hint),
                          field("is_builtin", &R::is_builtin),
                          field("is_active", &R::is_active),
                          field("usage_count", &R::usage_count),
                          field("created_at", &R::created_at),
                          field("updated_at", &R::updated_at)};
    }
};

Result<std::vector<MarketingTemplate>> list_marketing_templates(
    std::optional<std::string> industry_type, std::optional<std::string> category);
Result<std::string> create_marketing_template(
    std::string name, std::string category, std::string industry_type,
    std::optional<std::string> platform, std::string content, std::optional<std::string> variables,
    std::optional<std::string> style_tags, std::optional<std::string> image_prompt_hint);
// The members an edit of a template may change: each one given is written, the others stay.
struct MarketingTemplateEdit {
    std::optional<std::string> name;
    std::optional<std::string> category;
    std::optional<std::string> platform;
    std::optional<std::string> content;
    std::optional<std::string> variables;
    std::optional<std::string> style_tags;
    std::optional<std::string> image_prompt_hint;

    static constexpr auto fields() {
        using R = MarketingTemplateEdit;
        return std::tuple{field("name", &R::name),
                          field("category", &R::category),
                          field("platform", &R::platform),
                          field("content", &R::content),
                          field("variables", &R::variables),
                          field("style_tags", &R::style_tags),
                          field("image_prompt_hint", &R::image_prompt_hint)};
    }
};

Status update_marketing_template(std::string id, MarketingTemplateEdit edit);
Status delete_marketing_template(std::string id);
Status increment_template_usage(std::string id);

// ---- the post plan ----

struct MarketingScheduled {
    std::string id;
    std::string content;
    std::string platform;
    std::string category;
    std::string status;
    std::optional<std::string> scheduled_at;
    std::optional<std::string> published_at;
    std::string image_prompt;
    std::string hashtags;
    std::string style;
    std::string related_item;
    std::int64_t is_favorite = 0;
    std::string notes;
    std::string created_at;
    std::string updated_at;

    static constexpr auto fields() {
        using R = MarketingScheduled;
        return std::tuple{field("id", &R::id),
                          field("content", &R::content),
                          field("platform", &R::platform),
                          field("category", &R::category),
                          field("status", &R::status),
                          field("scheduled_at", &R::scheduled_at),
                          field("published_at", &R::published_at),
                          field("image_prompt", &R::image_prompt),
                          field("hashtags", &R::hashtags),
                          field("style", &R::style),
                          field("related_item", &R::related_item),
                          field("is_favorite", &R::is_favorite),
                          field("notes", &R::notes),
                          field("created_at", &R::created_at),
                          field("updated_at", &R::updated_at)};
    }
};

Result<std::vector<MarketingScheduled>> list_marketing_scheduled(
    std::optional<std::string> status, std::optional<std::string> date_from,
    std::optional<std::string> date_to);
Result<std::string> create_marketing_scheduled(
    std::string content, std::optional<std::string> platform, std::optional<std::string> category,
    std::optional<std::string> status, std::optional<std::string> scheduled_at,
    std::optional<std::string> hashtags, std::optional<std::string> style,
    std::optional<std::string> related_item, std::optional<std::string> notes);
// The members an edit of a planned post may change: each one given is written, the others stay.
struct MarketingScheduledEdit {
    std::optional<std::string> content;
    std::optional<std::string> platform;
    std::optional<std::string> category;
    std::optional<std::string> status;
    std::optional<std::string> scheduled_at;
    std::optional<std::string> hashtags;
    std::optional<std::string> style;
    std::optional<std::string> notes;

    static constexpr auto fields() {
        using R = MarketingScheduledEdit;
        return std::tuple{field("content", &R::content),
                          field("platform", &R::platform),
                          field("category", &R::category),
                          field("status", &R::status),
                          field("scheduled_at", &R::scheduled_at),
                          field("hashtags", &R::hashtags),
                          field("style", &R::style),
                          field("notes", &R::notes)};
    }
};

Status update_marketing_scheduled(std::string id, MarketingScheduledEdit edit);
Status delete_marketing_scheduled(std::string id);
Status toggle_scheduled_favorite(std::string id);

// ---- shared by the family ----

// The template with each "{}" replaced by the next value, in order; values are not rescanned.
std::string fill_slots(std::string_view tmpl, const std::vector<std::string>& values);

}  // namespace pos::commands::marketing
