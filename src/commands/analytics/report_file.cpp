// Saving a report that a page built: the host's save dialog picks the file, the bytes are
// written exactly as received.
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

}  // namespace pos::commands::analytics
