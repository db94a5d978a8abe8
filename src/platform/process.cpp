/*
 * Answers questions about processes from /proc and signal 0, and starts programs through
 * posix_spawn. The two "is it running" checks share process_state, because a process that has
 * ended but was not yet waited for keeps its /proc entry and still accepts signal 0. The services
 * keep no state between calls.
 */
#include "platform/process.hpp"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/files.hpp"

extern char** environ;

namespace pos::platform {
namespace fs = std::filesystem;

namespace {

const auto errno_text = system_error_text;

// The state letter of /proc/N/stat: the field after the parenthesised command name.
char process_state(std::uint32_t pid) {
    std::string text = read_file_bytes("/proc/" + std::to_string(pid) + "/stat").value_or("");
    // A command name may itself contain spaces and ')', so the last ')' is the closing one: "7 (a)
    // b) S 1" gives 'S', two characters on. An unreadable file becomes empty text and ends as '?'.
    auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return '?';
    return text[close + 2];
}

}  // namespace

Result<fs::path> current_exe_path() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(ec.message());
    return p;
}

std::uint32_t current_pid() {
    return static_cast<std::uint32_t>(::getpid());
}

Result<fs::path> make_private_temp_dir(std::string_view prefix) {
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp overwrites the six X in place, so the pattern has to be writable and afterwards
    // holds the real name.
    if (!::mkdtemp(pattern.data())) return fail(errno_text(errno));
    return fs::path(pattern);
}

Status spawn_detached(const fs::path& program) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so rc is translated here and not errno.
    if (rc != 0) return fail(errno_text(rc));
    // Reaped here while this process lives; after it ends, by whoever inherits the child.
    try {
        // The wait blocks, hence a thread of its own with its own copy of pid. If no thread can be
        // had, the program has still been started, so the result stays ok.
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    } catch (const std::system_error&) {
    }
    return ok();
}

bool is_process_running(std::uint32_t pid) {
    if (pid == 0) return false;
    // EPERM means the process exists but may not be signalled by this user.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    char state = process_state(pid);
    return state != 'Z' && state != 'X' && state != '?';
}

bool is_program_running(std::string_view file_name) {
    if (file_name.empty()) return false;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Kept apart from ec: an unreadable link concerns one process and must not end the loop.
        std::error_code link_ec;
        fs::path exe = fs::read_symlink(it->path() / "exe", link_ec);
        std::string base;
        if (!link_ec) {
            base = exe.filename().string();
            // A replaced program file reads as "name (deleted)".
            if (base.ends_with(" (deleted)")) base.resize(base.size() - 10);
        } else {
            std::ifstream in(it->path() / "cmdline", std::ios::binary);
            // The words in cmdline are separated by NUL, so this reads the program word alone. An
            // empty cmdline leaves base empty, which cannot equal the non-empty file_name.
            std::string first;
            std::getline(in, first, '\0');
            base = fs::path(first).filename().string();
        }
        if (base == file_name) {
            auto pid = static_cast<std::uint32_t>(std::strtoul(name.c_str(), nullptr, 10));
            // A zombie does not end the search, since a later process of the same name may be
            // alive.
            if (process_state(pid) != 'Z') return true;
        }
    }
    return false;
}

}  // namespace pos::platform
