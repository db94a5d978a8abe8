// This computer's identifier. It keys the sealing of backups and of the stored WebDAV password,
// so its value must never change between versions of the program.
#pragma once

#include <string>

#include "core/result.hpp"

namespace pos::platform {

// HARLUN_MACHINE_ID when set; else /etc/machine-id, else /var/lib/dbus/machine-id, without the
// trailing newline; else a random id made once and kept (mode 0600) in the data directory.
Result<std::string> machine_id();

}  // namespace pos::platform
