/*
 * Instantiates the JSON support of the returned records through macros; the argument records are
 * not among them.
 */
#include "commands/customer/records.hpp"
#include "core/record_json.hpp"

namespace pos::commands::customer {

POS_RECORD_JSON(Customer)
POS_RECORD_STREAM(Customer)
POS_RECORD_JSON(MemberLevelConfig)
POS_RECORD_JSON(Tag)
POS_RECORD_JSON(CustomerPhoto)
POS_RECORD_JSON(CustomerFollowup)
POS_RECORD_JSON(MonthlySpending)
POS_RECORD_JSON(CustomerInsight)

}  // namespace pos::commands::customer
