// pos-harness: runs the real database set-up and dispatcher without a window, for tests and
// benchmarks. Never shipped.
//   pos-harness call NAME 'JSON'     one answer line {"ok":...} or {"err":"..."}
//   pos-harness lines                one {"cmd":...,"args":...} per input line, one answer each
//   pos-harness serve --port N --web DIR [--shim FILE] [--lan]   loopback server for browser
//                                    tests; --lan also starts the LAN service on 127.0.0.1 (a
//                                    free port, the same web folder and data directory) and
//                                    prints "lan port N"
//   pos-harness records              the TypeScript shapes of the records, as
//                                    ui/src/shell/records.gen.ts holds them
//   pos-harness commands             the typed map of the desktop's commands, as
//                                    ui/src/shell/commands.gen.ts holds it
//   pos-harness permissions          the keys each LAN name needs, grouped by key, as
//                                    tests/blackbox/lan/permissions.txt holds them
//   pos-harness info                 what the browser suites take from the program itself:
//                                    {"admin_initial_password":...,"content_policy":...}
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "commands/backup/backup.hpp"
#include "core/json.hpp"
#include "db/init.hpp"
#include "db/store.hpp"
#include "dispatch/dispatcher.hpp"
#include "harness.hpp"
#include "headless_app.hpp"
#include "host/bridge.hpp"
#include "host/web_files.hpp"
#include "lan/idempotency.hpp"
#include "lan/server.hpp"
#include "platform/config.hpp"
#include "security/password.hpp"

