// The updater program as a black box: the built program run once per case on a sandbox, with
// the state file's bytes, the log, the exit code, what is left and which program started again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "maker_fixture.hpp"
#include "platform/update_files.hpp"
#include "updater.hpp"
#include "updater_sandbox.hpp"

namespace pos::test {
namespace {
namespace fs = std::filesystem;

// The two scripts differ only in the name they write, so a test can tell by the bytes which
// program is installed and by the marker which one was started.
const std::string kOld = dummy_program("old");
const std::string kNew = dummy_program("new");

// Holds one sandbox: the installed program, the updater's copy, the file server and an instruction
// that would succeed as it stands. Tests change a field or the server's reply and then call run.
class UpdaterTest : public StoreFixture {
  public:  // the cases' preparations reach in
    using StoreFixture::data_dir;
    void SetUp() override {
        StoreFixture::SetUp();
        server_ = std::make_unique<FakeMaker>(false);
        // Pins the clock, so each log line starts with [14:03:27] and whole logs can be compared.
        setenv("HARLUN_NOW", "2024-05-01 14:03:27", 1);
        prepare_sandbox();
    }
    // Rebuilds the state from scratch. Besides SetUp, the table of failures calls it before each
    // case, because a run deletes the updater's copy and leaves a state file and a log behind.
    void prepare_sandbox() {
        fs::remove_all(data_dir());
        fs::remove_all(home() / "tmp");
        temp_ = home() / "tmp" / "harlunai-update-abc";
        fs::create_directories(temp_);
        fs::permissions(temp_, fs::perms(0700), fs::perm_options::replace);
        // The updater removes its own executable after a run, so it is given a copy and the built
        // program stays in place.
        fs::copy_file(POS_UPDATER_PATH, temp_ / "harlunai_updater.exe");
        app_exe_ = home() / "app" / "App.exe";
        write_file(app_exe_, kOld, 0755);
        // The old marker must go before the new one is built. Assigning directly would construct
        // the new marker first and destroy the old one afterwards, and that destructor would unset
        // the HARLUN_TEST_MARKER just exported.
        marker_.reset();
        marker_ = std::make_unique<StartMarker>(home() / "marker");
        instruction_ = {};  // nothing of an earlier case's instruction stays
        instruction_.app_data_dir = data_dir().string();
        instruction_.app_exe_path = app_exe_.string();
        // The id of a process already gone, so the updater's wait for the program to exit ends
        // without delay.
        instruction_.app_pid = ended_pid();
        instruction_.backup_path = (data_dir() / "backups" / "pre.db").string();
        instruction_.download_url = server_->base_url() + "/files/App.exe";
        instruction_.expected_hash = sha256_hex(kNew);
        instruction_.previous_version = "3.0.2";
        instruction_.target_version = "3.1.0";
        // The hand-over's own state, before the updater runs.
        ASSERT_TRUE(platform::write_update_state(data_dir(), {"installing", "3.1.0", ""}));
    }
    void TearDown() override {
        marker_.reset();
        unsetenv("HARLUN_NOW");
        StoreFixture::TearDown();
    }
    void serve(const Json& reply) { server_->script("/files/App.exe", Json::array({reply})); }
    ProgramRun run(const std::string& instruction_text) {
        // The updater gets no arguments; it finds the instruction by this file name in the folder
        // of its own executable.
        write_file(temp_ / "harlunai_update_instruction.json", instruction_text, 0600);
        return run_program(temp_ / "harlunai_updater.exe", {});
    }
    ProgramRun run() { return run(platform::update_instruction_text(instruction_)); }
    std::string state() { return read_file(data_dir() / "update_state.json"); }
    std::string log() { return read_file(data_dir() / "update.log"); }
    std::string label() { return "pid " + std::to_string(instruction_.app_pid) + " (App.exe)"; }

