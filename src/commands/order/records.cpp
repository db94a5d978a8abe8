/*
 * Applies the record JSON macro to each record the commands return; the argument records are
 * absent here.
 */
#include "commands/order/records.hpp"
#include "core/record_json.hpp"

namespace pos::commands::order {

POS_RECORD_JSON(Order)
POS_RECORD_JSON(OrderItem)
POS_RECORD_JSON(Payment)
POS_RECORD_JSON(OrderDetail)
POS_RECORD_JSON(Coupon)
POS_RECORD_JSON(PackageCard)
POS_RECORD_JSON(PrinterInfo)
POS_RECORD_JSON(PrintResult)

}  // namespace pos::commands::order
