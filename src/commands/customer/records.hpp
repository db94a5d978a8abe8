// The records of the customers and membership family: what the commands return and the
// argument records they decode. Each record's field list gives its JSON (declared order; the
// LAN bridge sorts the keys itself) and its row reader.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/decode.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"

namespace pos::commands::customer {

// One row of the customers table.
struct Customer {
    // upload_customer_photo derives the customer's photo folder from this id, keeping only its
    // ASCII letters, digits, '-' and '_'.
    std::string id;
    std::string name;
    // The optional members can tell a missing value from an empty text; the plain strings beside
    // them cannot.
    std::optional<std::string> phone;
    std::optional<std::string> gender;
    std::optional<std::string> birthday;
    // remove_unclaimed_device_photos searches this text for a file's name, so a file in the photos
    // folder is kept as long as its name appears anywhere in here.
    std::optional<std::string> avatar;
    std::string member_level;
    std::int64_t points = 0;
    double balance = 0.0;
    std::string join_date;
    // Held as one text, like personality_tags, so it reaches the JSON as a string and not as an
    // array. Its inner form is not checked here.
    std::string tags;
    std::string personality_tags;
    std::string allergy_history;
    // A single optional text; CustomerInsight carries the technician's name in a member of its
    // own.
    std::optional<std::string> preferred_technician;
    std::string preferences;
    std::string notes;
    double total_spending = 0.0;
    std::int64_t visit_count = 0;
    std::optional<std::string> last_visit;
    std::optional<std::string> memory_bank;
    std::optional<std::string> ai_tags;
    std::string created_at;
    std::string updated_at;

    // Customer is the only record in this header with a scope tag.
    static constexpr Scoped scoped = Scoped::customers;
    static constexpr auto fields() {
        using R = Customer;
        // Each name serves as JSON key and as column name, so renaming one changes the output and
        // the row reading together. The tuple order is the JSON order, and a member left out of it
        // takes part in neither.
        return std::tuple{field("id", &R::id),
                          field("name", &R::name),
                          field("phone", &R::phone),
                          field("gender", &R::gender),
                          field("birthday", &R::birthday),
                          field("avatar", &R::avatar),
                          field("member_level", &R::member_level),
                          field("points", &R::points),
                          field("balance", &R::balance),
                          field("join_date", &R::join_date),
                          field("tags", &R::tags),
                          field("personality_tags", &R::personality_tags),
                          field("allergy_history", &R::allergy_history),
                          field("preferred_technician", &R::preferred_technician),
                          field("preferences", &R::preferences),
                          field("notes", &R::notes),
                          field("total_spending", &R::total_spending),
                          field("visit_count", &R::visit_count),
                          field("last_visit", &R::last_visit),
                          field("memory_bank", &R::memory_bank),
                          field("ai_tags", &R::ai_tags),
                          field("created_at", &R::created_at),
                          field("updated_at", &R::updated_at)};
    }
    // The names of the phone's own list, which writes these members in camelCase.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> camel_names{
        {{"member_level", "memberLevel"},
         {"total_spending", "totalSpending"},
         {"visit_count", "visitCount"},
         {"last_visit", "lastVisit"}}};
};
// The bytes of the OJson form, written into a list as it is read.

// The profile argument of create and update; null or absent means "not given".
struct CustomerData {
    // The create and update argument has no id, join_date, total_spending, visit_count, last_visit
    // or timestamps, so a caller cannot set those through this record.
    std::optional<std::string> name;
    std::optional<std::string> phone;
    std::optional<std::string> gender;
    std::optional<std::string> birthday;
    std::optional<std::string> avatar;
    std::optional<std::string> member_level;
    // Optional so that a given 0 differs from no value: points of 0 is a request for zero, nullopt
    // is no request. The same holds for balance.
    std::optional<std::int64_t> points;
    std::optional<double> balance;
    std::optional<std::string> tags;
    std::optional<std::string> personality_tags;
    std::optional<std::string> allergy_history;
    std::optional<std::string> preferred_technician;
    std::optional<std::string> preferences;
    std::optional<std::string> notes;
    std::optional<std::string> memory_bank;
    std::optional<std::string> ai_tags;

