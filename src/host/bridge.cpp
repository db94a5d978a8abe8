/*
 * Turns a page's JSON call into one reply and carries program events back to the page's listeners.
 * invoke() reads the call and picks the route: names starting with "plugin:" pass the grant table
 * and run in run_host_command(), the others go to the dispatcher through run_program_command().
 * The listener table, the held events and the chosen paths have no lock, so code that touches them
 * has to run on the main loop; on_main() and WindowSystem::post() bring it there. A held event
 * moves between held_ and send_held() until a page callback has run.
 */
#include "host/bridge.hpp"

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "core/decode.hpp"
#include "core/text.hpp"
#include "platform/files.hpp"

namespace pos::host {
namespace fs = std::filesystem;

namespace {

// Reads key of an argument object with the dispatcher's texts, for host command `command`.
template <class T>
Result<T> arg(const Json& args, std::string_view key, std::string_view command) {
    // The temporary Call exists only to reuse the dispatcher's reader and its error texts. The
    // whole argument value is copied for each key read.
    dispatch::Call c;
    c.name = std::string(command);
    c.args = args;
    return dispatch::read_arg<T>(c, key);
}

// The dialog options: top-level keys, or the same keys inside "options".
const Json& options_of(const Json& args) {
    // An "options" that is not an object is ignored: {"options": null, "title": "x"} still gives
    // the title x. When it is an object, the top-level keys no longer count. The result refers
    // into args, which must outlive it.
    if (args.is_object()) {
        auto it = args.find("options");
        if (it != args.end() && it->is_object()) return *it;
    }
    return args;
}

// Absent or null filters give an empty list. One bad filter fails the whole read, so no partial
// list gets out.
Result<std::vector<DialogFilter>> read_filters(const Json& o, std::string_view command) {
    std::vector<DialogFilter> out;
    auto raw = POS_TRY(arg<std::optional<Json>>(o, "filters", command));
    if (!raw || raw->is_null()) return out;
    if (!raw->is_array())
        return fail(
            dispatch::invalid_args("filters", command, "invalid type: expected a sequence"));
    for (const auto& f : *raw) {
        DialogFilter df;
        df.name = POS_TRY(arg<std::string>(f, "name", command));
        df.extensions = POS_TRY(arg<std::vector<std::string>>(f, "extensions", command));
        out.push_back(std::move(df));
    }
    return out;
}

// The result may hold bytes that are not UTF-8, so it has to go through compact() on its way to
// the page.
std::string path_text(const fs::path& p) {
    return p.string();
}

// A file name need not be UTF-8: such bytes become U+FFFD rather than failing the answer.
std::string compact(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// The keys are read in turn and the first bad one ends the read, so the page sees one error even
// if several keys are wrong.
Result<OpenOptions> read_open_options(const Json& args) {
    const Json& o = options_of(args);
    OpenOptions r;
    r.directory = POS_TRY(arg<std::optional<bool>>(o, "directory", "open")).value_or(false);
    r.multiple = POS_TRY(arg<std::optional<bool>>(o, "multiple", "open")).value_or(false);
    r.title = POS_TRY(arg<std::optional<std::string>>(o, "title", "open")).value_or("");
    r.default_path =
        POS_TRY(arg<std::optional<std::string>>(o, "defaultPath", "open")).value_or("");
    r.filters = POS_TRY(read_filters(o, "open"));
    return r;
}

Result<SaveOptions> read_save_options(const Json& args) {
    const Json& o = options_of(args);
    SaveOptions r;
    r.title = POS_TRY(arg<std::optional<std::string>>(o, "title", "save")).value_or("");
    r.default_path =
        POS_TRY(arg<std::optional<std::string>>(o, "defaultPath", "save")).value_or("");
    r.filters = POS_TRY(read_filters(o, "save"));
    return r;
}

// Only the top-level keys are read here; "options" is not unwrapped as it is for open and save.
// kind is passed on as given.
Result<MessageOptions> read_message_options(const Json& args, std::string_view command) {
    MessageOptions r;
    r.message = POS_TRY(arg<std::string>(args, "message", command));
    r.title = POS_TRY(arg<std::optional<std::string>>(args, "title", command)).value_or("");
    r.kind = POS_TRY(arg<std::optional<std::string>>(args, "kind", command)).value_or("info");
    return r;
}

Result<InvokeMessage> read_invoke_message(std::string_view message) {
    auto parsed = parse_json(message);
    // The order matters: contains() needs an object to be meaningful, and the non-const [] would
    // insert a null for a missing key.
    if (!parsed || !parsed->is_object() || !parsed->contains("cmd") ||
        !(*parsed)["cmd"].is_string())
        return fail("invalid invoke message");
    InvokeMessage m;
    m.cmd = (*parsed)["cmd"].get<std::string>();
    // Moved, not copied: a deeply nested value costs no recursion here.
    auto args = parsed->find("args");
    // Only an absent key becomes {}; an explicit "args": null stays null.
    m.args = args != parsed->end() ? std::move(*args) : Json::object();
    return m;
}

// A good answer is already JSON and is pasted in unchanged: the text null gives {"ok":null}. An
// error is plain text, so it goes through Json to be quoted and escaped.
std::string answer_envelope(const dispatch::AnswerText& a) {
    if (a) return "{\"ok\":" + *a + "}";
    return Json{{"err", a.error()}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The constructing thread counts as the main loop's in on_main(); built elsewhere, the bridge
// would let that thread touch the listener table directly. ws, grants and app are kept as
// references and must outlive the bridge.
Bridge::Bridge(WindowSystem& ws, const GrantTable& grants, AppHandle& app, fs::path config_dir,
               Dispatch dispatch)
    : ws_(ws),
      grants_(grants),
      app_(app),
      config_dir_(std::move(config_dir)),
      dispatch_(std::move(dispatch)),
      main_thread_(std::this_thread::get_id()) {}

// On the main loop fn has finished when this returns; from another thread it has only been queued,
// so fn must own what it uses.
void Bridge::on_main(std::function<void()> fn) {
    if (std::this_thread::get_id() == main_thread_)
        fn();
    else
        ws_.post(std::move(fn));
}

void Bridge::invoke(std::string_view window_label, std::string_view page_url,
                    std::string_view message, std::function<void(dispatch::AnswerText)> reply) {
    auto read = read_invoke_message(message);
    if (!read) {
        reply(fail(read.error()));
        return;
    }
    std::string cmd = std::move(read->cmd);
    Json args = std::move(read->args);
    // The grant check comes before any host command runs, and a refusal is answered at once.
    if (starts_with(cmd, "plugin:")) {
        if (auto admitted = grants_.admit(cmd, window_label, page_url); !admitted) {
            reply(fail(admitted.error()));
            return;
        }
        run_host_command(cmd, args, std::move(reply));
        return;
    }
    run_program_command(std::move(cmd), std::move(args), std::move(reply));
}

void Bridge::run_program_command(std::string name, Json args,
                                 std::function<void(dispatch::AnswerText)> reply) {
    dispatch::Call call;
    call.name = name;
    call.args = std::move(args);
    call.app = &app_;
    // Answered from the command thread or a pool thread: the reply goes through the main loop.
    auto respond = [this, reply = std::move(reply)](dispatch::AnswerText a) {
        ws_.post([reply, a = std::move(a)]() mutable { reply(std::move(a)); });
    };
    auto run = [this, call = std::move(call), respond = std::move(respond)]() mutable {
        // The name is copied first because call is moved into dispatch_, and the not-found text
        // still needs it. respond is passed as a copy, so it can still answer when dispatch_
        // returns false.
        std::string name = call.name;
        if (!dispatch_(std::move(call), respond)) respond(fail(dispatch::not_found(name)));
    };
    // A task only needs posting; everything else (unknown names too, to keep the answers in
    // call order) waits its turn on the command thread.
    const dispatch::Entry* entry = dispatch::registry().find(name);
    // Tasks skip the queue, so a task sent after a slow in-place command can answer before it.
    if (entry && entry->runs == dispatch::Runs::task)
        run();
    else
        command_thread_.post(std::move(run));
}

// Replies are called directly here, not posted, so this has to run on the main loop. Event and
// file commands answer before returning; dialogs answer from their callbacks, which may outlive
// key and args and therefore capture copies of what they need.
void Bridge::run_host_command(const std::string& key, const Json& args,
                              std::function<void(dispatch::AnswerText)> reply) {
    if (key == "plugin:event|listen") return reply(listen(args));
    if (key == "plugin:event|unlisten") return reply(unlisten(args));
    if (key == "plugin:fs|read_text_file") return reply(read_text_file(args));
    if (key == "plugin:dialog|open") {
        auto o = read_open_options(args);
        if (!o) return reply(fail(o.error()));
        bool multiple = o->multiple, directory = o->directory;
        ws_.open_dialog(*o, [this, reply, multiple, directory](std::vector<fs::path> chosen) {
            // Recorded before the reply, so the page can read a path as soon as it learns of it. A
            // folder opens everything below it to readable(), a file only itself.
            for (const auto& p : chosen) (directory ? chosen_dirs_ : chosen_files_).push_back(p);
            // Cancelling gives null even with multiple set, not an empty array. With multiple, a
            // single choice is still an array: ["/a/b.txt"] rather than "/a/b.txt".
            if (chosen.empty()) return reply(std::string("null"));
            Json out;
            if (multiple) {
                out = Json::array();
                for (const auto& p : chosen) out.push_back(path_text(p));
            } else {
                out = path_text(chosen.front());
            }
            reply(compact(out));
        });
        return;
    }
    if (key == "plugin:dialog|save") {
        auto o = read_save_options(args);
        if (!o) return reply(fail(o.error()));
        // Unlike in open, the chosen path is only reported; it does not join the paths that
        // readable() accepts.
        ws_.save_dialog(*o, [reply](std::optional<fs::path> p) {
            reply(p ? compact(Json(path_text(*p))) : std::string("null"));
        });
        return;
    }
    if (key == "plugin:dialog|message") {
        auto o = read_message_options(args, "message");
        if (!o) return reply(fail(o.error()));
        ws_.message_box(*o, [reply] { reply(std::string("null")); });
        return;
    }
    if (key == "plugin:dialog|confirm") {
        auto o = read_message_options(args, "confirm");
        if (!o) return reply(fail(o.error()));
        ws_.confirm_box(*o, [reply](bool yes) { reply(std::string(yes ? "true" : "false")); });
        return;
    }
    // A key that the grant table admits but no branch above handles gets the same text as a
    // refused one.
    reply(fail(not_allowed(key)));
}

dispatch::AnswerText Bridge::listen(const Json& args) {
    auto event = POS_TRY(arg<std::string>(args, "event", "listen"));
    auto handler = POS_TRY(arg<std::int64_t>(args, "handler", "listen"));
    if (event.empty()) return fail(dispatch::invalid_args("event", "listen", "empty event name"));
    // Ids are not reused, not even after page_reset(), so a late flush for an old id cannot reach
    // a newer listener.
    std::int64_t id = next_listener_++;
    listeners_[id] = Listener{event, handler};
    // Held events go out after this call has answered the page.
    ws_.post([this, id] { flush_held(id); });
    return std::to_string(id);
}

dispatch::AnswerText Bridge::unlisten(const Json& args) {
    (void)POS_TRY(arg<std::string>(args, "event", "unlisten"));
    auto id = POS_TRY(arg<std::int64_t>(args, "eventId", "unlisten"));
    // The id alone selects the listener; an unknown id removes nothing and still answers null.
    listeners_.erase(id);
    return std::string("null");
}

// p must already be canonical, as read_text_file() makes it, because it is compared with canonical
// roots name by name.
bool Bridge::readable(const fs::path& p) const {
    auto inside = [](const fs::path& root, const fs::path& child) {
        std::error_code ec;
        fs::path r = fs::weakly_canonical(root, ec);
        if (ec) return false;
        // With the root /u/cfg, /u/cfg/a.txt gives "a.txt" and is inside; /u/cfg2/a.txt gives
        // "../cfg2/a.txt" and is not, though the texts share a prefix.
        auto rel = child.lexically_relative(r);
        return !rel.empty() && *rel.begin() != "..";
    };
    if (inside(config_dir_, p)) return true;
    for (const auto& d : chosen_dirs_)
        if (inside(d, p)) return true;
    for (const auto& f : chosen_files_) {
        std::error_code ec;
        if (fs::weakly_canonical(f, ec) == p && !ec) return true;
    }
    return false;
}

dispatch::AnswerText Bridge::read_text_file(const Json& args) {
    auto path = POS_TRY(arg<std::string>(args, "path", "read_text_file"));
    fs::path p(path);
    if (!p.is_absolute()) return fail("forbidden path: " + path);
    std::error_code ec;
    // Links and ".." are resolved before the check, and the resolved path is the one opened:
    // /u/cfg/../x is judged as /u/x. A missing file is no error yet, so inside a readable folder
    // it fails at the open below.
    fs::path real = fs::weakly_canonical(p, ec);
    if (ec || !readable(real)) return fail("forbidden path: " + path);
    auto read = platform::read_file_bytes(real);
    if (!read) return fail(fmt::format("failed to open file at path: {}", path));
    std::string text = std::move(*read);
    // Checked here because compact() would otherwise replace the bad bytes and hand the page
    // altered content without an error.
    if (!valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return compact(Json(text));
}

void Bridge::deliver_to(std::int64_t listener_id, const Listener& l, const Json& payload,
                        std::function<void(bool)> done) {
    Json message = {{"event", l.event}, {"id", listener_id}, {"payload", payload}};
    ws_.deliver(l.handler, message.dump(-1, ' ', true, Json::error_handler_t::replace),
                std::move(done));
}

void Bridge::emit(std::string event, Json payload) {
    // Listeners are matched when this runs on the main loop, not when emit() is called, so one
    // registered in between still gets the event.
    on_main([this, event = std::move(event), payload = std::move(payload)] {
        for (const auto& [id, l] : listeners_)
            if (l.event == event) deliver_to(id, l, payload, [](bool) {});
    });
}

void Bridge::emit_held(std::string event, Json payload, std::function<void()> delivered) {
    on_main([this, event = std::move(event), payload = std::move(payload),
             delivered = std::move(delivered)]() mutable {
        // Shared, because the callback of each delivery needs the item and may have to put it back
        // into held_.
        auto item = std::make_shared<Held>(Held{event, std::move(payload), std::move(delivered)});
        std::vector<std::int64_t> targets;
        for (const auto& [id, l] : listeners_)
            if (l.event == event) targets.push_back(id);
        if (targets.empty())
            held_.push_back(std::move(*item));
        else
            send_held(item, targets);
    });
}

void Bridge::send_held(const std::shared_ptr<Held>& item,
                       const std::vector<std::int64_t>& targets) {
    // pending counts deliveries without a result yet and starts at the full number, so an
    // immediate callback cannot bring it to zero early. With two listeners, false then true gives
    // 1, then 0 with ran set: delivered() runs once and nothing is held again. Two times false
    // puts the item back.
    struct State {
        std::size_t pending;
        bool ran = false;
    };
    auto state = std::make_shared<State>(State{targets.size()});
    for (auto id : targets) {
        deliver_to(id, listeners_.at(id), item->payload, [this, item, state](bool ran) {
            if (ran && !state->ran) {
                // Set before delivered() runs, so further successful deliveries do not call it
                // again.
                state->ran = true;
                if (item->delivered) item->delivered();
            }
            // The page went away before any callback ran: hold it for the next listener.
            if (--state->pending == 0 && !state->ran) held_.push_front(*item);
        });
    }
}

void Bridge::flush_held(std::int64_t listener_id) {
    auto it = listeners_.find(listener_id);
    // The listener can be gone by the time this posted call runs; its events then stay in held_.
    if (it == listeners_.end()) return;
    const std::string event = it->second.event;
    // Due events leave the queue before the first is sent: a failed delivery pushes into held_,
    // which would invalidate the iterators of this loop.
    std::vector<std::shared_ptr<Held>> due;
    for (auto h = held_.begin(); h != held_.end();) {
        if (h->event == event) {
            due.push_back(std::make_shared<Held>(std::move(*h)));
            h = held_.erase(h);
        } else {
            ++h;
        }
    }
    for (const auto& item : due) send_held(item, {listener_id});
}

// held_ is kept, so waiting events go to the next document once it listens.
void Bridge::page_reset() {
    listeners_.clear();
}

}  // namespace pos::host
