// The application handle of the harness and the tests: no window. Events are kept in memory
// (and echoed to standard error); the save dialog answers from HARLUN_TEST_SAVE_PATH: unset or
// empty is a cancel, a value with a URI scheme ("smb://...") a URL, anything else that path.
#pragma once

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/app_handle.hpp"

namespace pos::harness {

class HeadlessApp : public AppHandle {
  public:
    void emit(std::string_view event, const Json& payload) override;
    SaveChoice save_dialog(const std::string& title, const std::string& default_name,
                           const std::vector<FileFilter>& filters) override;
    std::filesystem::path app_config_dir() override;
    // Remembered; the harness ends with the code once the call's answer is written.
    void exit_application(int code) override;
    std::optional<int> requested_exit() const;

    std::vector<std::pair<std::string, Json>> events() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Json>> events_;
    std::optional<int> exit_code_;
};

}  // namespace pos::harness
