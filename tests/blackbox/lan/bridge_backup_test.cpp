// The backup rows on the bridge over loopback HTTP: their envelopes, the bridge's argument
// defaults, the three fixed refusals, and the rules for devices (local backups only, restores
// by an administrator from sealed backups, cloud transfers against the stored server only),
// each refused before anything is written or sent. The cloud rows run against a real rclone
// WebDAV server.
#include <gtest/gtest.h>

#include <fstream>

#include "fake_ai.hpp"
#include "fake_maker.hpp"
#include "lan/bridge_test_support.hpp"
#include "lan/webdav_server.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

// Both accounts it can create hold the same two permissions, so a difference in how the bridge
// answers them comes from the role alone. Files are checked on disk as well as in the answers.
class BridgeBackup : public BridgeFixture {
  protected:
    void SetUp() override {
        // Runs ahead of the base SetUp so that anything prepared there already finds the proxies
        // unset.
        unset_proxies();
        BridgeFixture::SetUp();
    }

    std::string admin_token() {
        add_account("boss", "pw-boss", {"mobile.access", "settings.backup"}, "admin");
        return login("boss", "pw-boss");
    }
    // Takes the same permission list as the administrator but leaves out the role argument. Each
    // call adds the account again, so a test calls it once and keeps the token.
    std::string keeper_token() {
        add_account("keeper", "pw-keeper", {"mobile.access", "settings.backup"});
        return login("keeper", "pw-keeper");
    }
    fs::path backups() const { return data_dir() / "backups"; }
    // Directory order is unspecified, so the names are sorted and two listings can be compared
    // with ==. With the error_code, a folder that can't be opened gives an empty list instead of
    // an exception, so a test may call this before the first backup exists. Only names are
    // compared: a file rewritten under its old name goes unnoticed.
    std::vector<std::string> files_in(const fs::path& dir) const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Compared as a whole object, so an extra or missing key in the answer fails the test too.
    static Json fail(const std::string& error) {
        return Json{{"success", false}, {"error", error}};
    }
    static std::string path_args(const std::string& key, const std::string& path) {
        return Json{{key, path}}.dump();
    }
};

TEST_F(BridgeBackup, LocalRowsAnswerInTheirEnvelopes) {
    std::string token = keeper_token();
    // {} is a manual backup in the local folder.
    Json made = bridge_json(token, "create_backup");
    ASSERT_TRUE(made.contains("path")) << made;
    EXPECT_EQ(made["backup_type"], "manual");
    EXPECT_EQ(made["encrypted"], true);
    EXPECT_EQ(made["verified"], true);
    EXPECT_EQ(fs::path(made["path"].get<std::string>()).parent_path(), backups());
    Json daily =
        bridge_json(token, "create_backup", R"({"backupType":"daily","destination":"local"})");
    EXPECT_EQ(daily["backup_type"], "daily");
    // A refused type changes nothing.
    auto before = files_in(backups());
    EXPECT_EQ(bridge_json(token, "create_backup", R"({"backupType":"a b"})"), fail("备份类型无效"));
    EXPECT_EQ(files_in(backups()), before);

    // Two entries are expected, the manual and the daily backup. The refused type must not have
    // added a third.
    Json list = bridge_json(token, "list_backups");
    ASSERT_TRUE(list.is_array()) << list;
    EXPECT_EQ(list.size(), 2u);
    Json stats = bridge_json(token, "get_backup_stats");
    EXPECT_EQ(stats["total_backups"], 2);

    const std::string path = made["path"];
    Json verified = bridge_json(token, "verify_backup", path_args("path", path));
    EXPECT_EQ(verified["success"], true) << verified;
    EXPECT_TRUE(verified["message"].get<std::string>().starts_with("备份验证通过")) << verified;
    // A number under backupPath is refused, not read as missing; absent, "path" is read.
    EXPECT_EQ(bridge_json(token, "verify_backup", Json{{"backupPath", 5}, {"path", path}}.dump()),
              fail("参数类型无效: backupPath"));
    EXPECT_EQ(bridge_json(token, "verify_backup", path_args("path", path)), verified);
    EXPECT_EQ(bridge_json(token, "verify_backup", path_args("backupPath", path)), verified);
    // With no path at all, both rows give the refusal meant for files the system did not generate.
    EXPECT_EQ(bridge_json(token, "verify_backup"), fail("只能操作系统生成的备份文件"));
    EXPECT_EQ(bridge_json(token, "delete_backup"), fail("只能操作系统生成的备份文件"));

    // The expected object stands in parentheses because the preprocessor would otherwise split the
    // macro's arguments at commas inside the braces.
    EXPECT_EQ(bridge_json(token, "delete_backup", path_args("backupPath", daily["path"])),
              (Json{{"success", true}}));
    EXPECT_FALSE(fs::exists(daily["path"].get<std::string>()));

    // The older names answer their fixed refusals and touch nothing.
    before = files_in(backups());
    EXPECT_EQ(bridge_json(token, "backup_database", R"({"path":"/tmp/x.db"})"),
              fail("旧版数据库备份接口已下线，请使用系统备份功能"));
    EXPECT_EQ(bridge_json(token, "restore_database", R"({"backupPath":"x"})"),
              fail("旧版数据库恢复接口已下线，请使用本机绑定备份恢复"));
    EXPECT_EQ(bridge_json(token, "export_data"), fail("数据导出功能已隐藏并下线"));
    EXPECT_EQ(files_in(backups()), before);
}

