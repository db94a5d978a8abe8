// The records of the LAN routes: the request bodies (their field lists give the reader its keys,
// types and presence, in declared order: the order of the array form), the replies, and the rows
// of the LAN's own lists.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "commands/customer/records.hpp"
#include "core/fields.hpp"
#include "core/record_json.hpp"
#include "db/row_json.hpp"
#include "lan/body_reader.hpp"

namespace pos::lan {

// ---- request bodies, read by the field list of their record (lan/body_reader.hpp) ----

struct ConnectRequest {
    std::optional<std::string> device_name;
    std::optional<std::string> device_type;
    std::optional<std::string> password;
    std::optional<std::string> username;
    // The key a login of this device answered before (last, so that the array form keeps its
    // places).
    std::optional<std::string> device_key;

    static constexpr std::string_view record_name = "ConnectRequest";
    static constexpr auto fields() {
        using R = ConnectRequest;
        return std::tuple{field("device_name", &R::device_name),
                          field("device_type", &R::device_type), field("password", &R::password),
                          field("username", &R::username), field("device_key", &R::device_key)};
    }
};

struct ChangePasswordRequest {
    std::string old_password;
    std::string new_password;

    static constexpr std::string_view record_name = "ChangePasswordRequest";
    static constexpr auto fields() {
        using R = ChangePasswordRequest;
        return std::tuple{field("old_password", &R::old_password),
                          field("new_password", &R::new_password)};
    }
};

struct SignatureRequest {
    std::string order_id;
    std::string image_data;
    std::optional<std::string> signer_name;

    static constexpr std::string_view record_name = "SignatureRequest";
    static constexpr auto fields() {
        using R = SignatureRequest;
        return std::tuple{field("order_id", &R::order_id), field("image_data", &R::image_data),
                          field("signer_name", &R::signer_name)};
    }
};

struct SyncConfirmRequest {
    std::vector<std::string> ids;

    static constexpr std::string_view record_name = "SyncConfirmRequest";
    static constexpr auto fields() { return std::tuple{field("ids", &SyncConfirmRequest::ids)}; }
};

struct SetCommissionRateRequest {
    std::string service_id;
    std::optional<std::string> employee_id;
    double commission_rate = 0.0;

    static constexpr std::string_view record_name = "SetCommissionRateRequest";
    static constexpr auto fields() {
        using R = SetCommissionRateRequest;
        return std::tuple{field("service_id", &R::service_id),
                          field("employee_id", &R::employee_id),
                          field("commission_rate", &R::commission_rate)};
    }
};

struct BridgeRequest {
    std::string command;
    std::optional<Json> args;

    static constexpr std::string_view record_name = "BridgeRequest";
    static constexpr auto fields() {
        return std::tuple{field("command", &BridgeRequest::command),
                          field("args", &BridgeRequest::args)};
    }
};
// The bridge's route row names its body by this.
inline const RecordSpec& kBridgeRequestSpec = body_spec<BridgeRequest>();

struct SignatureRequestBody {
    std::string order_id;
    std::optional<std::string> order_no;
    std::optional<std::string> customer_name;
    std::optional<double> amount;
    std::optional<std::string> device_id;
    std::optional<std::string> user_account_id;

