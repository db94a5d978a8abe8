// The real-window test: starts the desktop program (with the test page built in) under Xvfb
// with a fresh HOME holding a failed update's state, and checks what the page saw: the host's
// page interface, the policy, a real command through the bridge (the same answer as the
// harness gives), the refusal of an ungranted host command, the update event that was emitted
// before the page listened, a reload at a deep path, and in the snapshot that a colour emoji
// and Chinese characters are drawn as glyphs, not as missing-glyph boxes. Leaves the snapshot
// for people.
//   window-test-driver PROGRAM HARNESS ARTIFACT_DIR
//   window-test-driver --starts PROGRAM [--web-build]   the shipped program itself comes up and
//       sets up; with its web build built in, the page receives the update event
//   window-test-driver --icon PROGRAM RGBA   the program's window shows the built-in 16 x 16
//       icon (RGBA holds its bytes) to the window manager
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <cairo.h>
#include <nlohmann/json.hpp>

extern char** environ;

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

// What a rectangle of the snapshot holds: how many pixels are clearly coloured (the channels far
// apart, as in a colour emoji and never in a black or grey box outline) and which are dark.
struct Region {
    int w = 0, h = 0;
    int coloured = 0;
    std::vector<bool> dark;  // row by row
    int dark_count() const { return static_cast<int>(std::count(dark.begin(), dark.end(), true)); }
};

Region read_region(cairo_surface_t* png, const json& box, double scale) {
    Region r;
    int x0 = static_cast<int>(box.value("x", 0) * scale),
        y0 = static_cast<int>(box.value("y", 0) * scale);
    r.w = static_cast<int>(box.value("w", 0) * scale);
    r.h = static_cast<int>(box.value("h", 0) * scale);
    int width = cairo_image_surface_get_width(png), height = cairo_image_surface_get_height(png);
    int stride = cairo_image_surface_get_stride(png);
    const unsigned char* data = cairo_image_surface_get_data(png);
    if (r.w <= 0 || r.h <= 0 || x0 < 0 || y0 < 0 || x0 + r.w > width || y0 + r.h > height || !data)
        return Region{};
    r.dark.assign(static_cast<size_t>(r.w) * r.h, false);
    for (int y = 0; y < r.h; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y0 + y) * stride);
        for (int x = 0; x < r.w; ++x) {
            uint32_t px = row[x0 + x];
            int red = (px >> 16) & 0xff, green = (px >> 8) & 0xff, blue = px & 0xff;
            int hi = std::max({red, green, blue}), lo = std::min({red, green, blue});
            if (hi - lo > 80) ++r.coloured;
            if ((red * 3 + green * 6 + blue) / 10 < 128)
                r.dark[static_cast<size_t>(y) * r.w + x] = true;
        }
    }
    return r;
}

// The glyph checks on the saved snapshot: the emoji in colour, and two different Chinese
// characters drawn as two different shapes (missing-glyph boxes would be the same).
void check_glyphs(const fs::path& snapshot, const json& glyphs) {
    cairo_surface_t* png = cairo_image_surface_create_from_png(snapshot.c_str());
    bool readable = cairo_surface_status(png) == CAIRO_STATUS_SUCCESS;
    check(readable, "the snapshot can be read");
    if (readable) {
        cairo_surface_flush(png);
        double scale = glyphs.value("scale", 1.0);
        Region emoji = read_region(png, glyphs.value("emoji", json::object()), scale);
        Region han1 = read_region(png, glyphs.value("han1", json::object()), scale);
        Region han2 = read_region(png, glyphs.value("han2", json::object()), scale);
        int emoji_area = emoji.w * emoji.h;
        check(emoji_area > 0 && emoji.coloured * 10 > emoji_area,
              "the emoji is drawn in colour (at least a tenth of its box)",
              json{{"coloured", emoji.coloured}, {"area", emoji_area}});
        int w = std::min(han1.w, han2.w), h = std::min(han1.h, han2.h);
        int differ = 0, inked = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool a = han1.dark[static_cast<size_t>(y) * han1.w + x];
                bool b = han2.dark[static_cast<size_t>(y) * han2.w + x];
                differ += a != b;
                inked += a || b;
            }
        check(han1.dark_count() > 0 && han2.dark_count() > 0 && differ * 5 > inked,
              "two Chinese characters are drawn as their own glyphs",
              json{{"differ", differ}, {"inked", inked}});
    }
    cairo_surface_destroy(png);
}

