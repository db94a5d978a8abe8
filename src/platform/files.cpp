#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace pos::platform {

std::string system_error_text(int e) {
    return std::error_code(e, std::system_category()).message();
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

}  // namespace pos::platform
