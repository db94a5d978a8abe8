// The fixture of the LAN black-box tests: a fresh seeded data directory (HOME in a temp
// folder), a web folder with an index page and a few assets, and the real server on
// 127.0.0.1 with a port chosen by the system.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "lan/http_client.hpp"
#include "lan/router.hpp"
#include "lan/server.hpp"
#include "test_store.hpp"

namespace pos::test {

class LanFixture : public StoreFixture {
  protected:
    void SetUp() override;
    void TearDown() override;
    // API-only tests override this to start without a web folder.
    virtual bool web_mode() const { return true; }

    void start_server();
    void restart_server();
    // The options of the next start (address, port and web folder are the fixture's own).
    lan::ServerOptions options_{.io_threads = 2, .db_threads = 2};
    // A route table of the test's own in place of the service's.
    std::optional<std::vector<lan::Route>> routes_;
    std::uint16_t port() const { return port_; }
    std::filesystem::path web_dir() const { return web_.path() / "dist"; }
    // Writes a file of the web folder (a path below it, "assets/big.bin"); the next start
    // serves it.
    void write_web_file(const std::string& relative, const std::string& bytes);
    // n bytes that do not compress, so that an asset stays its size on the wire.
    static std::string noise(std::size_t n);
    // n loopback addresses from 127.0.0.<first> on: as many devices on the shop's network.
    static std::vector<std::string> loopback_addresses(int first, int n);

    HttpResponse get(const std::string& target, const std::vector<std::string>& headers = {});
    HttpResponse post_json(const std::string& target, const std::string& body,
                           const std::vector<std::string>& headers = {});
    static Json json(const HttpResponse& r);

    // An active account with a bcrypt password (low cost, for speed) and the given keys.
    std::string add_account(const std::string& username, const std::string& password,
                            const std::vector<std::string>& keys = {"mobile.access"},
                            const std::string& account_type = "employee");
    // Gives an account a password of its own (low-cost bcrypt), as a change on the store PC
    // would; must_change_password is kept. The built-in administrator password opens nothing
    // from the LAN, so device tests of "admin" start here.
    void set_password(const std::string& username, const std::string& password);
    // Logs in through the device login; the token (fails the test on refusal).
    std::string login(const std::string& username, const std::string& password);
    void set_setting(const std::string& key, const std::string& value);
    static std::string bearer(const std::string& token) { return "Authorization: Bearer " + token; }

  private:
    TempDir web_;
    std::unique_ptr<lan::LanServer> server_;
    std::uint16_t port_ = 0;
};

class ApiOnlyFixture : public LanFixture {
  protected:
    bool web_mode() const override { return false; }
};

// How long a step took against the service's target for it. The tests check what happens and
// in which order; the time is held to its target only where POS_CHECK_SPEED is set (the bench
// target runs these tests so), since on shared cores a deadline fails when the machine is busy
// rather than when the service is slow.
void within_target(std::chrono::milliseconds took, std::chrono::milliseconds target,
                   const std::string& what);

}  // namespace pos::test
