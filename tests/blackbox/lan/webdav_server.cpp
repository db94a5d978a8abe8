/*
 * Runs an rclone child process as a WebDAV server on a loopback port for as long as the object
 * lives. The constructor returns only after the child's log shows it is listening, so base_url()
 * can be used at once. From then on a thread empties the log pipe until the child exits, which the
 * destructor brings about.
 */
#include "lan/webdav_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "fake_maker.hpp"

extern char** environ;

namespace pos::test {

WebdavServer::WebdavServer(std::string user, std::string password) {
    port_ = free_port();
    std::vector<std::string> words{"rclone", "serve",
                                   "webdav", root_.path().string(),
                                   "--addr", "127.0.0.1:" + std::to_string(port_),
                                   "--user", std::move(user),
                                   "--pass", std::move(password)};
    // These pointers refer into the strings of words, so words must stay unchanged until the spawn
    // call returns.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int err[2];
    if (pipe(err) != 0) throw std::runtime_error("webdav: pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    int rc = posix_spawnp(&pid_, "rclone", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, the child's exit gives end of file; otherwise the loop
    // below would wait forever for a child that died early.
    close(err[1]);
    if (rc != 0) {
        close(err[0]);
        throw std::runtime_error("webdav: cannot start rclone");
    }
    // rclone says on standard error once it listens; its log is drained from then on so that
    // it never blocks on a full pipe.
    std::string line;
    bool ready = false;
    char ch;
    while (!ready && read(err[0], &ch, 1) == 1) {
        if (ch != '\n') {
            line += ch;
            continue;
        }
        // Only whole lines are tested, so a last line without a newline never counts as ready.
        ready = line.find("started on") != line.npos || line.find("Serving") != line.npos;
        line.clear();
    }
    if (!ready) {
        close(err[0]);
        throw std::runtime_error("webdav: rclone ended before it listened");
    }
    drain_ = std::thread([fd = err[0]] {
        char buf[4096];
        while (read(fd, buf, sizeof buf) > 0) {
        }
        close(fd);
    });
}

WebdavServer::~WebdavServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // The join must follow the kill: the thread's read ends only once the child's end of the pipe
    // closes.
    if (drain_.joinable()) drain_.join();
}

std::string WebdavServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

}  // namespace pos::test
