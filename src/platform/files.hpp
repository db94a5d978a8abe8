// Whole-file access.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace pos::platform {

// Writes the bytes as the whole file: a missing file is created, an existing one truncated.
// Error: the system's description of the failure.
Status write_whole_file(const std::filesystem::path& file, std::string_view bytes);
// Creates a new file (never an existing one, never through a symbolic link) with the mode, not
// narrowed by the umask, and writes the bytes. Error: the system's description.
Status write_new_file(const std::filesystem::path& file, std::string_view bytes, unsigned mode);
// Makes the file the owner's alone (0600): a missing one is created empty with that mode
// (never through a symbolic link), an existing one loses its group and other bits.
Status make_owner_only_file(const std::filesystem::path& file);
// The system's description of an errno value; a full disk (or quota) is "磁盘空间不足".
std::string system_error_text(int error);
// Flushes a file, or a folder's entries (a rename in it), to the disk. Error: the system's
// description.
Status flush_to_disk(const std::filesystem::path& path);

// The whole file. Error: the system's description of why it does not open, or "read error".
Result<std::string> read_file_bytes(const std::filesystem::path& path);
// Last-modified time as local "%Y%m%d%H%M%S", empty when it cannot be read.
std::string modified_time_key(const std::filesystem::path& path);

// A file written under a temporary name (mode 0600, same folder) that takes the target's name
// only when committed complete and flushed; dropped uncommitted, it is removed. With
// `drop_behind` (a large file nobody reads soon, e.g. a backup), what has reached the disk
// leaves the page cache as the writing goes on, instead of pushing out what others read.
class PendingFile {
  public:
    static Result<PendingFile> create(const std::filesystem::path& target,
                                      bool drop_behind = false);
    PendingFile(PendingFile&& o) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    ~PendingFile();
    // Errors: the operating system's reason.
    Status write(std::string_view bytes);
    Status commit();
    // Where the bytes are until commit(), for reading them back (or changing them) meanwhile.
    const std::filesystem::path& temporary_path() const { return tmp_; }

  private:
    PendingFile(std::filesystem::path target, std::filesystem::path tmp, int fd)
        : target_(std::move(target)), tmp_(std::move(tmp)), fd_(fd) {}
    void discard();
    std::filesystem::path target_, tmp_;
    int fd_ = -1;
    std::uint64_t written_ = 0, handed_to_disk_ = 0, dropped_ = 0;
    bool drop_behind_ = false;
};
// Writes `bytes` to `target` through a temporary 0600 file in the same folder that is flushed
// and renamed over the target only when complete; on failure the temporary file is removed.
// Error: the operating system's reason.
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace pos::platform
