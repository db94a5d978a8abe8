// The updater program file "update.exe" in the data directory, rewritten from the block the
// program carries only when it differs byte for byte.
#include <fstream>
#include <iterator>
#include <system_error>

#include "commands/updater/updater.hpp"
#include "platform/data_dir.hpp"
#include "platform/files.hpp"
#include "platform/update_files.hpp"

namespace pos::commands::updater {
namespace fs = std::filesystem;

namespace {

bool same_content(const fs::path& file, std::span<const unsigned char> block) {
    auto bytes = platform::read_file_bytes(file);
    if (!bytes || bytes->size() != block.size()) return false;
    return std::equal(block.begin(), block.end(), bytes->begin(),
                      [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
}

void make_executable(const fs::path& p) {
    std::error_code ec;
    fs::permissions(p, fs::perms(0755), fs::perm_options::replace, ec);
}

}  // namespace

Status ensure_updater_file(AppHandle& app, std::span<const unsigned char> block) {
    fs::path host_dir;
    try {
        host_dir = app.app_config_dir();
    } catch (const std::exception& e) {
        return fail(std::string("获取数据目录失败: ") + e.what());
    }
    std::error_code ec;
    fs::create_directories(host_dir, ec);
    if (ec) return fail("创建数据目录失败: " + ec.message());
    auto dir = POS_TRY(platform::ensure_data_dir());

    fs::path target = dir / platform::kUpdaterFile;
    if (fs::exists(target, ec) && same_content(target, block)) return ok();

    fs::path tmp = dir / platform::kUpdaterTempFile;
    std::string_view bytes(reinterpret_cast<const char*>(block.data()), block.size());
    if (auto r = platform::write_whole_file(tmp, bytes); !r)
        return fail("释放更新程序失败: " + r.error());
    make_executable(tmp);
    // rename(2) replaces the target in one step; the old file is not removed first.
    fs::rename(tmp, target, ec);
    if (!ec) return ok();
    fs::copy_file(tmp, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail("写入更新程序失败: " + ec.message());
    make_executable(target);
    fs::remove(tmp, ec);
    return ok();
}

}  // namespace pos::commands::updater
