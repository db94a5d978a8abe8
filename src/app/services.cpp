// The registration point of the start-up services. A subsystem that brings one of them puts
// its function into its slot here (and links its library into pos_app in CMakeLists.txt).
#include "app/services.hpp"

namespace pos::app {

const StartupServices& startup_services() {
    static const StartupServices services{
        /*ensure_updater_file=*/nullptr,  // the updater program file
        {{
            {"API server", nullptr},     // run_lan_server_task: the LAN service
            {"mDNS", nullptr},           // advertise_mdns: the LAN service's announcement
            {"industry sync", nullptr},  // sync_industry_configs_on_start
        }},
    };
    return services;
}

}  // namespace pos::app
