// Saving a report that a page built: the host's save dialog picks the file, the bytes are
// written exactly as received.
#include <atomic>

#include "commands/analytics/analytics.hpp"
#include "core/text.hpp"
#include "platform/files.hpp"

namespace pos::commands::analytics {

Result<std::string> save_report_file(AppHandle& app, const std::string& filename,
                                     const std::string& content) {
    auto chosen = app.save_dialog("", filename, {FileFilter{"CSV", {"csv"}}});
    if (chosen.cancelled()) return fail("用户取消了保存");
    // A choice without a local file-system path (a remote location) cannot be written here.
    if (!chosen.path || chosen.path->empty()) return fail("无效路径");
    auto written = platform::write_whole_file(*chosen.path, content);
    if (!written) return fail("保存文件失败: " + written.error());
    return replace_invalid_utf8(chosen.path->string());
}

OJson save_report_answer(const Result<std::string>& outcome) {
    OJson j = OJson::object();
    j["success"] = outcome.has_value();
    if (outcome)
        j["path"] = *outcome;
    else
        j["error"] = outcome.error();
    return j;
}

Result<OJson> save_report_csv(AppHandle& app, std::string filename, std::string content) {
    return save_report_answer(save_report_file(app, filename, content));
}

std::string device_report_name(std::string_view filename) {
    // Control characters (C0, DEL and, in UTF-8, C1) are dropped before the name is split.
    std::string clean;
    for (std::size_t i = 0; i < filename.size(); ++i) {
        auto u = static_cast<unsigned char>(filename[i]);
        if (u < 0x20 || u == 0x7f) continue;
        if (u == 0xc2 && i + 1 < filename.size()) {
            auto next = static_cast<unsigned char>(filename[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                ++i;
                continue;
            }
        }
        clean += filename[i];
    }
    std::string name = clean.substr(clean.find_last_of("/\\") + 1);
    if (name.empty()) return "report.csv";
    if (name.size() < 4 || !iequals_ascii(std::string_view(name).substr(name.size() - 4), ".csv"))
        name += ".csv";
    return name;
}

Result<std::string> save_device_report(AppHandle& app, const std::string& filename,
                                       const std::string& content) {
    // The store PC shows one device's dialog at a time; a second device is told to wait.
    static std::atomic<bool> open{false};
    if (open.exchange(true)) return fail("已有保存对话框打开，请稍后再试");
    struct Close {
        ~Close() { open.store(false); }
    } close;
    return save_report_file(app, device_report_name(filename), content);
}

}  // namespace pos::commands::analytics
