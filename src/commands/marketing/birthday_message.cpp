// A birthday greeting text message for one customer in one of four styles.
#include "commands/ai/ai.hpp"
#include "commands/marketing/marketing.hpp"
#include "core/text.hpp"
#include "db/store.hpp"

namespace pos::commands::marketing {
namespace {

// Asks the chat model for a birthday text message to one customer. generate_birthday_message loads
// name, gender and level, ends early when the customer cannot be read, then gathers the store
// name, industry values and AI config and sends two prompts in one request. style_text turns the
// template type into the wording of the user prompt; a type outside its four, such as the
// "friendly" default in entries.cpp, gets the short warm phrase.
std::string_view style_text(std::string_view template_type) {
    if (template_type == "warm") return "温馨亲切风格，用词温暖有爱";
    if (template_type == "casual") return "轻松活泼风格，用词俏皮有趣";
    if (template_type == "luxury") return "尊贵优雅风格，适合高端VIP客户";
    if (template_type == "professional") return "专业正式风格，用词得体大方";
    return "温馨亲切风格";
}

struct Greeted {
    std::string name, gender, member_level;
};

}  // namespace

Result<std::string> generate_birthday_message(std::string customer_id, std::string template_type) {
    Greeted who;
    {
        // The block ends the life of conn and row before the chat request, so neither is held
        // while the model answers; only the copied-out fields in who go on.
        auto conn = POS_TRY(db::get_connection());
        auto row = conn.query_row("SELECT name, gender, member_level FROM customers WHERE id = ?1",
                                  {customer_id}, [](const db::Row& r) -> Result<Greeted> {
                                      auto name = r.text(0);
                                      if (!name) return fail(name.error());
                                      auto gender = r.opt_text(1);
                                      auto level = r.opt_text(2);
                                      // Two checks each: the read must succeed and the column must
                                      // not be NULL. Otherwise the field is empty and its label in
                                      // the prompt stays blank, while a failed name read fails the
                                      // whole row.
                                      return Greeted{*name, gender && *gender ? **gender : "",
                                                     level && *level ? **level : ""};
                                  });
        if (!row) return fail("客户不存在");
        who = std::move(*row);
    }
    const std::string store_name = ai::prompt_store_name();
    // The names bind by position, so their order has to follow the two keys requested.
    const auto [system_role, domain_keywords] =
        ai::get_industry_ai_values("system_role", "domain_keywords");
    const std::string_view style = style_text(template_type);
    ai::AiConfig config = POS_TRY(ai::get_ai_config());

    std::string system = "你是一位" + system_role + "的文案专家。你擅长" + domain_keywords +
                         "等领域。请根据客户信息和指定风格生成生日祝福短信。短信应包含生日祝福、"
                         "关怀用语，可适当推荐服务或优惠。短信长度控制在80-150字。门店名称：" +
                         store_name;
    std::string user = join(
        {
            "请为以下客户生成" + std::string(style) + "生日祝福短信：",
            "姓名：" + who.name,
            "性别：" + who.gender,
            "会员等级：" + who.member_level,
        },
        "\n");
    return ai::call_ai_chat(config, {{"system", std::move(system)}, {"user", std::move(user)}}, 0.8,
                            512, 120);
}

}  // namespace pos::commands::marketing
