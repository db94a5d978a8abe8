// The marketing AI frame: seasonal campaigns, batches, platform adaptation and image prompts
// share its steps; each command is its industry keys, defaults, prompts and request settings.
#include <map>

#include "commands/ai/ai.hpp"
#include "commands/marketing/marketing.hpp"
#include "core/text.hpp"

namespace pos::commands::marketing {
namespace {

// Builds the prompts of four marketing commands and sends each as one chat request. A public
// function supplies only a lambda that writes the user prompt; run_frame finds the command's row
// in this table, gathers the config, industry values and store name, calls the lambda and composes
// the system prompt around the row's closing phrase. The name handed to run_frame has to match a
// row exactly, because the lookup falls back to the last row instead of failing. A lambda may ask
// value() only for keys its own row lists.
const std::array<FrameCommand, 4> kFrameCommands{{
    {"ai_generate_seasonal_campaign",
     {"holidays", "platform_specs"},
     "季节性营销策划。请以JSON格式输出。",
     0.7,
     4096,
     120},
    {"ai_batch_generate_marketing",
     {"platform_specs", ""},
     "批量营销内容创作。请以JSON格式输出。",
     0.7,
     4096,
     120},
    {"ai_adapt_content_for_platform", {"platform_specs", ""}, "多平台内容适配。", 0.7, 2048, 120},
    {"ai_generate_image_prompt", {"", ""}, "视觉创意设计。", 0.7, 512, 120},
}};

// What the frame read for a command before its prompts are built.
struct FrameValues {
    std::string store_name;
    std::string system_role;
    std::string domain_keywords;
    // The map keys are views that own no text; they refer to the keys in kFrameCommands, which
    // outlives every FrameValues.
    std::map<std::string_view, std::string> own;  // the command's own industry keys