TEST_F(BridgeBackup, ADeviceMakesBackupsOnlyInTheLocalFolder) {
    // The administrator is used here so that the refusals can't be put down to a missing role.
    std::string token = admin_token();
    TempDir elsewhere;
    // An absolute path, a relative one and an empty string. The empty string matters most: it
    // counts as a destination that was given and is refused, while leaving the key out means the
    // local folder.
    for (const std::string& destination :
         {elsewhere.path().string(), std::string("rel"), std::string("")}) {
        SCOPED_TRACE(destination);
        EXPECT_EQ(bridge_json(token, "create_backup", Json{{"destination", destination}}.dump()),
                  fail("设备只能创建本地备份"));
    }
    // Must come before the desktop call below, which does write into this folder.
    EXPECT_TRUE(files_in(elsewhere.path()).empty());
    EXPECT_TRUE(files_in(backups()).empty());
    // The desktop keeps its destinations.
    Json desk =
        call_ok("create_backup",
                Json{{"backupType", "manual"}, {"destination", elsewhere.path().string()}}.dump());
    EXPECT_EQ(fs::path(desk["path"].get<std::string>()).parent_path(), elsewhere.path());
}

TEST_F(BridgeBackup, RestoreFromADeviceNeedsAnAdministratorAndASealedBackup) {
    std::string admin = admin_token();
    std::string keeper = keeper_token();
    add_small_store();
    Json made = bridge_json(admin, "create_backup");
    const std::string path = made["path"];
    // Added after the sealed backup and before the plain copy, so the customer count tells which
    // file was restored: the sealed one holds 3 customers, the plain one 4 including c9.
    exec(
        "INSERT INTO customers (id, name, phone, join_date, created_at, updated_at) VALUES "
        "('c9', '新客', '139', '2024-01-01', '2024-01-01', '2024-01-01')");
    // A plain database under a backup name, in the backups folder.
    fs::path plain = backups() / "harlunai_backup_20240101_000000_manual.bak";
    exec("VACUUM INTO '" + plain.string() + "'");
    auto before = files_in(backups());

    // Each refusal breaks one rule only: the keeper asks for a sealed backup, then the
    // administrator asks for a plain one.
    EXPECT_EQ(bridge_json(keeper, "restore_backup", path_args("path", path)),
              fail("只有管理员账号可以从设备恢复备份"));
    EXPECT_EQ(bridge_json(admin, "restore_backup", path_args("backupPath", plain.string())),
              fail("设备只能恢复加密备份"));
    EXPECT_EQ(files_in(backups()), before);  // no safety copy was written
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 4);

    Json restored = bridge_json(admin, "restore_backup", path_args("path", path));
    EXPECT_EQ(
        restored,
        (Json{{"success", true},
              {"message", "数据恢复成功。已自动创建恢复前的安全备份。建议重启应用以加载数据。"}}));
    // The live store answers with the backup's rows, through the bridge too.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE id = 'c9'"), 0);
    // The safety copy is found by its suffix, since the rest of its name is not known here.
    auto after = files_in(backups());
    EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                            [](const std::string& f) { return f.ends_with("_pre_restore.bak"); }));
    // The desktop still restores a plain file.
    EXPECT_EQ(call_ok("restore_backup", path_args("backupPath", plain.string())),
              restored["message"]);
    // Back from 3 to 4, because the plain copy was taken with c9 in it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 4);
}

