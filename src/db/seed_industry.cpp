// Seed blocks: the industry vocabulary of the AI features, its scenario corrections, the
// industry catalogue, the built-in marketing templates and the normalisation of old industry
// codes.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "db/seed.hpp"

namespace pos::db::seed {

namespace {

// JSON values are stored as compact text exactly as written here.
constexpr std::string_view kPlatformSpecs =
    R"({"moments":{"max_chars":300,"hashtag":false},"xiaohongshu":{"max_chars":500,"hashtag":true,"max_tags":10},"douyin":{"max_chars":100,"hashtag":true,"max_tags":5},"wechat_article":{"max_chars":5000}})";

// Stored unchanged for each of the 22 industries, but not for "default", whose rows have no
// compass_dimension_labels key.
constexpr std::string_view kCompassLabels =
    R"({"customer_power":"客群力","marketing_power":"营销力","service_power":"服务力","management_power":"管理力","product_power":"产品力","growth_power":"增长力"})";

// Serves two purposes: the seed value for 美容 and 综合门店, and the replacement text in
// marketing_scenario_corrections. It must not contain 术后关怀, because that is the text the
// correction searches for, and the corrected rows would then match again on each run.
constexpr std::string_view kBeautyScenarios =
    R"(["项目种草","客户好评","效果对比","人设日常","生活分享","护肤干货","限时特惠","新品上线","门店日常","会员福利"])";
// Shared, like the holidays below, by 美容 and 综合门店, so an edit changes the seed of both.
constexpr std::string_view kBeautyStyles =
    R"(["高端优雅","亲民温暖","专业权威","活泼有趣","诗意文艺","简约克制"])";
constexpr std::string_view kBeautyHolidays =
    R"(["三八节","母亲节","520","双11","双12","七夕","元旦","春节"])";

// The fallback scenario list: the first eight names of the beauty list.
constexpr std::string_view kDefaultScenarios =
    R"(["项目种草","客户好评","效果对比","人设日常","生活分享","护肤干货","限时特惠","新品上线"])";

// One industry's vocabulary. The term fields are plain text separated by "、", while scenarios,
// styles and holidays are JSON arrays held as text. All fields are views of the same type, so the
// compiler cannot notice two swapped values in an initialiser; keep strictly to the declared
// order.
struct Industry {
    std::string_view name;
    std::string_view system_role, domain_keywords, service_terms, customer_terms, technician_terms;
    std::string_view scenarios, styles, holidays;
};

// The names become industry_type in industry_ai_config and are the same 22 names as in kCatalogue,
// though 综合门店 stands at a different place there. They are also the targets of kIndustryRenames, so
// a changed name has to be changed in all three tables. The order here has no effect on the stored
// values, as no position is saved.
constexpr std::array<Industry, 22> kIndustries{{
    {"美容", "泛美业门店的营销文案写手", "美容、美发、美甲、SPA、养生、护肤、美体",
     "项目、护理、疗程、套餐", "客户、会员、贵宾", "美容师、技师、顾问", kBeautyScenarios,
     kBeautyStyles, kBeautyHolidays},
    {"医美", "医美机构的营销文案写手", "医美、整形、微整、注射、光电、抗衰、皮肤管理",
     "项目、治疗、方案、疗程", "求美者、客户、会员", "医生、咨询师、护士",
     R"(["新品上市","会员升级","季节抗衰","体验邀约","术后关怀","限时特惠","周年庆"])",
     R"(["高端优雅","专业权威","亲民温暖","科技感"])",
     R"(["三八节","母亲节","520","双11","七夕","元旦"])"},
    {"皮肤管理", "皮肤管理门店的营销文案写手", "皮肤管理、护肤、清洁、补水、抗衰、祛痘、美白",
     "项目、护理、疗程、方案", "客户、会员", "皮肤管理师、美容师",
     R"(["新品上市","会员升级","换季护肤","体验邀约","术后关怀","限时特惠"])",
     R"(["专业权威","亲民温暖","简约克制"])", R"(["三八节","母亲节","520","双11","元旦"])"},
    {"美发", "美发沙龙的营销文案写手", "美发、剪发、染发、烫发、头皮护理、造型、接发",
     "项目、服务、造型、护理", "客户、会员", "发型师、技师、助理",
     R"(["新发型推广","染烫特惠","头皮护理","会员升级","体验邀约","限时特惠"])",
     R"(["潮流时尚","亲民温暖","专业权威","活泼有趣"])",
     R"(["春节","三八节","520","七夕","双11"])"},
    {"美甲美睫纹绣", "美甲美睫纹绣店的营销文案写手", "美甲、美睫、指甲、嫁接睫毛、手足护理",
     "项目、款式、服务", "客户、会员", "美甲师、美睫师",
     R"(["新款上线","节日款式","会员升级","体验邀约","限时特惠","闺蜜同行"])",
     R"(["活泼有趣","高端优雅","亲民温暖"])", R"(["三八节","520","七夕","圣诞节","春节"])"},
    {"半永久纹绣", "半永久纹绣店的营销文案写手", "半永久、纹绣、眉、唇、眼线、雾眉、飘眉",
     "项目、操作、设计", "客户、会员", "纹绣师、技师",
     R"(["新品上市","作品展示","体验邀约","术后关怀","限时特惠","会员升级"])",
     R"(["专业权威","高端优雅","亲民温暖"])", R"(["三八节","母亲节","520","七夕","春节"])"},
    {"SPA", "SPA会所的营销文案写手", "SPA、精油、按摩、放松、养生、芳疗、水疗", "项目、疗程、体验",
     "客户、会员、贵宾", "芳疗师、技师",
     R"(["新疗程上线","会员升级","季节养生","体验邀约","限时特惠","闺蜜同享"])",
     R"(["高端优雅","诗意文艺","亲民温暖"])", R"(["三八节","母亲节","七夕","双11","元旦","春节"])"},
    {"足浴按摩", "足浴按摩店的营销文案写手", "足浴、按摩、推拿、艾灸、拔罐、养生、理疗",
     "项目、服务、疗程", "客户、会员", "技师、理疗师",
     R"(["新项目上线","会员充值","季节养生","体验邀约","限时特惠","熟客回馈"])",
     R"(["亲民温暖","专业权威","活泼有趣"])", R"(["父亲节","母亲节","重阳节","元旦","春节"])"},
    {"瑜伽普拉提", "瑜伽馆的营销文案写手", "瑜伽、冥想、塑形、拉伸、身心平衡、普拉提",
     "课程、练习、体验", "学员、会员", "教练、导师",
     R"(["新课程上线","会员续卡","体验课邀约","限时特惠","学员分享","挑战打卡"])",
     R"(["诗意文艺","专业权威","亲民温暖"])", R"(["国际瑜伽日","三八节","元旦","春节","双11"])"},
    {"健身", "健身房的营销文案写手", "健身、力量训练、有氧、减脂、增肌、私教、团课",
     "课程、训练、计划", "学员、会员", "教练、私教",
     R"(["新课程上线","会员续卡","体验课邀约","限时特惠","学员蜕变","挑战打卡","私教推荐"])",
     R"(["活泼有趣","专业权威","亲民温暖"])", R"(["元旦","春节","五一","双11","全民健身日"])"},
    {"宠物美容", "宠物美容店的营销文案写手",
     "宠物美容、宠物洗澡、宠物造型、宠物寄养、宠物SPA、萌宠", "服务、套餐、造型", "宠主、会员",
     "美容师、groomer", R"(["新服务上线","会员升级","节日活动","体验邀约","限时特惠","宠物生日"])",
     R"(["温暖亲切","活泼有趣","专业权威"])", R"(["宠物节","世界动物日","春节","双11"])"},
    {"摄影写真", "摄影工作室的营销文案写手", "摄影、写真、婚纱照、证件照、全家福、旅拍",
     "套系、拍摄、作品", "客户、会员", "摄影师、化妆师",
     R"(["新套系上线","节日主题拍摄","会员升级","体验邀约","限时特惠","客片分享"])",
     R"(["诗意文艺","高端优雅","活泼有趣"])",
     R"(["情人节","520","七夕","母亲节","儿童节","春节"])"},
    {"综合门店", "综合门店的营销文案写手", "美容、美发、美甲、SPA、养生、护肤、美体",
     "项目、服务、套餐、疗程", "客户、会员、贵宾", "美容师、技师、顾问", kBeautyScenarios,
     kBeautyStyles, kBeautyHolidays},
    {"化妆造型", "化妆造型工作室的营销文案写手",
     "化妆、造型、新娘妆、舞台妆、日常妆、特效妆、形象设计", "妆面、造型、套系、设计", "客户、会员",
     "化妆师、造型师", R"(["新妆容发布","新娘跟妆","节日造型","体验邀约","限时特惠","作品分享"])",
     R"(["高端优雅","活泼有趣","专业权威"])", R"(["情人节","520","七夕","毕业季","春节"])"},
    {"口腔牙科", "口腔牙科诊所的营销文案写手", "口腔、牙科、种植牙、正畸、洗牙、美白、补牙、牙周",
     "诊疗、治疗、方案、复查", "患者、客户、会员", "医生、护士、咨询师",
     R"(["新项目上线","口腔检查邀约","会员升级","术后关怀","限时特惠","家庭套餐"])",
     R"(["专业权威","亲民温暖","科技感"])", R"(["全国爱牙日","儿童节","元旦","春节"])"},
    {"中医康养", "中医康养机构的营销文案写手",
     "中医、养生、针灸、推拿、艾灸、拔罐、刮痧、药膳、调理", "调理、疗程、方案、养生", "客户、会员",
     "中医师、理疗师、技师",
     R"(["节气养生","新疗程上线","会员升级","体验邀约","限时特惠","调理分享"])",
     R"(["专业权威","诗意文艺","亲民温暖"])", R"(["立春","三伏天","重阳节","冬至","春节"])"},
    {"洗脸吧", "洗脸吧的营销文案写手", "洗脸、清洁、补水、护肤、面部护理、毛孔清洁",
     "项目、体验、护理", "客户、会员", "美容师、护理师",
     R"(["新品体验","会员充值","换季护肤","体验邀约","限时特惠","闺蜜同行"])",
     R"(["亲民温暖","活泼有趣","简约克制"])", R"(["三八节","520","双11","元旦"])"},
    {"头疗康养", "头疗康养店的营销文案写手", "头疗、头皮护理、头部按摩、养发、防脱、生发、头部SPA",
     "项目、疗程、护理、体验", "客户、会员", "头疗师、技师",
     R"(["新疗程上线","会员升级","季节养发","体验邀约","限时特惠","熟客回馈"])",
     R"(["专业权威","亲民温暖","诗意文艺"])", R"(["母亲节","父亲节","重阳节","元旦","春节"])"},
    {"心灵疗愈", "心灵疗愈工作室的营销文案写手",
     "冥想、颂钵、芳香疗法、心理咨询、情绪疏导、能量疗愈、正念", "课程、体验、疗愈、咨询",
     "学员、客户、会员", "疗愈师、导师、咨询师",
     R"(["新课程上线","会员升级","体验邀约","疗愈分享","限时特惠","主题工作坊"])",
     R"(["诗意文艺","亲民温暖","简约克制"])", R"(["世界心理健康日","元旦","春节","中秋节"])"},
    {"汗蒸汤泉", "汗蒸汤泉会所的营销文案写手", "汗蒸、汤泉、温泉、桑拿、SPA、养生、足浴、休闲",
     "体验、套餐、服务", "客户、会员、贵宾", "技师、服务人员",
     R"(["新项目上线","会员充值","季节养生","家庭同享","限时特惠","节日套餐"])",
     R"(["亲民温暖","高端优雅","活泼有趣"])", R"(["元旦","春节","冬至","国庆","双11"])"},
    {"茶道馆", "茶道馆的营销文案写手", "茶道、品茶、茶艺、功夫茶、茶文化、茶空间、雅集",
     "品鉴、课程、雅集、体验", "茶友、客户、会员", "茶艺师、评茶员",
     R"(["新茶上市","茶艺课程","雅集邀约","会员升级","限时特惠","节气茶会"])",
     R"(["诗意文艺","高端优雅","简约克制"])", R"(["清明","中秋节","重阳节","春节","国际茶日"])"},
    {"宠物店", "宠物店的营销文案写手", "宠物、猫、狗、宠物用品、宠物食品、宠物寄养、宠物美容、萌宠",
     "服务、套餐、商品", "宠主、会员", "美容师、店员",
     R"(["新品上架","会员升级","节日活动","寄养服务","限时特惠","萌宠分享"])",
     R"(["温暖亲切","活泼有趣","亲民温暖"])", R"(["宠物节","世界动物日","春节","双11","618"])"},
}};

// Used both for the constant fallback rows and for the per-industry list that industry_ai_config
// builds in its loop.
struct ConfigValue {
    std::string_view key, value;
};

// The fallback rows of the pseudo-industry "default".
constexpr std::array<ConfigValue, 9> kDefaultConfig{{
    {"system_role", "门店的营销文案写手"},
    {"domain_keywords", "服务、体验、品质"},
    {"service_terms", "项目、服务"},
    {"customer_terms", "客户、会员"},
    {"technician_terms", "技师、顾问"},
    {"marketing_scenarios", R"(["新品上市","会员升级","体验邀约","限时特惠","周年庆"])"},
    {"style_presets", R"(["专业权威","亲民温暖","高端优雅","活泼有趣"])"},
    {"holidays", R"(["元旦","春节","五一","国庆","双11"])"},
    {"platform_specs", kPlatformSpecs},
}};

// The name is the key shared with kIndustries; the label is separate text and may differ, as with
// 美容 and 美容院.
struct CatalogueEntry {
    std::string_view name, label;
};

// Insertion order is sort order 1..22.
constexpr std::array<CatalogueEntry, 22> kCatalogue{{
    {"美容", "美容院"},
    {"医美", "医美/轻医美"},
    {"皮肤管理", "皮肤管理"},
    {"美发", "美发店"},
    {"美甲美睫纹绣", "美甲美睫纹绣"},
    {"半永久纹绣", "纹绣/半永久"},
    {"SPA", "SPA养生馆"},
    {"足浴按摩", "足浴/按摩店"},
    {"瑜伽普拉提", "瑜伽/普拉提馆"},
    {"健身", "私教/健身工作室"},
    {"宠物美容", "宠物美容/宠物店"},
    {"摄影写真", "摄影/写真工作室"},
    {"化妆造型", "化妆造型工作室"},
    {"口腔牙科", "口腔牙科诊所"},
    {"中医康养", "中医康养机构"},
    {"洗脸吧", "洗脸吧"},
    {"头疗康养", "头疗康养店"},
    {"心灵疗愈", "心灵疗愈工作室"},
    {"汗蒸汤泉", "汗蒸汤泉会所"},
    {"茶道馆", "茶道馆"},
    {"宠物店", "宠物店"},
    {"综合门店", "综合美业"},
}};

// The variables field is a JSON array naming the {{...}} placeholders that occur in content, and
// the two must be kept in step. For example, mt_hair_2 lists store_name and phone, and its text
// uses exactly those two. The field order differs from the column order of the INSERT in
// marketing_templates, which binds content before variables.
struct BuiltinTemplate {
    std::string_view id, name, category, industry_type, platform, variables, style_tags, content;
};

// This is also the set for a shop without a stored industry or with one that has no set of its
// own. The unit of discount depends on the sentence around it: mt_bty_2 puts 折 after the
// placeholder, mt_bty_5 puts 元, so the same number means a rate in one and an amount of money in
// the other.
constexpr std::array<BuiltinTemplate, 6> kBeautyTemplates{{
    {"mt_bty_1", "新品上市推广", "新品上市", "美容", "moments",
     R"(["store_name","service_name","technician_term","price"])", R"(["新品","限时"])",
     "✨ {{store_name}} 新品首发！\n\n🌸 {{service_name}} 全新升级\n💆 "
     "资深{{technician_term}}1对1服务\n🎁 "
     "限时体验价 ¥{{price}}\n\n📅 预约回复1，名额有限！"},
    {"mt_bty_2", "会员升级邀约", "会员升级", "美容", "moments",
     R"(["customer_name","member_level","discount"])", R"(["会员","升级"])",
     "{{customer_name}}，您已满足升级条件！\n\n👑 升级为{{member_level}}享：\n✅ "
     "全场{{discount}}折\n✅ "
     "生日专属礼包\n✅ 优先预约权\n\n💬 回复1立即升级"},
    {"mt_bty_3", "生日关怀", "客户关怀", "美容", "moments",
     R"(["customer_name","store_name","service_name"])", R"(["生日","关怀"])",
     "🎂 {{customer_name}}，生日快乐！\n\n{{store_name}}为您准备了专属礼遇：\n🎁 "
     "免费体验{{service_name}}一次\n💰 消费双倍积分\n🌸 限定款伴手礼\n\n📅 整月有效，预约回复1"},
    {"mt_bty_4", "拼团活动", "拼团活动", "美容", "xiaohongshu",
     R"(["store_name","service_name","discount"])", R"(["拼团","闺蜜"])",
     "闺蜜同行，美丽加倍！\n\n👯 2人拼团享{{discount}}折\n💅 {{service_name}} 限时特惠\n🎁 "
     "到店再送护肤小样\n\n📍 {{store_name}}\n💡 拉上闺蜜一起变美～"},
    {"mt_bty_5", "限时特惠", "限时特惠", "美容", "moments",
     R"(["store_name","service_name","discount"])", R"(["限时","特惠"])",
     "⏰ 限时48小时！\n\n🔥 {{service_name}} 直降{{discount}}元\n✅ 仅限前20名\n✅ "
     "不与其他优惠同享\n\n💬 抢购回复1\n📍 {{store_name}}"},
    {"mt_bty_6", "换季护肤提醒", "客户关怀", "美容", "moments",
     R"(["store_name","technician_term","discount"])", R"(["换季","护肤"])",
     "🍂 换季啦，你的护肤方案该更新了～\n\n{{store_name}}换季特护：\n💧 深层补水+屏障修复\n🌿 "
     "{{technician_term}}定制方案\n🎁 老客户专享{{discount}}折\n\n📅 预约回复1"},
}};

// Chosen only when the stored industry is exactly 美发. In the two templates that use discount it is
// an amount in 元.
constexpr std::array<BuiltinTemplate, 3> kHairTemplates{{
    {"mt_hair_1", "新发型推广", "新品上市", "美发", "moments", R"(["store_name","discount"])",
     R"(["潮流","限时"])",
     "✨ 新品上线！{{store_name}} 2024潮流发型系列来啦～\n\n💇♀️ "
     "资深发型师1对1设计\n🎨 "
     "染烫同享立减{{discount}}元\n📅 限时预约中，手慢无！\n\n💬 私信我预约你的专属造型"},
    {"mt_hair_2", "染烫特惠", "拼团活动", "美发", "xiaohongshu", R"(["store_name","phone"])",
     R"(["染烫","闺蜜"])",
     "染发+烫发组合，闺蜜同行更优惠！\n\n✅ 进口色剂，安全不伤发\n✅ 资深技师操刀\n✅ "
     "两人同行8折\n\n📍 {{store_name}}\n💡 预约热线：{{phone}}"},
    {"mt_hair_3", "头皮护理提醒", "客户关怀", "美发", "moments", R"(["customer_name","discount"])",
     R"(["头皮护理","关怀"])",
     "{{customer_name}}，你的头皮护理该做啦～\n\n🌿 专业头皮检测+深层清洁\n💆 "
     "60分钟沉浸式护理体验\n🎁 老客户专享{{discount}}元优惠\n\n📅 预约回复1"},
}};

// Chosen only for 宠物美容; 宠物店 is a different name and gets the beauty set. Here discount is an
// amount in 元 in mt_pet_1 but a rate in 折 in mt_pet_3.
constexpr std::array<BuiltinTemplate, 3> kPetTemplates{{
    {"mt_pet_1", "新服务上线", "新品上市", "宠物美容", "moments", R"(["store_name","discount"])",
     R"(["宠物SPA","新服务"])",
     "🐾 {{store_name}} 新增宠物SPA服务！\n\n🛁 专业洗护+造型设计\n✂️ "
     "资深美容师1对1服务\n🎁 "
     "首次体验立减{{discount}}元\n\n💬 预约请私信～"},
    {"mt_pet_2", "宠物节日活动", "节日营销", "宠物美容", "xiaohongshu",
     R"(["store_name","amount"])", R"(["宠物节日","限定造型"])",
     "毛孩子的节日也要仪式感满满！\n\n🎄 节日限定造型\n📸 "
     "拍照打卡送零食礼包\n🎁 "
     "消费满{{amount}}元赠宠物玩具\n\n📍 {{store_name}}"},
    {"mt_pet_3", "会员洗护卡", "会员升级", "宠物美容", "moments", R"(["discount"])",
     R"(["会员卡","洗护"])",
     "宠主们看过来！\n\n💳 会员洗护卡上线\n✅ 10次洗护享{{discount}}折\n✅ 生日月免费造型\n✅ "
     "积分兑换零食\n\n💬 咨询回复1"},
}};

// Both sides are compared and written as whole values, never as parts of a longer text.
struct CodeRename {
    std::string_view old_code, new_name;
};

// No new name is itself an old code, so renames cannot chain, the order of the lines does not
// matter and a second run finds nothing more to change. Two old codes may share a target: "nail"
// and "美甲美睫" both become 美甲美睫纹绣.
constexpr std::array<CodeRename, 14> kIndustryRenames{{
    {"beauty", "美容"},
    {"medical_beauty", "医美"},
    {"skin_management", "皮肤管理"},
    {"hair", "美发"},
    {"nail", "美甲美睫纹绣"},
    {"美甲美睫", "美甲美睫纹绣"},
    {"semi_permanent", "半永久纹绣"},
    {"spa", "SPA"},
    {"foot_massage", "足浴按摩"},
    {"yoga", "瑜伽普拉提"},
    {"fitness", "健身"},
    {"pet_grooming", "宠物美容"},
    {"photography", "摄影写真"},
    {"comprehensive", "综合门店"},
}};

// Statements whose failures are dropped share one transaction; if it cannot begin they run
// one by one.
template <class F>
void best_effort(Connection& c, F&& updates) {
    // Kept in a local for the whole call, so the transaction object outlives the updates and is
    // still there for the commit.
    auto tx = Transaction::immediate(c);
    updates();
    // Commits only if the transaction began. The cast drops the commit result on purpose, since
    // this function returns nothing and its callers have no error path.
    if (tx) (void)tx->commit();
}

}  // namespace

// Writes 22 industries with 10 keys each plus 9 fallback rows, 229 in all, when the table starts
// empty. Because the table must be empty, later edits to the constants do not reach a database
// that has been seeded already; changing stored rows takes an update such as
// marketing_scenario_corrections.
Status industry_ai_config(Connection& c) {
    if (!table_empty_lenient(c, "industry_ai_config")) return ok();
    return in_transaction(c, "industry_ai_config", [&]() -> Status {
        // Prepared once and reused for each row, which saves parsing the same SQL 229 times. OR
        // IGNORE skips a row that breaks a uniqueness rule without reporting an error.
        auto st = POS_TRY(c.prepare(
            "INSERT OR IGNORE INTO industry_ai_config (industry_type, config_key, config_value) "
            "VALUES (?1, ?2, ?3)"));
        // Captures the statement by reference, so it may only be called while st is alive, which
        // holds for both loops below.
        auto insert = [&](std::string_view industry, std::string_view key,
                          std::string_view value) -> Status {
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // from the second row on this has to come before bind.
            st.reset();
            POS_TRY(st.bind({industry, key, value}));
            return st.run();
        };
        for (const auto& ind : kIndustries) {
            // Maps struct fields to the stored config keys. The last two values are the same
            // constants for each industry; the other eight come from ind. A new key needs a new
            // line and a larger array size, and a matching line in kDefaultConfig if the fallback
            // should have it too.
            const std::array<ConfigValue, 10> values{{
                {"system_role", ind.system_role},
                {"domain_keywords", ind.domain_keywords},
                {"service_terms", ind.service_terms},
                {"customer_terms", ind.customer_terms},
                {"technician_terms", ind.technician_terms},
                {"marketing_scenarios", ind.scenarios},
                {"style_presets", ind.styles},
                {"holidays", ind.holidays},
                {"platform_specs", kPlatformSpecs},
                {"compass_dimension_labels", kCompassLabels},
            }};
            for (const auto& v : values) {
                auto r = insert(ind.name, v.key, v.value);
                // The message names industry and key, for example "美容:holidays", so the failing
                // row can be found among the 220. Returning leaves both loops at once.
                if (!r)
                    return fail(fmt::format("Failed to insert industry_ai_config '{}:{}': {}",
                                            ind.name, v.key, r.error()),
                                r.error());
            }
        }
        // These go under the literal industry_type "default", the same text that
        // marketing_scenario_corrections looks for.
        for (const auto& v : kDefaultConfig) {
            auto r = insert("default", v.key, v.value);
            if (!r)
                return fail(fmt::format("Failed to insert default industry_ai_config '{}': {}",
                                        v.key, r.error()),
                            r.error());
        }
        return ok();
    });
}

// Works on rows that already exist, so it has to run after industry_ai_config to affect a fresh
// database. Of the seeded industries, 医美, 皮肤管理, 半永久纹绣 and 口腔牙科 contain 术后关怀 and receive the beauty
// list. The "default" row is overwritten on each call whatever it holds, so its five seeded
// scenarios give way to the eight in kDefaultScenarios.
void marketing_scenario_corrections(Connection& c) {
    best_effort(c, [&] {
        (void)c.execute(
            "UPDATE industry_ai_config SET config_value = ?1 "
            "WHERE config_key = 'marketing_scenarios' AND instr(config_value, '术后关怀') > 0",
            {kBeautyScenarios});
        (void)c.execute(
            "UPDATE industry_ai_config SET config_value = ?1 "
            "WHERE industry_type = 'default' AND config_key = 'marketing_scenarios'",
            {kDefaultScenarios});
    });
}

// Fills the table from kCatalogue only while it is empty; a reordered or extended list has no
// effect on rows stored earlier.
Status industry_catalogue(Connection& c) {
    if (!table_empty_lenient(c, "industry_types_cache")) return ok();
    return in_transaction(c, "industry_types_cache", [&]() -> Status {
        // Indexed rather than range-based because the position is part of the stored data.
        for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
            const auto& e = kCatalogue[i];
            // The index starts at 0 and the stored order at 1: 美容 at index 0 gets 1, 综合门店 at index
            // 21 gets 22. The cast turns the unsigned index into the int that is bound.
            auto r = c.execute(
                "INSERT OR IGNORE INTO industry_types_cache (name, label, sort_order) "
                "VALUES (?1, ?2, ?3)",
                {e.name, e.label, static_cast<int>(i + 1)});
            if (!r)
                return fail(
                    fmt::format("Failed to seed industry_types_cache '{}': {}", e.name, r.error()),
                    r.error());
        }
        return ok();
    });
}

