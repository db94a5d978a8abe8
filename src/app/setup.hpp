// The one-shot set-up step, run by the host on the main thread when its event loop starts:
// updater file, store database, the report of the last update, the service threads. Every
// failure of a preparation step is one line on standard error; start-up goes on.
#pragma once

#include "app/services.hpp"
#include "host/desktop_host.hpp"

namespace pos::app {

void setup_application(host::DesktopApp& app);
// The same with the services given (tests).
void setup_application(host::DesktopApp& app, const StartupServices& services);

}  // namespace pos::app
