/*
 * Supplies the updater tests with scripts that stand in for programs, file and hash helpers, and
 * the id of a finished process. A StartMarker must exist before a dummy program starts, because it
 * creates the FIFO and exports the path the script writes to.
 */
#include "updater_sandbox.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/sha256.hpp"

extern char** environ;

namespace pos::test {
namespace fs = std::filesystem;

StartMarker::StartMarker(const fs::path& fifo) : path_(fifo) {
    ::mkfifo(fifo.c_str(), 0600);
    // Non-blocking, so the open returns before there is a writer; with a reader in place, a
    // script's own open for writing does not wait either.
    fd_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ::setenv("HARLUN_TEST_MARKER", fifo.c_str(), 1);
}

StartMarker::~StartMarker() {
    if (fd_ >= 0) ::close(fd_);
    ::unsetenv("HARLUN_TEST_MARKER");
}

std::string StartMarker::read(int ms) {
    std::string out;
    pollfd p{fd_, POLLIN, 0};
    // The caller's limit covers only the wait for the first bytes; after each chunk the limit
    // becomes 5000 ms, and a read of 0 bytes means the writer has closed.
    while (::poll(&p, 1, ms) > 0) {
        char buf[256];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) break;  // the writer is done
        out.append(buf, static_cast<std::size_t>(n));
        ms = 5000;
    }
    return out;
}

std::string dummy_program(const std::string& name) {
    // printf adds no newline, so the marker yields exactly the name.
    return "#!/bin/sh\nprintf '%s' '" + name + "' > \"$HARLUN_TEST_MARKER\"\n";
}

void write_file(const fs::path& p, const std::string& bytes, unsigned mode) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    // Set after writing and with replace, so the final mode does not depend on the umask.
    fs::permissions(p, fs::perms(mode), fs::perm_options::replace);
}

std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string sha256_hex(const std::string& bytes) {
    platform::Sha256 h;
    h.update(bytes);
    return h.hex();
}

std::uint32_t ended_pid() {
    pid_t pid = -1;
    char arg0[] = "/bin/true";
    char* argv[] = {arg0, nullptr};
    posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ);
    // Reaps the child; until then it would stay a zombie and its id would still count as existing.
    waitpid(pid, nullptr, 0);
    return static_cast<std::uint32_t>(pid);
}

}  // namespace pos::test
