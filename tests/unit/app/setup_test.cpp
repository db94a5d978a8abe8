/*
 * Runs setup_application against a fake desktop and small service tasks, then checks what it
 * printed, left on disk, handed to the window and started on threads. The tasks report their name,
 * handle and thread id into one Seen object, reached through a global pointer that the fixture
 * sets before a test body and clears after it. A test fills its service table, calls
 * setup_application, waits for the expected number of reports and only then reads the records. The
 * last test checks the order of the real service table.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "app/services.hpp"
#include "app/setup.hpp"
#include "test_store.hpp"

namespace pos::app {
namespace {

namespace fs = std::filesystem;

// The window side of the set-up step: held events are recorded, delivered on request.
class FakeDesktop : public host::DesktopApp {
  public:
    void emit(std::string_view, const Json&) override {}
    SaveChoice save_dialog(const std::string&, const std::string&,
                           const std::vector<FileFilter>&) override {
        return {};
    }
    fs::path app_config_dir() override { return {}; }
    // Keeps the callback instead of calling it, so a test decides when the event counts as
    // delivered and can look at the disk before and after.
    void emit_held(std::string_view event, const Json& payload,
                   std::function<void()> delivered) override {
        held.push_back({std::string(event), payload, std::move(delivered)});
    }
    void save_snapshot(const fs::path&, std::function<void(Status)> done) override { done(ok()); }
    void quit() override {}
    void exit_application(int) override {}

    struct Held {
        std::string event;
        Json payload;
        std::function<void()> delivered;
    };
    std::vector<Held> held;
};

// What the service tasks of a test saw, shared with their threads.
struct Seen {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> started;
    std::vector<AppHandle*> handles;
    std::vector<std::thread::id> threads;
    // A task stays on its thread until this many have reported, so that no two tasks can
    // report from one thread id (an ended thread's id may be given to the next thread).
    std::size_t together = 0;
    // Waiting releases the mutex, so the other tasks can report meanwhile. With together at 3 the
    // first two block here and the third one's notify wakes them; with 0 the condition already
    // holds and nobody waits. The ten seconds keep a task that never starts from blocking the rest
    // for good.
    void add(const std::string& name, AppHandle& app) {
        std::unique_lock lock(m);
        started.push_back(name);
        handles.push_back(&app);
        threads.push_back(std::this_thread::get_id());
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return started.size() >= together; });
    }
    // False means that fewer than n tasks reported within ten seconds; with n at 0 it returns true
    // at once.
    bool wait_for(std::size_t n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return started.size() >= n; });
    }
};
// The tasks are plain functions that receive only the handle, so they find the record of the
// running test through this pointer.
Seen* seen = nullptr;

void lan_task(AppHandle& app) {
    seen->add("API server", app);
}
// Reports before it throws, so the failing task still counts towards the expected number.
void mdns_task(AppHandle& app) {
    seen->add("mDNS", app);
    throw std::runtime_error("no daemon");
}
void sync_task(AppHandle& app) {
    seen->add("industry sync", app);
}
Status updater_fails(AppHandle&) {
    return fail("磁盘已满");
}

class SetupTest : public test::EmptyStoreFixture {
  protected:
    void SetUp() override {
        EmptyStoreFixture::SetUp();
        seen = &seen_;
    }
    void TearDown() override {
        // The detached tasks above end at once; wait until each has reported.
        seen_.wait_for(expected_threads_);
        // Cleared only after the wait, because a task that had yet to report would go through a
        // null pointer.
        seen = nullptr;
        EmptyStoreFixture::TearDown();
    }
    Seen seen_;
    // Each test sets this to the number of non-null tasks in its table; left at 0, TearDown does
    // not wait.
    std::size_t expected_threads_ = 0;
};

TEST_F(SetupTest, RunsEveryStepInOrderAndStartsTheServicesWithTheHandle) {
    // The stream below does not create missing directories, so the folder has to exist first.
    fs::create_directories(data_dir());
    std::ofstream(data_dir() / "update_state.json")
        << R"({"status":"completed","target_version":"3.1.0"})";
    StartupServices services{
        &updater_fails,
        {{{"API server", &lan_task}, {"mDNS", &mdns_task}, {"industry sync", &sync_task}}}};
    expected_threads_ = 3;
    // Must be set before the tasks start, since they read it while reporting.
    seen_.together = 3;
    FakeDesktop app;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    setup_application(app, services);
    ASSERT_TRUE(seen_.wait_for(3));
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_NE(err.find("Failed to prepare update.exe: 磁盘已满\n"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(db_file()));  // the store database was set up
    EXPECT_NE(out.find("Update completed successfully to v3.1.0\n"), std::string::npos) << out;
    ASSERT_EQ(app.held.size(), 1u);
    EXPECT_EQ(app.held[0].event, "update-completed");
    EXPECT_EQ(app.held[0].payload, (Json{{"version", "3.1.0"}}));
    EXPECT_TRUE(fs::exists(data_dir() / "update_state.json"));
    // The state file outlives setup_application and goes away only through this callback.
    app.held[0].delivered();
    EXPECT_FALSE(fs::exists(data_dir() / "update_state.json"));

    std::lock_guard lock(seen_.m);
    // Threads may report in any order, so names are compared without order, yet a service started
    // twice would still show.
    std::multiset<std::string> names(seen_.started.begin(), seen_.started.end());
    EXPECT_EQ(names, (std::multiset<std::string>{"API server", "mDNS", "industry sync"}));
    for (auto* h : seen_.handles) EXPECT_EQ(h, &app);
    std::set<std::thread::id> threads(seen_.threads.begin(), seen_.threads.end());
    // Equal ids would collapse in the set, so three entries mean three different threads.
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(SetupTest, EmptySlotsStartNothingAndAFailingTaskEndsOnlyItsThread) {
    StartupServices services{
        nullptr, {{{"API server", nullptr}, {"mDNS", &mdns_task}, {"industry sync", &sync_task}}}};
    expected_threads_ = 2;
    FakeDesktop app;
    setup_application(app, services);
    // The task that throws ends its own thread; the one after it still starts.
    ASSERT_TRUE(seen_.wait_for(2));
    // No update_state.json was written here, so there is no finished update to announce.
    EXPECT_TRUE(app.held.empty());
    std::lock_guard lock(seen_.m);
    EXPECT_EQ(seen_.started.size(), 2u);
}

TEST(StartupServices, TheSlotsAreTheServicesInOrder) {
    const auto& s = startup_services();
    EXPECT_EQ(s.threads[0].service, "API server");
    EXPECT_EQ(s.threads[1].service, "mDNS");
    EXPECT_EQ(s.threads[2].service, "industry sync");
    EXPECT_EQ(s.threads[3].service, "summaries");
}

}  // namespace
}  // namespace pos::app
