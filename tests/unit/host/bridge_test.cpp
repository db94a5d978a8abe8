/*
 * Exercises the bridge between a web page's invoke messages and the program, with a fake window
 * system in place of the real one. Program commands go on to a dispatcher, most of them run one
 * after another on a command thread, while plugin commands for events, dialogs and files are
 * handled by the bridge after a check against the grants. Answers and events come back as jobs
 * posted to a queue, which the test drains on its own thread. A test therefore has to call run()
 * or run_until() before it looks at results that travel this way.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "headless_app.hpp"
#include "host/bridge.hpp"
#include "test_store.hpp"

namespace pos::host {
namespace {

namespace fs = std::filesystem;

// The window system of the tests: the "main loop" is a queue the test runs on its own thread.
class FakeWindow : public WindowSystem {
  public:
    // May be called from any thread; the notify wakes a test waiting in run() or run_until().
    void post(std::function<void()> fn) override {
        std::lock_guard lock(m_);
        queue_.push_back(std::move(fn));
        cv_.notify_all();
    }
    void deliver(std::int64_t handler, const std::string& message,
                 std::function<void(bool)> done) override {
        // Recorded even when page_alive is false: the message was sent, but done(false) reports
        // that the page did not take it.
        delivered.push_back({handler, Json::parse(message)});
        done(page_alive);
    }
    void open_dialog(const OpenOptions& o,
                     std::function<void(std::vector<fs::path>)> done) override {
        last_open = o;
        // Answers at once, without a user; an empty list stands for a cancelled dialog.
        done(chosen);
    }
    void save_dialog(const SaveOptions& o,
                     std::function<void(std::optional<fs::path>)> done) override {
        last_save = o;
        // A save dialog yields one path, so only the first chosen one is used.
        done(chosen.empty() ? std::nullopt : std::optional<fs::path>(chosen.front()));
    }
    void message_box(const MessageOptions& o, std::function<void()> done) override {
        last_message = o;
        done();
    }
    void confirm_box(const MessageOptions& o, std::function<void(bool)> done) override {
        last_message = o;
        done(confirm_answer);
    }
    // Runs what was posted; waits up to a time-out for the first job when asked to.
    void run(bool wait_for_one = false) {
        // On a time-out the loop below finds the queue empty and run() simply returns.
        std::unique_lock lock(m_);
        if (wait_for_one)
            cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !queue_.empty(); });
        while (!queue_.empty()) {
            // The job is taken out and the lock released before it runs, because a job may post
            // another one and post() takes the same mutex, which cannot be locked twice by one
            // thread. Jobs added meanwhile are run in the same loop.
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            fn();
            lock.lock();
        }
    }

    // Runs the main loop until done() holds (or a time-out passes without any job).
    void run_until(const std::function<bool()>& done) {
        // Drains what is already queued first, so a condition met by those jobs needs no wait.
        run();
        while (!done()) {
            {
                // The inner block gives the lock back before run() takes it again.
                std::unique_lock lock(m_);
                // Returns with the condition unmet after ten seconds without a job; callers check
                // the result themselves instead of hanging.
                if (!cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !queue_.empty(); }))
                    return;
            }
            run();
        }
    }

    // One event message handed to the page, with the page's callback number it was meant for.
    struct Delivery {
        std::int64_t handler;
        Json message;
    };
    std::vector<Delivery> delivered;
    // Set to false to play a page that disappears before its callback runs.
    bool page_alive = true;
    // The answer of the open and save dialogs; it stays in force until a test replaces it.
    std::vector<fs::path> chosen;
    bool confirm_answer = true;
    std::optional<OpenOptions> last_open;
    std::optional<SaveOptions> last_save;
    std::optional<MessageOptions> last_message;

  private:
    // Guards queue_, which is filled from other threads as well.
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
};

// The page address from which the granted plugin commands are accepted in these tests.
const std::string kPage = "harlun://localhost/";

class BridgeTest : public ::testing::Test {
  protected:
    // The bridge works on the window and app owned by this fixture. bridge_ is the last member, so
    // it is built after the others and destroyed before them.
    BridgeTest() : bridge_(window_, grants_, app_, config_dir_.path()) {}

    // One call; the reply as {"ok": value} or {"err": text}, after the main loop ran.
    Json call(const std::string& cmd, const Json& args = Json::object(),
              const std::string& page = kPage) {
        std::optional<dispatch::AnswerText> got;
        // The page's message is one JSON text holding cmd and args.
        bridge_.invoke("main", page, Json{{"cmd", cmd}, {"args", args}}.dump(),
                       [&](dispatch::AnswerText a) { got = std::move(a); });
        window_.run_until([&] { return got.has_value(); });
        // A plain string, unlike both normal replies, so a time-out shows up as a readable
        // mismatch.
        if (!got) return "no reply";
        return *got ? Json{{"ok", Json::parse(**got)}} : Json{{"err", got->error()}};
    }
    // Returns the listener id the bridge gave out, which is a different number from the page's
    // handler.
    std::int64_t listen(const std::string& event, std::int64_t handler) {
        return call("plugin:event|listen", {{"event", event}, {"handler", handler}})["ok"];
    }

    FakeWindow window_;
    GrantTable grants_ = GrantTable::build(false);
    harness::HeadlessApp app_;
    test::TempDir config_dir_;
    Bridge bridge_;
};

TEST_F(BridgeTest, ProgramCommandsGoToTheDispatcher) {
    EXPECT_EQ(call("get_customerz"), (Json{{"err", "Command get_customerz not found"}}));
    std::optional<dispatch::AnswerText> got;
    // A message that cannot be used is answered before invoke() returns; the main loop is not run
    // here.
    bridge_.invoke("main", kPage, "not json", [&](dispatch::AnswerText a) { got = a; });
    EXPECT_EQ(got->error(), "invalid invoke message");
    bridge_.invoke("main", kPage, R"({"args":{}})", [&](dispatch::AnswerText a) { got = a; });
    EXPECT_EQ(got->error(), "invalid invoke message");
}

// Wherever a command does its work, its answer must reach the page's callback on the main thread.
// One command answers in place, the other later from a thread of its own.
TEST_F(BridgeTest, AnswersResolveOnTheMainLoop) {
    std::thread::id main = std::this_thread::get_id();
    std::vector<dispatch::Call> calls;
    std::thread::id in_place_ran;
    std::thread worker;
    // This dispatcher replaces the program's own. The bridge is declared after the variables it
    // captures, so it is destroyed before they are.
    Bridge bridge(window_, grants_, app_, config_dir_.path(),
                  [&](dispatch::Call c, dispatch::Responder respond) {
                      calls.push_back(c);
                      if (c.name == "in_place") {
                          in_place_ran = std::this_thread::get_id();
                          respond(std::string(R"({"n":1})"));
                      } else {
                          // The responder is copied into the thread, since it is used after this
                          // function has returned.
                          worker = std::thread([respond] { respond(fail("offline")); });
                      }
                      // True says the command is known; its answer may still be on the way.
                      return true;
                  });
    std::optional<dispatch::AnswerText> in_place;
    std::thread::id in_place_thread;
    bridge.invoke("main", kPage, R"({"cmd":"in_place","args":{"perPage":5}})",
                  [&](dispatch::AnswerText a) {
                      in_place = a;
                      in_place_thread = std::this_thread::get_id();
                  });
    window_.run_until([&] { return in_place.has_value(); });
    ASSERT_TRUE(in_place);
    EXPECT_EQ(**in_place, R"({"n":1})");
    EXPECT_NE(in_place_ran, main);  // ran on the command thread
    EXPECT_EQ(in_place_thread, main);
    EXPECT_EQ(calls[0].args, (Json{{"perPage", 5}}));
    EXPECT_EQ(calls[0].app, &app_);

    std::optional<dispatch::AnswerText> task;
    std::thread::id task_thread;
    bridge.invoke("main", kPage, R"({"cmd":"sync_industry_configs"})", [&](dispatch::AnswerText a) {
        task = a;
        task_thread = std::this_thread::get_id();
    });
    // join() needs a thread that has started, so the dispatcher must already have been called for
    // the task when invoke() returned, without the main loop running. After the join the answer
    // has been given.
    worker.join();
    EXPECT_FALSE(task);  // answered on the pool, not yet handed to the page
    window_.run(true);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->error(), "offline");
    EXPECT_EQ(task_thread, main);
    // A message without args reaches the dispatcher as an empty object.
    EXPECT_EQ(calls[1].args, Json::object());
}

// The page relies on answers arriving in the order of its calls, including the answer to an
// unknown command in the middle.
TEST_F(BridgeTest, InPlaceAnswersKeepTheCallOrder) {
    std::set<std::thread::id> ran_on;
    Bridge bridge(window_, grants_, app_, config_dir_.path(),
                  [&](dispatch::Call c, dispatch::Responder respond) {
                      ran_on.insert(std::this_thread::get_id());
                      // Returning false without responding makes the bridge write the not-found
                      // answer itself.
                      if (c.name == "missing") return false;
                      respond(dump_compact(Json(c.args->at("i"))));
                      return true;
                  });
    std::vector<Json> answers;
    const int n = 40;
    // All forty calls are made before the main loop runs, so they really queue up. Number 7 is the
    // unknown one and must keep its place between 6 and 8.
    for (int i = 0; i < n; ++i) {
        std::string cmd = i == 7 ? "missing" : "step";
        bridge.invoke("main", kPage, Json{{"cmd", cmd}, {"args", {{"i", i}}}}.dump(),
                      [&answers](dispatch::AnswerText a) {
                          answers.push_back(a ? Json::parse(*a) : Json(a.error()));
                      });
    }
    window_.run_until([&] { return answers.size() == n; });
    ASSERT_EQ(answers.size(), std::size_t(n));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(answers[i], i == 7 ? Json("Command missing not found") : Json(i));
    // A single thread runs them all, which is what keeps the order, and it is not the main one.
    EXPECT_EQ(ran_on.size(), 1u);
    EXPECT_FALSE(ran_on.count(std::this_thread::get_id()));
}

// While an in-place command blocks, the page's host calls, events and tasks are still
// answered; the next in-place call waits its turn.
TEST_F(BridgeTest, TheWindowKeepsAnsweringWhileACommandBlocks) {
    std::mutex m;
    std::condition_variable cv;
    bool started = false, release = false;
    Bridge bridge(window_, grants_, app_, config_dir_.path(),
                  [&](dispatch::Call c, dispatch::Responder respond) {
                      if (c.name == "block") {
                          std::unique_lock lock(m);
                          started = true;
                          cv.notify_all();
                          // Waiting on the flag rather than on the signal alone means a release
                          // that comes early is not missed.
                          cv.wait(lock, [&] { return release; });
                      }
                      respond(dump_compact(Json(c.name)));
                      return true;
                  });
    std::vector<std::string> order;
    auto invoke = [&](const std::string& cmd, const Json& args = Json::object()) {
        // Notes the command name when its answer arrives, so the vector shows the order of the
        // answers, not of the calls.
        bridge.invoke(
            "main", kPage, Json{{"cmd", cmd}, {"args", args}}.dump(),
            [&order, cmd](dispatch::AnswerText a) { order.push_back(cmd + (a ? "" : " failed")); });
    };
    invoke("block");
    {
        std::unique_lock lock(m);
        // Only once the command is inside the dispatcher is the command thread known to be busy;
        // without this wait the calls below might be answered before it blocks.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return started; }));
    }
    invoke("quick");
    invoke("plugin:event|listen", {{"event", "tick"}, {"handler", 3}});
    // Emitted before the main loop has run again, so the listen call must already have registered
    // its handler.
    bridge.emit("tick", {{"n", 1}});
    invoke("sync_industry_configs");  // a task
    // Waits for the two answers and the event; block and quick cannot be among them while release
    // is false.
    window_.run_until([&] { return order.size() == 2 && window_.delivered.size() == 1; });
    EXPECT_EQ(order, (std::vector<std::string>{"plugin:event|listen", "sync_industry_configs"}));
    ASSERT_EQ(window_.delivered.size(), 1u);
    EXPECT_EQ(window_.delivered[0].message["payload"], (Json{{"n", 1}}));
    {
        std::lock_guard lock(m);
        release = true;
        cv.notify_all();
    }
    window_.run_until([&] { return order.size() == 4; });
    // quick was called before the listener and the task but comes last, as it had to wait behind
    // block.
    EXPECT_EQ(order, (std::vector<std::string>{"plugin:event|listen", "sync_industry_configs",
                                               "block", "quick"}));
}

// Without a grant for both the command and the page address, a plugin command is refused before it
// does anything.
TEST_F(BridgeTest, HostCommandsAreCheckedAgainstTheGrants) {
    EXPECT_EQ(call("plugin:fs|write_file", {{"path", "/tmp/x"}}),
              (Json{{"err", "Command plugin:fs|write_file not allowed by ACL"}}));
    // The same command is accepted from kPage in other tests, so only the page address makes the
    // difference.
    EXPECT_EQ(
        call("plugin:event|listen", {{"event", "x"}, {"handler", 1}}, "http://127.0.0.1:5000/"),
        (Json{{"err", "Command plugin:event|listen not allowed by ACL"}}));
    // The refused listen left no listener behind.
    EXPECT_EQ(bridge_.listener_count(), 0u);
}

TEST_F(BridgeTest, EventsReachTheListenersOfTheirName) {
    auto a = listen("update-download-progress", 7);
    auto b = listen("other", 8);
    EXPECT_NE(a, b);
    bridge_.emit("update-download-progress", {{"percent", 50}});
    // Events may be emitted from any thread; the join makes sure this one is sent before the loop
    // runs.
    std::thread([&] { bridge_.emit("update-download-progress", {{"percent", 60}}); }).join();
    window_.run(true);
    ASSERT_EQ(window_.delivered.size(), 2u);
    EXPECT_EQ(window_.delivered[0].handler, 7);
    // The id in the message is the listener's, so the page can tell its listeners apart. The
    // listener on the other name got nothing: two emits, two deliveries.
    EXPECT_EQ(
        window_.delivered[0].message,
        (Json{{"event", "update-download-progress"}, {"id", a}, {"payload", {{"percent", 50}}}}));
    EXPECT_EQ(window_.delivered[1].message["payload"]["percent"], 60);

    EXPECT_EQ(
        call("plugin:event|unlisten", {{"event", "update-download-progress"}, {"eventId", a}}),
        (Json{{"ok", nullptr}}));
    bridge_.emit("update-download-progress", {{"percent", 70}});
    window_.run();
    EXPECT_EQ(window_.delivered.size(), 2u);  // no listener: dropped, not kept
    // A listener that comes later does not receive the 70 per cent event; only emit_held() keeps
    // events.
    listen("update-download-progress", 9);
    window_.run();
    EXPECT_EQ(window_.delivered.size(), 2u);

    EXPECT_EQ(
        call("plugin:event|listen", {{"event", "x"}})["err"],
        "invalid args `handler` for command `listen`: command listen missing required key handler");
}

// A held event is kept until a page has really taken it, and its callback runs once at that point,
// not when the event is sent.
TEST_F(BridgeTest, AHeldEventWaitsForItsFirstListenerAndCountsOnlyOnceRun) {
    int delivered = 0;
    bridge_.emit_held("update-failed", {{"error", "x"}}, [&] { ++delivered; });
    window_.run();
    // A listener for another event name does not release it.
    listen("update-completed", 1);
    EXPECT_TRUE(window_.delivered.empty());

    // The page goes away before its callback runs: the event is held again.
    window_.page_alive = false;
    listen("update-failed", 2);
    // The delivery was attempted and so recorded, but done(false) keeps the count at 0.
    ASSERT_EQ(window_.delivered.size(), 1u);
    EXPECT_EQ(delivered, 0);

    bridge_.page_reset();  // a new document: the old listeners are gone
    EXPECT_EQ(bridge_.listener_count(), 0u);
    window_.page_alive = true;
    // The event is sent again to the first listener of the new page, carrying that listener's id.
    auto id = listen("update-failed", 3);
    ASSERT_EQ(window_.delivered.size(), 2u);
    EXPECT_EQ(window_.delivered[1].handler, 3);
    EXPECT_EQ(window_.delivered[1].message,
              (Json{{"event", "update-failed"}, {"id", id}, {"payload", {{"error", "x"}}}}));
    EXPECT_EQ(delivered, 1);

    listen("update-failed", 4);  // delivered once only
    EXPECT_EQ(window_.delivered.size(), 2u);
    EXPECT_EQ(delivered, 1);

    // With listeners present, a held event goes out at once to all of them, counted once.
    bridge_.emit_held("update-failed", {{"error", "y"}}, [&] { ++delivered; });
    window_.run();
    EXPECT_EQ(window_.delivered.size(), 4u);
    EXPECT_EQ(delivered, 2);
}

TEST_F(BridgeTest, DialogsAnswerPathsOrNull) {
    // Nothing is chosen yet, which counts as cancelled and gives null. The options come nested
    // under "options" here and directly in the calls below; both forms are accepted.
    EXPECT_EQ(call("plugin:dialog|open",
                   {{"options", {{"directory", true}, {"title", "选择备份保存位置"}}}}),
              (Json{{"ok", nullptr}}));
    EXPECT_TRUE(window_.last_open->directory);
    EXPECT_EQ(window_.last_open->title, "选择备份保存位置");

    window_.chosen = {"/tmp/a.csv", "/tmp/b.csv"};
    EXPECT_EQ(call("plugin:dialog|open",
                   {{"multiple", true}, {"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}}}}),
              (Json{{"ok", {"/tmp/a.csv", "/tmp/b.csv"}}}));
    EXPECT_EQ(window_.last_open->filters.at(0).extensions, std::vector<std::string>{"csv"});
    // Without "multiple" the answer is a single path, not a list, even though two are chosen.
    EXPECT_EQ(call("plugin:dialog|open", Json::object()), (Json{{"ok", "/tmp/a.csv"}}));
    EXPECT_EQ(call("plugin:dialog|save", {{"defaultPath", "report.csv"}}),
              (Json{{"ok", "/tmp/a.csv"}}));
    EXPECT_EQ(window_.last_save->default_path, "report.csv");
    EXPECT_EQ(call("plugin:dialog|message", {{"message", "完成"}, {"kind", "warning"}}),
              (Json{{"ok", nullptr}}));
    EXPECT_EQ(window_.last_message->kind, "warning");
    window_.confirm_answer = false;
    EXPECT_EQ(call("plugin:dialog|confirm", {{"message", "删除?"}}), (Json{{"ok", false}}));
    EXPECT_EQ(call("plugin:dialog|message", Json::object())["err"],
              "invalid args `message` for command `message`: command message missing required key "
              "message");
    // Reading "err" from a successful reply would give null, so this checks that a wrong type is
    // refused without fixing the wording.
    EXPECT_NE(call("plugin:dialog|open", {{"directory", "yes"}})["err"], nullptr);
}

// Reading starts out limited to the config folder; each path picked in a dialog widens it by that
// file or folder only.
TEST_F(BridgeTest, FileReadsOnlyInTheConfigFolderAndWhatTheUserChose) {
    test::TempDir elsewhere;
    auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p) << text; };
    write(config_dir_.path() / "note.txt", "配置");
    write(elsewhere.path() / "chosen.txt", "chosen");
    write(elsewhere.path() / "other.txt", "other");
    fs::create_directories(elsewhere.path() / "dir");
    write(elsewhere.path() / "dir" / "in.txt", "inside");
    // Bytes that can never occur in valid UTF-8.
    write(config_dir_.path() / "bad.txt", "\xFF\xFE");

    auto read = [&](const fs::path& p) {
        return call("plugin:fs|read_text_file", {{"path", p.string()}});
    };
    EXPECT_EQ(read(config_dir_.path() / "note.txt"), (Json{{"ok", "配置"}}));
    EXPECT_EQ(read(elsewhere.path() / "chosen.txt")["err"],
              "forbidden path: " + (elsewhere.path() / "chosen.txt").string());
    // The path begins inside the config folder but climbs out through "..", so comparing its
    // beginning is not enough. Only the first 15 characters of the error are compared, which is
    // the length of the expected text.
    EXPECT_EQ(read(config_dir_.path() / ".." / fs::path(elsewhere.path()).filename() /
                   "chosen.txt")["err"]
                  .get<std::string>()
                  .substr(0, 15),
              "forbidden path:");
    // A relative path is refused even though a file of that name exists in the config folder.
    EXPECT_EQ(call("plugin:fs|read_text_file", {{"path", "note.txt"}})["err"],
              "forbidden path: note.txt");
    EXPECT_EQ(read(config_dir_.path() / "bad.txt")["err"], "stream did not contain valid UTF-8");

    // Choosing one file opens that file, not its neighbour in the same folder.
    window_.chosen = {elsewhere.path() / "chosen.txt"};
    call("plugin:dialog|open", Json::object());
    EXPECT_EQ(read(elsewhere.path() / "chosen.txt"), (Json{{"ok", "chosen"}}));
    EXPECT_NE(read(elsewhere.path() / "other.txt")["err"], nullptr);

    // Choosing a folder opens the files in it, but a path that leaves it again through ".." is
    // still refused.
    window_.chosen = {elsewhere.path() / "dir"};
    call("plugin:dialog|open", {{"directory", true}});
    EXPECT_EQ(read(elsewhere.path() / "dir" / "in.txt"), (Json{{"ok", "inside"}}));
    EXPECT_NE(read(elsewhere.path() / "dir" / ".." / "other.txt")["err"], nullptr);
}

}  // namespace
}  // namespace pos::host
