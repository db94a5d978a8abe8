// The marketing commands that read store data (sales scripts, monthly advice, birthday
// messages) and the four frame commands, through the harness on a small fixture, with the
// whole request the fake received.
#include <gtest/gtest.h>

#include <cstdlib>

#include "marketing_fixture.hpp"

namespace pos::test {
namespace {

// Seeds a small store at a fixed time, runs the commands that turn its rows or their own arguments
// into prompts, and compares the request text with prompts rebuilt here by small helpers. The
// numbers in the expected prompts come from the rows inserted in SetUp, so fixture and
// expectations have to change together. Other tests look at refusals, where the order of the
// checks differs between commands: some look at the switch first, others read the customer or the
// figures before it. Request counts add up over a test, which is how a refusal is shown to have
// sent nothing.
const std::string kSkeleton = R"({
  "analysis": "简要分析为什么这样设计话术（2-3句话）",
  "customer_reading": {
    "preferences": ["偏好1", "偏好2"],
    "communication_tip": "沟通建议",
    "spending_level": "消费水平判断"
  },
  "script": {
    "opening": "开场切入话术",
    "approach": "切入正题话术",
    "objection_handling": "化解异议话术",
    "closing": "促单成交话术"
  },
  "follow_up": "后续跟进建议"
})";

// Replaces the customers and orders with rows placed just inside and just outside the limits the
// commands apply, so that a shifted comparison changes an expected number.
class MarketingDataTest : public MarketingFixture {
  protected:
    void SetUp() override {
        // Runs first because the statements below need the database that the shared fixture
        // prepares.
        MarketingFixture::SetUp();
        // Fixes the current time, so that "this month" and "60 days" do not depend on the day the
        // tests run. Sixty days before this moment is 2026-01-14 12:00, which lies between the
        // last visits of c2 and c3.
        setenv("HARLUN_NOW", "2026-03-15 12:00:00", 1);
        // Items are deleted before orders and orders before customers, so no row is left pointing
        // at a deleted one. o2 falls on the first second of March and o4 on the last second of
        // February. 作废项目 has the most item rows, three, but all in the voided o3, so it would
        // become the top service if voided orders were counted. c4 has no last visit at all and
        // must not count as at risk.
        exec(R"sql(
DELETE FROM order_items; DELETE FROM orders; DELETE FROM customers;
INSERT INTO customers (id, name, phone, gender, birthday, member_level, join_date, total_spending,
  visit_count, last_visit, memory_bank, ai_tags, created_at, updated_at) VALUES
 ('c1', '王丽', '13800000000', 'female', '1990-05-01', 'gold', '2026-03-02', 1280, 7,
  '2026-03-10 10:00:00', '喜欢安静', '敏感肌', 'x', 'x'),
 ('c2', '李', NULL, NULL, NULL, 'normal', '2026-02-01', 0, 0, '2026-01-14 11:00:00', NULL, NULL, 'x', 'x'),
 ('c3', '赵', NULL, NULL, NULL, 'normal', '2026-04-01', 0, 0, '2026-01-15 13:00:00', '', '', 'x', 'x'),
 ('c4', '钱', NULL, NULL, NULL, 'normal', '2025-12-01', 0, 0, NULL, '', '', 'x', 'x');
INSERT INTO orders (id, order_no, customer_id, final_amount, status, created_at) VALUES
 ('o1', 'N1', 'c1', 1000.25, 'completed', '2026-03-05 10:00:00'),
 ('o2', 'N2', 'c1', 234.25, 'completed', '2026-03-01 00:00:00'),
 ('o3', 'N3', 'c1', 999, 'voided', '2026-03-06 10:00:00'),
 ('o4', 'N4', 'c1', 50, 'completed', '2026-02-28 23:59:59');
INSERT INTO order_items (id, order_id, type, item_id, item_name, price, subtotal, created_at) VALUES
 ('i1', 'o1', 'service', 's', '补水护理', 298, 298, 'x'),
 ('i2', 'o1', 'product', 'p', '面霜', 120.5, 120.5, 'x'),
 ('i3', 'o2', 'service', 's', '肩颈按摩', 100, 100, 'x'),
 ('i4', 'o2', 'service', 's', '肩颈按摩', 100, 100, 'x'),
 ('i5', 'o3', 'service', 's', '作废项目', 1, 1, 'x'),
 ('i6', 'o3', 'service', 's', '作废项目', 1, 1, 'x'),
 ('i7', 'o3', 'service', 's', '作废项目', 1, 1, 'x'),
 ('i8', 'o4', 'package', 'k', '年卡', 50, 50, 'x');
INSERT INTO products (id, name, category, type, price, description, created_at, updated_at) VALUES
 ('p1', '焕颜套组', '护肤', 'product', 298, NULL, 'x', 'x');
)sql");
    }
};