    // The three argument records carry a record_name and list their members with decode::field;
    // the returned records do neither.
    static constexpr std::string_view record_name = "CustomerData";
    static constexpr auto fields() {
        using decode::field;
        // The using-declaration above makes field mean decode::field inside this function, in
        // place of the one the returned records use. Dropping it would change which function
        // builds the list.
        return std::tuple{field("name", &CustomerData::name),
                          field("phone", &CustomerData::phone),
                          field("gender", &CustomerData::gender),
                          field("birthday", &CustomerData::birthday),
                          field("avatar", &CustomerData::avatar),
                          field("member_level", &CustomerData::member_level),
                          field("points", &CustomerData::points),
                          field("balance", &CustomerData::balance),
                          field("tags", &CustomerData::tags),
                          field("personality_tags", &CustomerData::personality_tags),
                          field("allergy_history", &CustomerData::allergy_history),
                          field("preferred_technician", &CustomerData::preferred_technician),
                          field("preferences", &CustomerData::preferences),
                          field("notes", &CustomerData::notes),
                          field("memory_bank", &CustomerData::memory_bank),
                          field("ai_tags", &CustomerData::ai_tags)};
    }
};

// One photo to upload.
struct CustomerPhotoData {
    // Either a data URL, whose header names the type, or bare base64, which the upload takes as
    // JPEG. Empty content is refused after decoding.
    std::string image_data;
    // Stored as an empty text when absent, so CustomerPhoto::note needs no optional.
    std::optional<std::string> note;
    // Absent becomes "pc"; "pc", "mobile" and "tablet" are kept; other text is stored as "other".
    std::optional<std::string> source;
    // Passed to the row unchanged, and absent stays absent, unlike note and source.
    std::optional<std::string> created_by;

    static constexpr std::string_view record_name = "CustomerPhotoData";
    static constexpr auto fields() {
        using decode::field;
        // The key image_data also names the data URL in the returned CustomerPhoto, so a photo
        // goes in and comes out under the same key.
        return std::tuple{field("image_data", &CustomerPhotoData::image_data),
                          field("note", &CustomerPhotoData::note),
                          field("source", &CustomerPhotoData::source),
                          field("created_by", &CustomerPhotoData::created_by)};
    }
};

// One member level to write.
struct MemberLevelConfigInput {
    // level and label are the only members here that cannot be absent; the others are optional and
    // so can be told apart from a given 0 or empty text.
    std::string level;
    std::string label;
    std::optional<std::string> color;
    std::optional<double> min_spending;
    std::optional<double> discount_rate;
    std::optional<double> points_rate;
    std::optional<std::string> benefits;
    std::optional<std::string> icon;
    std::optional<std::int64_t> sort_order;

    static constexpr std::string_view record_name = "MemberLevelConfigInput";
    static constexpr auto fields() {
        using decode::field;
        using R = MemberLevelConfigInput;
        // Same names and order as MemberLevelConfig::fields, so what is sent and what comes back
        // share their keys. A setting added to one list has to be added to the other to keep that.
        return std::tuple{field("level", &R::level),
                          field("label", &R::label),
                          field("color", &R::color),
                          field("min_spending", &R::min_spending),
                          field("discount_rate", &R::discount_rate),
                          field("points_rate", &R::points_rate),
                          field("benefits", &R::benefits),
                          field("icon", &R::icon),
                          field("sort_order", &R::sort_order)};
    }
};

// The returned counterpart of MemberLevelConfigInput: no member is optional, so each key has a
// definite value in the answer.
struct MemberLevelConfig {
    std::string level;
    std::string label;
    std::string color;
    double min_spending = 0.0;
    // Both rates start at 1.0 while min_spending starts at 0.0. These values hold for a record
    // that is built but not yet filled.
    double discount_rate = 1.0;
    double points_rate = 1.0;
    std::string benefits;
    std::string icon;
    std::int64_t sort_order = 0;

    static constexpr auto fields() {
        using R = MemberLevelConfig;
        return std::tuple{field("level", &R::level),
                          field("label", &R::label),
                          field("color", &R::color),
                          field("min_spending", &R::min_spending),
                          field("discount_rate", &R::discount_rate),
                          field("points_rate", &R::points_rate),
                          field("benefits", &R::benefits),
                          field("icon", &R::icon),
                          field("sort_order", &R::sort_order)};
    }
};

