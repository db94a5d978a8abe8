#include "platform/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace pos::platform {

namespace {

std::string errno_text(int e) {
    return std::error_code(e, std::system_category()).message();
}

}  // namespace

Status write_whole_file(const std::filesystem::path& file, std::string_view bytes) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errno_text(errno));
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

}  // namespace pos::platform
