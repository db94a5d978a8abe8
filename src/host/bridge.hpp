// The page bridge of the desktop window, apart from the web view itself: program commands go to
// the dispatcher, host commands are checked against the grants and answered by the event,
// dialog and file plug-ins. In-place commands run one at a time, in call order, on the
// bridge's command thread, so the main loop only paints, takes input and runs dialogs; task
// commands go straight to the task pool. Every answer reaches the page through the main loop.
// Events reach the page through registered listeners; a held event waits until its first
// listener exists.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "host/grants.hpp"

namespace pos::host {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct OpenOptions {
    bool directory = false;
    bool multiple = false;
    std::string title;
    std::string default_path;
    std::vector<DialogFilter> filters;
};

struct SaveOptions {
    std::string title;
    std::string default_path;
    std::vector<DialogFilter> filters;
};

struct MessageOptions {
    std::string message;
    std::string title;
    std::string kind;  // "info", "warning", "error"
};

// What the bridge needs of the window system. Every method but post is called on the main loop.
class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    // Runs fn on the main loop; callable from any thread.
    virtual void post(std::function<void()> fn) = 0;
    // Hands message (JSON) to the page's callback; done(true) once the page ran it.
    virtual void deliver(std::int64_t handler, const std::string& message,
                         std::function<void(bool)> done) = 0;
    // Chosen paths; empty when cancelled.
    virtual void open_dialog(const OpenOptions& o,
                             std::function<void(std::vector<std::filesystem::path>)> done) = 0;
    virtual void save_dialog(const SaveOptions& o,
                             std::function<void(std::optional<std::filesystem::path>)> done) = 0;
    virtual void message_box(const MessageOptions& o, std::function<void()> done) = 0;
    virtual void confirm_box(const MessageOptions& o, std::function<void(bool)> done) = 0;
};

// One message of the page, {"cmd": name, "args": value}: the name and the argument value ({}
// when absent). Anything else, unreadable JSON included, is "invalid invoke message".
struct InvokeMessage {
    std::string cmd;
    Json args;
};
Result<InvokeMessage> read_invoke_message(std::string_view message);
// The page's envelope of an answer: {"ok": value} or {"err": text}; bytes of the text that are
// not UTF-8 become U+FFFD, so that any failure can be answered.
std::string answer_envelope(const dispatch::AnswerText& a);

// Runs a call in place on the calling thread or posts it as a task (dispatch_command's
// contract); false for an unknown name. Tests hand in their own.
using Dispatch = std::function<bool(dispatch::Call, dispatch::Responder)>;

class Bridge {
  public:
    // Created on the main loop's thread. `app` is handed to every program command.
    Bridge(WindowSystem& ws, const GrantTable& grants, AppHandle& app,
           std::filesystem::path config_dir, Dispatch dispatch = dispatch::dispatch_command);

    // Runs the in-place commands already sent, then ends the command thread.
    ~Bridge() = default;

    // One call of the page: message is the JSON text {"cmd": name, "args": {...}}. The reply
    // (the answer's JSON text or the error text) is given on the main loop, exactly once.
    void invoke(std::string_view window_label, std::string_view page_url, std::string_view message,
                std::function<void(dispatch::AnswerText)> reply);

    // Sends an event to the page's current listeners of it; dropped when none. Any thread.
    void emit(std::string event, Json payload);
    // Holds the event until a listener of it exists, then delivers it once; delivered() runs on
    // the main loop after the page's callback ran. Any thread.
    void emit_held(std::string event, Json payload, std::function<void()> delivered);

    // The page's document changed: its callbacks are gone, so are its listeners.
    void page_reset();

    std::size_t listener_count() const { return listeners_.size(); }

  private:
    struct Listener {
        std::string event;
        std::int64_t handler;
    };
    struct Held {
        std::string event;
        Json payload;
        std::function<void()> delivered;
    };

    void on_main(std::function<void()> fn);
    void run_program_command(std::string name, Json args,
                             std::function<void(dispatch::AnswerText)> reply);
    void run_host_command(const std::string& key, const Json& args,
                          std::function<void(dispatch::AnswerText)> reply);
    dispatch::AnswerText listen(const Json& args);
    dispatch::AnswerText unlisten(const Json& args);
    dispatch::AnswerText read_text_file(const Json& args);
    void deliver_to(std::int64_t listener_id, const Listener& l, const Json& payload,
                    std::function<void(bool)> done);
    void flush_held(std::int64_t listener_id);
    void send_held(const std::shared_ptr<Held>& item, const std::vector<std::int64_t>& targets);
    bool readable(const std::filesystem::path& p) const;

    WindowSystem& ws_;
    const GrantTable& grants_;
    AppHandle& app_;
    std::filesystem::path config_dir_;
    Dispatch dispatch_;
    std::thread::id main_thread_;
    std::int64_t next_listener_ = 1;
    std::map<std::int64_t, Listener> listeners_;
    std::deque<Held> held_;
    // Files and folders the user chose through a dialog in this run: readable by the page.
    std::vector<std::filesystem::path> chosen_files_, chosen_dirs_;
    // Last, so that it ends first: its jobs use the members above.
    dispatch::TaskPool command_thread_{1};
};

// Argument readers of the dialog plug-in (the options may also come wrapped in "options").
Result<OpenOptions> read_open_options(const Json& args);
Result<SaveOptions> read_save_options(const Json& args);
Result<MessageOptions> read_message_options(const Json& args, std::string_view command);

}  // namespace pos::host