    // at() throws std::out_of_range for a key the row does not list, so a prompt that starts using
    // a new key needs that key added to its row first.
    const std::string& value(std::string_view key) const { return own.at(key); }
};

// The frame's steps after the arguments were read: the AI switch, the industry values, the
// store name, then the two prompts and one request. The reply is the result as it came.
template <class BuildUser>
Result<std::string> run_frame(std::string_view name, BuildUser&& build_user) {
    const FrameCommand& cmd = frame_command(name);
    // A config error returns here, before any industry value is read and before build_user runs.
    ai::AiConfig config = POS_TRY(ai::get_ai_config());
    FrameValues v;
    // These two stay in front because the values are taken back by position: index 0 is the role
    // and index 1 the keywords.
    std::vector<std::string_view> keys{"system_role", "domain_keywords"};
    // An empty string marks an unused key position and is skipped. The seasonal campaign thus asks
    // for four values, the image prompt for just the two shared ones.
    for (std::string_view key : cmd.own_keys)
        if (!key.empty()) keys.push_back(key);
    // The code below relies on one value per key, in the order of keys.
    auto values = ai::get_industry_ai_values(keys);
    v.system_role = std::move(values[0]);
    v.domain_keywords = std::move(values[1]);
    // Starts behind the two shared values. For the seasonal campaign, index 2 is stored under
    // "holidays" and index 3 under "platform_specs".
    for (std::size_t i = 2; i < keys.size(); ++i) v.own[keys[i]] = std::move(values[i]);
    v.store_name = ai::prompt_store_name();

    // Called exactly once, after v is complete. The lambdas capture the command's parameters by
    // reference, which holds because the call finishes before the command returns.
    std::string user = build_user(v);
    // The row's closing phrase ends the sentence, so it must read on from "领域的": the image prompt
    // row yields "…领域的视觉创意设计。".
    std::string system = "你是" + v.store_name + "的" + v.system_role + "，擅长" +
                         v.domain_keywords + "领域的" + std::string(cmd.system_tail);
    return ai::call_ai_chat(config, {{"system", std::move(system)}, {"user", std::move(user)}},
                            cmd.temperature, cmd.max_tokens, cmd.timeout_secs);
}

}  // namespace

// Compares the names one by one. A name found in no row gets the last row, so a misspelled one
// would run with the image prompt's phrase and its limit of 512 tokens, without an error.
const FrameCommand& frame_command(std::string_view name) {
    for (const auto& c : kFrameCommands)
        if (c.name == name) return c;
    return kFrameCommands.back();
}

Result<std::string> ai_generate_seasonal_campaign(std::string season, std::string campaign_name,
                                                  std::optional<std::string> discount_info,
                                                  std::optional<std::string> date_range,
                                                  std::optional<std::string> platform,
                                                  std::optional<std::string> style) {
    // The defaults replace only absent arguments; an empty string that was passed stays empty.
    // Without a discount or a date range the label remains with nothing after it.
    return run_frame("ai_generate_seasonal_campaign", [&](const FrameValues& v) {
        return join(
            {
                "请为以下季节活动生成完整的营销方案，包含预热期2条、主推期3条、收尾期1条文案。",
                "",
                "季节：" + season,
                "活动名称：" + campaign_name,
                "优惠信息：" + discount_info.value_or(""),
                "日期范围：" + date_range.value_or(""),
                "相关节日：" + v.value("holidays"),
                "风格：" + style.value_or("高端优雅"),
                "平台：" + platform.value_or("朋友圈"),
                "平台规范：" + v.value("platform_specs"),
                "",
                "请以JSON数组格式输出，每个元素包含：phase(阶段：warmup/main/closing)、title、"
                "content、hashtags、image_suggestion、suggested_date(建议发布日期)",
            },
            "\n");
    });
}

Result<std::string> ai_batch_generate_marketing(std::vector<Json> items,
                                                std::optional<std::string> shared_style,
                                                std::optional<std::string> platform) {
    return run_frame("ai_batch_generate_marketing", [&](const FrameValues& v) {
        // Sorted keys, compact, characters unescaped: the one prompt form of a JSON value.
        Json list = Json::array();
        // Moves the items out of the by-value parameter, which is fine for a builder that runs
        // once; a second run would find them emptied.
        for (auto& item : items) list.push_back(std::move(item));
        return join(
            {
                "请为以下场景列表批量生成营销文案。每个场景生成一条完整文案。",
                "",
                "共享风格：" + shared_style.value_or("亲民温暖"),
                "目标平台：" + platform.value_or("朋友圈"),
                "平台规范：" + v.value("platform_specs"),
                "",
                "场景列表：",
                ai::prompt_json(list),
                "",
                "请以JSON数组格式输出，每个元素包含：occasion(场景名)、title(标题)、content(正文)、"
                "hashtags(标签数组)、image_suggestion(配图建议)",
            },
            "\n");
    });
}

Result<std::string> ai_adapt_content_for_platform(std::string content, std::string source_platform,
                                                  std::string target_platform,
                                                  std::optional<std::string> style) {
    // Both platform names are required and land in one sentence, source first, so swapping them
    // would reverse the adaptation without any error.
    return run_frame("ai_adapt_content_for_platform", [&](const FrameValues& v) {
        return join(
            {
                "请将以下文案从" + source_platform + "适配到" + target_platform +
                    "平台，保持核心信息不变但调整格式、长度、语气和标签。",
                "",
                "风格要求：" + style.value_or("专业权威"),
                "平台创作规范：" + v.value("platform_specs"),
                "",
                "源文案：",
                content,
                "",
                "请输出适配后的完整文案，包含标题、正文、话题标签（如适用）。",
            },
            "\n");
    });
}

Result<std::string> ai_generate_image_prompt(std::string content,
                                             std::optional<std::string> platform,
                                             std::optional<std::string> style) {
    // This row has no industry keys of its own, so the lambda uses only the shared fields of v and
    // must not call value(). An absent platform leaves "- 适配平台的视觉风格".
    return run_frame("ai_generate_image_prompt", [&](const FrameValues& v) {
        return join(
            {
                "你是" + v.store_name + "的视觉创意顾问，擅长" + v.domain_keywords +
                    "领域的配图设计。",
                "",
                "请根据以下营销文案，生成一个英文的AI配图提示词（适用于Midjourney/Stable "
                "Diffusion）。",
                "",
                "要求：",
                "- 提示词用英文",
                "- 包含主体、场景、光线、风格关键词",
                "- 风格偏向" + style.value_or("高端优雅"),
                "- 适配" + platform.value_or("") + "平台的视觉风格",
                "- 输出纯英文提示词，不要解释",
                "",
                "文案内容：",
                content,
            },
            "\n");
    });
}

}  // namespace pos::commands::marketing
