// The fixture of the marketing AI tests: the AI fixture with a store name and a small, known
// industry vocabulary under 'default', so every prompt can be written out whole.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ai_fixture.hpp"

namespace pos::test {

class MarketingFixture : public AiFixture {
  protected:
    void SetUp() override {
        AiFixture::SetUp();
        set_setting("store_name", "测试门店");
        // The program's start seeds missing vocabulary rows again, so the store's own industry
        // gets the same values as 'default'.
        exec("DELETE FROM industry_ai_config");
        for (const char* industry : {"default", "美容"})
            for (const auto& [key, value] : vocabulary())
                exec(
                    "INSERT INTO industry_ai_config (industry_type, config_key, config_value) "
                    "VALUES (?1, ?2, ?3)",
                    {industry, key, value});
    }

    static std::vector<std::pair<std::string, std::string>> vocabulary() {
        return {{"system_role", "角色R"},
                {"domain_keywords", "领域K"},
                {"service_terms", "项目S"},
                {"customer_terms", "顾客C"},
                {"technician_terms", "技师T"},
                {"marketing_scenarios", R"(["场景M"])"},
                {"style_presets", R"(["风格P"])"},
                {"holidays", R"(["节H"])"},
                {"platform_specs", R"({"moments":{"max_chars":300,"hashtag":false}})"}};
    }

    // The request body the program must send, members in their fixed order.
    static std::string body(const std::string& system, const std::string& user, double temperature,
                            std::int64_t max_tokens, const std::string& model = "deepseek-chat") {
        OJson b;
        b["model"] = model;
        b["messages"] = OJson::array({OJson{{"role", "system"}, {"content", system}},
                                      OJson{{"role", "user"}, {"content", user}}});
        b["temperature"] = temperature;
        b["max_tokens"] = max_tokens;
        return b.dump();
    }

    // The raw bodies the fake received, in order.
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        for (const auto& r : fake_->requests()) out.push_back(r["body"].get<std::string>());
        return out;
    }
};

// "a\nb\nc": prompt lines joined by line feeds.
inline std::string lines(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) {
        if (&p != parts.begin()) out += '\n';
        out += p;
    }
    return out;
}

}  // namespace pos::test
