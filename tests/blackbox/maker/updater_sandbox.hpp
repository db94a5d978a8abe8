// A sandbox for the updater program: the data directory under the test's HOME, a private
// temporary folder holding a copy of the built updater, a dummy installed program (a script
// that names itself on a FIFO when started) and a loopback file server.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "fake_maker.hpp"

namespace pos::test {

// The FIFO that started dummy programs write their name into.
class StartMarker {
  public:
    explicit StartMarker(const std::filesystem::path& fifo);
    ~StartMarker();
    // What was written, waiting up to `ms` for the first bytes and then for the writer to end.
    std::string read(int ms = 20000);
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// A script that writes `name` to the marker FIFO named by HARLUN_TEST_MARKER.
std::string dummy_program(const std::string& name);
void write_file(const std::filesystem::path& p, const std::string& bytes, unsigned mode = 0644);
std::string read_file(const std::filesystem::path& p);
std::string sha256_hex(const std::string& bytes);
// The id of a process that has ended.
std::uint32_t ended_pid();

}  // namespace pos::test