namespace pos::harness {

// The configured initial administrator password and the policy the window sends with its
// entry document (from the built-in web-file table).
std::string info_line() {
    auto entry = host::serve(host::builtin_web_files(), "/index.html");
    Json j = {{"admin_initial_password", config::admin_initial_password()},
              {"content_policy", entry && entry->csp ? *entry->csp : std::string()}};
    return j.dump();
}

std::string run_call(AppHandle& app, std::string name, Json args) {
    dispatch::Call call;
    call.name = std::move(name);
    call.app = &app;
    call.args = std::move(args);
    return host::answer_envelope(dispatch::dispatch_blocking(std::move(call)));
}

// {"cmd": "harness_once", "args": {"key", "command", "args"}}: the command run once for the
// key, on this thread, as the LAN service runs a device's keyed write (lan/idempotency.hpp):
// the crash tests kill it between the command's writes and its kept answer. The answer line is
// the command's envelope, or the one kept for the key. `keys` are the in-flight claims of the
// harness's run, as a service keeps its own.
std::string run_once_call(AppHandle& app, lan::RequestKeys& keys, const Json& args) {
    auto text = [](const Json& v, const char* k) {
        return v.contains(k) && v[k].is_string() ? v[k].get<std::string>() : std::string();
    };
    dispatch::Call call;
    call.name = text(args, "command");
    call.app = &app;
    call.args = args.contains("args") ? args["args"] : Json::object();
    const dispatch::Entry* entry = dispatch::registry().find(call.name);
    auto conn = db::get_connection();
    if (!entry || !conn) return host::answer_envelope(fail("harness: no command or store"));
    auto reply =
        lan::run_once(keys, *conn, "harness", text(args, "key"), call.name, call.args->dump(), [&] {
            dispatch::Answer a = entry->run(call);
            bool done = a.has_value();
            lan::HttpReply r;
            r.body = host::answer_envelope(a ? dispatch::AnswerText(a->dump())
                                             : dispatch::AnswerText(fail(a.error())));
            return lan::OnceReply{std::move(r), done};
        });
    return reply.body;
}

// `call NAME JSON`: the argument text read as the window's bridge reads a message's value; the
// answer line is the window's envelope, so any input, invalid UTF-8 included, gets one.
std::string run_call_text(AppHandle& app, std::string name, std::string_view args_text) {
    auto parsed = parse_json(args_text);
    if (!parsed)
        return host::answer_envelope(fail("harness: bad JSON arguments: " + parsed.error()));
    return run_call(app, std::move(name), std::move(*parsed));
}

// The store's start checks as the window runs them (a restore and a new blank store run them
// again: commands::backup::set_store_start); `backups` counts the backups of a missing store.
Status start_store(const db::BackupCounter& backups) {
    // The set-up prints its diagnostic lines on standard output; here standard output carries
    // the answers, so those lines go to standard error for the time of the set-up.
    std::fflush(stdout);
    int saved = ::dup(STDOUT_FILENO);
    if (saved >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
    auto r = db::init_db(security::hash_password, backups);
    std::fflush(stdout);
    if (saved >= 0) {
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
    if (!r) return r;
    // The window runs this check beside its first commands; here it ends before the first one,
    // so that what a test sends meets the store as the check found it. The benchmarks time
    // a command alone with HARLUN_START_CHECK=off.
    const bool check = config::env_or("START_CHECK", "on") != "off";
    if (auto checked = check ? db::check_store_integrity() : ok(); !checked) {
        std::fprintf(stderr, "Database integrity check: %s\n", checked.error().c_str());
        return ok();
    }
    // The program's own statistics step, so that what runs here plans as a store does.
    if (auto conn = db::get_connection()) {
        if (auto s = db::refresh_statistics(*conn); !s)
            std::fprintf(stderr, "Failed to refresh planner statistics: %s\n", s.error().c_str());
    }
    return ok();
}

void prepare_store() {
    commands::backup::set_store_start([] { return start_store({}); });
    if (auto r = start_store(&commands::backup::count_backups_without_store); !r) {
        std::fprintf(stderr, "Database initialization error: %s\n", r.error().c_str());
        return;
    }
    if (db::store_refusal()) return;
    commands::backup::remove_unfinished_files_at_start();
}

// A command asked the application to end (the update hand-over): the answer is out, the
// process ends with the code.
void exit_if_asked(const HeadlessApp& app) {
    if (auto code = app.requested_exit()) {
        std::cout.flush();
        std::fflush(nullptr);
        std::_Exit(*code);
    }
}

}  // namespace pos::harness

int main(int argc, char** argv) {
    using namespace pos::harness;
    std::ios::sync_with_stdio(false);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: pos-harness call NAME JSON | lines | info | records | commands | "
                     "permissions | serve --port N "
                     "--web DIR [--shim "
                     "FILE]\n");
        return 2;
    }
    std::string mode = argv[1];
    // The generated files: each written whole to stdout, or why it cannot be.
    if (mode == "records" || mode == "commands" || mode == "permissions") {
        auto text = mode == "records"    ? records_ts()
                    : mode == "commands" ? commands_ts()
                                         : permissions_table();
        if (!text) {
            std::fprintf(stderr, "%s\n", text.error().c_str());
            return 1;
        }
        std::cout << *text;
        return 0;
    }
    if (mode == "info") {
        std::cout << info_line() << "\n";
        return 0;
    }
    HeadlessApp app;
    if (mode == "call") {
        if (argc < 3) return 2;
        prepare_store();
        std::cout << run_call_text(app, argv[2], argc > 3 ? argv[3] : "{}") << "\n";
        exit_if_asked(app);
        return 0;
    }
    if (mode == "lines") {
        prepare_store();
        pos::lan::RequestKeys keys;
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.empty()) continue;
            auto message = pos::host::read_invoke_message(line);
            if (!message) {
                std::cout << pos::host::answer_envelope(
                                 pos::fail("harness: expected {\"cmd\":...,\"args\":...}"))
                          << std::endl;
                continue;
            }
            if (message->cmd == "harness_once")
                std::cout << run_once_call(app, keys, message->args) << std::endl;
            else
                std::cout << run_call(app, std::move(message->cmd), std::move(message->args))
                          << std::endl;
            exit_if_asked(app);
        }
        return 0;
    }
    if (mode == "serve") {
        ServeOptions opt;
        bool lan = false;
        for (int i = 2; i < argc; ++i) {
            std::string k = argv[i];
            if (k == "--lan") {
                lan = true;
                continue;
            }
            if (i + 1 >= argc) break;
            if (k == "--port")
                opt.port = std::stoi(argv[i + 1]);
            else if (k == "--web")
                opt.web_dir = argv[i + 1];
            else if (k == "--shim")
                opt.shim_file = argv[i + 1];
            ++i;
        }
        prepare_store();
        std::unique_ptr<pos::lan::LanServer> lan_server;
        if (lan) {
            // Its start-up lines go to standard error: standard output carries the ports.
            std::fflush(stdout);
            int saved = ::dup(STDOUT_FILENO);
            if (saved >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
            // Every device of a test speaks from 127.0.0.1: one address may take every place.
            auto started = pos::lan::LanServer::start(app, {.address = "127.0.0.1",
                                                            .port = 0,
                                                            .web_dir = opt.web_dir,
                                                            .max_connections_per_peer = 256});
            std::fflush(stdout);
            if (saved >= 0) {
                ::dup2(saved, STDOUT_FILENO);
                ::close(saved);
            }
            if (!started) {
                std::fprintf(stderr, "pos-harness: LAN service: %s\n", started.error().c_str());
                return 1;
            }
            lan_server = std::move(*started);
            std::printf("lan port %u\n", static_cast<unsigned>(lan_server->port()));
            std::fflush(stdout);
        }
        return serve(app, opt);
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
