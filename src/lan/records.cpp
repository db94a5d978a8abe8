#include "lan/records.hpp"

#include "core/record_json.hpp"

namespace pos::lan {

POS_RECORD_JSON(SignatureUploadResponse)
POS_RECORD_JSON(PhotoUploadResponse)
POS_RECORD_JSON(SyncPendingResponse)
POS_RECORD_JSON(SyncConfirmResponse)
POS_RECORD_JSON(OrderLookupResponse)

}  // namespace pos::lan