    static constexpr std::string_view record_name = "SignatureRequestBody";
    static constexpr auto fields() {
        using R = SignatureRequestBody;
        return std::tuple{field("order_id", &R::order_id),
                          field("order_no", &R::order_no),
                          field("customer_name", &R::customer_name),
                          field("amount", &R::amount),
                          field("device_id", &R::device_id),
                          field("user_account_id", &R::user_account_id)};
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

// ---- rows of the LAN's own lists, each read from its statement by its field list ----

// A customer on the LAN as its row holds it: any column may be NULL but the id and the name,
// and the phone is masked for a caller who may not see phones. `keys` are the members shown
// (all when empty), `names` their wire names where they differ.
db::RowShape customer_shape(db::FieldNames<commands::customer::Customer> keys = {},
                            db::FieldPairs<commands::customer::Customer> names = {});

// One line of an order in the bridge's order list.
struct OrderEntryLine {
    std::string name;
    std::string type;
    double price = 0.0;
    std::int64_t quantity = 0;
    double subtotal = 0.0;
    std::optional<std::string> technician_name;

    static constexpr std::string_view table = "i.";
    static constexpr std::array<db::NamePair, 2> sources{
        {{"name", "i.item_name"}, {"technician_name", "e.name"}}};
    static constexpr auto fields() {
        using R = OrderEntryLine;
        return std::tuple{
            field("name", &R::name),         field("type", &R::type),
            field("price", &R::price),       field("quantity", &R::quantity),
            field("subtotal", &R::subtotal), field("technician_name", &R::technician_name)};
    }
};

// One order of the bridge's order list, with its lines (read by a statement of their own).
struct OrderEntry {
    std::string id;
    std::string order_no;
    std::optional<std::string> customer_id;
    double total_amount = 0.0;
    double discount_amount = 0.0;
    double final_amount = 0.0;
    std::string status;
    std::string created_at;
    std::optional<std::string> customer_name;
    std::vector<OrderEntryLine> items;

    static constexpr std::string_view table = "o.";
    static constexpr std::array<db::NamePair, 1> sources{{{"customer_name", "c.name"}}};
    static constexpr auto fields() {
        using R = OrderEntry;
        return std::tuple{field("id", &R::id),
                          field("order_no", &R::order_no),
                          field("customer_id", &R::customer_id),
                          field("total_amount", &R::total_amount),
                          field("discount_amount", &R::discount_amount),
                          field("final_amount", &R::final_amount),
                          field("status", &R::status),
                          field("created_at", &R::created_at),
                          field("customer_name", &R::customer_name),
                          field("items", &R::items).loaded()};
    }
};

// One appointment of the bridge's appointment page.
struct AppointmentEntry {
    std::string id;
    std::string customer_id;
    std::optional<std::string> technician_id;
    std::optional<std::string> service_id;
    std::string appointment_time;
    std::int64_t duration = 0;
    std::string status;
    std::optional<std::string> source;
    std::optional<std::string> notes;
    std::optional<std::string> customer_name;
    std::optional<std::string> employee_name;

    static constexpr std::string_view table = "a.";
    static constexpr std::array<db::NamePair, 2> sources{
        {{"customer_name", "c.name"}, {"employee_name", "e.name"}}};
    static constexpr auto fields() {
        using R = AppointmentEntry;
        return std::tuple{field("id", &R::id),
                          field("customer_id", &R::customer_id),
                          field("technician_id", &R::technician_id),
                          field("service_id", &R::service_id),
                          field("appointment_time", &R::appointment_time),
                          field("duration", &R::duration),
                          field("status", &R::status),
                          field("source", &R::source),
                          field("notes", &R::notes),
                          field("customer_name", &R::customer_name),
                          field("employee_name", &R::employee_name)};
    }
};

// One appointment of the phone's short list, named in camelCase.
struct PhoneAppointment {
    std::string id;
    std::string scheduled_at;
    std::int64_t duration = 0;
    std::string status;
    std::optional<std::string> notes;
    std::optional<std::string> customer_name;
    std::optional<std::string> customer_phone;
    std::optional<std::string> technician_name;

    static constexpr std::string_view table = "a.";
    static constexpr std::array<db::NamePair, 4> sources{{{"scheduledAt", "a.appointment_time"},
                                                          {"customerName", "c.name"},
                                                          {"customerPhone", "c.phone"},
                                                          {"technicianName", "e.name"}}};
    static constexpr auto fields() {
        using R = PhoneAppointment;
        return std::tuple{field("id", &R::id),
                          field("scheduledAt", &R::scheduled_at),
                          field("duration", &R::duration),
                          field("status", &R::status),
                          field("notes", &R::notes),
                          field("customerName", &R::customer_name),
                          field("customerPhone", &R::customer_phone),
                          field("technicianName", &R::technician_name)};
    }
};

// One active employee of the phone's staff list.
struct PhoneEmployee {
    std::string id;
    std::string name;
    std::optional<std::string> phone;
    std::string role;
    std::string status;

    static constexpr auto fields() {
        using R = PhoneEmployee;
        return std::tuple{field("id", &R::id), field("name", &R::name), field("phone", &R::phone),
                          field("role", &R::role), field("status", &R::status)};
    }
};

// One entry of the sync list: an operation log entry.
struct SyncRecord {
    std::string id;
    std::string action_type;
    std::string module;
    std::string description;
    std::string created_at;

    static constexpr auto fields() {
        using R = SyncRecord;
        return std::tuple{field("id", &R::id), field("action_type", &R::action_type),
                          field("module", &R::module), field("description", &R::description),
                          field("created_at", &R::created_at)};
    }
};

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