// A tag as a record of its own, with an id and a colour; Customer::tags is plain text and does not
// use this type.
struct Tag {
    std::string id;
    std::string name;
    std::string color;
    std::string created_at;

    static constexpr auto fields() {
        using R = Tag;
        return std::tuple{field("id", &R::id), field("name", &R::name), field("color", &R::color),
                          field("created_at", &R::created_at)};
    }
};

// One row of customer_photos together with its image. The upload fills it from the values it
// inserts, the list from a SELECT * whose columns are matched to the names below.
struct CustomerPhoto {
    std::string id;
    std::string customer_id;
    std::string file_name;
    // Relative to the data directory, as customer_photos/{folder}/{file_name} with forward
    // slashes. Follow it through resolve_photo_path only, which refuses a path that leaves the
    // photo folder.
    std::string file_path;
    std::string note;
    // Rows written by the upload hold "pc", "mobile", "tablet" or "other".
    std::string source;
    std::optional<std::string> created_by;
    // The photo list is ordered by this text, newest first, so the stored form has to sort in time
    // order.
    std::string created_at;
    std::string updated_at;
    // A data URL made from the file's bytes. It stays empty when the path does not resolve or the
    // file cannot be read, and the photo is listed all the same.
    std::optional<std::string> image_data;

    static constexpr auto fields() {
        using R = CustomerPhoto;
        // image_data is the one field marked loaded(): the insert writes no such column, and both
        // upload and list set the member from the file's bytes afterwards.
        return std::tuple{field("id", &R::id),
                          field("customer_id", &R::customer_id),
                          field("file_name", &R::file_name),
                          field("file_path", &R::file_path),
                          field("note", &R::note),
                          field("source", &R::source),
                          field("created_by", &R::created_by),
                          field("created_at", &R::created_at),
                          field("updated_at", &R::updated_at),
                          field("image_data", &R::image_data).loaded()};
    }
};

struct CustomerFollowup {
    std::string id;
    std::string customer_id;
    // Optional, as is next_followup_date: a follow-up can exist without an employee and without a
    // next date.
    std::optional<std::string> employee_id;
    std::string type;
    std::string content;
    std::optional<std::string> next_followup_date;
    std::string created_at;

    static constexpr auto fields() {
        using R = CustomerFollowup;
        return std::tuple{field("id", &R::id),
                          field("customer_id", &R::customer_id),
                          field("employee_id", &R::employee_id),
                          field("type", &R::type),
                          field("content", &R::content),
                          field("next_followup_date", &R::next_followup_date),
                          field("created_at", &R::created_at)};
    }
};

// map_monthly_spending_row fills this by position, month first and amount second, so the names
// below bind the JSON but not the aliases of that query.
struct MonthlySpending {
    std::string month;
    double amount = 0.0;

    static constexpr auto fields() {
        using R = MonthlySpending;
        return std::tuple{field("month", &R::month), field("amount", &R::amount)};
    }
};

struct CustomerInsight {
    // The whole customer is nested under its own key, so its fields do not mix with the computed
    // ones beside it.
    Customer customer;
    double visit_frequency = 0.0;
    double average_spending = 0.0;
    // A real list, unlike the text members of Customer; read_preferred_service_name supplies one
    // name per row.
    std::vector<std::string> preferred_services;
    std::optional<std::string> preferred_technician_name;
    std::vector<MonthlySpending> spending_trend;
    std::string risk_level;
    std::vector<std::string> suggestions;

    static constexpr auto fields() {
        using R = CustomerInsight;
        return std::tuple{field("customer", &R::customer),
                          field("visit_frequency", &R::visit_frequency),
                          field("average_spending", &R::average_spending),
                          field("preferred_services", &R::preferred_services),
                          field("preferred_technician_name", &R::preferred_technician_name),
                          field("spending_trend", &R::spending_trend),
                          field("risk_level", &R::risk_level),
                          field("suggestions", &R::suggestions)};
    }
};

}  // namespace pos::commands::customer
