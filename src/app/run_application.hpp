// The program's assembly: builds the host configuration on a thread of its own (8 MiB stack),
// then gives the calling thread to the host's event loop until the window closes.
#pragma once

#include "host/desktop_host.hpp"
#include "host/web_files.hpp"

namespace pos::app {

// Returns when the window has closed, with the exit code the application asked for (0 when
// none). The fatal paths (the configuration thread, the host) write their line on standard
// error and end the process with status 101.
int run_application(const host::WebFileTable& files, host::HostHooks hooks = {});

}  // namespace pos::app
