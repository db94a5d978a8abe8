#include <gtest/gtest.h>

#include <cstdlib>

#include "lan/mdns.hpp"
#include "test_store.hpp"

namespace pos::lan {
namespace {

TEST(MdnsHostName, LowersAsciiOnlyAndFallsBackToLocalHost) {
    struct Case {
        std::optional<std::string_view> system;
        std::string announced;
    } cases[] = {
        {"SHOP-PC", "shop-pc.local."},
        {"front-desk-2", "front-desk-2.local."},
        {"ÄB-Kasse", "Äb-kasse.local."},  // only A to Z are lowered
        {std::nullopt, "localhost.local."},
    };
    for (const auto& c : cases) EXPECT_EQ(mdns_host_name(c.system), c.announced);
}

class MdnsServiceTest : public test::StoreFixture {};

TEST_F(MdnsServiceTest, DescribesTheStoreAsStoredWithThePortOfTheService) {
    auto s = describe_mdns_service();
    EXPECT_EQ(s.instance, "美业门店");
    EXPECT_EQ(s.port, 5000);
    EXPECT_TRUE(s.host.ends_with(".local."));
    using P = std::pair<std::string, std::string>;
    // No version among them.
    EXPECT_EQ(s.txt, (std::vector<P>{{"path", "/api/discovery"}, {"app", "harlun-ai"}}));

    // A name with blanks and Chinese characters is used unchanged, the empty text too.
    exec("UPDATE settings SET value = ' 禾伦 美容店 ' WHERE key = 'store_name'");
    exec("UPDATE settings SET value = '5001' WHERE key = 'api_port'");
    s = describe_mdns_service();
    EXPECT_EQ(s.instance, " 禾伦 美容店 ");
    EXPECT_EQ(s.port, 5001);
    exec("UPDATE settings SET value = '' WHERE key = 'store_name'");
    exec("UPDATE settings SET value = '70000' WHERE key = 'api_port'");
    s = describe_mdns_service();
    EXPECT_EQ(s.instance, "");
    EXPECT_EQ(s.port, 5000);
    exec("DELETE FROM settings WHERE key = 'store_name'");
    EXPECT_EQ(describe_mdns_service().instance, "美业门店");
}

TEST_F(MdnsServiceTest, WithoutADaemonTheRegistrationFailsWithAReason) {
    // A bus that does not exist: nothing can reach a real daemon from this test.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pos-test-bus", 1);
    auto a = MdnsAnnouncement::start(describe_mdns_service());
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_FALSE(a);
    EXPECT_FALSE(a.error().empty());
}

}  // namespace
}  // namespace pos::lan