// GoogleTest builds a new fixture object for each test, so each one gets its own server object.
// Deriving from BridgeBackup shares its helpers but does not run its tests again.
class BridgeCloud : public BridgeBackup {
  protected:
    Json config(const std::string& url, const std::string& password = "s3cret") {
        return Json{{"provider", "webdav"}, {"url", url},          {"username", "shop"},
                    {"password", password}, {"auto_upload", true}, {"interval_hours", 12}};
    }
    // Saves no password. Until a request brings one, the bridge has only the address and user name
    // to compare with.
    void store_server(const std::string& url) {
        set_setting("cloud_backup_provider", "webdav");
        set_setting("cloud_backup_url", url);
        set_setting("cloud_backup_username", "shop");
    }
    WebdavServer dav_{"shop", "s3cret"};
};

TEST_F(BridgeCloud, TransfersAgainstTheStoredServer) {
    std::string token = keeper_token();
    const std::string base = dav_.base_url();
    store_server(base);
    const Json connected = {{"success", true}, {"message", "WebDAV 连接成功"}};
    EXPECT_EQ(bridge_json(token, "test_cloud_connection", Json{{"config", config(base)}}.dump()),
              connected);
    // The same fields at the top level; the stored address without its trailing "/".
    EXPECT_EQ(
        bridge_json(token, "test_cloud_connection", config(base.substr(0, base.size() - 1)).dump()),
        connected);
    // The address matches the stored one, so this request gets past the device rule and the server
    // itself turns the password down.
    EXPECT_EQ(bridge_json(token, "test_cloud_connection", config(base, "wrong").dump()),
              fail("云端认证失败，请检查账号和密码"));
    Json bad = bridge_json(token, "test_cloud_connection", R"({"config":"x"})");
    ASSERT_EQ(bad.size(), 1u) << bad;
    EXPECT_TRUE(bad["error"].get<std::string>().starts_with("参数解析失败: ")) << bad;

    // Asked before any backup is made, so an accepted server and password still leave nothing to
    // upload.
    EXPECT_EQ(bridge_json(token, "upload_backup_to_cloud", config(base).dump()),
              fail("没有本地备份，请先创建本地备份"));
    Json made = bridge_json(token, "create_backup");
    const std::string name = made["filename"];
    EXPECT_EQ(bridge_json(token, "upload_backup_to_cloud", Json{{"config", config(base)}}.dump()),
              (Json{{"success", true}, {"message", "云端备份上传成功: " + name}}));
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Byte for byte the same, so the upload sends the backup file unchanged.
    EXPECT_EQ(read(dav_.root() / name), read(made["path"].get<std::string>()));

    Json stored = bridge_json(token, "get_cloud_backup_config");
    EXPECT_EQ(stored["password"], "");
    EXPECT_EQ(stored["url"], base);
    EXPECT_EQ(stored["interval_hours"], 12);
    // The stored password serves the loaded configuration.
    Json listed = bridge_json(token, "list_cloud_backups", Json{{"config", stored}}.dump());
    ASSERT_EQ(listed["success"], true) << listed;
    // The listing is read as text: the file's href and its display name both name it.
    ASSERT_FALSE(listed["files"].empty()) << listed;
    for (const auto& f : listed["files"])
        EXPECT_EQ(f, (Json{{"name", name}, {"url", base + name}}));

    // With the local copy gone, the verification below can only succeed on the downloaded file,
    // which must land at the same path.
    fs::remove(made["path"].get<std::string>());
    Json got =
        bridge_json(token, "download_cloud_backup",
                    Json{{"url", base + name}, {"filename", name}, {"config", stored}}.dump());
    EXPECT_EQ(got, (Json{{"success", true},
                         {"message", "已下载到: " + made["path"].get<std::string>()}}));
    EXPECT_EQ(bridge_json(token, "verify_backup", path_args("path", made["path"]))["success"],
              true);
    // Without a file name the implementation refuses it.
    EXPECT_EQ(bridge_json(token, "download_cloud_backup", stored.dump()), fail("文件名无效"));
}

