// The harness binary answers any input with one envelope line, as the window's bridge does:
// invalid UTF-8 and 50,000-deep nesting are failures with a text, never a crash, and the lines
// after them are still answered.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {

class HarnessInput : public StoreFixture {
  protected:
    static std::string deep(std::size_t levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    }
    // The answer lines after the store's start-up lines; each must be JSON.
    static std::vector<Json> answers(const std::string& out) {
        std::vector<Json> got;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line.front() != '{') continue;
            auto j = parse_json(line);
            EXPECT_TRUE(j) << line;
            if (j) got.push_back(*j);
        }
        return got;
    }
};

TEST_F(HarnessInput, CallAnswersEveryArgumentTextWithOneEnvelope) {
    struct Case {
        const char* what;
        std::string args;
    } cases[] = {
        {"invalid UTF-8 in a string", "{\"key\":\"store_name\",\"value\":\"\xff\xfe\"}"},
        {"invalid UTF-8 outside strings", "{\"key\":\xff}"},
        {"50,000 levels", deep(50'000)},
        {"50,000 levels under a key", "{\"key\":\"store_name\",\"value\":" + deep(50'000) + "}"},
    };
    for (const auto& c : cases) {
        auto got = answers(run_harness(home(), {"call", "update_setting", c.args}));
        ASSERT_EQ(got.size(), 1u) << c.what;
        ASSERT_TRUE(got[0].contains("err")) << c.what << ": " << got[0].dump();
        EXPECT_FALSE(got[0]["err"].get<std::string>().empty()) << c.what;
    }
    EXPECT_EQ(text_of("SELECT value FROM settings WHERE key = 'store_name'"), "美业门店");
}

TEST_F(HarnessInput, LinesAnswersEachLineAndGoesOn) {
    const std::string script =
        "{\"cmd\":\"update_setting\",\"args\":{\"key\":\"store_name\",\"value\":\"\xff\"}}\n"
        "{\"cmd\":\"\xc3\x28\",\"args\":{}}\n"
        "{\"cmd\":\"update_setting\",\"args\":" +
        deep(50'000) +
        "}\n"
        "{\"cmd\":\"get_settings\",\"args\":{\"x\":" +
        deep(50'000) +
        "}}\n"
        "{\"cmd\":\"update_setting\",\"args\":{\"key\":\"store_name\",\"value\":\"新店\"}}\n";
    auto got = answers(run_harness(home(), {"lines"}, script));
    ASSERT_EQ(got.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(got[i].contains("err")) << i << got[i].dump();
    // A value the command does not read is no failure: the bridge reads what it asks for.
    EXPECT_TRUE(got[3].contains("ok")) << got[3].dump();
    EXPECT_TRUE(got[4].contains("ok")) << got[4].dump();
    EXPECT_EQ(text_of("SELECT value FROM settings WHERE key = 'store_name'"), "新店");
}

}  // namespace
}  // namespace pos::test