// Rebuilds the coaching prompt from the parts that vary by customer. The caller passes finished
// text: profile and purchases as JSON, tone as the Chinese wording and not the argument value.
std::string sales_system(const std::string& profile, const std::string& tags,
                         const std::string& memory, const std::string& purchases,
                         const std::string& block, const std::string& tone) {
    // block is glued to the tone heading without a separator, so it has to bring its own line
    // breaks. With an empty block the heading simply follows the blank line after the purchases.
    // The JSON skeleton closes the prompt and must match down to its indentation.
    return lines(
        {"你是角色R的销售话术教练。你擅长领域K等领域。根据顾客C画像和员工销售困境，"
         "生成最有针对性的实战话术。",
         "",
         "## 顾客C画像",
         profile,
         "",
         "## 顾客CAI标签",
         tags,
         "",
         "## 顾客C记忆（AI提取的服务洞察）",
         memory,
         "",
         "## 近期消费记录",
         purchases,
         "",
         block + "## 语气要求",
         tone,
         "",
         "请综合分析顾客C画像和销售困境，生成最优实战话术。话术必须简短实用，"
         "技师T可直接使用。",
         "以JSON格式输出：",
         kSkeleton});
}

TEST_F(MarketingDataTest, SalesScriptsPutTheCustomerIntoTheCoachingPrompt) {
    std::string long_memory;
    // The character takes three bytes in UTF-8, so 400 of them make 1200 bytes, enough to show how
    // a long memory is shortened.
    for (int i = 0; i < 400; ++i) long_memory += "忆";
    exec("UPDATE customers SET memory_bank = ?1 WHERE id = 'c3'", {long_memory});
    // The calls differ in what they leave out. The first names a real product and passes a
    // scenario that shows up nowhere in the expected prompt. The second names an unknown product,
    // which drops the product block without an error, and spells the tone "Casual", which is not
    // recognised and gives the default 亲切温暖. The third passes a null product.
    auto run = harness({
        {"ai_sales_scripts",
         {{"customerId", "c1"},
          {"dilemma", "嫌贵\n再想想"},
          {"targetProductId", "p1"},
          {"tone", "casual"},
          {"scenario", "unused"}}},
        {"ai_sales_scripts",
         {{"customerId", "c3"}, {"dilemma", ""}, {"targetProductId", "none"}, {"tone", "Casual"}}},
        {"ai_sales_scripts",
         {{"customerId", "c2"},
          {"dilemma", "d"},
          {"tone", "professional"},
          {"targetProductId", nullptr}}},
    });
    // Keys are in alphabetical order and the spending is written as a decimal, 1280.0. The phone
    // number is masked before it leaves the store: 13800000000 keeps its first three and last
    // three digits, with five stars between them.
    const std::string c1_profile =
        R"({"birthday":"1990-05-01","gender":"female","last_visit":"2026-03-10 10:00:00","member_level":"gold","name":"王丽","phone":"138*****000","total_spending":1280.0,"visit_count":7})";
    // Newest order first, one entry per item row, so the two identical massages stay separate.
    // Items of the voided o3 are absent, while the February order is present: this list is not
    // limited to the current month.
    const std::string c1_purchases =
        R"([{"date":"2026-03-05 10:00:00","item":"补水护理","price":298.0},{"date":"2026-03-05 10:00:00","item":"面霜","price":120.5},{"date":"2026-03-01 00:00:00","item":"肩颈按摩","price":100.0},{"date":"2026-03-01 00:00:00","item":"肩颈按摩","price":100.0},{"date":"2026-02-28 23:59:59","item":"年卡","price":50.0}])";
    // Name and category appear in quotes, the price does not. The line breaks at both ends belong
    // to the block and account for the wider gaps around it.
    const std::string block =
        "\n\n## 推荐项目\n名称: \"焕颜套组\" | 价格: ¥298.0 | 类别: \"护肤\"\n\n\n";
    auto sent = bodies();
    ASSERT_EQ(sent.size(), 3u) << run.err;
    // The dilemma goes into the user message as typed, including its line break.
    EXPECT_EQ(sent[0],
              body(sales_system(c1_profile, "敏感肌", "喜欢安静", c1_purchases, block, "轻松幽默"),
                   "我当前的销售困境：\n嫌贵\n再想想", 0.7, 2048));
    // Missing birthday, gender and phone become empty strings, so all the keys are still there and
    // no null reaches the prompt.
    const std::string c3_profile =
        R"({"birthday":"","gender":"","last_visit":"2026-01-15 13:00:00","member_level":"normal","name":"赵","phone":"","total_spending":0.0,"visit_count":0})";
    // Only the tail of the memory is sent: dropping 201 of 1200 bytes leaves 999, which is 333
    // whole characters. Since 201 is a multiple of three the cut falls between characters; keeping
    // exactly 1000 bytes would have split one.
    EXPECT_EQ(sent[1],
              body(sales_system(c3_profile, "", long_memory.substr(201), "[]", "", "亲切温暖"),
                   "我当前的销售困境：\n", 0.7, 2048));
    // Searches the raw request text, where a line break is the two characters backslash and n,
    // hence the doubled backslash here.
    EXPECT_NE(sent[2].find("## 语气要求\\n专业严谨"), std::string::npos);
}