TEST_F(BridgeCloud, OtherServersAreRefusedBeforeAnythingIsSent) {
    std::string token = keeper_token();
    const std::string base = dav_.base_url();
    const std::string other = "http://127.0.0.1:" + std::to_string(refused_port()) + "/";
    const Json refused = fail("设备只能使用已保存的云备份服务器");
    // Nothing stored yet: no server at all.
    EXPECT_EQ(bridge_json(token, "test_cloud_connection", config(base).dump()), refused);
    store_server(base);
    // A closed port would answer "连接失败: ..." if anything were sent.
    EXPECT_EQ(bridge_json(token, "test_cloud_connection", config(other).dump()), refused);
    // A folder below the stored address is refused as well, so for the configuration a shared
    // prefix is not enough.
    EXPECT_EQ(bridge_json(token, "test_cloud_connection", config(base + "sub/").dump()), refused);
    EXPECT_EQ(bridge_json(token, "list_cloud_backups", config(other).dump()),
              (Json{{"error", refused["error"]}}));
    // Makes sure there is something to upload, so the refusal can't be the one for a missing local
    // backup.
    bridge_json(token, "create_backup");
    EXPECT_EQ(bridge_json(token, "upload_backup_to_cloud", config(other).dump()), refused);
    EXPECT_TRUE(files_in(dav_.root()).empty());

    const Json outside = fail("下载地址必须位于已保存的云备份服务器下");
    auto before = files_in(backups());
    // The configuration is valid in each case and only the download address is wrong. The second
    // address guards against comparing without the final slash: a base ending in 8080/ would
    // become 80800/x.bak, which still starts with the shortened base. The last two do start with
    // the full base but carry dot segments, and even a/./x.bak, which would resolve below it, is
    // refused.
    for (const std::string& url :
         {other + "harlunai_backup_20240101_000000_manual.bak",
          base.substr(0, base.size() - 1) + "0/x.bak", base + "../x.bak", base + "a/./x.bak"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(bridge_json(token, "download_cloud_backup",
                              Json{{"url", url},
                                   {"filename", "harlunai_backup_20240101_000000_manual.bak"},
                                   {"config", config(base)}}
                                  .dump()),
                  outside);
    }
    EXPECT_EQ(files_in(backups()), before);

    // An unreachable stored server: the list answers {"error"} without "success".
    store_server(other);
    // The closed port is now the stored server, so the same configuration that was refused above
    // passes the rule and fails on the connection instead.
    Json unreachable = bridge_json(token, "list_cloud_backups", config(other).dump());
    ASSERT_EQ(unreachable.size(), 1u) << unreachable;
    EXPECT_TRUE(unreachable["error"].get<std::string>().starts_with("获取列表失败: "))
        << unreachable;
}

}  // namespace
}  // namespace pos::test