// Installs one of three template sets, picked by the shop's industry. The rows keep the
// industry_type written in the set, not the shop's own: a shop stored as 健身 gets the six beauty
// templates marked 美容.
Status marketing_templates(Connection& c) {
    if (!table_empty_lenient(c, "marketing_templates")) return ok();
    // The set follows the industry as stored, before its code is normalised.
    auto industry =
        c.query_value<std::string>("SELECT value FROM settings WHERE key = 'industry_type'");
    // A lookup that yields no value, as when the setting is absent, is treated as 美容 and not as an
    // error.
    const std::string chosen = industry ? *industry : std::string("美容");
    // A span is used because the arrays have different sizes and therefore different types. It
    // only points at the constants, so assigning another set copies no templates.
    std::span<const BuiltinTemplate> set = kBeautyTemplates;
    // Compares with the new names only. An old code such as "hair" matches neither branch and
    // keeps the beauty set, so calling normalise_industry_codes before this function would change
    // the outcome for such a shop.
    if (chosen == "美发")
        set = kHairTemplates;
    else if (chosen == "宠物美容")
        set = kPetTemplates;

    return in_transaction(c, "marketing_templates", [&]() -> Status {
        const std::string now = now_text();
        for (const auto& t : set) {
            // The bound values follow the column list, not the struct: content is ?6, ahead of
            // variables and style_tags. The constants mark each row as built-in, active and not
            // yet used, and ?9 appears twice so that created_at and updated_at start out equal.
            auto r = c.execute(
                "INSERT OR IGNORE INTO marketing_templates (id, name, category, industry_type, "
                "platform, content, variables, style_tags, is_builtin, is_active, usage_count, "
                "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, 1, 0, ?9, ?9)",
                {t.id, t.name, t.category, t.industry_type, t.platform, t.content, t.variables,
                 t.style_tags, now});
            // A row skipped by OR IGNORE does not come through here; other failures stop the loop
            // and name the template id.
            if (!r)
                return fail(
                    fmt::format("Failed to insert marketing_template '{}': {}", t.id, r.error()),
                    r.error());
        }
        return ok();
    });
}

// Rewrites old codes in the settings, the vocabulary and the templates, so that the three tables
// go on agreeing on the industry name. For example, a stored "yoga" becomes 瑜伽普拉提 in each of them.
// Values that are not in kIndustryRenames stay as they are.
void normalise_industry_codes(Connection& c) {
    best_effort(c, [&] {
        // Each pair runs three separate updates with dropped results, so a failure in one table
        // does not keep the loop from trying the others or the pairs that follow.
        for (const auto& m : kIndustryRenames) {
            (void)c.execute(
                "UPDATE settings SET value = ?1 WHERE key = 'industry_type' AND value = ?2",
                {m.new_name, m.old_code});
            (void)c.execute(
                "UPDATE industry_ai_config SET industry_type = ?1 WHERE industry_type = ?2",
                {m.new_name, m.old_code});
            (void)c.execute(
                "UPDATE marketing_templates SET industry_type = ?1 WHERE industry_type = ?2",
                {m.new_name, m.old_code});
        }
    });
}

}  // namespace pos::db::seed
