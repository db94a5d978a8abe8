/*
 * Drives report_update_outcome and the state reader against an update_state.json written into a
 * fresh temporary directory. A Report gathers both console streams and the events handed to the
 * callback, so a case can compare the printed line, the event name and the payload of one run. The
 * callback stores the delivered function instead of calling it, which lets a test look at the file
 * before and after the acknowledgement. A second run on the same directory then shows that an
 * outcome is told once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/update_state.hpp"
#include "test_store.hpp"

namespace pos::app {
namespace {

namespace fs = std::filesystem;

// One call of the event callback. delivered is kept uncalled because calling it is what removes
// the state file; the expected values in the case table leave it empty, as it is not compared.
struct Emitted {
    std::string event;
    Json payload;
    std::function<void()> delivered;
};

struct Report {
    std::vector<Emitted> events;
    std::string out, err;
};

// Both captures end before the report is returned, so the text of a failing expectation in the
// caller cannot end up in out or err.
Report report(const fs::path& dir) {
    Report r;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    report_update_outcome(dir, [&](std::string_view e, const Json& p, std::function<void()> d) {
        r.events.push_back({std::string(e), p, std::move(d)});
    });
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

// A target_version of 310 is a number, not a text, and gives the same empty version as a missing
// key. With status "installing" the file's own error is dropped in favour of a fixed text.
TEST(UpdateState, EachStatusGivesItsLineAndEvent) {
    struct Case {
        std::string file;
        std::string out, err;
        // Must be set in each row: the loop dereferences it without a test.
        std::optional<Emitted> event;  // payload without log_path; log_path checked apart
    } cases[] = {
        {R"({"status":"completed","target_version":"3.1.0"})",
         "Update completed successfully to v3.1.0\n", "",
         Emitted{"update-completed", {{"version", "3.1.0"}}, {}}},
        {R"({"status":"completed"})", "Update completed successfully to v\n", "",
         Emitted{"update-completed", {{"version", ""}}, {}}},
        {R"({"status":"completed","target_version":310,"extra":true})",
         "Update completed successfully to v\n", "",
         Emitted{"update-completed", {{"version", ""}}, {}}},
        {R"({"error":"sha256 mismatch: expected ab, got cd","status":"failed","target_version":"3.1.0"})",
         "", "Update failed: sha256 mismatch: expected ab, got cd\n",
         Emitted{"update-failed", {{"error", "sha256 mismatch: expected ab, got cd"}}, {}}},
        {R"({"status":"failed"})", "", "Update failed: \n",
         Emitted{"update-failed", {{"error", ""}}, {}}},
        {R"({"status":"installing","error":"ignored","target_version":"3.1.0"})", "",
         "WARNING: Previous update did not complete. Attempting recovery...\n",
         Emitted{"update-failed", {{"error", "上次更新未完成，update.exe可能中途崩溃"}}, {}}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // The stream is a temporary, closed and flushed at the end of this statement, so the
        // reporter finds the whole text.
        std::ofstream(dir.path() / "update_state.json") << c.file;
        auto r = report(dir.path());
        EXPECT_EQ(r.out, c.out) << c.file;
        EXPECT_EQ(r.err, c.err) << c.file;
        // ASSERT rather than EXPECT, since the lines below index events[0].
        ASSERT_EQ(r.events.size(), 1u) << c.file;
        EXPECT_EQ(r.events[0].event, c.event->event);
        Json payload = r.events[0].payload;
        // The path differs with each temporary directory, so it is checked here and taken out
        // before the payload is compared as a whole.
        if (c.event->event == "update-failed") {
            EXPECT_EQ(payload["log_path"], (dir.path() / "update.log").string());
            payload.erase("log_path");
        }
        EXPECT_EQ(payload, c.event->payload) << c.file;
        // The state stays until the page has the event, then goes.
        EXPECT_TRUE(fs::exists(dir.path() / "update_state.json")) << c.file;
        r.events[0].delivered();
        EXPECT_FALSE(fs::exists(dir.path() / "update_state.json")) << c.file;
        EXPECT_TRUE(report(dir.path()).events.empty()) << "reported twice: " << c.file;
    }
}

// A JSON object with a text status is used up even when the status is unknown, and with no event
// it goes during the report itself. Anything else stays on disk untouched.
TEST(UpdateState, UnusableFilesReportNothing) {
    struct Case {
        std::optional<std::string> file;
        bool removed;
    } cases[] = {
        {std::nullopt, false},                // no file
        {R"({"status":"Completed"})", true},  // another text: read, nothing said
        {R"({"status":"done","error":"x"})", true},
        {R"({"status":1})", false},  // not a text status: left for the next start
        {R"({"target_version":"3.1.0"})", false},
        {R"(["completed"])", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        fs::path file = dir.path() / "update_state.json";
        // nullopt creates no file, unlike the "" row, which creates an empty one.
        if (c.file) std::ofstream(file) << *c.file;
        auto r = report(dir.path());
        EXPECT_TRUE(r.events.empty()) << c.file.value_or("(none)");
        EXPECT_EQ(r.out + r.err, "") << c.file.value_or("(none)");
        // With no file both sides are false; otherwise the file must survive exactly when removed
        // is false.
        EXPECT_EQ(fs::exists(file), c.file.has_value() && !c.removed) << c.file.value_or("(none)");
        EXPECT_FALSE(fs::exists(dir.path() / "update.log"));
    }
}

TEST(UpdateState, TheReaderTakesMembersByName) {
    test::TempDir dir;
    std::ofstream(dir.path() / "update_state.json")
        << R"({"target_version":"3.2.0","error":"e","status":"failed","other":[1]})";
    auto s = read_update_state(dir.path());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, "failed");
    EXPECT_EQ(s->target_version, "3.2.0");
    EXPECT_EQ(s->error, "e");
    // Reading leaves the file in place; removing it is a separate call.
    EXPECT_TRUE(fs::exists(dir.path() / "update_state.json"));
    remove_update_state(dir.path());
    remove_update_state(dir.path());  // already gone: ignored
    EXPECT_FALSE(read_update_state(dir.path()));
}

}  // namespace
}  // namespace pos::app
