// The printer list against a real CUPS scheduler: its own cupsd on a loopback port with a
// temporary configuration and two queues added with lpadmin.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/printers.hpp"
#include "test_store.hpp"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

// A listening loopback socket on a free port, and its port.
std::pair<int, int> listening_socket() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(s, 64);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    return {s, ntohs(a.sin_port)};
}

// A cupsd of its own, stopped at the end of the test.
class Cupsd {
  public:
    explicit Cupsd(const fs::path& dir) : dir_(dir) {}
    ~Cupsd() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // false when the scheduler is not installed.
    bool start() {
        if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/sbin/lpadmin")) return false;
        for (const char* d : {"spool", "cache", "state", "tmp", "log"})
            fs::create_directories(dir_ / d);
        std::string user = "lp", group = "lp", system_group = "root";
        if (::geteuid() != 0) {
            user = ::getpwuid(::geteuid())->pw_name;
            group = system_group = ::getgrgid(::getegid())->gr_name;
        }
        // The scheduler takes over a socket that already listens (as under socket activation),
        // so requests sent right after the start wait in its queue instead of racing it.
        auto [sock, port] = listening_socket();
        port_ = port;
        std::ofstream(dir_ / "cupsd.conf")
            << "Listen 127.0.0.1:" << port_
            << "\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
               "<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
               "<Location /admin>\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
               "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow from all\n"
               "  </Limit>\n</Policy>\n";
        std::ofstream(dir_ / "cups-files.conf")
            << "ServerRoot " << dir_.string() << "\nRequestRoot " << (dir_ / "spool").string()
            << "\nCacheDir " << (dir_ / "cache").string() << "\nStateDir "
            << (dir_ / "state").string() << "\nTempDir " << (dir_ / "tmp").string() << "\nErrorLog "
            << (dir_ / "log/error_log").string() << "\nAccessLog "
            << (dir_ / "log/access_log").string() << "\nPageLog "
            << (dir_ / "log/page_log").string() << "\nFileDevice Yes\nUser " << user << "\nGroup "
            << group << "\nSystemGroup " << system_group << "\n";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(sock, 3);
            std::string pid = std::to_string(::getpid());
            ::setenv("LISTEN_PID", pid.c_str(), 1);
            ::setenv("LISTEN_FDS", "1", 1);
            std::string c = (dir_ / "cupsd.conf").string(), s = (dir_ / "cups-files.conf").string();
            ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-l", "-c", c.c_str(), "-s", s.c_str(),
                    nullptr);
            ::_exit(127);
        }
        ::close(sock);
        return pid_ > 0;
    }

    // Whether the scheduler is still running.
    bool running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

    bool admin(const std::string& args) {
        std::string cmd = "/usr/sbin/lpadmin -h " + server() + " " + args + " >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }

  private:
    fs::path dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

TEST(SystemPrinters, ListsTheQueuesOfALoopbackCupsdWithItsDefault) {
    TempDir dir, home;
    Cupsd cupsd(dir.path());
    if (!cupsd.start()) GTEST_SKIP() << "cupsd is not installed";
    if (!cupsd.admin("-p Reception -E -v file:///dev/null") && !cupsd.running())
        GTEST_SKIP() << "cupsd cannot run here";
    ASSERT_TRUE(cupsd.running());
    ASSERT_TRUE(cupsd.admin("-p Kitchen -E -v file:///dev/null"));
    ASSERT_TRUE(cupsd.admin("-d Reception"));

    std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("CUPS_SERVER", cupsd.server().c_str(), 1);
    cupsSetServer(nullptr);  // forget a server looked up before, so the variable counts
    auto list = platform::enumerate_system_printers();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Kitchen");
    EXPECT_FALSE(list[0].is_default);
    EXPECT_EQ(list[1].name, "Reception");
    EXPECT_TRUE(list[1].is_default);

    // No default set: none is marked; no scheduler at all: an empty list.
    ASSERT_TRUE(cupsd.admin("-x Reception"));
    list = platform::enumerate_system_printers();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Kitchen");
    EXPECT_FALSE(list[0].is_default);

    auto [closed, unused_port] = listening_socket();
    ::close(closed);
    ::setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(unused_port)).c_str(), 1);
    cupsSetServer(nullptr);
    EXPECT_TRUE(platform::enumerate_system_printers().empty());

    ::unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    ::setenv("HOME", old_home.c_str(), 1);
}

}  // namespace
}  // namespace pos::test