TEST_F(MarketingDataTest, SalesScriptErrorsComeInTheirOrder) {
    set_setting("enable_ai", "false");
    // The customer does not exist either, so getting the switch message shows that the switch is
    // checked before the lookup.
    EXPECT_EQ(err_of(harness1("ai_sales_scripts", {{"customerId", "nobody"}, {"dilemma", "d"}})),
              "AI功能未启用，请在设置中开启");
    set_setting("enable_ai", "true");
    auto run = harness({
        {"ai_sales_scripts", {{"customerId", "nobody"}, {"dilemma", "d"}}},
        {"ai_sales_scripts", {{"customerId", "c1"}}},
        {"ai_sales_scripts", {{"customerId", "c1"}, {"dilemma", "d"}, {"scenario", 3}}},
        {"ai_sales_scripts", {{"customerId", "c1"}, {"dilemma", "d"}, {"tone", true}}},
    });
    // The fixed prefix is followed by the database's own wording for an empty result.
    EXPECT_EQ(err_of(run.answers[0]), "客户不存在: Query returned no rows");
    EXPECT_NE(err_of(run.answers[1]).find("invalid args `dilemma`"), std::string::npos);
    // scenario has no effect on the prompt, yet a value of the wrong type is still refused.
    EXPECT_NE(err_of(run.answers[2]).find("invalid args `scenario`"), std::string::npos);
    EXPECT_NE(err_of(run.answers[3]).find("invalid args `tone`"), std::string::npos);
    EXPECT_TRUE(fake_->requests().empty());
}

