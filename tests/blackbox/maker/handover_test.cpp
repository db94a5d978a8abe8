// The update hand-over end to end: a copy of the harness in a sandbox hands over to a
// recording stub, then to the real updater, whose outcome the next start reports once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/update_state.hpp"
#include "maker_fixture.hpp"
#include "platform/update_files.hpp"
#include "updater_sandbox.hpp"

namespace pos::test {
namespace {
namespace fs = std::filesystem;

// Gives each test its own copy of the harness, temp directory and start marker under home(), so
// that a hand-over can replace the program file and everything it leaves behind can be listed.
class HandOverTest : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        program_ = home() / "bin" / "pos-harness";
        fs::create_directories(program_.parent_path());
        // A copy is run because the real updater replaces the program file it is told about; with
        // POS_HARNESS_PATH itself, the loop test would overwrite the built harness.
        fs::copy_file(POS_HARNESS_PATH, program_);
        fs::create_directories(home() / "tmp");
        // The hand-over makes its private folder under TMPDIR, so this puts it where
        // private_folders() looks. The variable belongs to the whole test process, which is why
        // TearDown unsets it.
        setenv("TMPDIR", (home() / "tmp").c_str(), 1);
        marker_ = std::make_unique<StartMarker>(home() / "marker");
    }
    void TearDown() override {
        marker_.reset();
        unsetenv("TMPDIR");
        StoreFixture::TearDown();
    }
    // Starts the sandbox copy, with the arguments passed as one JSON text.
    ProgramRun hand_over(const Json& args) {
        return run_program(program_, {"call", "download_and_install_update", args.dump()});
    }
    // Lists every entry of the temp directory without filtering by name, so a test that expects
    // one folder also fails on any stray file.
    std::vector<fs::path> private_folders() {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(home() / "tmp")) out.push_back(e.path());
        return out;
    }
    // Adds one for each name containing "pre_update", leaving out the manifests: a backup with its
    // .manifest.json beside it counts as 1. A backups folder that does not exist yet counts as 0.
    std::size_t backups() {
        std::size_t n = 0;
        if (fs::exists(data_dir() / "backups"))
            for (const auto& e : fs::directory_iterator(data_dir() / "backups"))
                n += e.path().filename().string().find("pre_update") != std::string::npos &&
                     !e.path().filename().string().ends_with(".manifest.json");
        return n;
    }

    fs::path program_;
    std::unique_ptr<StartMarker> marker_;
};

// Stands in for the updater: it records its argument count, its own path and the listing of its
// folder, then ends. The braces send all three outputs through one redirection; it never touches
// the instruction or the state file.
const char* kStub =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    "{ echo \"args:$#\"; echo \"self:$0\"; ls \"$d\"; } > \"$HARLUN_TEST_MARKER\"\n";

