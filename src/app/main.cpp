// harlun-pos: the store program's desktop window.
#include <cstdio>
#include <cstdlib>

#include "app/run_application.hpp"

int main() {
    int code = pos::app::run_application(pos::host::builtin_web_files());
    // The window has closed: the process ends here, service threads and tasks with it.
    std::fflush(nullptr);
    std::_Exit(code);
}
