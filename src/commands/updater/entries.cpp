// Desktop command entries of the update family (desktop only: no LAN face).
#include "commands/updater/updater.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::updater {

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    r.add("check_for_updates", &check_for_updates).task();
    r.add("download_and_install_update", &perform_update_install, app(), text("downloadUrl"),
          opt_text("expectedHash"), opt_text("targetVersion"), opt_i64("expectedSize"))
        .task();
}

}  // namespace pos::commands::updater