TEST_F(HandOverTest, TheUpdaterCopyIsStartedWithItsInstructionAndTheProgramEnds) {
    write_file(data_dir() / "update.exe", kStub, 0755);
    // The blanks, the newline and the upper-case scheme are deliberate: the address must be
    // accepted, and the instruction must hold it trimmed but with its case kept.
    auto r = hand_over({{"downloadUrl", "  HTTPS://dl.example/App.exe \n"},
                        {"expectedHash", "sha256:ab"},
                        {"targetVersion", "3.1.0"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"ok\":\"更新程序已启动\"}\n");
    // The three progress events, in order, before the end.
    auto first = r.err.find(
        R"(event update-download-progress {"message":"正在创建更新前备份","percent":10})");
    auto second =
        r.err.find(R"(event update-download-progress {"message":"正在准备更新程序","percent":35})");
    auto third = r.err.find(
        R"(event update-download-progress {"message":"更新程序已启动，应用即将自动重启","percent":100})");
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // npos is the largest size_t, so a missing third event would still pass second < third; a
    // missing second event fails that comparison by itself.
    EXPECT_NE(third, std::string::npos);
    EXPECT_EQ(backups(), 1u);

    auto folders = private_folders();
    ASSERT_EQ(folders.size(), 1u);
    fs::path dir = folders[0];
    EXPECT_TRUE(dir.filename().string().starts_with("harlunai-update-"));
    // The mask drops all but the permission bits. The folder and the instruction are open to their
    // owner alone, while the updater copy needs its execute bit to be started.
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms(0700));
    fs::path instruction_file = dir / "harlunai_update_instruction.json";
    EXPECT_EQ(fs::status(instruction_file).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(fs::status(dir / "harlunai_updater.exe").permissions() & fs::perms::all,
              fs::perms(0755));
    std::string text = read_file(instruction_file);
    EXPECT_TRUE(text.starts_with("{\"app_data_dir\":")) << text;
    auto in = OJson::parse(text);
    std::vector<std::string> keys;
    for (const auto& [k, v] : in.items()) keys.push_back(k);
    // Comparing lists checks the order as well as the set of names. There is no expected_size here
    // because the call gave none.
    EXPECT_EQ(keys, (std::vector<std::string>{"app_data_dir", "app_exe_path", "app_pid",
                                              "backup_path", "download_url", "expected_hash",
                                              "previous_version", "target_version"}));
    EXPECT_EQ(in["app_data_dir"], data_dir().string());
    EXPECT_EQ(in["app_exe_path"], program_.string());
    EXPECT_TRUE(in["app_pid"].is_number_unsigned());
    EXPECT_TRUE(fs::exists(in["backup_path"].get<std::string>()));
    EXPECT_EQ(in["download_url"], "HTTPS://dl.example/App.exe");
    EXPECT_EQ(in["expected_hash"], "sha256:ab");
    // No argument carries this version; the program supplies it. The backup name in
    // TheRealUpdaterCompletesTheLoop holds the same 3.0.2, so the two expectations change
    // together.
    EXPECT_EQ(in["previous_version"], "3.0.2");
    // The state stays at "installing" because the stub does nothing more; moving it on is the real
    // updater's part.
    EXPECT_EQ(read_file(data_dir() / "update_state.json"),
              R"({"error":"","status":"installing","target_version":"3.1.0"})");
    // The stub ran from the private folder, with no arguments, its instruction beside it.
    EXPECT_EQ(marker_->read(), "args:0\nself:" + (dir / "harlunai_updater.exe").string() +
                                   "\nharlunai_update_instruction.json\nharlunai_updater.exe\n");
}

TEST_F(HandOverTest, BadAddressesAndAMissingUpdaterStopTheHandOver) {
    struct Case {
        Json args;
        // Compared as a prefix, so an answer may go on with further detail.
        std::string error;
        // Total found after this row, not the number this row adds.
        std::size_t backups;
    };
    // The rows share one data directory, so their order matters. The address, hash and size
    // refusals come before any backup, hence 0; the missing-updater row gets as far as making one,
    // and the two "invalid args" rows after it add none, so the total stays 1. A size of 0 or -5
    // is read and then refused for its value, while 1.5 already fails as an argument.
    std::vector<Case> cases = {
        {{{"downloadUrl", " \t "}}, "下载地址为空", 0},
        {{{"downloadUrl", "ftp://x/App.exe"}}, "下载地址必须是 http 或 https", 0},
        {{{"downloadUrl", "http:/x/App.exe"}}, "下载地址必须是 http 或 https", 0},
        {{{"downloadUrl", "http://dl.example/App.exe"}, {"expectedHash", "sha256:ab"}},
         "下载地址必须使用 https",
         0},
        {{{"downloadUrl", "https://x/App.exe"}}, "更新信息缺少校验值", 0},
        {{{"downloadUrl", "https://x/App.exe"}, {"expectedHash", " "}}, "更新信息缺少校验值", 0},
        {{{"downloadUrl", "https://x/App.exe"}, {"expectedHash", nullptr}},
         "更新信息缺少校验值",
         0},
        {{{"downloadUrl", "https://x/App.exe"}, {"expectedHash", "sha256:ab"}, {"expectedSize", 0}},
         "更新信息的文件大小无效",
         0},
        {{{"downloadUrl", "https://x/App.exe"},
          {"expectedHash", "sha256:ab"},
          {"expectedSize", -5}},
         "更新信息的文件大小无效",
         0},
        {{{"downloadUrl", "https://x/App.exe"}, {"expectedHash", "sha256:ab"}},
         "未找到 update.exe，无法执行自动更新",
         1},
        {{{"expectedHash", "x"}}, "invalid args `downloadUrl`", 1},
        {{{"downloadUrl", "https://x/App.exe"},
          {"expectedHash", "sha256:ab"},
          {"expectedSize", 1.5}},
         "invalid args `expectedSize`",
         1},
    };
    for (const auto& c : cases) {
        auto r = hand_over(c.args);
        // A refused hand-over still exits with 0; the failure is told only by the "err" answer.
        EXPECT_EQ(r.exit_code, 0);
        auto answer = Json::parse(r.out);
        EXPECT_TRUE(answer["err"].get<std::string>().starts_with(c.error)) << r.out;
        EXPECT_EQ(backups(), c.backups) << c.error;
        // Holds for the missing-updater row too: although it has made its backup, no state may
        // claim that an install is under way.
        EXPECT_FALSE(fs::exists(data_dir() / "update_state.json"));
    }
    // An updater beside the program is taken when the data directory has none; a null
    // version gives an empty text.
    write_file(program_.parent_path() / "update.exe", kStub, 0755);
    auto r = hand_over({{"downloadUrl", "https://x/App.exe"},
                        {"expectedHash", "sha256:cd"},
                        {"targetVersion", nullptr}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(data_dir() / "update_state.json"),
              R"({"error":"","status":"installing","target_version":""})");
    auto folders = private_folders();
    // The temp directory has served all the refused rows as well, so exactly one folder also shows
    // that none of them left one behind.
    ASSERT_EQ(folders.size(), 1u);
    auto in = Json::parse(read_file(folders[0] / "harlunai_update_instruction.json"));
    EXPECT_EQ(in["expected_hash"], "sha256:cd");
    EXPECT_EQ(in["target_version"], "");
    EXPECT_NE(marker_->read().find("args:0"), std::string::npos);
}

// The size the check announced rides in the instruction, in its place by name; the updater
// stops a download that runs past it (UpdaterTest's failure table).
TEST_F(HandOverTest, TheAnnouncedSizeRidesInTheInstruction) {
    write_file(data_dir() / "update.exe", kStub, 0755);
    auto r = hand_over({{"downloadUrl", "https://dl.example/App.exe"},
                        {"expectedHash", "sha256:ab"},
                        {"targetVersion", "3.1.0"},
                        {"expectedSize", 4096}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"ok\":\"更新程序已启动\"}\n");
    auto folders = private_folders();
    ASSERT_EQ(folders.size(), 1u);
    auto in = OJson::parse(read_file(folders[0] / "harlunai_update_instruction.json"));
    std::vector<std::string> keys;
    for (const auto& [k, v] : in.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "app_data_dir", "app_exe_path", "app_pid", "backup_path", "download_url",
                        "expected_hash", "expected_size", "previous_version", "target_version"}));
    // The size must be written as a whole number, not as text or a fraction.
    EXPECT_TRUE(in["expected_size"].is_number_unsigned());
    EXPECT_EQ(in["expected_size"], 4096u);
    // The updater reads it back as it was written.
    auto decoded = platform::parse_update_instruction(
        read_file(folders[0] / "harlunai_update_instruction.json"));
    // An ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->expected_size, std::optional<std::uint64_t>(4096));
    EXPECT_NE(marker_->read().find("args:0"), std::string::npos);
}

// One full loop with the real updater and a loopback file server: the program file is
// replaced and started again, and the next start reports the outcome exactly once.
TEST_F(HandOverTest, TheRealUpdaterCompletesTheLoop) {
    FakeMaker files(false);
    // A program that leaves "new" in the marker when started, which tells the replaced file apart
    // from the harness.
    std::string fresh = dummy_program("new");
    files.script("/App.exe", Json::array({{{"body", fresh}}}));
    fs::create_directories(data_dir());
    // The data directory is searched for update.exe before the program's own folder.
    fs::copy_file(POS_UPDATER_PATH, data_dir() / "update.exe");
    auto r = hand_over({{"downloadUrl", files.base_url() + "/App.exe"},
                        {"expectedHash", sha256_hex(fresh)},
                        {"targetVersion", "3.1.0"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(marker_->read(), "new");  // the new program file was started
    EXPECT_EQ(read_file(program_), fresh);
    // The replaced program is kept in the data directory under its own stem and the previous
    // version, byte for byte the harness that was copied in SetUp.
    EXPECT_EQ(read_file(data_dir() / "pos-harness-pre-3.0.2.exe.bak"), read_file(POS_HARNESS_PATH));
    EXPECT_EQ(read_file(data_dir() / "update_state.json"),
              R"({"error":"","status":"completed","target_version":"3.1.0"})");
    // The private folder with the updater copy and its instruction is gone once the loop is over.
    EXPECT_TRUE(private_folders().empty());

    std::vector<std::pair<std::string, Json>> events;
    // Plays the part of a program start; the event counts as delivered as soon as it has been
    // recorded.
    auto start = [&] {
        app::report_update_outcome(
            data_dir(), [&](std::string_view e, const Json& p, std::function<void()> delivered) {
                events.emplace_back(std::string(e), p);
                delivered();
            });
    };
    testing::internal::CaptureStdout();
    start();
    // The second start finds the outcome already reported: the printed line and the event must
    // each appear once although both calls share the capture and the list.
    start();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Update completed successfully to v3.1.0\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "update-completed");
    EXPECT_EQ(events[0].second, (Json{{"version", "3.1.0"}}));
}

}  // namespace
}  // namespace pos::test
