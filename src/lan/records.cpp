#include "lan/records.hpp"

namespace pos::lan {

void to_json(OJson& j, const SignatureUploadResponse& r) {
    j = OJson::object();
    j["success"] = r.success;
    j["order_id"] = r.order_id;
    j["message"] = r.message;
}

void to_json(OJson& j, const PhotoUploadResponse& r) {
    j = OJson::object();
    j["success"] = r.success;
    j["photo_id"] = r.photo_id;
    j["url"] = r.url;
    j["message"] = r.message;
}

void to_json(OJson& j, const SyncPendingResponse& r) {
    j = OJson::object();
    j["success"] = r.success;
    j["pending_count"] = r.pending_count;
    j["records"] = r.records;
}

void to_json(OJson& j, const SyncConfirmResponse& r) {
    j = OJson::object();
    j["success"] = r.success;
    j["confirmed_count"] = r.confirmed_count;
    j["message"] = r.message;
}

void to_json(OJson& j, const OrderLookupResponse& r) {
    j = OJson::object();
    j["success"] = r.success;
    j["order"] = r.order;
}

}  // namespace pos::lan