    std::unique_ptr<FakeMaker> server_;
    std::unique_ptr<StartMarker> marker_;
    fs::path temp_, app_exe_;
    platform::UpdateInstruction instruction_;
};

// Follows a whole update: download, hash check, backup of the installed program, replacement,
// start of the new program and clean-up of the temporary folder.
TEST_F(UpdaterTest, ACompletedUpdateReplacesTheProgramKeepsABackupAndStartsTheNewOne) {
    serve({{"body", kNew}});
    // The expected hash is accepted with surrounding spaces and an upper-case prefix.
    instruction_.expected_hash = "  SHA256:" + sha256_hex(kNew) + " ";
    fs::create_directories(data_dir() / "backups");
    // Only the presence of this file matters here: it makes the log report the database backup as
    // found, where the failure cases, which lack it, get a warning.
    write_file(instruction_.backup_path, "db");
    auto r = run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(state(), R"({"error":"","status":"completed","target_version":"3.1.0"})");
    EXPECT_EQ(read_file(app_exe_), kNew);
    EXPECT_EQ(fs::status(app_exe_).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(read_file(data_dir() / "App-pre-3.0.2.exe.bak"), kOld);
    // The download must not remain under its own name once it has become the installed program.
    EXPECT_FALSE(fs::exists(data_dir() / "harlunai-update-3.1.0.exe"));
    EXPECT_FALSE(fs::exists(temp_));  // the updater's copy, its instruction and its folder
    EXPECT_EQ(marker_->read(), "new");
    std::string t = "[14:03:27] ";
    EXPECT_EQ(log(), t + "Update started: v3.0.2 -> v3.1.0\n" + t + "Waiting for " + label() +
                         " to exit...\n" + t + label() + " has exited\n" + t +
                         "Pre-update database backup found: " + instruction_.backup_path + "\n" +
                         t + "Replacing app exe: " + app_exe_.string() + " <- " +
                         (data_dir() / "harlunai-update-3.1.0.exe").string() + "\n" + t +
                         "Update completed successfully: v3.0.2 -> v3.1.0\n");
    EXPECT_NE(r.err.find("Update completed successfully"), std::string::npos);
}

// Each case breaks one thing in a fresh sandbox. Whatever the failure, the state must say failed,
// the exit code must be 1, the installed bytes must be unchanged and the old program must start
// again.
TEST_F(UpdaterTest, EachFailureIsRecordedAndTheInstalledProgramStartsAgain) {
    struct Case {
        const char* name;
        std::function<void(UpdaterTest&)> prepare;
        std::string error;      // the state's error
        std::string log_start;  // the failure's log line begins so
    };
    auto hex = sha256_hex(kNew);
    std::vector<Case> cases = {
        {"no expected hash",
         [](UpdaterTest& t) {
             t.serve({{"body", kNew}});
             // Blank text does not switch the check off: it trims to nothing, which matches no
             // hash, so the message shows "sha256:" with nothing after it.
             t.instruction_.expected_hash = "   ";
         },
         "Hash mismatch. Expected: sha256:, Got: sha256:" + hex, "Hash verification failed: "},
        {"wrong hash",
         [](UpdaterTest& t) {
             t.serve({{"body", kNew}});
             t.instruction_.expected_hash = "sha256:00";
         },
         "Hash mismatch. Expected: sha256:00, Got: sha256:" + hex, "Hash verification failed: "},
        {"not found",
         [](UpdaterTest& t) {
             t.serve({{"status", 404}, {"body", "nope"}});
         },
         "Download failed: HTTP download returned 404 Not Found", "Download failed: "},
        {"empty body",
         [](UpdaterTest& t) {
             t.serve({{"body", ""}});
         },
         "Download failed: Downloaded file is empty", "Download failed: "},
        {"other scheme",
         [](UpdaterTest& t) { t.instruction_.download_url = "ftp://127.0.0.1/App.exe"; },
         "Download failed: download_url must be http or https", "Download failed: "},
        {"plain http to another host",
         [](UpdaterTest& t) { t.instruction_.download_url = "http://dl.example/App.exe"; },
         "Download failed: download_url must be https (plain http only to a loopback host)",
         "Download failed: "},
        {"more bytes than the check announced",
         [](UpdaterTest& t) {
             t.serve({{"body", kNew}});
             // kNew is 52 bytes long, so an announced size of 51 is exceeded by a single byte.
             t.instruction_.expected_size = kNew.size() - 1;
         },
         "Download failed: 更新文件超过更新信息所述的大小（" + std::to_string(kNew.size() - 1) +
             " 字节）",
         "Download failed: 更新文件超过更新信息所述的大小"},
        {"no program of this platform",
         [](UpdaterTest& t) {
             const std::string page = "<html>maintenance</html>";
             t.serve({{"body", page}});
             // The hash fits the page, so the hash check cannot be what stops this case; the look
             // at the file's content has to.
             t.instruction_.expected_hash = sha256_hex(page);
         },
         "Download failed: Downloaded file is not a program", "Download failed: "},
        {"a folder where the download goes",
         [](UpdaterTest& t) {
             t.serve({{"body", kNew}});
             // write_file creates the parent folders, so the download's own path becomes a
             // directory that holds a file.
             write_file(t.data_dir() / "harlunai-update-3.1.0.exe" / "x", "");
         },
         "Download failed: Create download file failed: File exists", "Download failed: "},
        {"a folder where the backup goes",
         [](UpdaterTest& t) {
             t.serve({{"body", kNew}});
             // The same trick on the backup path; this failure comes after the download and the
             // hash check have passed.
             write_file(t.data_dir() / "App-pre-3.0.2.exe.bak" / "x", "");
         },
         "", "Replace failed: Backup current app exe failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare_sandbox();
        // Runs after the sandbox is rebuilt, so the case's changes land on the fresh defaults.
        c.prepare(*this);
        auto r = run();
        EXPECT_EQ(r.exit_code, 1);
        auto st = Json::parse(state());
        EXPECT_EQ(st["status"], "failed");
        // An empty error means that only the log line's beginning is compared, as in the backup
        // case.
        if (!c.error.empty()) {
            EXPECT_EQ(st["error"], c.error);
        }
        std::string lines = log();
        auto at = lines.find("[14:03:27] " + c.log_start);
        EXPECT_NE(at, std::string::npos) << lines;
        EXPECT_EQ(read_file(app_exe_), kOld);  // untouched
        // Asks for a regular file and not for mere existence, because one case puts a directory at
        // this path.
        EXPECT_FALSE(fs::is_regular_file(data_dir() / "harlunai-update-3.1.0.exe"));
        EXPECT_FALSE(fs::exists(temp_ / "harlunai_updater.exe"));
        // Shows that the installed program was really started again after the failure, not just
        // left on disk.
        EXPECT_EQ(marker_->read(), "old");
        EXPECT_NE(lines.find("WARNING: Pre-update database backup not found at"),
                  std::string::npos);
    }
}

// The cap of a download: the transfer stops past it and leaves no file behind.
TEST_F(UpdaterTest, ADownloadStopsPastItsCap) {
    // Calls the download function directly, without the updater program, so small caps can be
    // tried.
    serve({{"body", kNew}});
    fs::path target = data_dir() / "capped.exe";
    auto r = updater::download_update(server_->base_url() + "/files/App.exe", target, 16);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Write download file failed: the download exceeds 16 bytes");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(updater::kMaxUpdateBytes, 512ull * 1024 * 1024);
    // Within the cap the same answer is taken.
    serve({{"body", kNew}});
    // A cap equal to the size is enough: the limit is inclusive. On success the result is the hex
    // SHA-256 of the bytes.
    auto whole =
        updater::download_update(server_->base_url() + "/files/App.exe", target, kNew.size());
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(*whole, sha256_hex(kNew));
    // The announced size stops it the same way; the cap still holds above an announced size.
    struct Announced {
        std::uint64_t cap, announced;
        std::string error;  // empty: taken
    };
    // The 52 bytes of kNew run into whichever limit is lower, and the message names that one:
    // announced sizes of 51 and 1 stop it under the large cap, a cap of 16 stops it although 64
    // were announced, and an announced 52 fits exactly.
    std::vector<Announced> announced = {
        {updater::kMaxUpdateBytes, kNew.size() - 1,
         "更新文件超过更新信息所述的大小（" + std::to_string(kNew.size() - 1) + " 字节）"},
        {updater::kMaxUpdateBytes, 1, "更新文件超过更新信息所述的大小（1 字节）"},
        {16, 64, "Write download file failed: the download exceeds 16 bytes"},
        {updater::kMaxUpdateBytes, kNew.size(), ""},
    };
    for (const auto& a : announced) {
        SCOPED_TRACE(a.announced);
        serve({{"body", kNew}});
        auto got = updater::download_update(server_->base_url() + "/files/App.exe", target, a.cap,
                                            a.announced);
        if (a.error.empty()) {
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(*got, sha256_hex(kNew));
            EXPECT_EQ(read_file(target), kNew);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), a.error);
            EXPECT_FALSE(fs::exists(target));
        }
    }
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and the E of ELF is one.
    EXPECT_TRUE(
        updater::looks_like_program("\x7f"
                                    "ELF\x02\x01"));
    // The first bytes of a Windows program do not count as a program here.
    EXPECT_FALSE(updater::looks_like_program("MZ\x90"));
}

// Covers the failure that comes after the replacement, when the old program has to be put back
// before it can be started.
TEST_F(UpdaterTest, ANewProgramThatCannotStartIsRolledBack) {
    // A script of this platform whose interpreter is missing.
    std::string broken = "#!/nonexistent/interpreter\n";
    serve({{"body", broken}});
    // With a matching hash and a script's first line, the file passes the checks on the download,
    // so the failure comes only when the system tries to start it.
    instruction_.expected_hash = sha256_hex(broken);
    auto r = run();
    EXPECT_EQ(r.exit_code, 1);
    auto st = Json::parse(state());
    EXPECT_EQ(st["status"], "failed");
    EXPECT_TRUE(st["error"].get<std::string>().starts_with("Start new app exe failed: ")) << st;
    EXPECT_EQ(read_file(app_exe_), kOld);
    EXPECT_EQ(marker_->read(), "old");
}

// Without a valid instruction the updater does not know the data directory, so it can report only
// on standard error. The state from the hand-over stays "installing" and no log appears.
TEST_F(UpdaterTest, AnUnreadableOrUndecodableInstructionWritesNothing) {
    Json bad = Json::parse(platform::update_instruction_text(instruction_));
    // An otherwise valid instruction with the process id as text, to show that a wrong type is
    // refused and not converted.
    bad["app_pid"] = "4242";
    for (const std::string& text :
         {bad.dump(), std::string("{\"download_url\":\"x\"}"), std::string("not json")}) {
        auto r = run(text);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.err.starts_with("[update] Failed to parse instruction: ")) << r.err;
        // The instruction is removed even when it cannot be parsed, which is why the last run
        // below finds no file and fails at reading instead.
        EXPECT_FALSE(fs::exists(temp_ / "harlunai_update_instruction.json"));
        EXPECT_EQ(state(), R"({"error":"","status":"installing","target_version":"3.1.0"})");
        EXPECT_FALSE(fs::exists(data_dir() / "update.log"));
    }
    auto r = run_program(temp_ / "harlunai_updater.exe", {});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("[update] Failed to read instruction file: ")) << r.err;
    // With a limit of 0 the marker only looks at what is already there; nothing may have been
    // started by any of the runs.
    EXPECT_EQ(marker_->read(0), "");
}

