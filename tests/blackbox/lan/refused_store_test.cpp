// A store the program refuses still answers its devices on the store's own port: the service
// listens where the phones look for it (the setting api_port, read without writing) and tells
// them the refusal, instead of listening elsewhere and leaving them without any answer.
#include <gtest/gtest.h>

#include <fstream>

#include "commands/settings/devices.hpp"
#include "db/init.hpp"
#include "db/store.hpp"
#include "fake_maker.hpp"
#include "lan/lan_fixture.hpp"
#include "platform/files.hpp"
#include "security/password.hpp"

namespace pos::test {
namespace {

class RefusedStorePort : public ApiOnlyFixture {
  protected:
    void TearDown() override {
        db::set_store_condition(db_file(), db::StoreCondition::sound);
        ApiOnlyFixture::TearDown();
    }
    std::string file_bytes() { return platform::read_file_bytes(db_file()).value_or("<none>"); }
};

TEST_F(RefusedStorePort, ARefusedStoreIsServedOnItsOwnPortWithItsText) {
    const auto port = static_cast<std::uint16_t>(free_port());
    set_setting("api_port", std::to_string(port));
    exec("PRAGMA user_version = 99");
    // The store as a start finds it: refused for its schema version.
    ASSERT_FALSE(db::init_db(security::hash_password));
    const std::string text = "数据库版本 99 高于本程序支持的版本 2，请升级程序";
    ASSERT_EQ(db::store_refusal(), text);
    const auto before = file_bytes();

    EXPECT_EQ(commands::settings::api_port_setting(), port);
    lan::ServerOptions o{.address = "127.0.0.1", .io_threads = 1, .db_threads = 1};
    o.web_dir = data_dir() / "no-such-folder";
    auto server = lan::LanServer::start(app_, o);
    ASSERT_TRUE(server) << server.error();
    EXPECT_EQ((*server)->port(), port);
    auto r = http_request(port, "GET", "/api/health");
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(json(r).value("error", ""), text);
    server->reset();
    EXPECT_EQ(file_bytes(), before) << "reading the port wrote to the refused store";
}

TEST_F(RefusedStorePort, AFileThatIsNoDatabaseGivesTheDefaultPort) {
    set_setting("api_port", "5123");
    std::ofstream(db_file(), std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
    ASSERT_FALSE(db::init_db(security::hash_password));
    ASSERT_TRUE(db::store_refusal());
    EXPECT_EQ(commands::settings::api_port_setting(), 5000);
    EXPECT_EQ(file_bytes(), std::string(8192, 'x'));
}

// A device's read that meets a damaged page answers the store's damage text with 503, as every
// later request does, not a bare failure or a page cut short where the read broke off.
TEST_F(RefusedStorePort, DamageMetByADevicesReadAnswersTheDamageText) {
    add_account("amy", "pw", {"mobile.access", "customer.view"}, "admin");
    const std::string token = login("amy", "pw");
    for (int i = 0; i < 3; ++i)
        call_ok("create_customer", Json{{"data", {{"name", "顾客" + std::to_string(i)}}}}.dump());
    const std::string ask = R"({"command":"get_customers","args":{}})";
    ASSERT_EQ(json(post_json("/api/bridge", ask, {bearer(token)})).value("total", 0), 3);
    spoil_table(db_file(), "customers");
    const std::string text = db::damaged_store_text(db_file());
    for (int i = 0; i < 2; ++i) {
        auto r = post_json("/api/bridge", ask, {bearer(token)});
        EXPECT_EQ(r.status, 503) << i << " " << r.body;
        EXPECT_EQ(json(r).value("error", ""), text) << i;
    }
}

}  // namespace
}  // namespace pos::test
