#include "platform/data_dir.hpp"

#include <cstdlib>
#include <system_error>

namespace pos::platform {

Result<std::filesystem::path> user_data_dir() {
    const char* base = std::getenv("USERPROFILE");
    if (!base) base = std::getenv("HOME");
    if (!base) return fail("无法获取用户目录");
    return std::filesystem::path(base) / ".harlun-pos";
}

Result<std::filesystem::path> ensure_data_dir() {
    auto dir = POS_TRY(user_data_dir());
    std::error_code ec;
    std::filesystem::create_directories(dir.empty() ? "." : dir, ec);
    if (ec) return fail("创建数据目录失败: " + ec.message());
    return dir;
}

}  // namespace pos::platform
