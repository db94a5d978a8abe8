/*
 * Covers the cloud backup settings from storage to use: the defaults and stored values as they are
 * read back, the refusal of malformed configurations, and the addresses a stored password may be
 * sent to. The fixture tests send JSON text through the command calls or call the backup functions
 * directly, then look at the settings table where the stored form matters. The last test needs no
 * store: it feeds listing text and a fixed time to the function that picks stale uploads.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/settings/cloud_backup.hpp"
#include "test_store.hpp"

namespace pos::commands::settings {
namespace {

class CloudConfig : public test::StoreFixture {
  protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last. The environment variable belongs to
        // the whole process, so it is unset again lest it reach later tests.
        StoreFixture::SetUp();
        ::setenv("HARLUN_MACHINE_ID", "this-computer", 1);
    }
    void TearDown() override {
        ::unsetenv("HARLUN_MACHINE_ID");
        StoreFixture::TearDown();
    }
    // Takes one of two routes by key. The three listed keys are upserted by SQL, so the text lands
    // in the table exactly as given; other keys go through update_setting, with whatever that
    // command does besides writing. The password test relies on the second route when it changes
    // the address.
    void set(const std::string& key, const std::string& value) {
        if (key == "cloud_backup_password" || key == "cloud_backup_interval" ||
            key == "cloud_backup_auto") {
            // The generic writer refuses this key, or the odd values read here: a row as an
            // older program stored it.
            exec(
                "INSERT INTO settings (key, value, created_at, updated_at) VALUES (?1, ?2, "
                "'2024', '2024') ON CONFLICT(key) DO UPDATE SET value = ?2",
                {key, value});
            return;
        }
        Json a = {{"key", key}, {"value", value}};
        call_ok("update_setting", a.dump());
    }
    // The password is empty by default, which is the case where resolve_cloud_password falls back
    // on the stored one.
    static CloudBackupConfig config(std::string url, std::string user = "shop",
                                    std::string password = "") {
        return {"webdav", std::move(url), std::move(user), std::move(password), false, 24};
    }
};

TEST_F(CloudConfig, DefaultsAndStrictIntervals) {
    // The desktop answer keeps the declared member order.
    auto empty = call("get_cloud_backup_config");
    ASSERT_TRUE(empty);
    // Nothing has been set yet in this test, so these are the defaults. Comparing the raw text
    // makes the order of the members count.
    EXPECT_EQ(*empty, R"({"provider":"","url":"","username":"","password":"",)"
                      R"("auto_upload":false,"interval_hours":24,"last_upload":""})");
    // Text that is not wholly a number in range reads as the default 24: a leading blank, a minus
    // sign, a fraction, or 4294967296, which is 2^32 and one past the largest unsigned 32-bit
    // value. A leading plus is accepted, and "0" stays 0 instead of turning into the default.
    struct {
        const char* stored;
        int read;
    } hours[] = {{"0", 0},   {"+12", 12}, {"", 24},    {" 12", 24},
                 {"-1", 24}, {"1.5", 24}, {"abc", 24}, {"4294967296", 24}};
    for (const auto& h : hours) {
        set("cloud_backup_interval", h.stored);
        EXPECT_EQ(call_ok("get_cloud_backup_config")["interval_hours"], h.read) << h.stored;
    }
    // Spellings near to a boolean are not guessed at; each of them reads as false.
    for (const char* on : {"TRUE", "1", "yes"}) {
        set("cloud_backup_auto", on);
        EXPECT_EQ(call_ok("get_cloud_backup_config")["auto_upload"], false) << on;
    }
}

TEST_F(CloudConfig, MalformedConfigurationsAreRefusedBeforeAnyWork) {
    // Each entry breaks one thing: a fractional, negative or quoted interval, a quoted boolean, a
    // missing member, or an array with five or seven elements against the six members.
    const char* bad[] = {
        R"({"provider":"webdav","url":"http://x","username":"u","password":"","auto_upload":false,"interval_hours":1.5})",
        R"({"provider":"webdav","url":"http://x","username":"u","password":"","auto_upload":false,"interval_hours":-1})",
        R"({"provider":"webdav","url":"http://x","username":"u","password":"","auto_upload":false,"interval_hours":"24"})",
        R"({"provider":"webdav","url":"http://x","username":"u","password":"","auto_upload":"true","interval_hours":24})",
        R"({"provider":"webdav","url":"http://x","username":"u","password":"","auto_upload":false})",
        R"(["webdav","http://x","u","",false])",
        R"(["webdav","http://x","u","",false,24,1])",
    };
    for (const char* c : bad) {
        std::string args = std::string(R"({"config":)") + c + "}";
        // Just the start of the message is compared, so the detail after it may change freely.
        EXPECT_TRUE(call_err("test_cloud_connection", args).starts_with("invalid args `config`"))
            << c;
    }
    // Slashes alone count as no address at all. A scheme without a host gets the same message as a
    // wrong scheme, and the scheme must be in lower case.
    struct {
        const char* url;
        const char* error;
    } urls[] = {{"/", "请填写服务器地址"},
                {"///", "请填写服务器地址"},
                {"http://", "服务器地址必须以 http:// 或 https:// 开头"},
                {"HTTP://host", "服务器地址必须以 http:// 或 https:// 开头"}};
    for (const auto& u : urls) {
        Json args = {{"config",
                      {{"provider", "webdav"},
                       {"url", u.url},
                       {"username", "u"},
                       {"password", ""},
                       {"auto_upload", false},
                       {"interval_hours", 24}}}};
        EXPECT_EQ(call_err("test_cloud_connection", args.dump()), u.error) << u.url;
    }
    // The provider differs from the accepted one in case alone. The extra member does not make the
    // arguments invalid, since the answer is about the provider.
    Json odd = {{"config",
                 {{"provider", "WebDAV"},
                  {"url", "http://x"},
                  {"username", "u"},
                  {"password", ""},
                  {"auto_upload", false},
                  {"interval_hours", 24},
                  {"extra", 1}}}};
    EXPECT_EQ(call_err("test_cloud_connection", odd.dump()), "不支持的云存储类型");
    // With the same arguments the listing command answers an empty array where the connection test
    // reports an error.
    EXPECT_EQ(call_ok("list_cloud_backups", odd.dump()), Json::array());
}

TEST_F(CloudConfig, TheStoredPasswordGoesOnlyToItsServerAndUser) {
    auto saved = save_cloud_backup_config(config("http://dav.example/folder/", "shop"), "P");
    ASSERT_TRUE(saved) << saved.error();
    auto stored = conn().query_value<std::string>(
        "SELECT value FROM settings WHERE key = 'cloud_backup_password'");
    ASSERT_TRUE(stored);
    // The row must not hold the password as typed, and the settings command answers an empty one
    // although a password is stored.
    EXPECT_NE(*stored, "P");
    EXPECT_EQ(call_ok("get_cloud_backup_config")["password"], "");

    // The saved address ends in a slash, yet matches with none or with two. The target must lie in
    // that folder: "folderx" shares the leading characters but is another folder. A configuration
    // with another address or user gets nothing, even when its own target agrees with it. A
    // password given in the configuration is used whatever the target.
    struct {
        CloudBackupConfig cfg;
        std::string target;
        std::string sent;
    } cases[] = {
        {config("http://dav.example/folder"), "http://dav.example/folder", "P"},
        {config("http://dav.example/folder//"), "http://dav.example/folder/a.bak", "P"},
        {config("http://dav.example/folder"), "http://dav.example/folderx/a.bak", ""},
        {config("http://dav.example/folder"), "http://elsewhere/a.bak", ""},
        {config("http://dav.example/other"), "http://dav.example/other", ""},
        {config("http://dav.example/folder", "boss"), "http://dav.example/folder", ""},
        {config("http://dav.example/folder", "shop", "own"), "http://elsewhere", "own"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_cloud_password(c.cfg, c.target), c.sent) << c.target;
    }
    // A password stored in the clear is taken as it stands.
    set("cloud_backup_password", "plain-text");
    EXPECT_EQ(
        resolve_cloud_password(config("http://dav.example/folder/"), "http://dav.example/folder"),
        "plain-text");
    // Rewriting the address (or the user) with the same value keeps it; a new value drops it.
    set("cloud_backup_username", "shop");
    // The save above already stored "shop", so this write changes nothing and the password stays.
    EXPECT_EQ(conn().query_value<std::string>(
                  "SELECT value FROM settings WHERE key = 'cloud_backup_password'"),
              "plain-text");
    set("cloud_backup_url", "http://evil.example/");
    EXPECT_EQ(conn().query_value<std::string>(
                  "SELECT value FROM settings WHERE key = 'cloud_backup_password'"),
              "");
}

// The temporary uploads a sweep removes, from listings as servers write them: another prefix
// or none, a full URL or a path as the href, the date in an element of another namespace.
TEST(StaleUploadParts, OnlyThisProgramsPartsOlderThanADay) {
    // 2025-06-15 12:00:00 UTC.
    constexpr std::int64_t now = 1749988800;
    // Builds one response element. The prefix varies with p, while the date element keeps its own
    // lp1 prefix, declared on the spot.
    auto entry = [](const std::string& p, const std::string& href, const std::string& date) {
        return "<" + p + "response><" + p + "href>" + href + "</" + p + "href><" + p +
               "propstat><" + p + "prop><lp1:getlastmodified xmlns:lp1=\"DAV:\">" + date +
               "</lp1:getlastmodified></" + p + "prop></" + p + "propstat></" + p + "response>";
    };
    // Measured from now, the first date is two days and one second back; the second is 23:59:59
    // back, one second short of a day.
    const std::string old = "Fri, 13 Jun 2025 11:59:59 GMT",
                      fresh = "Sat, 14 Jun 2025 12:00:01 GMT";
    // The root declares the D prefix alone, so with "d:" or no prefix the elements can be found by
    // their local names but not by a declared prefix.
    for (const std::string p : {"D:", "d:", ""}) {
        SCOPED_TRACE(p);
        // The first two part files qualify, one by path and one by full URL. Every other entry
        // fails on one point: the folder itself, a fresh date, no .part ending, an encoded slash
        // in the name, a foreign name, or a date that cannot be read.
        const std::string listing =
            "<?xml version=\"1.0\"?><" + p + "multistatus xmlns:D=\"DAV:\">" +
            entry(p, "/dav/", old) +
            entry(p, "/dav/harlunai_backup_20250101_090000_manual.bak.part", old) +
            entry(p, "http://host/dav/harlunai_backup_20250102_090000_auto.bak.part", old) +
            entry(p, "/dav/harlunai_backup_20250103_090000_manual.bak.part", fresh) +
            entry(p, "/dav/harlunai_backup_20250104_090000_manual.bak", old) +
            entry(p, "/dav/harlunai_backup_a%2Fb.bak.part", old) +
            entry(p, "/dav/notes.bak.part", old) +
            entry(p, "/dav/harlunai_backup_20250105_090000_manual.bak.part", "yesterday") + "</" +
            p + "multistatus>";
        // The results are bare file names in listing order, with host and folder removed.
        EXPECT_EQ(stale_upload_parts(listing, now),
                  (std::vector<std::string>{"harlunai_backup_20250101_090000_manual.bak.part",
                                            "harlunai_backup_20250102_090000_auto.bak.part"}));
    }
}

}  // namespace
}  // namespace pos::commands::settings