TEST_F(MarketingDataTest, SuggestionsReadTheMonthsFigures) {
    auto answer = harness1("get_marketing_suggestions");
    EXPECT_EQ(answer, Json({{"ok", "好的"}}));
    const std::string system =
        "你是测试门店的营销顾问。请根据门店数据提供具体的营销建议。建议应包括：1.客户维系策略 "
        "2.促销活动建议 3.会员升级方案 4.淡旺季应对。请用中文回答，条理清晰，建议要可操作。";
    // Revenue of the completed March orders; c1 and c3 joined in March or later; c2 last came
    // 60 days and an hour before now, c3 59 days and 23 hours before.
    auto sent = bodies();
    ASSERT_EQ(sent.size(), 1u);
    // Revenue is 1000.25 + 234.25 = 1234.50 with two decimals. 肩颈按摩 wins with two rows in a
    // completed order against one for 补水护理. Member levels are listed with the larger group first.
    EXPECT_EQ(sent[0], body(system,
                            lines({"请根据以下门店数据提供营销建议：", "本月营收: 1234.50",
                                   "本月新客: 2", "流失风险客户: 1人(60天未到店)",
                                   "热门服务: 肩颈按摩", "会员分布: normal: 3人, gold: 1人"}),
                            0.7, 2048));

    // Empties the store within the same test to see the zero forms: revenue stays 0.00 and the two
    // lists become blank text, and the request is sent all the same.
    exec("DELETE FROM order_items; DELETE FROM orders; DELETE FROM customers;");
    exec("DELETE FROM settings WHERE key = 'store_name'");
    harness1("get_marketing_suggestions");
    sent = bodies();
    // The count includes the request from the first half, so the new one is at index 1.
    ASSERT_EQ(sent.size(), 2u);
    Json b = Json::parse(sent[1]);
    EXPECT_TRUE(b["messages"][0]["content"].get<std::string>().starts_with("你是门店的营销顾问。"));
    EXPECT_EQ(b["messages"][1]["content"],
              lines({"请根据以下门店数据提供营销建议：", "本月营收: 0.00", "本月新客: 0",
                     "流失风险客户: 0人(60天未到店)", "热门服务: ", "会员分布: "}));

    // The switch is read after the figures; a failing member query stops before it.
    set_setting("enable_ai", "false");
    EXPECT_EQ(err_of(harness1("get_marketing_suggestions")), "AI功能未启用，请在设置中开启");
    // Breaks only the member query by taking away the column it names. The rename stays in place
    // for the rest of the test, so this step has to come last.
    exec("ALTER TABLE customers RENAME COLUMN member_level TO level_gone");
    EXPECT_TRUE(err_of(harness1("get_marketing_suggestions"))
                    .starts_with("Failed to prepare member query: "));
    EXPECT_EQ(fake_->requests().size(), 2u);
}

TEST_F(MarketingDataTest, BirthdayMessagesTakeTheStyleTable) {
    // "luxury" and "warm" are known styles. "Warm" and the empty string are not, and are expected
    // to give the same default prompt instead of an error.
    auto run = harness({
        {"generate_birthday_message", {{"customerId", "c1"}, {"templateType", "luxury"}}},
        {"generate_birthday_message", {{"customerId", "c2"}, {"templateType", "Warm"}}},
        {"generate_birthday_message", {{"customerId", "c2"}, {"templateType", ""}}},
        {"generate_birthday_message", {{"customerId", "c2"}, {"templateType", "warm"}}},
    });
    const std::string system =
        "你是一位角色R的文案专家。你擅长领域K等领域。请根据客户信息和指定风格生成生日祝福短信。"
        "短信应包含生日祝福、关怀用语，可适当推荐服务或优惠。短信长度控制在80-150字。"
        "门店名称：测试门店";
    auto sent = bodies();
    ASSERT_EQ(sent.size(), 4u) << run.err;
    // The luxury wording contains a comma and runs straight into 生日祝福短信, because the style text is
    // inserted in the middle of the sentence.
    EXPECT_EQ(sent[0], body(system,
                            lines({"请为以下客户生成尊贵优雅风格，适合高端VIP客户生日祝福短信：",
                                   "姓名：王丽", "性别：female", "会员等级：gold"}),
                            0.8, 512));
    // The default wording is 温馨亲切风格 alone. c2 has no gender stored, so that line keeps its label
    // with nothing behind it.
    const std::string plain = lines(
        {"请为以下客户生成温馨亲切风格生日祝福短信：", "姓名：李", "性别：", "会员等级：normal"});
    EXPECT_EQ(sent[1], body(system, plain, 0.8, 512));
    EXPECT_EQ(sent[2], body(system, plain, 0.8, 512));
    // The known "warm" style adds 用词温暖有爱, which is what sets it apart from the default.
    EXPECT_NE(sent[3].find("温馨亲切风格，用词温暖有爱生日祝福短信"), std::string::npos);

    set_setting("enable_ai", "false");
    // Unlike the sales scripts, this command looks the customer up before the switch, so an
    // unknown id is reported even with the AI turned off. Its message also carries no database
    // text.
    auto off = harness({
        {"generate_birthday_message", {{"customerId", "nobody"}, {"templateType", "warm"}}},
        {"generate_birthday_message", {{"customerId", "c1"}, {"templateType", "warm"}}},
        {"generate_birthday_message", {{"customerId", "c1"}}},
    });
    EXPECT_EQ(err_of(off.answers[0]), "客户不存在");
    EXPECT_EQ(err_of(off.answers[1]), "AI功能未启用，请在设置中开启");
    EXPECT_NE(err_of(off.answers[2]).find("invalid args `templateType`"), std::string::npos);
    // Still the four requests from the first run; none of the three refused calls added one.
    EXPECT_EQ(fake_->requests().size(), 4u);
}

