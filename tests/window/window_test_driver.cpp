// The real-window test: starts the desktop program (with the test page built in) under Xvfb
// with a fresh HOME holding a failed update's state, and checks what the page saw: the host's
// page interface, the policy, a real command through the bridge (the same answer as the
// harness gives), the refusal of an ungranted host command, the update event that was emitted
// before the page listened, and a reload at a deep path. Leaves a snapshot for people.
//   window-test-driver PROGRAM HARNESS ARTIFACT_DIR
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

int failures = 0;

void check(bool ok, const std::string& what, const json& seen = nullptr) {
    std::cout << (ok ? "[  OK  ] " : "[FAILED] ") << what;
    if (!ok && !seen.is_null()) std::cout << "  (saw " << seen.dump() << ")";
    std::cout << "\n";
    if (!ok) ++failures;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string run_capture(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: window-test-driver PROGRAM HARNESS ARTIFACT_DIR\n";
        return 2;
    }
    fs::path program = argv[1], harness = argv[2], artifacts = argv[3];
    char tmpl[] = "/tmp/harlun-window-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    fs::path home = tmpl;
    fs::path data = home / ".harlun-pos";
    fs::create_directories(data);
    fs::create_directories(artifacts);
    std::ofstream(data / "update_state.json")
        << R"({"status":"failed","target_version":"3.1.0","error":"sha256 mismatch"})";

    fs::path result = home / "result.json", snapshot = artifacts / "window.png";
    fs::remove(snapshot);
    setenv("HOME", home.c_str(), 1);
    for (const char* v : {"USERPROFILE", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv(v);
    setenv("HARLUN_WINDOW_TEST_RESULT", result.c_str(), 1);
    setenv("HARLUN_WINDOW_TEST_SNAPSHOT", snapshot.c_str(), 1);
    // The program closes itself once the page reports; the time-out only bounds a hang.
    std::string cmd = "timeout 120 xvfb-run -a -s '-screen 0 1600x1000x24' " +
                      quote(program.string()) + " >" + quote((home / "stdout").string()) + " 2>" +
                      quote((home / "stderr").string());
    int status = std::system(cmd.c_str());
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::string err = slurp(home / "stderr");
    check(code == 0, "the program ran and closed itself", code);
    if (code != 0) std::cout << "--- stderr ---\n" << err << "\n";

    json r = json::parse(slurp(result), nullptr, false);
    check(r.is_object() && !r.contains("failure"), "the page reported", r);
    if (!r.is_object()) r = json::object();
    check(r.value("hostPresent", false), "the page interface is on the page");
    check(r.value("inlineHashed", false), "an inline script of the document runs by its hash");
    check(!r.value("evalAllowed", true), "string evaluation is refused by the policy");
    check(!r.value("injectedRan", true), "a script without a hash is refused by the policy");
    check(r.value("localStorage", "") == "kept", "local storage works on the built-in origin");

    json ev = r.value("event", json::object());
    check(ev.value("event", "") == "update-failed", "the held update event reached the listener",
          ev);
    check(ev.value("id", json()) == r.value("listenId", json()),
          "the event carries the listener id", ev);
    json payload = ev.value("payload", json::object());
    check(payload.value("error", "") == "sha256 mismatch", "the event carries the updater's error",
          payload);
    check(payload.value("log_path", "") == (data / "update.log").string(),
          "the event carries the log path", payload);
    check(!fs::exists(data / "update_state.json"), "the state file is gone after delivery");
    check(err.find("Update failed: sha256 mismatch\n") != std::string::npos,
          "the update line on standard error", err);

    // The same calls through the harness on the same data directory answer the same.
    auto harness_answer = [&](const std::string& name) {
        return json::parse(
            run_capture(quote(harness.string()) + " call " + name + " '{}' 2>/dev/null"), nullptr,
            false);
    };
    json expected = harness_answer("get_appointments");
    check(expected.contains("ok") && r.value("command", json()) == expected,
          "a real command answers through the bridge as through the dispatcher",
          r.value("command", json()));
    json bad_args = harness_answer("get_appointment");
    check(bad_args.contains("err") && r.value("badArgs", json()) == bad_args,
          "a command's argument error reaches the page as its text", r.value("badArgs", json()));
    check(r.value("unknown", json()) == json{{"err", "Command no_such_command not found"}},
          "an unknown command is refused", r.value("unknown", json()));
    check(r.value("denied", json()) ==
              json{{"err", "Command plugin:fs|write_file not allowed by ACL"}},
          "an ungranted host command is refused", r.value("denied", json()));
    check(r.value("badListen", json()).value("err", "").find("handler") != std::string::npos,
          "listen without a handler is refused", r.value("badListen", json()));
    check(r.value("unlisten", json()) == json{{"ok", nullptr}}, "unlisten answers null",
          r.value("unlisten", json()));

    check(r.value("deepPath", "") == "/customer/42", "a load at a deep path shows the page",
          r.value("deepPath", json()));
    check(r.value("deepHost", false), "the page interface is there after the reload");
    check(r.value("deepCommand", json()) == r.value("command", json()),
          "commands still answer after the reload");

    check(fs::exists(home / ".config" / "com.harlunai.app" / "harlunai.db"),
          "the SQL plug-in's database exists");
    check(fs::exists(data / "harlunai.db"), "the store database exists");
    check(fs::exists(snapshot) && fs::file_size(snapshot) > 0,
          "a snapshot was saved to " + snapshot.string());

    std::error_code ec;
    fs::remove_all(home, ec);
    std::cout << (failures ? failures : 0) << " failed\n";
    return failures ? 1 : 0;
}
