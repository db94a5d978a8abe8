/*
 * Finds a stable identifier for this computer by trying sources in a fixed order: the override,
 * the system's id files, then an id of its own kept in the data directory. The first source with a
 * non-empty value decides, so changing the order can change the identifier of an existing
 * installation.
 */
#include "platform/machine_id.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/ids.hpp"
#include "platform/config.hpp"
#include "platform/data_dir.hpp"

namespace pos::platform {
namespace {

constexpr const char* kOwnIdFile = "machine-id";

// The first line of a file, when the file holds a non-empty one.
std::optional<std::string> read_id_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return std::nullopt;
    return line;
}

Result<std::string> own_id() {
    auto dir = POS_TRY(ensure_data_dir());
    auto file = dir / kOwnIdFile;
    // A stored id is always reused; a new one is made only when none can be read.
    if (auto id = read_id_file(file)) return *id;
    std::string id = new_uuid();
    std::string text = id + "\n";
    // O_EXCL: when two callers race, the one that loses reads the winner's id.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (auto other = read_id_file(file)) return *other;
        return fail("创建本机标识失败: " + std::string(std::strerror(errno)));
    }
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // A short write counts as failure too. fsync stands first so that it runs in either case.
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    if (!written) {
        std::error_code ec;
        // A partly written file left behind would be read as the id by the next call.
        std::filesystem::remove(file, ec);
        return fail("创建本机标识失败: write failed");
    }
    return id;
}

}  // namespace

Result<std::string> machine_id() {
    if (auto forced = config::machine_id_override(); !forced.empty()) return forced;
    for (const char* f : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (auto id = read_id_file(f)) return *id;
    }
    return own_id();
}

}  // namespace pos::platform