std::string make_home() {
    char tmpl[] = "/tmp/harlun-window-XXXXXX";
    if (!mkdtemp(tmpl)) return "";
    return tmpl;
}

void use_home(const fs::path& home) {
    setenv("HOME", home.c_str(), 1);
    for (const char* v : {"USERPROFILE", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv(v);
    // The program's LAN service listens on loopback only while it is under test.
    setenv("HARLUN_LAN_ADDRESS", "127.0.0.1", 1);
    // The start-up catalogue download goes to a closed loopback port, never outside.
    setenv("HARLUN_MAKER_SERVICE_URL", "http://127.0.0.1:1", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost,::1", 1);
}

// Starts the shipped program (it runs until its window closes), reads its standard output until
// the set-up step has written its lines or a time-out passes, then ends it.
// Waits until the file is gone (its folder watched for deletions), at most the time-out.
bool wait_until_removed(const fs::path& file, std::chrono::seconds timeout) {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return false;
    inotify_add_watch(fd, file.parent_path().c_str(), IN_DELETE | IN_MOVED_FROM);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool gone = !fs::exists(file);
    while (!gone) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[4096];
        while (read(fd, buf, sizeof buf) > 0) {
        }
        gone = !fs::exists(file);
    }
    close(fd);
    return gone;
}

int program_starts(const fs::path& program, bool web_build) {
    fs::path home = make_home();
    if (home.empty()) return 2;
    fs::path data = home / ".harlun-pos";
    fs::create_directories(data);
    std::ofstream(data / "update_state.json")
        << R"({"status":"completed","target_version":"3.1.0"})";
    use_home(home);

    int out[2];
    if (pipe(out) != 0) return 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);  // its own group, so that Xvfb ends with it
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    std::string prog = program.string();
    const char* args[] = {"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", prog.c_str(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "xvfb-run", &actions, &attr, const_cast<char**>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out[1]);
    check(rc == 0, "xvfb-run started");
    if (rc != 0) return 1;

    const std::string db_line = "Database initialized successfully. Schema version: 2\n";
    const std::string update_line = "Update completed successfully to v3.1.0\n";
    std::string seen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (seen.find(update_line) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[4096];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;  // the program ended
        seen.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    bool still_running = waitpid(pid, &status, WNOHANG) == 0;
    check(still_running, "the program keeps its window open", seen);
    check(seen.find(db_line) != std::string::npos, "the set-up step created the store", seen);
    check(seen.find(update_line) != std::string::npos, "the set-up step reported the update", seen);
    check(fs::exists(home / ".config" / "com.harlunai.app" / "harlunai.db"),
          "the SQL plug-in's database exists");
    // The web interface's page root listens for the update events once it has loaded; the
    // state goes only when its listener has the event.
    if (web_build)
        check(wait_until_removed(data / "update_state.json", std::chrono::seconds(60)),
              "the web interface received the update event");
    if (still_running) {
        kill(-pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    close(out[0]);
    std::error_code ec;
    fs::remove_all(home, ec);
    std::cout << failures << " failed\n";
    return failures ? 1 : 0;
}

// Parses the numbers of an xprop line "NAME = n, n, ..." (the property printed as 32-bit
// cardinals in decimal); empty when the property is not set.
std::vector<std::uint64_t> cardinals(const std::string& line) {
    std::vector<std::uint64_t> out;
    auto eq = line.find('=');
    if (eq == std::string::npos) return out;
    std::istringstream in(line.substr(eq + 1));
    std::string item;
    while (std::getline(in, item, ','))
        if (item.find_first_of("0123456789") != std::string::npos) out.push_back(std::stoull(item));
    return out;
}

// Inside the X server of xvfb-run: starts the program, finds its window by title, reads the
// icon the window gives the window manager (_NET_WM_ICON: width, height, then ARGB pixels row by
// row) and compares it with the built-in icon's RGBA bytes.
int icon_inside(const fs::path& program, const fs::path& expected_rgba) {
    std::string rgba = slurp(expected_rgba);
    check(rgba.size() == 16 * 16 * 4, "the built-in icon is 16 x 16 RGBA (1024 bytes)",
          static_cast<std::uint64_t>(rgba.size()));
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    std::string prog = program.string();
    const char* args[] = {prog.c_str(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, prog.c_str(), nullptr, &attr, const_cast<char**>(args), environ);
    posix_spawnattr_destroy(&attr);
    check(rc == 0, "the program started");
    if (rc != 0) return 1;

    // The window appears once the host has set up; its icon is set before it is shown.
    const std::string title = "禾伦AI智慧门店";
    std::string window;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (window.empty() && std::chrono::steady_clock::now() < deadline &&
           waitpid(pid, nullptr, WNOHANG) == 0) {
        std::istringstream tree(run_capture("xwininfo -root -tree 2>/dev/null"));
        for (std::string line; std::getline(tree, line);) {
            auto at = line.find("0x");
            if (at != std::string::npos && line.find("\"" + title + "\"") != std::string::npos) {
                window = line.substr(at, line.find(' ', at) - at);
                break;
            }
        }
        if (window.empty()) poll(nullptr, 0, 200);  // the window is not mapped yet
    }
    check(!window.empty(), "the program's window is on the screen");
    std::vector<std::uint64_t> icon;
    if (!window.empty())
        icon = cardinals(run_capture("xprop -id " + window +
                                     " -notype -f _NET_WM_ICON 32c ' = $0+' _NET_WM_ICON"));
    check(icon.size() >= 2 && icon[0] == 16 && icon[1] == 16,
          "the window gives the window manager a 16 x 16 icon",
          icon.size() >= 2 ? json{icon[0], icon[1]} : json(icon.size()));
    if (icon.size() >= 2 + 256 && rgba.size() == 1024) {
        int differ = 0, opaque = 0;
        for (int i = 0; i < 256; ++i) {
            auto px = reinterpret_cast<const unsigned char*>(rgba.data()) + i * 4;
            std::uint64_t argb = (std::uint64_t{px[3]} << 24) | (std::uint64_t{px[0]} << 16) |
                                 (std::uint64_t{px[1]} << 8) | px[2];
            differ += icon[2 + i] != argb;
            opaque += px[3] != 0;
        }
        check(differ == 0, "its pixels are the built-in icon's", differ);
        check(opaque > 0, "the icon is not blank", opaque);
    }
    kill(-pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::cout << failures << " failed\n";
    return failures ? 1 : 0;
}

// The program's window icon, seen from the X server: runs this driver again inside xvfb-run
// with a fresh HOME.
int window_icon(const fs::path& program, const fs::path& expected_rgba) {
    fs::path home = make_home();
    if (home.empty()) return 2;
    use_home(home);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string cmd = "timeout 150 xvfb-run -a -s '-screen 0 1600x1000x24' " + quote(self) +
                      " --icon-inside " + quote(program.string()) + " " +
                      quote(expected_rgba.string());
    int status = std::system(cmd.c_str());
    std::error_code ec;
    fs::remove_all(home, ec);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--starts")
        return program_starts(argv[2], argc == 4 && std::string(argv[3]) == "--web-build");
    if (argc == 4 && std::string(argv[1]) == "--icon") return window_icon(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--icon-inside") return icon_inside(argv[2], argv[3]);
    if (argc != 4) {
        std::cerr << "usage: window-test-driver PROGRAM HARNESS ARTIFACT_DIR\n";
        return 2;
    }
    fs::path program = argv[1], harness = argv[2], artifacts = argv[3];
    fs::path home = make_home();
    if (home.empty()) return 2;
    fs::path data = home / ".harlun-pos";
    fs::create_directories(data);
    fs::create_directories(artifacts);
    std::ofstream(data / "update_state.json")
        << R"({"status":"failed","target_version":"3.1.0","error":"sha256 mismatch"})";

    fs::path result = home / "result.json", snapshot = artifacts / "window.png";
    fs::remove(snapshot);
    use_home(home);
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
    if (fs::exists(snapshot)) check_glyphs(snapshot, r.value("glyphs", json::object()));

    std::error_code ec;
    fs::remove_all(home, ec);
    std::cout << (failures ? failures : 0) << " failed\n";
    return failures ? 1 : 0;
}
