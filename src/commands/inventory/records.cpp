/*
 * Expands the JSON macros for the inventory record types in one source file; StockRecord alone
 * also gets the stream macro.
 */
#include "commands/inventory/records.hpp"
#include "core/record_json.hpp"

namespace pos::commands::inventory {

POS_RECORD_JSON(Product)
POS_RECORD_JSON(ProductCategory)
POS_RECORD_JSON(StockRecord)
POS_RECORD_STREAM(StockRecord)
POS_RECORD_JSON(StockTakingItem)
POS_RECORD_JSON(StockTakingResult)
POS_RECORD_JSON(StockTaking)
POS_RECORD_JSON(InventoryStats)
POS_RECORD_JSON(InventoryAlert)
POS_RECORD_JSON(ServiceConsumable)

}  // namespace pos::commands::inventory