TEST_F(MarketingDataTest, FrameCommandsSendTheirPrompts) {
    // Expected in the prompts as this exact text, with max_chars ahead of hashtag. The whole
    // object is included whichever platform is asked for, 抖音 as well, although it only describes
    // moments.
    const std::string specs = R"({"moments":{"max_chars":300,"hashtag":false}})";
    // For each command the optional arguments are left out, empty or null in some call, because
    // absent and null take the default while an empty string is kept.
    auto run = harness({
        {"ai_generate_seasonal_campaign", {{"season", "春"}, {"campaignName", "焕新"}}},
        {"ai_generate_seasonal_campaign",
         {{"season", "夏"},
          {"campaignName", "清凉"},
          {"discountInfo", "8折"},
          {"dateRange", "6月"},
          {"platform", "抖音"},
          {"style", ""}}},
        {"ai_batch_generate_marketing",
         {{"items", Json::parse(R"(["开业",{"b":1,"a":"周年"},2.0])")}}},
        {"ai_batch_generate_marketing",
         {{"items", Json::array()}, {"sharedStyle", ""}, {"platform", nullptr}}},
        {"ai_adapt_content_for_platform",
         {{"content", "第一行\n第二行"},
          {"sourcePlatform", "朋友圈"},
          {"targetPlatform", "朋友圈"}}},
        {"ai_generate_image_prompt", {{"content", "文案"}}},
        {"ai_generate_image_prompt", {{"content", ""}, {"platform", "小红书"}, {"style", ""}}},
    });
    auto sent = bodies();
    ASSERT_EQ(sent.size(), 7u) << run.err;
    // Shared opening of the system prompts; each command appends its own field of work.
    const std::string head = "你是测试门店的角色R，擅长领域K领域的";
    auto seasonal = [&](const std::string& season, const std::string& name, const std::string& d,
                        const std::string& r, const std::string& style, const std::string& p) {
        return lines(
            {"请为以下季节活动生成完整的营销方案，包含预热期2条、主推期3条、收尾期1条文案。", "",
             "季节：" + season, "活动名称：" + name, "优惠信息：" + d, "日期范围：" + r,
             "相关节日：[\"节H\"]", "风格：" + style, "平台：" + p, "平台规范：" + specs, "",
             "请以JSON数组格式输出，每个元素包含：phase(阶段：warmup/main/closing)、title、"
             "content、hashtags、image_suggestion、suggested_date(建议发布日期)"});
    };
    const std::string seasonal_system = head + "季节性营销策划。请以JSON格式输出。";
    // Without discount and date range their labels stay with empty values, while style and
    // platform have defaults, 高端优雅 and 朋友圈.
    EXPECT_EQ(sent[0], body(seasonal_system, seasonal("春", "焕新", "", "", "高端优雅", "朋友圈"),
                            0.7, 4096));
    // The empty style is kept and not replaced by the default.
    EXPECT_EQ(sent[1],
              body(seasonal_system, seasonal("夏", "清凉", "8折", "6月", "", "抖音"), 0.7, 4096));
    auto batch = [&](const std::string& style, const std::string& platform,
                     const std::string& list) {
        return lines({"请为以下场景列表批量生成营销文案。每个场景生成一条完整文案。", "",
                      "共享风格：" + style, "目标平台：" + platform, "平台规范：" + specs, "",
                      "场景列表：", list, "",
                      "请以JSON数组格式输出，每个元素包含：occasion(场景名)、title(标题)、"
                      "content(正文)、hashtags(标签数组)、image_suggestion(配图建议)"});
    };
    const std::string batch_system = head + "批量营销内容创作。请以JSON格式输出。";
    // Scene items may be of any JSON type and are written back as compact JSON: the object's keys
    // come out sorted, a before b, and 2.0 keeps its decimal.
    EXPECT_EQ(sent[2],
              body(batch_system, batch("亲民温暖", "朋友圈", R"(["开业",{"a":"周年","b":1},2.0])"),
                   0.7, 4096));
    // An empty scene list is not refused; it is sent as []. The null platform falls back to 朋友圈
    // while the empty style stays empty.
    EXPECT_EQ(sent[3], body(batch_system, batch("", "朋友圈", "[]"), 0.7, 4096));
    // Source and target are the same platform, and the request is sent anyway. The text to adapt
    // keeps its line break, and the default style here is 专业权威, not the one used by the campaign
    // command.
    EXPECT_EQ(sent[4],
              body(head + "多平台内容适配。",
                   lines({"请将以下文案从朋友圈适配到朋友圈平台，保持核心信息不变但调整格式、长度、"
                          "语气和标签。",
                          "", "风格要求：专业权威", "平台创作规范：" + specs, "", "源文案：",
                          "第一行\n第二行", "",
                          "请输出适配后的完整文案，包含标题、正文、话题标签（如适用）。"}),
                   0.7, 2048));
    auto image = [&](const std::string& style, const std::string& platform,
                     const std::string& content) {
        return lines({"你是测试门店的视觉创意顾问，擅长领域K领域的配图设计。", "",
                      "请根据以下营销文案，生成一个英文的AI配图提示词（适用于Midjourney/Stable "
                      "Diffusion）。",
                      "", "要求：", "- 提示词用英文", "- 包含主体、场景、光线、风格关键词",
                      "- 风格偏向" + style, "- 适配" + platform + "平台的视觉风格",
                      "- 输出纯英文提示词，不要解释", "", "文案内容：", content});
    };
    // No default exists for the platform in this command, so the line reads 适配平台的视觉风格 with the
    // name simply missing.
    EXPECT_EQ(sent[5], body(head + "视觉创意设计。", image("高端优雅", "", "文案"), 0.7, 512));
    // Empty content passes as a valid string and is sent; only a missing or wrongly typed value is
    // refused.
    EXPECT_EQ(sent[6], body(head + "视觉创意设计。", image("", "小红书", ""), 0.7, 512));
}

