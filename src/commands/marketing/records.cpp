/*
 * Applies the record JSON macro to both row types declared here.
 */
#include "commands/marketing/marketing.hpp"
#include "core/record_json.hpp"

namespace pos::commands::marketing {

POS_RECORD_JSON(MarketingTemplate)
POS_RECORD_JSON(MarketingScheduled)

}  // namespace pos::commands::marketing