// The wait with a short limit: a running process times out, a gone one returns at once.
TEST(UpdaterWait, TheWaitEndsWhenTheProgramIsGoneOrTheLimitPasses) {
    using namespace std::chrono;
    // The test's own process is sure to outlive the wait, so the limit of 120 ms has to end it.
    auto self = static_cast<std::uint32_t>(::getpid());
    EXPECT_FALSE(updater::wait_for_app_exit(self, "", milliseconds(120), milliseconds(20)));
    EXPECT_TRUE(updater::wait_for_app_exit(ended_pid(), "", milliseconds(120), milliseconds(20)));
    // By file name: this test binary runs; no program has this name.
    EXPECT_FALSE(
        updater::wait_for_app_exit(0, "maker_blackbox_tests", milliseconds(60), milliseconds(20)));
    // With id 0 the wait goes by file name, and a name that no process has counts as gone.
    EXPECT_TRUE(updater::wait_for_app_exit(0, "no-such-program.exe", milliseconds(60)));
    // With neither an id nor a name there is nothing to look for, so the wait does not claim that
    // the program has ended.
    EXPECT_FALSE(updater::wait_for_app_exit(0, "", milliseconds(60), milliseconds(20)));
    EXPECT_EQ(updater::process_label(42, "App.exe"), "pid 42 (App.exe)");
    EXPECT_EQ(updater::process_label(0, "App.exe"), "App.exe");
    // Works on bytes: the space and the slash give one underscore each, and é, two bytes in UTF-8,
    // gives two, so the text ends in three.
    EXPECT_EQ(updater::safe_file_part("3.1 beta/é"), "3.1_beta___");
    EXPECT_EQ(updater::program_stem("/x/App.exe"), "App");
    // A path that ends in a slash has no file name, so a fixed stem takes its place; the stem
    // begins the backup's name, as in App-pre-3.0.2.exe.bak.
    EXPECT_EQ(updater::program_stem("/x/"), "harlun-ai");
}

}  // namespace
}  // namespace pos::test
