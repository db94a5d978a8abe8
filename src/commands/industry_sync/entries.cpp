// Desktop command entries of the industry configuration family (desktop only).
#include "commands/industry_sync/industry_sync.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::industry_sync {

void register_entries(dispatch::Registry& r) {
    r.add("sync_industry_configs", &sync_industry_configs).task();
    r.add("get_industry_types_cached", &get_industry_types_cached);
}

}  // namespace pos::commands::industry_sync
