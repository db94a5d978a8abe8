/*
 * Checks the test receipt, saving it to a file, and the printer list. Settings rows steer the
 * receipt, while environment variables stand in for the save dialog and for the printers of the
 * machine. Each test calls the commands through the dispatcher and compares whole texts, so a
 * change of a single space in the layout shows up.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "order_fixture.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

class Printing : public OrderStore {
  protected:
    // Both variables belong to the process, so they are cleared even for tests that never set
    // them.
    void TearDown() override {
        ::unsetenv("HARLUN_PRINTERS");
        ::unsetenv("HARLUN_TEST_SAVE_PATH");
        OrderStore::TearDown();
    }
    // Writing a key again replaces its row, so a case can override the store name set just before
    // it.
    void set(const std::string& key, const std::string& value) {
        sql("INSERT OR REPLACE INTO settings (key, value, created_at, updated_at) VALUES ('" + key +
            "', '" + value + "', '2026-01-01', '2026-01-01')");
    }
};

// The lines are the same at both paper widths; only the rules marked {sep} change length. The time
// printed is the fixed time of the fixture and has to change along with it.
const std::string kBody =
    "          ** 测试打印 **\n"
    "{sep}\n"
    "项目              数量    金额\n"
    "面部护理           1     ¥298.00\n"
    "精华液             1     ¥168.00\n"
    "{sep}\n"
    "合计：                    ¥466.00\n"
    "优惠：                     ¥0.00\n"
    "{sep}\n"
    "应收：                    ¥466.00\n"
    "支付方式：微信支付\n"
    "{sep}\n"
    "2026-03-10 10:00:00\n"
    "收银员：管理员\n"
    "{sep}\n"
    "      谢谢惠顾，欢迎再次光临！\n";

// Each pass searches from the start again, and the loop ends because the dashes put in never
// contain the mark, which is 5 characters long.
std::string body(std::size_t width) {
    std::string out = kBody, sep(width, '-');
    for (std::size_t p; (p = out.find("{sep}")) != std::string::npos;) out.replace(p, 5, sep);
    return out;
}

TEST_F(Printing, TestReceiptInBothWidths) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> settings;
        std::string head;  // the lines before the blank line
        std::size_t width;
        std::string message;
    };
    // On the wide paper the name is centred in 48 by counting characters, not columns: the 4
    // characters of the default name get 22 spaces on each side, and "Bella" gets 21 before and 22
    // after. A name of 50 is neither padded nor cut, and at 58mm no name is padded. Settings are
    // matched by exact case, so "58MM" prints at 48 and "GP58" appears as typed.
    const std::string s22(22, ' ');
    const Case cases[] = {
        {{},
         std::string(14, ' ') + "\n" + s22 + "美业门店" + s22 + "\n",
         48,
         "测试内容已生成（未选择 / 80mm纸宽）。实际打印需连接打印机后使用。"},
        {{{"paper_width", "58mm"}, {"store_address", "中山路1号"}, {"printer_model", "xp80c"}},
         std::string(8, ' ') + "\n美业门店\n中山路1号\n",
         32,
         "测试内容已生成（芯烨 XP-80C / 58mm纸宽）。实际打印需连接打印机后使用。"},
        {{{"paper_width", "58MM"},
          {"store_name", "Bella"},
          {"store_phone", "021-1"},
          {"printer_model", "GP58"}},
         std::string(14, ' ') + "\n" + std::string(21, ' ') + "Bella" + std::string(22, ' ') +
             "\n021-1\n",
         48,
         "测试内容已生成（GP58 / 58MM纸宽）。实际打印需连接打印机后使用。"},
        {{{"paper_width", "58mm"}, {"store_name", ""}, {"printer_model", "gp58"}},
         std::string(8, ' ') + "\n\n",
         32,
         "测试内容已生成（佳博 GP-58MBIII / 58mm纸宽）。实际打印需连接打印机后使用。"},
        {{{"store_name", std::string(50, 'x')}, {"printer_model", "tm88"}},
         std::string(14, ' ') + "\n" + std::string(50, 'x') + "\n",
         48,
         "测试内容已生成（爱普生 TM-T88VI / 80mm纸宽）。实际打印需连接打印机后使用。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The cases share one store. Without this, the address of the second case would still be
        // printed in the third.
        sql("DELETE FROM settings WHERE key IN ('paper_width', 'printer_model', 'store_address', "
            "'store_phone')");
        set("store_name", "美业门店");
        for (const auto& [k, v] : c.settings) set(k, v);
        auto text = call("test_print");
        ASSERT_TRUE(text) << text.error();
        Json r = Json::parse(*text);
        EXPECT_TRUE(text->starts_with(R"({"success":true,"message":)"));
        EXPECT_EQ(r["message"], c.message);
        EXPECT_EQ(r["content"], c.head + "\n" + std::string(c.width, '-') + "\n" + body(c.width));
    }
}

// The variable plays the part of the save dialog: unset it counts as cancelled, and a URL is
// refused as a path.
TEST_F(Printing, SaveTheSampleFourWays) {
    fs::path target = home() / "out" / "receipt.txt";
    fs::create_directories(target.parent_path());
    const std::string content = "第一行\n第二行\n";
    const std::string args = Json{{"content", content}}.dump();

    ::unsetenv("HARLUN_TEST_SAVE_PATH");
    EXPECT_EQ(call_err("save_test_print", args), "用户取消了保存");
    ::setenv("HARLUN_TEST_SAVE_PATH", "smb://server/share/receipt.txt", 1);
    EXPECT_EQ(call_err("save_test_print", args), "无效路径");
    EXPECT_FALSE(fs::exists(target));

    ::setenv("HARLUN_TEST_SAVE_PATH", target.c_str(), 1);
    EXPECT_EQ(call_ok("save_test_print", args), target.string());
    std::ifstream f(target, std::ios::binary);
    std::stringstream got;
    got << f.rdbuf();
    EXPECT_EQ(got.str(), content);
    // Empty content is valid and must truncate the file left by the call before, hence the size of
    // 0.
    EXPECT_EQ(call_ok("save_test_print", R"({"content": ""})"), target.string());
    EXPECT_EQ(fs::file_size(target), 0u);

    // The parent folder is left out on purpose: saving does not create it, and the system's own
    // error text ends up in the message.
    fs::path blocked = home() / "missing-dir" / "r.txt";
    ::setenv("HARLUN_TEST_SAVE_PATH", blocked.c_str(), 1);
    EXPECT_EQ(call_err("save_test_print", args), "保存失败: No such file or directory");
    EXPECT_EQ(call_err("save_test_print", "{}"),
              "invalid args `content` for command `save_test_print`: command save_test_print "
              "missing required key content");
}

TEST_F(Printing, ListsThePrintersOfTheFixedList) {
    // A star marks the default printer and is dropped from its name.
    struct {
        const char* fixed;
        const char* listed;
    } lists[] = {
        {"Kitchen,*Front desk,Back", R"([{"name":"Kitchen","is_default":false},)"
                                     R"({"name":"Front desk","is_default":true},)"
                                     R"({"name":"Back","is_default":false}])"},
        // None, whatever queues the machine has.
        {"-", "[]"},
    };
    for (const auto& l : lists) {
        ::setenv("HARLUN_PRINTERS", l.fixed, 1);
        auto text = call("list_printers");
        ASSERT_TRUE(text) << l.fixed;
        EXPECT_EQ(*text, l.listed) << l.fixed;
    }
}

}  // namespace
}  // namespace pos::test
