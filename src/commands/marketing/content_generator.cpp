// The marketing content generator: one table of branches, each its prompts, slots and request
// settings; the generator fills the chosen branch and sends it.
#include <array>
#include <tuple>
#include <vector>

#include "commands/ai/ai.hpp"
#include "commands/marketing/marketing.hpp"

namespace pos::commands::marketing {
namespace {

// Turns a content request into a system and a user prompt and sends both in one chat call.
// branch_row picks a row from the table in branches(), and each row pairs its two templates with
// the slots that fill their "{}" from left to right. generate_marketing_content_body collects the
// industry values and defaulted arguments in a Context, and fill asks slot_value for the text of
// each slot. A "{}" added, removed or moved in a template needs the same change in the row's slot
// list. The templates also hold literal JSON braces, which fmt::format would reject.
constexpr std::string_view kDouyinScripts =
    "你是一位精通短视频营销的{}。门店名：{}。行业：{}。"
    "称呼客户为「{}」，称呼技师为「{}」，服务项目称为「{}」。"
    "请创作3个抖音短视频脚本。要求："
    "1. 前3秒必须有强力hook（提问/悬念/反转/震撼画面），钩子类型：{}"
    "2. 脚本结构：开头hook → 主体内容 → 结尾CTA"
    "3. 视频时长{}秒，文案字数相应控制"
    "4. 话题标签2-3个，选与内容高度相关的5. 建议BGM风格和视频拍摄角度"
    "6. 如是改造类，突出反差感和视觉冲击{}同时在外层包含 suggested_scenarios "
    "字段：8个适合抖音的内容场景标签（2-4字），贴合{}行业特色。"
    "场景要多元化：2-3个爆款类（变美逆袭、过程揭秘等）、2个人设类（人设日常、生活分享等）、1-"
    "2个口碑类（客户好评、前后对比等）、1个科普类（护肤科普等）。"
    "排除术后关怀。"
    "以JSON输出：{\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}";

// Seven slots against the ten of the script template: the technician term, the hook type and the
// script outline have no place here, so those arguments do not affect a caption.
constexpr std::string_view kDouyinCaptions =
    "你是一位精通短视频营销的{}。门店名：{}。行业：{}。"
    "称呼客户为「{}」，服务项目称为「{}」。"
    "请创作3条抖音视频文案（纯文字，非脚本格式）。要求："
    "1. 文案简短有力，{}秒视频的文案量2. 前3秒决定留存，开头要吸引人"
    "3. 话题标签2-3个"
    "4. 建议BGM风格同时在外层包含 suggested_scenarios "
    "字段：8个适合抖音的内容场景标签（2-4字），贴合{}行业特色。"
    "场景要多元化：2-3个爆款类（变美逆袭、过程揭秘等）、2个人设类（人设日常、生活分享等）、1-"
    "2个口碑类（客户好评、前后对比等）、1个科普类（护肤科普等）。"
    "排除术后关怀。"
    "以JSON输出：{\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}";

// Here the domain keywords come before the store name, the reverse of the other system templates,
// and the slot list of the "moments" row is ordered to match.
constexpr std::string_view kMoments =
    "你是一位精通社交媒体营销的{}。擅长领域：{}。门店名：{}。"
    "称呼客户为「{}」，称呼技师为「{}」，服务项目称为「{}」。"
    "可选场景：{}。可选风格：{}。请为该门店的朋友圈创作3条文案。"
    "要求：1. 文风亲切自然，像朋友间的分享，不要广告感"
    "2. 正文{}，合理使用emoji（3-5个）3. {}"
    "4. 配图建议要具体：描述画面构图、色调、氛围"
    "5. 结尾用一句话引导互动（点赞、评论或私信）"
    "6. "
    "如是活动类，营造紧迫感（限时、限量）以JSON数组输出，每项包含：content、image_"
    "suggestion、emoji_suggestions（数组）、cta\n"
    "同时在外层包含 suggested_scenarios "
    "字段：8个适合朋友圈的内容场景标签（2-4字），贴合{}行业特色。"
    "场景要多元化：2-3个营销类（项目种草、限时特惠等）、2个人设类（人设日常、生活分享等）、1-"
    "2个口碑类（客户好评、效果对比等）、1个知识类（护肤干货等）。"
    "排除术后关怀。"
    "最终输出格式：{\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}";

// Eleven slots; the domain keywords fill both the third and the last one, so their slot is listed
// twice.
constexpr std::string_view kXiaohongshu =
    "你是一位精通小红书种草营销的{}。门店名：{}。行业：{}。"
    "称呼客户为「{}」，服务项目称为「{}」。可选场景：{}。"
    "可选风格：{}。请创作3条小红书笔记。要求："
    "1. 标题20字以内，必须吸睛！技巧：数字+好处、反差对比、疑问句、emoji开头"
    "2. 正文分段落（每段2-3句），{}增强可读性"
    "3. 话题标签3-8个，包含热门和小众"
    "4. 内容有实用价值（教程/测评/攻略），不要纯广告"
    "5. 第一人称「种草」视角，真诚推荐6. 正文{}"
    "7. 首图概念要描述清晰（决定点击率！）{}同时在外层包含 suggested_scenarios "
    "字段：8个适合小红书的内容场景标签（2-4字），贴合{}行业特色。"
    "场景要多元化：2-3个种草类（亲测分享、探店打卡等）、2个人设类（人设日常、生活分享等）、1-"
    "2个口碑类（客户好评、前后对比等）、1个干货类（护肤干货等）。"
    "排除术后关怀。"
    "以JSON输出：{\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}";

// The article kind appears twice, in the opening request and again in point 4, so the row lists
// Slot::article_kind twice in a row.
constexpr std::string_view kArticle =
    "你是一位精通内容营销的{}。门店名：{}。行业：{}。"
    "称呼客户为「{}」，称呼技师为「{}」，服务项目称为「{}」。"
    "请创作微信公众号{}文章。要求：1. 标题30字以内，专业且有吸引力"
    "2. 文章结构清晰，使用小标题分段"
    "3. 内容专业权威，体现行业知识深度4. 文章类型：{}5. 字数{}"
    "6. 穿插数据、案例增强说服力7. {}"
    "8. 包含配图位置建议{}同时在外层包含 suggested_scenarios "
    "字段：6个适合公众号的营销场景标签（2-4字），贴合{}行业特色，排除术后关怀等非营销类场景。"
    "以JSON输出：{\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}";

constexpr std::string_view kTitleVariants =
    "你是精通小红书标题优化的{}。门店名：{}。行业：{}。"
    "根据用户输入的标题，生成5个更吸引点击的标题变体。要求："
    "1）20字以内；"
    "2）使用技巧：数字+好处、反差对比、疑问句、emoji开头；"
    "3）不同角度和风格。"
    "以JSON数组输出：{\"titles\": [\"标题1\", \"标题2\", ...]}";

// Has its own short slot list and no length slot; the fixed five chapters set the size of the
// answer.
constexpr std::string_view kOutline =
    "你是精通微信公众号内容策划的{}。门店名：{}。行业：{}。"
    "请为{}类型的文章生成5个章节的大纲。"
    "每个章节包含heading（标题）和key_points（要点，用逗号分隔）。"
    "以JSON输出：{\"sections\": [{\"heading\": \"...\", \"key_points\": \"...\"}, ...]}";

// The fourth "{}" takes the content type exactly as the caller sent it, so an unknown type still
// reaches the model by name.
constexpr std::string_view kGeneric =
    "你是{}。门店名：{}。行业：{}。"
    "为「{}」生成3条不同角度的营销文案。每条{}。"
    "以JSON数组输出，每项包含：content、image_suggestion、hashtags";

// The last "{}" is the custom prompt; without one the text simply ends after the line break.
constexpr std::string_view kCommonUser = "场景：{}\n风格：{}\n关联项目：{}\n{}";

constexpr std::string_view kTitleUser = "原始标题：{}\n场景：{}\n关联项目：{}";

constexpr std::string_view kOutlineUser = "文章类型：{}\n场景：{}\n关联项目：{}\n{}";

// What fills a "{}" of a branch's template.
enum class Slot {
    system_role,
    store_name,
    domain_keywords,
    customer_terms,
    technician_terms,
    service_terms,
    marketing_scenarios,
    style_presets,
    hook_type,
    video_duration,
    script_outline_line,
    length_range,
    before_after_line,
    paragraph_style,
    title_line,
    article_kind,
    cta_line,
    article_outline_line,
    content_type,
    occasion,
    style,
    related_item,
    custom_prompt,
    title_input,
};

// The three ranges of a length choice: "short", any other value, "long".
using LengthRanges = std::array<std::string_view, 3>;
// The order within each array is what length_range indexes: 0 for short, 1 for the middle, 2 for
// long.
constexpr LengthRanges kMomentsLength{"30-80字", "80-150字", "150-300字"};
constexpr LengthRanges kXiaohongshuLength{"100-300字", "300-600字", "600-1000字"};
constexpr LengthRanges kArticleLength{"500-1000字", "1000-2000字", "2000-5000字"};
constexpr LengthRanges kGenericLength{"50-100字", "100-200字", "200-500字"};
// For rows whose slots do not include length_range. The two Douyin rows go by the video duration
// instead.
constexpr LengthRanges kNoLength{"", "", ""};

struct BranchRow {
    ContentBranch branch;
    // Order matters and repeats are allowed: entry i belongs to the i-th "{}" of the system
    // template.
    std::vector<Slot> system_slots;
    std::vector<Slot> user_slots;
    LengthRanges lengths;
};

using S = Slot;
// branches() copies this vector on its first call, so that call has to come after the statics of
// this file are initialised.
const std::vector<Slot> kCommonUserSlots{S::occasion, S::style, S::related_item, S::custom_prompt};

// The generic branch is the last row; the others are chosen by their exact name.
const std::vector<BranchRow>& branches() {
    // Built once on the first call and constant afterwards, so references into it stay valid for
    // the rest of the program; content_branch relies on that. branch_row reaches the first two
    // rows by index and the last as the fallback, so a new row belongs between them.
    static const std::vector<BranchRow> rows{
        {{"douyin_script", kDouyinScripts, kCommonUser, 0.8, 2000, 120},
         {S::system_role, S::store_name, S::domain_keywords, S::customer_terms, S::technician_terms,
          S::service_terms, S::hook_type, S::video_duration, S::script_outline_line,
          S::domain_keywords},
         kCommonUserSlots,
         kNoLength},
        {{"douyin_caption", kDouyinCaptions, kCommonUser, 0.8, 1500, 120},
         {S::system_role, S::store_name, S::domain_keywords, S::customer_terms, S::service_terms,
          S::video_duration, S::domain_keywords},
         kCommonUserSlots,
         kNoLength},
        {{"moments", kMoments, kCommonUser, 0.8, 1500, 120},
         {S::system_role, S::domain_keywords, S::store_name, S::customer_terms, S::technician_terms,
          S::service_terms, S::marketing_scenarios, S::style_presets, S::length_range,
          S::before_after_line, S::domain_keywords},
         kCommonUserSlots,
         kMomentsLength},
        {{"xiaohongshu", kXiaohongshu, kCommonUser, 0.8, 2500, 120},
         {S::system_role, S::store_name, S::domain_keywords, S::customer_terms, S::service_terms,
          S::marketing_scenarios, S::style_presets, S::paragraph_style, S::length_range,
          S::title_line, S::domain_keywords},
         kCommonUserSlots,
         kXiaohongshuLength},
        {{"wechat_article", kArticle, kCommonUser, 0.8, 4096, 120},
         {S::system_role, S::store_name, S::domain_keywords, S::customer_terms, S::technician_terms,
          S::service_terms, S::article_kind, S::article_kind, S::length_range, S::cta_line,
          S::article_outline_line, S::domain_keywords},
         kCommonUserSlots,
         kArticleLength},
        {{"xiaohongshu_title", kTitleVariants, kTitleUser, 0.8, 1024, 60},
         {S::system_role, S::store_name, S::domain_keywords},
         {S::title_input, S::occasion, S::related_item},
         kNoLength},
        {{"wechat_article_outline", kOutline, kOutlineUser, 0.7, 1024, 60},
         {S::system_role, S::store_name, S::domain_keywords, S::article_kind},
         {S::article_kind, S::occasion, S::related_item, S::custom_prompt},
         kNoLength},
        {{"generic", kGeneric, kCommonUser, 0.8, 1500, 120},
         {S::system_role, S::store_name, S::domain_keywords, S::content_type, S::length_range},
         kCommonUserSlots,
         kGenericLength},
    };
    return rows;
}

const BranchRow& branch_row(std::string_view content_type,
                            const std::optional<std::string>& script_mode) {
    const auto& rows = branches();
    // "douyin" is the one type with two rows. No script mode or "script" picks the script row; any
    // other value, an empty string included, picks the caption row.
    if (content_type == "douyin")
        return (!script_mode || *script_mode == "script") ? rows[0] : rows[1];
    // Visits indexes 2 to 6 of the eight rows. The Douyin rows are left out, so the literal type
    // "douyin_script" ends up generic, and so is the last row, which is returned below when no
    // name matches.
    for (std::size_t i = 2; i + 1 < rows.size(); ++i)
        if (rows[i].branch.name == content_type) return rows[i];
    return rows.back();
}

// "medium", the default set by the generator, needs no test of its own: like any unknown word it
// takes the middle range, which is "80-150字" for moments.
std::string_view length_range(const LengthRanges& ranges, std::string_view length) {
    if (length == "short") return ranges[0];
    if (length == "long") return ranges[2];
    return ranges[1];
}

// The default "list" has no test either; it and unknown values share the last return.
std::string_view paragraph_style(std::string_view format_type) {
    if (format_type == "story") return "故事式（个人经历叙述）";
    if (format_type == "review") return "测评式（使用体验+效果评价）";
    if (format_type == "tutorial") return "教程式（步骤讲解）";
    return "列表式（要点列举，增强可读性）";
}

// An absent article type was already turned into "knowledge" by the generator, so the general
// label is left for types that are passed but not listed here.
std::string_view article_kind(std::string_view article_type) {
    if (article_type == "case") return "案例分享";
    if (article_type == "story") return "品牌故事";
    if (article_type == "project") return "项目介绍";
    if (article_type == "knowledge") return "知识科普";
    if (article_type == "promotion") return "活动推广";
    return "综合";
}

// Treats an empty string like an absent one. The optional lines use this, whereas value_or in the
// generator keeps an empty string as it is.
bool given(const std::optional<std::string>& v) {
    return v && !v->empty();
}

// Everything a template may take, read and defaulted once per generation.
struct Context {
    std::string store_name;
    std::string system_role, domain_keywords, service_terms, customer_terms, technician_terms,
        marketing_scenarios, style_presets;
    // Borrowed, not owned: the arguments must outlive the Context. It has to be set before the
    // first slot_value call, which dereferences it at once.
    const MarketingContentArgs* args = nullptr;
    std::string style, related_item, length, occasion, custom_prompt, hook_type, video_duration,
        format_type, article_type, cta_text;
    // Null until the row is chosen, and dereferenced for Slot::length_range, so it must be set
    // before any template is filled.
    const LengthRanges* lengths = nullptr;
};

// Gives the text of one slot. Arguments with a default come from the Context; those whose absence
// changes the wording, such as outlines, title and CTA type, are read from the raw arguments.
std::string slot_value(Slot slot, const Context& c) {
    const MarketingContentArgs& a = *c.args;
    switch (slot) {
        case Slot::system_role:
            return c.system_role;
        case Slot::store_name:
            return c.store_name;
        case Slot::domain_keywords:
            return c.domain_keywords;
        case Slot::customer_terms:
            return c.customer_terms;
        case Slot::technician_terms:
            return c.technician_terms;
        case Slot::service_terms:
            return c.service_terms;
        case Slot::marketing_scenarios:
            return c.marketing_scenarios;
        case Slot::style_presets:
            return c.style_presets;
        case Slot::hook_type:
            return c.hook_type;
        case Slot::video_duration:
            return c.video_duration;
        // With no outline the slot is empty, and the sentence before it runs straight on into the
        // one after it.
        case Slot::script_outline_line:
            return given(a.script_outline) ? "用户提供的脚本大纲参考：" + *a.script_outline
                                           : std::string();
        case Slot::length_range:
            return std::string(length_range(*c.lengths, c.length));
        case Slot::before_after_line:
            // Either word in the custom prompt is enough to add the before-and-after advice;
            // otherwise point 3 of the moments template is left blank after its number.
            return c.custom_prompt.find("改变前") != std::string::npos ||
                           c.custom_prompt.find("改变后") != std::string::npos
                       ? "如果涉及改变对比，用「改变前→改变后」的叙事方式，突出反差感。"
                       : "";
        case Slot::paragraph_style:
            return std::string(paragraph_style(c.format_type));
        case Slot::title_line:
            // Both outcomes are full instructions, so the model is told either to use the given
            // title or to invent one.
            return given(a.title_input)
                       ? "用户指定标题：" + *a.title_input + "，请基于此标题创作内容。"
                       : "请自动生成一个吸引眼球的标题（20字以内）。";
        case Slot::article_kind:
            return std::string(article_kind(c.article_type));
        case Slot::cta_line:
            // The CTA text counts only together with a CTA type. A type of "预约" without a text
            // gives "结尾CTA：预约 点击了解更多"; a text without a type is ignored.
            return given(a.cta_type) ? "结尾CTA：" + *a.cta_type + " " + c.cta_text
                                     : "文末引导关注和互动";
        case Slot::article_outline_line:
            return given(a.article_outline) ? "用户确认的文章大纲：" + *a.article_outline
                                            : std::string();
        case Slot::content_type:
            return a.content_type;
        case Slot::occasion:
            return c.occasion;
        case Slot::style:
            return c.style;
        case Slot::related_item:
            return c.related_item;
        case Slot::custom_prompt:
            return c.custom_prompt;
        case Slot::title_input:
            return a.title_input.value_or("");
    }
    // Every enumerator returns above, so a new one without a case would come through here as an
    // empty string.
    return {};
}

// Computes one value per slot entry, repeats included, so values and placeholders line up by
// position.
std::string fill(std::string_view tmpl, const std::vector<Slot>& slots, const Context& c) {
    std::vector<std::string> values;
    values.reserve(slots.size());
    for (Slot s : slots) values.push_back(slot_value(s, c));
    return fill_slots(tmpl, values);
}

}  // namespace

// Gives callers outside this file the chosen branch without its slot lists; the reference points
// into the static table.
const ContentBranch& content_branch(std::string_view content_type,
                                    const std::optional<std::string>& script_mode) {
    return branch_row(content_type, script_mode).branch;
}

Result<std::string> generate_marketing_content_body(const MarketingContentArgs& args) {
    // Checked first, so an error from the config ends the call before any prompt is assembled.
    ai::AiConfig config = POS_TRY(ai::get_ai_config());

    Context c;
    c.args = &args;
    c.store_name = ai::prompt_store_name();
    // The targets on the left and the keys on the right must stay in the same order. All of them
    // are strings, so a swap would compile and put, say, the customer term where the technician
    // term belongs. tuple_cat yields the std::tuple that std::tie can be assigned from.
    std::tie(c.system_role, c.domain_keywords, c.service_terms, c.customer_terms,
             c.technician_terms, c.marketing_scenarios, c.style_presets) =
        std::tuple_cat(ai::get_industry_ai_values("system_role", "domain_keywords",
                                                  "service_terms", "customer_terms",
                                                  "technician_terms", "marketing_scenarios",
                                                  "style_presets"));

    // Defaults fill in for absent arguments only. "medium", "list" and "knowledge" below are code
    // words that the helper functions translate; the others go into the prompt as written.
    c.style = args.style.value_or("专业");
    c.related_item = args.related_item.value_or("无特定项目");
    c.length = args.length.value_or("medium");
    c.occasion = args.occasion.value_or("通用");
    c.custom_prompt = args.custom_prompt.value_or("");
    c.hook_type = args.hook_type.value_or("综合");
    c.video_duration = args.video_duration.value_or("30");
    c.format_type = args.format_type.value_or("list");
    c.article_type = args.article_type.value_or("knowledge");
    c.cta_text = args.cta_text.value_or("点击了解更多");

    const BranchRow& row = branch_row(args.content_type, args.script_mode);
    // Must come before the two fill calls, since the length slot reads the ranges of the chosen
    // row through this pointer.
    c.lengths = &row.lengths;
    std::string system = fill(row.branch.system_template, row.system_slots, c);
    std::string user = fill(row.branch.user_template, row.user_slots, c);
    return ai::call_ai_chat(config, {{"system", std::move(system)}, {"user", std::move(user)}},
                            row.branch.temperature, row.branch.max_tokens, row.branch.timeout_secs);
}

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
    std::optional<std::string> cta_text) {
    // The values fill MarketingContentArgs by position, so they must follow its field order; many
    // share a type and a swap would compile. The temporary lives until the call returns, which
    // covers the pointer kept in the Context.
    return generate_marketing_content_body(MarketingContentArgs{
        std::move(content_type), std::move(style), std::move(related_item), std::move(length),
        std::move(occasion), std::move(custom_prompt), std::move(platforms), generate_variations,
        std::move(script_mode), std::move(hook_type), std::move(video_duration),
        std::move(script_outline), std::move(title_input), optimize_title, std::move(format_type),
        std::move(article_type), std::move(article_outline), std::move(cta_type),
        std::move(cta_text)});
}

}  // namespace pos::commands::marketing
