// The marketing content generator through the harness: every branch's whole request over
// absent, null and empty arguments, the argument errors and the AI switch.
#include <gtest/gtest.h>

#include "commands/marketing/marketing.hpp"
#include "marketing_fixture.hpp"

namespace pos::test {
namespace {

// Runs the content command against a fake AI service and compares what was sent and answered with
// literal text. The table pairs one argument object with the two prompts, the temperature and the
// token limit it must lead to, and the first test replays it in one harness run, matching calls,
// request bodies and answers by index. The later tests cover blank settings, refused arguments,
// scripted service replies, and a post that is generated, scheduled and listed. They share the
// fixture's database and its fake, which keeps the requests it received, so a count covers the
// whole test so far.
struct ContentCase {
    // JSON text, parsed just before the call, so an absent key, a null and an empty string stay
    // three different inputs. For moments an absent or null style becomes 专业, while "" is kept and
    // leaves the line 风格： blank. Values match by exact case: "LONG" gets the default 80-150字, and
    // "Moments" falls to the general branch that quotes the type back.
    const char* args;
    // The full expected system prompt, gaps included. In the moments prompt rule 3 about before
    // and after appears when customPrompt speaks of 改变前 or 改变后; otherwise the number stays with
    // nothing behind it, which is why "3. 4." stands in the first two rows. Closing up that gap in
    // the expected text would make those rows fail.
    const char* system;
    // The full expected user message. In the moments rows customPrompt follows the last line
    // break, so without one the text ends in a newline. The title branch has no such trailing
    // break, puts the original title first and leaves customPrompt out: the row passing 不用 expects
    // no trace of it. The outline branch does append it, after a line break of its own.
    const char* user;
    // 0.8 in the rows for finished copy and titles, 0.7 in the single outline row.
    double temperature;
    // Depends on the branch, and for douyin on scriptMode too: an absent mode or "script" expects
    // 2000, while "caption" and the empty string both take the caption prompt with 1500. The
    // length argument does not move it: a wechat_article with length "long" asks for 2000-5000字
    // yet keeps the same 4096 as the default one.
    std::int64_t max_tokens;
};

// Expected prompts with the fixture's vocabulary: 角色R, 领域K, 项目S, 顾客C, 技师T.
const ContentCase kCases[] = {
    {R"j({"contentType": "moments"})j",
     "你是一位精通社交媒体营销的角色R。擅长领域：领域K。门店名：测试门店。称呼客户为「顾客C」，称呼"
     "技师为「技师T」，服务项目称为「项目S」。可选场景：[\"场景M\"]。可选风格：[\"风格P\"]"
     "。请为该门店的朋友圈创作3条文案。要求：1. 文风亲切自然，像朋友间的分享，不要广告感2. "
     "正文80-150字，合理使用emoji（3-5个）3. 4. 配图建议要具体：描述画面构图、色调、氛围5. "
     "结尾用一句话引导互动（点赞、评论或私信）6. "
     "如是活动类，营造紧迫感（限时、限量）以JSON数组输出，每项包含：content、image_"
     "suggestion、emoji_suggestions（数组）、cta\n同时在外层包含 suggested_scenarios "
     "字段：8个适合朋友圈的内容场景标签（2-4字），贴合领域K行业特色。场景要多元化：2-"
     "3个营销类（项目种草、限时特惠等）、2个人设类（人设日常、生活分享等）、1-"
     "2个口碑类（客户好评、效果对比等）、1个知识类（护肤干货等）。排除术后关怀。最终输出格式：{"
     "\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}",
     "场景：通用\n风格：专业\n关联项目：无特定项目\n", 0.8, 1500},
    {R"j({"contentType": "moments", "style": null, "relatedItem": null, "length": null, "occasion": null, "customPrompt": null, "platforms": null, "generateVariations": null, "optimizeTitle": null})j",
     "你是一位精通社交媒体营销的角色R。擅长领域：领域K。门店名：测试门店。称呼客户为「顾客C」，称呼"
     "技师为「技师T」，服务项目称为「项目S」。可选场景：[\"场景M\"]。可选风格：[\"风格P\"]"
     "。请为该门店的朋友圈创作3条文案。要求：1. 文风亲切自然，像朋友间的分享，不要广告感2. "
     "正文80-150字，合理使用emoji（3-5个）3. 4. 配图建议要具体：描述画面构图、色调、氛围5. "
     "结尾用一句话引导互动（点赞、评论或私信）6. "
     "如是活动类，营造紧迫感（限时、限量）以JSON数组输出，每项包含：content、image_"
     "suggestion、emoji_suggestions（数组）、cta\n同时在外层包含 suggested_scenarios "
     "字段：8个适合朋友圈的内容场景标签（2-4字），贴合领域K行业特色。场景要多元化：2-"
     "3个营销类（项目种草、限时特惠等）、2个人设类（人设日常、生活分享等）、1-"
     "2个口碑类（客户好评、效果对比等）、1个知识类（护肤干货等）。排除术后关怀。最终输出格式：{"
     "\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}",
     "场景：通用\n风格：专业\n关联项目：无特定项目\n", 0.8, 1500},
    {R"j({"contentType": "moments", "style": "", "length": "LONG", "customPrompt": "只写改变后", "occasion": "周年庆", "relatedItem": "补水护理", "platforms": ["moments"], "generateVariations": true, "optimizeTitle": false})j",
     "你是一位精通社交媒体营销的角色R。擅长领域：领域K。门店名：测试门店。称呼客户为「顾客C」，称呼"
     "技师为「技师T」，服务项目称为「项目S」。可选场景：[\"场景M\"]。可选风格：[\"风格P\"]"
     "。请为该门店的朋友圈创作3条文案。要求：1. 文风亲切自然，像朋友间的分享，不要广告感2. "
     "正文80-150字，合理使用emoji（3-5个）3. "
     "如果涉及改变对比，用「改变前→改变后」的叙事方式，突出反差感。4. "
     "配图建议要具体：描述画面构图、色调、氛围5. 结尾用一句话引导互动（点赞、评论或私信）6. "
     "如是活动类，营造紧迫感（限时、限量）以JSON数组输出，每项包含：content、image_"
     "suggestion、emoji_suggestions（数组）、cta\n同时在外层包含 suggested_scenarios "
     "字段：8个适合朋友圈的内容场景标签（2-4字），贴合领域K行业特色。场景要多元化：2-"
     "3个营销类（项目种草、限时特惠等）、2个人设类（人设日常、生活分享等）、1-"
     "2个口碑类（客户好评、效果对比等）、1个知识类（护肤干货等）。排除术后关怀。最终输出格式：{"
     "\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}",
     "场景：周年庆\n风格：\n关联项目：补水护理\n只写改变后", 0.8, 1500},
    {R"j({"contentType": "moments", "length": "short", "customPrompt": "改变前的样子"})j",
     "你是一位精通社交媒体营销的角色R。擅长领域：领域K。门店名：测试门店。称呼客户为「顾客C」，称呼"
     "技师为「技师T」，服务项目称为「项目S」。可选场景：[\"场景M\"]。可选风格：[\"风格P\"]"
     "。请为该门店的朋友圈创作3条文案。要求：1. 文风亲切自然，像朋友间的分享，不要广告感2. "
     "正文30-80字，合理使用emoji（3-5个）3. "
     "如果涉及改变对比，用「改变前→改变后」的叙事方式，突出反差感。4. "
     "配图建议要具体：描述画面构图、色调、氛围5. 结尾用一句话引导互动（点赞、评论或私信）6. "
     "如是活动类，营造紧迫感（限时、限量）以JSON数组输出，每项包含：content、image_"
     "suggestion、emoji_suggestions（数组）、cta\n同时在外层包含 suggested_scenarios "
     "字段：8个适合朋友圈的内容场景标签（2-4字），贴合领域K行业特色。场景要多元化：2-"
     "3个营销类（项目种草、限时特惠等）、2个人设类（人设日常、生活分享等）、1-"
     "2个口碑类（客户好评、效果对比等）、1个知识类（护肤干货等）。排除术后关怀。最终输出格式：{"
     "\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}",
     "场景：通用\n风格：专业\n关联项目：无特定项目\n改变前的样子", 0.8, 1500},
    {R"j({"contentType": "Moments"})j",
     "你是角色R。门店名：测试门店。行业：领域K。为「Moments」生成3条不同角度的营销文案。每条100-"
     "200字。以JSON数组输出，每项包含：content、image_suggestion、hashtags",
     "场景：通用\n风格：专业\n关联项目：无特定项目\n", 0.8, 1500},
    {R"j({"contentType": "wechat", "length": "long"})j",
     "你是角色R。门店名：测试门店。行业：领域K。为「wechat」生成3条不同角度的营销文案。每条200-"
     "500字。以JSON数组输出，每项包含：content、image_suggestion、hashtags",
     "场景：通用\n风格：专业\n关联项目：无特定项目\n", 0.8, 1500},
    {R"j({"contentType": "", "length": ""})j",
     "你是角色R。门店名：测试门店。行业：领域K。为「」生成3条不同角度的营销文案。每条100-"
     "200字。以JSON数组输出，每项包含：content、image_suggestion、hashtags",
     "场景：通用\n风格：专业\n关联项目：无特定项目\n", 0.8, 1500},
    {R"j({"contentType": "douyin", "scriptOutline": "", "videoDuration": "45"})j",
     "你是一位精通短视频营销的角色R。门店名：测试门店。行业：领域K。称呼客户为「顾客C」，称呼技师为"
     "「技师T」，服务项目称为「项目S」。请创作3个抖音短视频脚本。要求：1. "
     "前3秒必须有强力hook（提问/悬念/反转/震撼画面），钩子类型：综合2. 脚本结构：开头hook → "
     "主体内容 → 结尾CTA3. 视频时长45秒，文案字数相应控制4. 话题标签2-3个，选与内容高度相关的5. "
     "建议BGM风格和视频拍摄角度6. 如是改造类，突出反差感和视觉冲击同时在外层包含 "
     "suggested_scenarios "
     "字段：8个适合抖音的内容场景标签（2-4字），贴合领域K行业特色。场景要多元化：2-"
     "3个爆款类（变美逆袭、过程揭秘等）、2个人设类（人设日常、生活分享等）、1-"
     "2个口碑类（客户好评、前后对比等）、1个科普类（护肤科普等）。排除术后关怀。以JSON输出：{"
     "\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}",
     "场景：通用\n风格：专业\n关联项目：无特定项目\n", 0.8, 2000},
    {R"j({"contentType": "douyin", "scriptMode": "script", "scriptOutline": "大纲X", "hookType": "反转"})j",
     "你是一位精通短视频营销的角色R。门店名：测试门店。行业：领域K。称呼客户为「顾客C」，称呼技师为"
     "「技师T」，服务项目称为「项目S」。请创作3个抖音短视频脚本。要求：1. "
     "前3秒必须有强力hook（提问/悬念/反转/震撼画面），钩子类型：反转2. 脚本结构：开头hook → "
     "主体内容 → 结尾CTA3. 视频时长30秒，文案字数相应控制4. 话题标签2-3个，选与内容高度相关的5. "
     "建议BGM风格和视频拍摄角度6. "
     "如是改造类，突出反差感和视觉冲击用户提供的脚本大纲参考：大纲X同时在外层包含 "
     "suggested_scenarios "
     "字段：8个适合抖音的内容场景标签（2-4字），贴合领域K行业特色。场景要多元化：2-"
     "3个爆款类（变美逆袭、过程揭秘等）、2个人设类（人设日常、生活分享等）、1-"
     "2个口碑类（客户好评、前后对比等）、1个科普类（护肤科普等）。排除术后关怀。以JSON输出：{"
     "\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}",
     "场景：通用\n风格：专业\n关联项目：无特定项目\n", 0.8, 2000},
    {R"j({"contentType": "douyin", "scriptMode": "caption"})j",
     "你是一位精通短视频营销的角色R。门店名：测试门店。行业：领域K。称呼客户为「顾客C」，服务项目称"
     "为「项目S」。请创作3条抖音视频文案（纯文字，非脚本格式）。要求：1. "
     "文案简短有力，30秒视频的文案量2. 前3秒决定留存，开头要吸引人3. 话题标签2-3个4. "
     "建议BGM风格同时在外层包含 suggested_scenarios "
     "字段：8个适合抖音的内容场景标签（2-4字），贴合领域K行业特色。场景要多元化：2-"
     "3个爆款类（变美逆袭、过程揭秘等）、2个人设类（人设日常、生活分享等）、1-"
     "2个口碑类（客户好评、前后对比等）、1个科普类（护肤科普等）。排除术后关怀。以JSON输出：{"
     "\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}",
     "场景：通用\n风格：专业\n关联项目：无特定项目\n", 0.8, 1500},
    {R"j({"contentType": "douyin", "scriptMode": ""})j",
     "你是一位精通短视频营销的角色R。门店名：测试门店。行业：领域K。称呼客户为「顾客C」，服务项目称"
     "为「项目S」。请创作3条抖音视频文案（纯文字，非脚本格式）。要求：1. "
     "文案简短有力，30秒视频的文案量2. 前3秒决定留存，开头要吸引人3. 话题标签2-3个4. "
     "建议BGM风格同时在外层包含 suggested_scenarios "
     "字段：8个适合抖音的内容场景标签（2-4字），贴合领域K行业特色。场景要多元化：2-"
     "3个爆款类（变美逆袭、过程揭秘等）、2个人设类（人设日常、生活分享等）、1-"
     "2个口碑类（客户好评、前后对比等）、1个科普类（护肤科普等）。排除术后关怀。以JSON输出：{"
     "\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}",
     "场景：通用\n风格：专业\n关联项目：无特定项目\n", 0.8, 1500},
    {R"j({"contentType": "xiaohongshu", "titleInput": "", "formatType": "story", "length": "short"})j",
     "你是一位精通小红书种草营销的角色R。门店名：测试门店。行业：领域K。称呼客户为「顾客C」，服务项"
     "目称为「项目S」。可选场景：[\"场景M\"]。可选风格：[\"风格P\"]。请创作3条小红书笔记。要求：1. "
     "标题20字以内，必须吸睛！技巧：数字+好处、反差对比、疑问句、emoji开头2. "
     "正文分段落（每段2-3句），故事式（个人经历叙述）增强可读性3. 话题标签3-8个，包含热门和小众4. "
     "内容有实用价值（教程/测评/攻略），不要纯广告5. 第一人称「种草」视角，真诚推荐6. "
     "正文100-300字7. "
     "首图概念要描述清晰（决定点击率！）请自动生成一个吸引眼球的标题（20字以内）。同时在外层包含 "
     "suggested_scenarios "
     "字段：8个适合小红书的内容场景标签（2-4字），贴合领域K行业特色。场景要多元化：2-"
     "3个种草类（亲测分享、探店打卡等）、2个人设类（人设日常、生活分享等）、1-"
     "2个口碑类（客户好评、前后对比等）、1个干货类（护肤干货等）。排除术后关怀。以JSON输出：{"
     "\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}",
     "场景：通用\n风格：专业\n关联项目：无特定项目\n", 0.8, 2500},
    {R"j({"contentType": "xiaohongshu", "titleInput": "标题X", "formatType": "Review", "length": "long"})j",
     "你是一位精通小红书种草营销的角色R。门店名：测试门店。行业：领域K。称呼客户为「顾客C」，服务项"
     "目称为「项目S」。可选场景：[\"场景M\"]。可选风格：[\"风格P\"]。请创作3条小红书笔记。要求：1. "
     "标题20字以内，必须吸睛！技巧：数字+好处、反差对比、疑问句、emoji开头2. "
     "正文分段落（每段2-3句），列表式（要点列举，增强可读性）增强可读性3. "
     "话题标签3-8个，包含热门和小众4. 内容有实用价值（教程/测评/攻略），不要纯广告5. "
     "第一人称「种草」视角，真诚推荐6. 正文600-1000字7. "
     "首图概念要描述清晰（决定点击率！）用户指定标题：标题X，请基于此标题创作内容。同时在外层包含 "
     "suggested_scenarios "
     "字段：8个适合小红书的内容场景标签（2-4字），贴合领域K行业特色。场景要多元化：2-"
     "3个种草类（亲测分享、探店打卡等）、2个人设类（人设日常、生活分享等）、1-"
     "2个口碑类（客户好评、前后对比等）、1个干货类（护肤干货等）。排除术后关怀。以JSON输出：{"
     "\"contents\": [...], \"suggested_scenarios\": [\"场景1\", ...]}",
     "场景：通用\n风格：专业\n关联项目：无特定项目\n", 0.8, 2500},
    {R"j({"contentType": "wechat_article", "ctaText": "立即预约", "articleType": "Case"})j",
     "你是一位精通内容营销的角色R。门店名：测试门店。行业：领域K。称呼客户为「顾客C」，称呼技师为「"
     "技师T」，服务项目称为「项目S」。请创作微信公众号综合文章。要求：1. "
     "标题30字以内，专业且有吸引力2. 文章结构清晰，使用小标题分段3. "
     "内容专业权威，体现行业知识深度4. 文章类型：综合5. 字数1000-2000字6. "
     "穿插数据、案例增强说服力7. 文末引导关注和互动8. 包含配图位置建议同时在外层包含 "
     "suggested_scenarios "
     "字段：6个适合公众号的营销场景标签（2-"
     "4字），贴合领域K行业特色，排除术后关怀等非营销类场景。以JSON输出：{\"contents\": [...], "
     "\"suggested_scenarios\": [\"场景1\", ...]}",
     "场景：通用\n风格：专业\n关联项目：无特定项目\n", 0.8, 4096},
    {R"j({"contentType": "wechat_article", "ctaType": "关注", "articleOutline": "大纲Y", "articleType": "project", "length": "long"})j",
     "你是一位精通内容营销的角色R。门店名：测试门店。行业：领域K。称呼客户为「顾客C」，称呼技师为「"
     "技师T」，服务项目称为「项目S」。请创作微信公众号项目介绍文章。要求：1. "
     "标题30字以内，专业且有吸引力2. 文章结构清晰，使用小标题分段3. "
     "内容专业权威，体现行业知识深度4. 文章类型：项目介绍5. 字数2000-5000字6. "
     "穿插数据、案例增强说服力7. 结尾CTA：关注 点击了解更多8. "
     "包含配图位置建议用户确认的文章大纲：大纲Y同时在外层包含 suggested_scenarios "
     "字段：6个适合公众号的营销场景标签（2-"
     "4字），贴合领域K行业特色，排除术后关怀等非营销类场景。以JSON输出：{\"contents\": [...], "
     "\"suggested_scenarios\": [\"场景1\", ...]}",
     "场景：通用\n风格：专业\n关联项目：无特定项目\n", 0.8, 4096},
    {R"j({"contentType": "xiaohongshu_title"})j",
     "你是精通小红书标题优化的角色R。门店名：测试门店。行业：领域K。根据用户输入的标题，生成5个更吸"
     "引点击的标题变体。要求：1）20字以内；2）使用技巧：数字+"
     "好处、反差对比、疑问句、emoji开头；3）不同角度和风格。以JSON数组输出：{\"titles\": "
     "[\"标题1\", \"标题2\", ...]}",
     "原始标题：\n场景：通用\n关联项目：无特定项目", 0.8, 1024},
    {R"j({"contentType": "xiaohongshu_title", "titleInput": "旧标题", "occasion": "开业", "customPrompt": "不用"})j",
     "你是精通小红书标题优化的角色R。门店名：测试门店。行业：领域K。根据用户输入的标题，生成5个更吸"
     "引点击的标题变体。要求：1）20字以内；2）使用技巧：数字+"
     "好处、反差对比、疑问句、emoji开头；3）不同角度和风格。以JSON数组输出：{\"titles\": "
     "[\"标题1\", \"标题2\", ...]}",
     "原始标题：旧标题\n场景：开业\n关联项目：无特定项目", 0.8, 1024},
    {R"j({"contentType": "wechat_article_outline", "articleType": "promotion", "customPrompt": "补充"})j",
     "你是精通微信公众号内容策划的角色R。门店名：测试门店。行业：领域K。请为活动推广类型的文章生成5"
     "个章节的大纲。每个章节包含heading（标题）和key_points（要点，用逗号分隔）。以JSON输出：{"
     "\"sections\": [{\"heading\": \"...\", \"key_points\": \"...\"}, ...]}",
     "文章类型：活动推广\n场景：通用\n关联项目：无特定项目\n补充", 0.7, 1024},
};

// Adds nothing to the shared fixture; the separate name groups these tests in the gtest output.
class MarketingContentTest : public MarketingFixture {};

// Compares whole bodies instead of searching for fragments, so a stray space, a lost line break or
// a changed number in any branch shows up. A deliberate change to a prompt has to be copied into
// each row that uses it.
TEST_F(MarketingContentTest, EachBranchSendsItsWholeRequest) {
    Calls calls;
    // Calls are queued in table order, because the checks below pair row i with request i and
    // answer i.
    for (const auto& c : kCases)
        calls.push_back({"ai_generate_marketing_content", Json::parse(c.args)});
    auto run = harness(calls);
    auto sent = bodies();
    // Has to be an assert: the loop indexes sent by table row, and a refused or failed call would
    // leave the list shorter than the table. The harness's error output is printed to show why.
    ASSERT_EQ(sent.size(), std::size(kCases)) << run.err;
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        // The row's arguments are printed on failure, since the index alone would not tell which
        // of the long, similar prompts went wrong.
        EXPECT_EQ(sent[i], body(c.system, c.user, c.temperature, c.max_tokens)) << c.args;
        // No reply is scripted in this test, so 好的 is what the fake gives by itself, and the
        // command hands it on under "ok".
        EXPECT_EQ(run.answers[i], Json({{"ok", "好的"}})) << c.args;
    }
}

TEST_F(MarketingContentTest, EmptyVocabularyLeavesItsSlotsEmptyAndStillSends) {
    // There is no WHERE clause, so each vocabulary entry is blanked at once: role, domain, scenes,
    // styles and the rest. The rows remain, which makes this the case of an empty value, not of a
    // missing entry.
    exec("UPDATE industry_ai_config SET config_value = ''");
    // Here the row itself goes, and the prompt falls back to the plain word 门店 in place of 测试门店.
    exec("DELETE FROM settings WHERE key = 'store_name'");
    // The title branch suits this check because its first sentences hold the role, the store name
    // and the domain close together, so one short prefix covers all three slots.
    auto answer = harness1("ai_generate_marketing_content", {{"contentType", "xiaohongshu_title"}});
    EXPECT_EQ(answer, Json({{"ok", "好的"}}));
    // These bodies are already parsed and can be indexed by field, unlike the ones from bodies(),
    // which the first test compares with a complete expected body.
    auto sent = fake_->request_bodies();
    ASSERT_EQ(sent.size(), 1u);
    // With an empty role the sentence ends right after 的, and 行业： is followed directly by the full
    // stop. No substitute word is put in and the request still goes out.
    EXPECT_TRUE(sent[0]["messages"][0]["content"].get<std::string>().starts_with(
        "你是精通小红书标题优化的。门店名：门店。行业：。"));
}

TEST_F(MarketingContentTest, BadArgumentsAndTheSwitchStopBeforeAnyRequest) {
    // Pairs of arguments and the start of the expected message. contentType is required, so
    // missing, null and a number fail alike, whereas the optional fields accept null, as the table
    // above shows. Types are not converted: videoDuration passes as the string "45" but not as the
    // number 45, and platforms must be a list whose elements are strings.
    const std::vector<std::pair<Json, std::string>> bad = {
        {Json::object(), "invalid args `contentType`"},
        {{{"contentType", nullptr}}, "invalid args `contentType`"},
        {{{"contentType", 5}}, "invalid args `contentType`"},
        {{{"contentType", "douyin"}, {"videoDuration", 45}}, "invalid args `videoDuration`"},
        {{{"contentType", "moments"}, {"generateVariations", "yes"}},
         "invalid args `generateVariations`"},
        {{{"contentType", "moments"}, {"optimizeTitle", 1}}, "invalid args `optimizeTitle`"},
        {{{"contentType", "moments"}, {"platforms", "moments"}}, "invalid args `platforms`"},
        {{{"contentType", "moments"}, {"platforms", {1}}}, "invalid args `platforms`"},
        {{{"contentType", "moments"}, {"style", false}}, "invalid args `style`"},
    };
    Calls calls;
    // All bad calls share one run, which also shows that a refused call does not keep the
    // following ones from being answered.
    for (const auto& [args, _] : bad) calls.push_back({"ai_generate_marketing_content", args});
    auto run = harness(calls);
    // Searches for the field and command names instead of comparing the whole message, which
    // leaves the wording around them open.
    for (std::size_t i = 0; i < bad.size(); ++i)
        EXPECT_NE(err_of(run.answers[i])
                      .find(bad[i].second + " for command "
                                            "`ai_generate_marketing_content`"),
                  std::string::npos)
            << run.answers[i];
    // Checked before the switch is touched, so an empty list here is owed to the argument checks
    // alone.
    EXPECT_TRUE(fake_->requests().empty());

    set_setting("enable_ai", "false");
    EXPECT_EQ(err_of(harness1("ai_generate_marketing_content", {{"contentType", "moments"}})),
              "AI功能未启用，请在设置中开启");
    // With the row deleted the command gives the same refusal as with "false": a missing setting
    // counts as off, and the feature has to be enabled explicitly.
    exec("DELETE FROM settings WHERE key = 'enable_ai'");
    EXPECT_EQ(err_of(harness1("ai_generate_marketing_content", {{"contentType", "moments"}})),
              "AI功能未启用，请在设置中开启");
    EXPECT_TRUE(fake_->requests().empty());
}

TEST_F(MarketingContentTest, ServiceFailuresComeBackUnchanged) {
    // Replies are handed out in order, one for each request. Five calls meet five replies, so a
    // command that sent a second request after the 503 or 429 would use up the next call's reply
    // and shift the answers below.
    fake_->script(Json::array({
        {{"status", 503}, {"body", "busy"}},
        {{"status", 429}, {"body", "今日上限"}},
        {{"status", 200}, {"body", R"({"choices":[]})"}},
        {{"content", "  不是JSON的回答  "}},
        {{"content", "<think>想</think>"}},
    }));
    auto run = harness({{"ai_generate_marketing_content", {{"contentType", "moments"}}},
                        {"ai_generate_marketing_content", {{"contentType", "moments"}}},
                        {"ai_generate_marketing_content", {{"contentType", "moments"}}},
                        {"ai_generate_marketing_content", {{"contentType", "moments"}}},
                        {"ai_generate_marketing_content", {{"contentType", "moments"}}}});
    // Status 503 and 429 each map to a fixed message, and the bodies "busy" and 今日上限 do not reach
    // the caller.
    EXPECT_EQ(err_of(run.answers[0]), "AI 服务暂时不可用，请稍后重试");
    EXPECT_EQ(err_of(run.answers[1]), "今日 AI 请求已达上限，请明天再试");
    // A 200 reply whose choices list is empty is an error, in contrast to the last case, where a
    // message exists but nothing is left of it.
    EXPECT_EQ(err_of(run.answers[2]), "AI响应为空");
    // The prompt asks for JSON but the reply is not checked for it: plain text comes back as a
    // success, with only the surrounding spaces removed.
    EXPECT_EQ(run.answers[3], Json({{"ok", "不是JSON的回答"}}));
    // Removing the think block leaves an empty string, and that is returned as "ok", not as the
    // empty-response error.
    EXPECT_EQ(run.answers[4], Json({{"ok", ""}}));
}

TEST_F(MarketingContentTest, MarketingPlanAnswersItsFixedText) {
    // Turned off on purpose: this command answers its constant text without looking at the switch
    // and without contacting the service.
    set_setting("enable_ai", "false");
    EXPECT_EQ(harness1("generate_marketing_plan"), Json({{"ok", "AI营销方案生成功能开发中。"}}));
    EXPECT_TRUE(fake_->requests().empty());
}

// The main road: a moments post goes out with the seeded model and comes back without its
// reasoning block; a post planned from it is found by its status.
TEST_F(MarketingContentTest, MomentsPostToAPlannedPost) {
    // The reasoning block is followed by a line break before the JSON; the answer expected below
    // starts at the brace, so both must be gone.
    fake_->script(
        Json::array({{{"content", "<think>先想想</think>\n{\"contents\":[\"春日焕新\"]}"}}}));
    // The four commands share one run and build on each other: the switch is set before the
    // generator needs it, and the post is created before it is listed.
    auto run = harness({
        {"update_setting", {{"key", "enable_ai"}, {"value", "true"}}},
        {"ai_generate_marketing_content", {{"contentType", "moments"}, {"occasion", "春季"}}},
        {"create_marketing_scheduled",
         {{"content", "春日焕新"},
          {"status", "scheduled"},
          {"scheduledAt", "2026-03-01 10:00:00"}}},
        {"list_marketing_scheduled", {{"status", "scheduled"}}},
    });
    EXPECT_EQ(run.answers[1], Json({{"ok", "{\"contents\":[\"春日焕新\"]}"}}));
    auto sent = fake_->request_bodies();
    // Four commands ran but only the generator may reach the service; storing and listing posts
    // must not.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["model"], "deepseek-chat");
    const Json& list = run.answers[3]["ok"];
    // Stops here if the list is empty or holds more than one post, because the next checks read
    // its first element.
    ASSERT_EQ(list.size(), 1u) << run.answers[3];
    // Creating a post answers with its id, so this ties the listed row to the one just stored and
    // not merely to a row with the same text.
    EXPECT_EQ(list[0]["id"], run.answers[2]["ok"]);
    EXPECT_EQ(list[0]["content"], "春日焕新");
}

}  // namespace
}  // namespace pos::test
