// The settings writer's value rules on both roads: the desktop's dispatcher and a device's
// bridge call refuse the same values with the same text and store nothing; the values the
// pages write still pass.
#include <gtest/gtest.h>

#include "lan/bridge_test_support.hpp"

namespace pos::test {
namespace {

using namespace std::string_literals;

class SettingValues : public BridgeFixture {
  protected:
    std::string settings_rows() { return snapshot({"settings", "operation_logs"}); }
    // The answer of both roads: "" for success, else the error text (the same on both).
    void expect_both(const std::string& token, const std::string& key, const std::string& value,
                     const std::string& error) {
        Json args = {{"key", key}, {"value", value}};
        auto desktop = call("update_setting", args.dump());
        EXPECT_EQ(desktop ? std::string() : desktop.error(), error) << key << "=" << value;
        Json lan = bridge_json(token, "update_setting", args.dump());
        Json expected =
            error.empty() ? Json{{"success", true}} : Json{{"success", false}, {"error", error}};
        EXPECT_EQ(lan, expected) << key << "=" << value;
    }
};

TEST_F(SettingValues, EachKeyTakesOnlyValuesOfItsRule) {
    add_account("owner", "pw-owner", {"*"});
    const std::string owner = login("owner", "pw-owner");
    struct Case {
        const char* key;
        std::vector<std::string> refused;
        std::vector<std::string> passing;
    } cases[] = {
        {"points_rate",
         {"-5", "1e308", "100.5", "abc", "", " 1", "+1", "NaN", "Infinity", "0x10", "1."},
         {"0", "1.5", "100"}},
        {"tax_rate", {"-0.1", "101", "6%"}, {"0", "6", "13.5"}},
        {"api_port", {"80", "1023", "65536", "5000.5", "5001 ", "+5001", ""}, {"1024", "65535"}},
        {"appointment_interval", {"0", "-30", "1441", "15.5"}, {"15", "1440"}},
        {"auto_backup_interval_hours", {"0", "24.5", "9000"}, {"1", "24"}},
        {"auto_print", {"True", "1", "yes", ""}, {"true", "false"}},
        // (Not "false" here: it ends the device sessions, this test's own included.)
        {"mobile_access_enabled", {"TRUE", "on"}, {"true"}},
        {"business_hours_start",
         {"9:00", "24:00", "09:60", "09:00:00", "0900", ""},
         {"00:00", "23:59"}},
        {"business_hours_end", {"21:5", "ab:cd"}, {"21:00"}},
        {"store_name", {"", "   ", "\xe3\x80\x80", "a\tb\x01"}, {"新店", "丽人坊 二店"}},
        {"points_name", {"", "积分积分积分积分积分积分积分积分积分积分积"}, {"积分", "美币"}},
        {"store_logo",
         {"javascript:alert(1)", "data:text/html,x"},
         {"", "data:image/png;base64,AAAA"}},
        {"receipt_footer", {"a\0z"s, "\x7f"}, {"谢谢惠顾！\n欢迎再来"}},
        {"store_phone",
         {"1234567890123456789012345678901", "abc-123", "1234567", "0571-8888"},
         {"", "13800000000", "0571-88886666"}},
    };
    for (const auto& c : cases) {
        for (const auto& v : c.refused) {
            const std::string before = settings_rows();
            // A phone is refused with what a phone must be.
            expect_both(owner, c.key, v,
                        c.key == "store_phone"s
                            ? "电话号码无效，请填写11位手机号或带区号的固定电话"s
                            : "设置值无效: " + std::string(c.key));
            EXPECT_EQ(settings_rows(), before) << c.key << "=" << v;
        }
        for (const auto& v : c.passing) {
            expect_both(owner, c.key, v, "");
            EXPECT_EQ(text_of("SELECT value FROM settings WHERE key = ?1", {c.key}), v);
        }
    }
}

TEST_F(SettingValues, KeysOutsideTheTableAreRefusedOnBothRoads) {
    add_account("owner", "pw-owner", {"*"});
    const std::string owner = login("owner", "pw-owner");
    const std::string before = settings_rows();
    for (const char* key : {"brand_new", "Store_Name", "compass_analysis", "cloud_backup_password"})
        expect_both(owner, key, "x", "不支持修改的设置项: " + std::string(key));
    EXPECT_EQ(settings_rows(), before);
    // The backup folder is the store PC's alone: the desktop writes it, a device may not.
    EXPECT_TRUE(call("update_setting", R"({"key":"backup_path","value":"/srv/backups"})"));
    EXPECT_EQ(bridge_json(owner, "update_setting", R"({"key":"backup_path","value":"/"})"),
              (Json{{"success", false}, {"error", "不支持修改的设置项: backup_path"}}));
    EXPECT_EQ(text_of("SELECT value FROM settings WHERE key = 'backup_path'"), "/srv/backups");
}

}  // namespace
}  // namespace pos::test
