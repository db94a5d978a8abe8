#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "core/ids.hpp"

namespace pos::platform {

std::string system_error_text(int e) {
    // The one failure the owner can mend alone, told in the window's language.
    if (e == ENOSPC || e == EDQUOT) return "磁盘空间不足";
    return std::error_code(e, std::system_category()).message();
}

Status flush_to_disk(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(system_error_text(errno));
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    if (rc != 0) return fail(system_error_text(err));
    return ok();
}

namespace {

const auto errno_text = system_error_text;

// Writes everything to an open file and closes it.
Status write_and_close(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return fail(errno_text(e));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return fail(errno_text(errno));
    return ok();
}

}  // namespace

Status write_whole_file(const std::filesystem::path& file, std::string_view bytes) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errno_text(errno));
    return write_and_close(fd, bytes);
}

Status write_new_file(const std::filesystem::path& file, std::string_view bytes, unsigned mode) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode));
    if (fd < 0) return fail(errno_text(errno));
    ::fchmod(fd, static_cast<mode_t>(mode));
    return write_and_close(fd, bytes);
}

Status make_owner_only_file(const std::filesystem::path& file) {
    // An existing file is never opened: closing any descriptor of a file drops every POSIX lock
    // the process holds on it, and SQLite's connections of this process hold theirs on the
    // store and its -shm (losing them let another process rebuild the -shm under a reader).
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        int rc = ::fchmod(fd, 0600);  // the umask may have narrowed it further, never widened
        int error = errno;
        ::close(fd);
        if (rc != 0) return fail(errno_text(error));
        return ok();
    }
    if (errno != EEXIST) return fail(errno_text(errno));
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return fail(errno_text(errno));
    if (S_ISLNK(st.st_mode)) return fail(errno_text(ELOOP));
    if ((st.st_mode & 077) != 0 && ::chmod(file.c_str(), st.st_mode & 0700) != 0)
        return fail(errno_text(errno));
    return ok();
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(errno_text(errno));
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return fail("read error");
    return std::move(ss).str();
}

std::string modified_time_key(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";
    std::time_t tt = st.st_mtime;
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return buf;
}

Result<PendingFile> PendingFile::create(const std::filesystem::path& target, bool drop_behind) {
    std::filesystem::path tmp =
        target.parent_path() / ("." + target.filename().string() + ".tmp-" + new_uuid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errno_text(errno));
    PendingFile made(target, std::move(tmp), fd);
    made.drop_behind_ = drop_behind;
    return made;
}

PendingFile::PendingFile(PendingFile&& o) noexcept
    : target_(std::move(o.target_)),
      tmp_(std::move(o.tmp_)),
      fd_(std::exchange(o.fd_, -1)),
      written_(o.written_),
      handed_to_disk_(o.handed_to_disk_),
      dropped_(o.dropped_),
      drop_behind_(o.drop_behind_) {}

PendingFile::~PendingFile() {
    discard();
}

void PendingFile::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    std::error_code ec;
    std::filesystem::remove(tmp_, ec);
}

Status PendingFile::write(std::string_view bytes) {
    if (fd_ < 0) return fail("file already closed");
    std::size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + at, bytes.size() - at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno_text(errno));
        }
        at += static_cast<std::size_t>(n);
    }
    written_ += bytes.size();
#ifdef __linux__
    // Large files go to the disk while the rest is still being made, instead of all at the
    // final flush. Only a head start: commit() still flushes everything.
    constexpr std::uint64_t kHandOver = std::uint64_t{16} << 20;
    if (written_ - handed_to_disk_ >= kHandOver) {
        (void)::sync_file_range(fd_, static_cast<off_t>(handed_to_disk_),
                                static_cast<off_t>(written_ - handed_to_disk_),
                                SYNC_FILE_RANGE_WRITE);
        if (drop_behind_) {
            // The stretch handed over the time before has had a stretch's writing to reach the
            // disk: waited for (seldom long) and let go.
            const auto from = static_cast<off_t>(dropped_);
            const auto n = static_cast<off_t>(handed_to_disk_ - dropped_);
            if (n > 0 && ::sync_file_range(fd_, from, n,
                                           SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                               SYNC_FILE_RANGE_WAIT_AFTER) == 0) {
                (void)::posix_fadvise(fd_, from, n, POSIX_FADV_DONTNEED);
            }
            dropped_ = handed_to_disk_;
        }
        handed_to_disk_ = written_;
    }
#endif
    return ok();
}

Status PendingFile::commit() {
    if (fd_ < 0) return fail("file already closed");
    if (::fsync(fd_) != 0) {
        int err = errno;
        discard();
        return fail(errno_text(err));
    }
    int rc = ::close(fd_);
    int err = errno;
    fd_ = -1;
    if (rc == 0 && ::rename(tmp_.c_str(), target_.c_str()) == 0) return ok();
    if (rc == 0) err = errno;
    std::error_code ec;
    std::filesystem::remove(tmp_, ec);
    return fail(errno_text(err));
}

Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
    auto file = POS_TRY(PendingFile::create(target));
    POS_TRY(file.write(bytes));
    return file.commit();
}

}  // namespace pos::platform
