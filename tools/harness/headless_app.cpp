/*
 * Lets commands run without a window by answering them from memory and the environment. Events and
 * the exit code are shared state under one mutex, since the server runs commands on several
 * threads. Readers get copies made under that lock. A requested exit is only recorded here; the
 * caller must poll for it.
 */
#include "headless_app.hpp"

#include <cstdio>
#include <cstdlib>

namespace pos::harness {

void HeadlessApp::emit(std::string_view event, const Json& payload) {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
    // The view need not end in a null character, so its length is passed along.
    std::fprintf(stderr, "event %.*s %s\n", static_cast<int>(event.size()), event.data(),
                 payload.dump().c_str());
}

namespace {

// "scheme:" with a scheme of a letter followed by letters, digits, "+", "-" or ".".
bool has_uri_scheme(std::string_view s) {
    auto colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(s[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = s[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

SaveChoice HeadlessApp::save_dialog(const std::string&, const std::string&,
                                    const std::vector<FileFilter>&) {
    const char* p = std::getenv("HARLUN_TEST_SAVE_PATH");
    if (!p || !*p) return {};
    if (has_uri_scheme(p)) return {std::nullopt, std::string(p)};
    return {std::filesystem::path(p), std::nullopt};
}

std::filesystem::path HeadlessApp::app_config_dir() {
    // An empty variable counts as unset. HOME=/home/u then gives /home/u/.config as the base, and
    // without HOME it is .config under the working directory.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base =
        xdg && *xdg
            ? std::filesystem::path(xdg)
            : std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : ".") / ".config";
    return base / "com.harlunai.app";
}

void HeadlessApp::exit_application(int code) {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
}

std::optional<int> HeadlessApp::requested_exit() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

std::vector<std::pair<std::string, Json>> HeadlessApp::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

}  // namespace pos::harness
