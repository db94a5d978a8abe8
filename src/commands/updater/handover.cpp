// The hand-over of an update: pre-update backup, a private copy of the updater with its
// instruction, the state "installing", then the updater is started and the application ends.
// Nothing is downloaded here; an address that is not https (plain http only to a loopback
// host), an offer without a digest or with a size that is no positive number goes no further.
#include <chrono>
#include <system_error>
#include <thread>

#include "commands/backup/backup.hpp"
#include "commands/updater/updater.hpp"
#include "core/text.hpp"
#include "core/version.hpp"
#include "platform/config.hpp"
#include "platform/data_dir.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/update_files.hpp"

namespace pos::commands::updater {
namespace fs = std::filesystem;

namespace {

void emit_update_progress(AppHandle& app, unsigned percent, const char* message) {
    app.emit("update-download-progress", Json{{"percent", percent}, {"message", message}});
}

// Copies the updater into the private folder as an executable only its owner may change.
Status copy_updater(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(ec.message());
    fs::permissions(to, fs::perms(0755), fs::perm_options::replace, ec);
    if (ec) return fail(ec.message());
    return ok();
}

}  // namespace

Result<std::string> perform_update_install(AppHandle& app, std::string download_url,
                                           std::optional<std::string> expected_hash,
                                           std::optional<std::string> target_version,
                                           std::optional<std::int64_t> expected_size) {
    std::string url = trim_unicode(download_url);
    if (url.empty()) return fail("下载地址为空");
    std::string lower = ascii_lower(url);
    if (!lower.starts_with("https://") && !lower.starts_with("http://"))
        return fail("下载地址必须是 http 或 https");
    // Plain http can be changed on the way: only a loopback test server may use it.
    if (!config::acceptable_maker_service_url(url)) return fail("下载地址必须使用 https");
    // The updater installs only bytes whose digest it was told.
    if (trim_unicode(expected_hash.value_or("")).empty()) return fail("更新信息缺少校验值");
    // The updater stops a download that runs past the announced size.
    if (expected_size && *expected_size <= 0) return fail("更新信息的文件大小无效");

    emit_update_progress(app, 10, "正在创建更新前备份");
    auto backup = backup::create_backup("pre_update", "local");
    if (!backup) return fail("创建更新前备份失败: " + backup.error());

    emit_update_progress(app, 35, "正在准备更新程序");
    auto data_dir = POS_TRY(platform::ensure_data_dir());
    auto exe = platform::current_exe_path();
    if (!exe) return fail("获取程序路径失败: " + exe.error());

    std::error_code ec;
    fs::path source = data_dir / platform::kUpdaterFile;
    if (!fs::exists(source, ec)) {
        fs::path beside = exe->has_parent_path() ? exe->parent_path() : fs::path(".");
        source = beside / platform::kUpdaterFile;
        if (!fs::exists(source, ec)) return fail("未找到 update.exe，无法执行自动更新");
    }

    // A fresh folder of this user's own: the updater reads its instruction beside itself.
    auto temp = platform::make_private_temp_dir("harlunai-update-");
    if (!temp) return fail("复制 update.exe 失败: " + temp.error());
    fs::path updater = *temp / platform::kUpdaterCopyFile;
    if (auto r = copy_updater(source, updater); !r)
        return fail("复制 update.exe 失败: " + r.error());

    platform::UpdateInstruction instruction;
    instruction.app_data_dir = platform::path_text(data_dir);
    instruction.app_exe_path = platform::path_text(*exe);
    instruction.app_pid = platform::current_pid();
    instruction.backup_path = backup->path;
    instruction.download_url = url;
    instruction.expected_hash = expected_hash.value_or("");
    if (expected_size) instruction.expected_size = static_cast<std::uint64_t>(*expected_size);
    instruction.previous_version = std::string(kAppVersion);
    instruction.target_version = target_version.value_or("");
    if (auto r = platform::write_new_file(*temp / platform::kInstructionFile,
                                          platform::update_instruction_text(instruction), 0600);
        !r)
        return fail("写入更新指令失败: " + r.error());

    if (auto r =
            platform::write_update_state(data_dir, {"installing", instruction.target_version, ""});
        !r)
        return fail("写入更新状态失败: " + r.error());

    emit_update_progress(app, 100, "更新程序已启动，应用即将自动重启");
    if (auto r = platform::spawn_detached(updater); !r)
        return fail("启动更新程序失败: " + r.error());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    app.exit_application(0);
    return std::string("更新程序已启动");
}

}  // namespace pos::commands::updater
