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
    namespace fs = std::filesystem;
    auto dir = POS_TRY(user_data_dir());
    std::error_code ec;
    fs::create_directories(dir.empty() ? "." : dir, ec);
    if (ec) return fail("创建数据目录失败: " + ec.message());
    // The store, its backups and the machine's sealed files are the owner's alone: the folder
    // is closed to the other users of the computer, an older open one included.
    if (!dir.empty()) {
        auto st = fs::status(dir, ec);
        constexpr auto others = fs::perms::group_all | fs::perms::others_all;
        if (!ec && (st.permissions() & others) != fs::perms::none)
            fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    return dir;
}

}  // namespace pos::platform
