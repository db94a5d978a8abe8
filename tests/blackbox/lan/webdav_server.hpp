// A real WebDAV server for the cloud transfers: `rclone serve webdav` on 127.0.0.1 over a
// temporary folder, with a user and password, stopped with the test.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <thread>

#include "test_store.hpp"

namespace pos::test {

class WebdavServer {
  public:
    WebdavServer(std::string user, std::string password);
    ~WebdavServer();
    WebdavServer(const WebdavServer&) = delete;
    WebdavServer& operator=(const WebdavServer&) = delete;

    // "http://127.0.0.1:{port}/"
    std::string base_url() const;
    // The folder the server serves.
    const std::filesystem::path& root() const { return root_.path(); }

  private:
    TempDir root_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::thread drain_;
};

}  // namespace pos::test
