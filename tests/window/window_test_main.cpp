// The desktop program with the test page built in instead of the web interface. It watches the
// page title: "done:<json>" writes the JSON to HARLUN_WINDOW_TEST_RESULT, saves a snapshot of
// the window to HARLUN_WINDOW_TEST_SNAPSHOT and closes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/run_application.hpp"

namespace pos::test {
const host::WebFileTable& window_web_files();
}

int main() {
    const char* result = std::getenv("HARLUN_WINDOW_TEST_RESULT");
    const char* snapshot = std::getenv("HARLUN_WINDOW_TEST_SNAPSHOT");
    pos::host::HostHooks hooks;
    hooks.on_page_title = [result, snapshot](pos::host::DesktopApp& app, const std::string& title) {
        if (title.rfind("done:", 0) != 0) return;
        if (result) std::ofstream(result) << title.substr(5);
        if (!snapshot) return app.quit();
        app.save_snapshot(snapshot, [&app](pos::Status s) {
            if (!s) std::fprintf(stderr, "snapshot: %s\n", s.error().c_str());
            app.quit();
        });
    };
    pos::app::run_application(pos::test::window_web_files(), hooks);
    std::fflush(nullptr);
    std::_Exit(0);
}
