// The JSON request records of the LAN routes: their keys, types and presence in declaration
// order (the order of the array form), and the typed records the handlers receive.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/fields.hpp"
#include "lan/body_reader.hpp"

namespace pos::lan {

namespace spec_detail {
using F = FieldSpec;
using T = FieldType;
inline constexpr std::array kConnect{F{"device_name", T::text, false},
                                     F{"device_type", T::text, false},
                                     F{"password", T::text, false}, F{"username", T::text, false}};
inline constexpr std::array kChangePassword{F{"old_password", T::text, true},
                                            F{"new_password", T::text, true}};
inline constexpr std::array kSignature{F{"order_id", T::text, true}, F{"image_data", T::text, true},
                                       F{"signer_name", T::text, false}};
inline constexpr std::array kSyncConfirm{F{"ids", T::texts, true}};
inline constexpr std::array kSetCommissionRate{F{"service_id", T::text, true},
                                               F{"employee_id", T::text, false},
                                               F{"commission_rate", T::number, true}};
inline constexpr std::array kBridge{F{"command", T::text, true}, F{"args", T::any, false}};
inline constexpr std::array kSignatureRequestBody{
    F{"order_id", T::text, true},       F{"order_no", T::text, false},
    F{"customer_name", T::text, false}, F{"amount", T::number, false},
    F{"device_id", T::text, false},     F{"user_account_id", T::text, false}};
}  // namespace spec_detail

inline const RecordSpec kConnectRequestSpec{"ConnectRequest", spec_detail::kConnect};
inline const RecordSpec kChangePasswordRequestSpec{"ChangePasswordRequest",
                                                   spec_detail::kChangePassword};
inline const RecordSpec kSignatureRequestSpec{"SignatureRequest", spec_detail::kSignature};
inline const RecordSpec kSyncConfirmRequestSpec{"SyncConfirmRequest", spec_detail::kSyncConfirm};
inline const RecordSpec kSetCommissionRateRequestSpec{"SetCommissionRateRequest",
                                                      spec_detail::kSetCommissionRate};
inline const RecordSpec kBridgeRequestSpec{"BridgeRequest", spec_detail::kBridge};
inline const RecordSpec kSignatureRequestBodySpec{"SignatureRequestBody",
                                                  spec_detail::kSignatureRequestBody};

struct ConnectRequest {
    std::optional<std::string> device_name;
    std::optional<std::string> device_type;
    std::optional<std::string> password;
    std::optional<std::string> username;

    static ConnectRequest from(const BodyFields& f) {
        return {f.text("device_name"), f.text("device_type"), f.text("password"),
                f.text("username")};
    }
};

struct ChangePasswordRequest {
    std::string old_password;
    std::string new_password;

    static ChangePasswordRequest from(const BodyFields& f) {
        return {f.text("old_password").value_or(""), f.text("new_password").value_or("")};
    }
};

// The replies of the file, sync and order routes, written in their declared order.
struct SignatureUploadResponse {
    bool success = true;
    std::string order_id;
    std::string message;

    static constexpr auto fields() {
        using R = SignatureUploadResponse;
        return std::tuple{field("success", &R::success), field("order_id", &R::order_id),
                          field("message", &R::message)};
    }
};
struct PhotoUploadResponse {
    bool success = true;
    std::string photo_id;
    std::string url;
    std::string message;

    static constexpr auto fields() {
        using R = PhotoUploadResponse;
        return std::tuple{field("success", &R::success), field("photo_id", &R::photo_id),
                          field("url", &R::url), field("message", &R::message)};
    }
};
struct SyncPendingResponse {
    bool success = true;
    std::int64_t pending_count = 0;
    Json records = Json::array();  // the pending records, newest first

    static constexpr auto fields() {
        using R = SyncPendingResponse;
        return std::tuple{field("success", &R::success), field("pending_count", &R::pending_count),
                          field("records", &R::records)};
    }
};
struct SyncConfirmResponse {
    bool success = true;
    std::int64_t confirmed_count = 0;
    std::string message;

    static constexpr auto fields() {
        using R = SyncConfirmResponse;
        return std::tuple{field("success", &R::success),
                          field("confirmed_count", &R::confirmed_count),
                          field("message", &R::message)};
    }
};
struct OrderLookupResponse {
    bool success = false;
    Json order = nullptr;  // the order object, or null

    static constexpr auto fields() {
        return std::tuple{field("success", &OrderLookupResponse::success),
                          field("order", &OrderLookupResponse::order)};
    }
};
void to_json(OJson& j, const SignatureUploadResponse& r);
void to_json(OJson& j, const PhotoUploadResponse& r);
void to_json(OJson& j, const SyncPendingResponse& r);
void to_json(OJson& j, const SyncConfirmResponse& r);
void to_json(OJson& j, const OrderLookupResponse& r);

// The URL query of the signaling WebSocket route; all values are texts.
struct SignalingQuery {
    std::optional<std::string> device_id;
    std::optional<std::string> device_name;
    std::optional<std::string> auth_token;
};

// Reads the query (the part after "?") as application/x-www-form-urlencoded: pairs split at
// "&" (empty pairs skipped), name and value at the first "=", "+" as a blank, percent escapes
// decoded, invalid UTF-8 replaced. A field given twice is refused with 400; nothing else fails.
std::expected<SignalingQuery, BodyRefusal> read_signaling_query(std::string_view query);

}  // namespace pos::lan
