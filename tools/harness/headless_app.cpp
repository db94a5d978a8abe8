#include "headless_app.hpp"

#include <cstdio>
#include <cstdlib>

namespace pos::harness {

void HeadlessApp::emit(std::string_view event, const Json& payload) {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
    std::fprintf(stderr, "event %.*s %s\n", static_cast<int>(event.size()), event.data(),
                 payload.dump().c_str());
}

std::optional<std::filesystem::path> HeadlessApp::save_dialog(const std::string&,
                                                              const std::string&,
                                                              const std::vector<FileFilter>&) {
    const char* p = std::getenv("HARLUN_TEST_SAVE_PATH");
    if (!p || !*p) return std::nullopt;
    return std::filesystem::path(p);
}

std::filesystem::path HeadlessApp::app_config_dir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base =
        xdg && *xdg
            ? std::filesystem::path(xdg)
            : std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : ".") / ".config";
    return base / "com.harlunai.app";
}

std::vector<std::pair<std::string, Json>> HeadlessApp::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

}  // namespace pos::harness