TEST_F(MarketingDataTest, FrameCommandsRefuseBadArgumentsAndTheSwitchFirst) {
    auto run = harness({
        {"ai_batch_generate_marketing", {{"items", "开业"}}},
        {"ai_batch_generate_marketing", Json::object()},
        {"ai_generate_seasonal_campaign", {{"season", "春"}}},
        {"ai_adapt_content_for_platform", {{"content", "c"}, {"sourcePlatform", "a"}}},
        {"ai_generate_image_prompt", {{"content", "c"}, {"style", 1}}},
    });
    // Looks for the reason as well as the field name: a string in place of the list is reported as
    // an invalid type and is not treated as a list of one.
    EXPECT_NE(err_of(run.answers[0])
                  .find("invalid args `items` for command "
                        "`ai_batch_generate_marketing`: invalid type: string"),
              std::string::npos)
        << run.answers[0];
    EXPECT_NE(err_of(run.answers[1]).find("invalid args `items`"), std::string::npos);
    EXPECT_NE(err_of(run.answers[2]).find("invalid args `campaignName`"), std::string::npos);
    // The call gives content and sourcePlatform, so the message has to name the one required field
    // that is left out.
    EXPECT_NE(err_of(run.answers[3]).find("invalid args `targetPlatform`"), std::string::npos);
    EXPECT_NE(err_of(run.answers[4]).find("invalid args `style`"), std::string::npos);
    set_setting("enable_ai", "false");
    // Both calls have valid arguments, so only the switch can stop them.
    auto off =
        harness({{"ai_generate_image_prompt", {{"content", "c"}}},
                 {"ai_generate_seasonal_campaign", {{"season", "春"}, {"campaignName", "n"}}}});
    for (const auto& a : off.answers) EXPECT_EQ(err_of(a), "AI功能未启用，请在设置中开启");
    // Covers both runs of this test: neither the refused arguments nor the disabled AI led to a
    // request.
    EXPECT_TRUE(fake_->requests().empty());
}

}  // namespace
}  // namespace pos::test
