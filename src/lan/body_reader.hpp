// Reading a LAN request body into its record before the handler runs. A body that is no JSON
// is refused with 400 and the LAN's error body {"success": false, "error": "请求内容不是有效的
// JSON"}; the other refusals of the reader (415, 413, 422) are plain text. The handler then does
// not run, so a refused body never counts as a login attempt and changes nothing.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "lan/http_types.hpp"

namespace pos::lan {

// The largest request body the service accepts on any route.
constexpr std::size_t kBodyLimit = 16 * 1024 * 1024;

// What a request record's field list (core/fields.hpp) comes to for the reader: each field's
// key, the JSON it takes (from the member's type) and whether it must be given (a member that
// is not std::optional). Built once per record by body_spec<R>(), never written by hand.
enum class FieldType {
    text,    // std::string: a JSON string
    number,  // double: a JSON number
    texts,   // std::vector<std::string>: an array of JSON strings
    any,     // Json: any JSON value, held unchanged
};

struct FieldSpec {
    std::string_view key;
    FieldType type;
    bool required;
};

struct RecordSpec {
    std::string_view name;  // the record's name in the refusals: "ConnectRequest"
    std::span<const FieldSpec> fields;
};

// The fields a body gave, by key; a field not given (missing or null when optional) is absent.
class BodyFields {
  public:
    explicit BodyFields(Json values) : values_(std::move(values)) {}
    bool has(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<std::vector<std::string>> texts(std::string_view key) const;
    std::optional<Json> any(std::string_view key) const;
    const Json& values() const { return values_; }

  private:
    Json values_;
};

namespace body_detail {
template <class M>
constexpr FieldType type_of() {
    using V = without_optional_t<M>;
    if constexpr (std::is_same_v<V, std::string>)
        return FieldType::text;
    else if constexpr (std::is_same_v<V, double>)
        return FieldType::number;
    else if constexpr (std::is_same_v<V, std::vector<std::string>>)
        return FieldType::texts;
    else {
        static_assert(std::is_same_v<V, Json>, "a body field is a text, a number, texts or JSON");
        return FieldType::any;
    }
}
}  // namespace body_detail

// The reader's view of the request record R (its record_name and field list).
template <class R>
requires HasFields<R>
const RecordSpec& body_spec() {
    static const std::vector<FieldSpec> fields = [] {
        std::vector<FieldSpec> out;
        for_each_field<R>([&](const auto& f) {
            using M = member_type_t<decltype(f)>;
            out.push_back({f.name, body_detail::type_of<M>(), !is_optional<M>::value});
        });
        return out;
    }();
    static const RecordSpec spec{R::record_name, fields};
    return spec;
}

// The request record of a body that body_spec<R>() read: a member not given stays absent
// (empty, for a required one, which the reader never lets through).
template <class R>
requires HasFields<R> R body_record(const BodyFields& body) {
    R r{};
    for_each_field<R>([&](const auto& f) {
        using M = member_type_t<decltype(f)>;
        using V = without_optional_t<M>;
        std::optional<V> v;
        if constexpr (std::is_same_v<V, std::string>)
            v = body.text(f.name);
        else if constexpr (std::is_same_v<V, double>)
            v = body.number(f.name);
        else if constexpr (std::is_same_v<V, std::vector<std::string>>)
            v = body.texts(f.name);
        else
            v = body.any(f.name);
        if constexpr (is_optional<M>::value)
            r.*(f.member) = std::move(v);
        else if (v)
            r.*(f.member) = std::move(*v);
    });
    return r;
}

// The refusal of a body that is no JSON text (a syntax error, NaN or Infinity, invalid UTF-8,
// a number out of range, nesting past the limit).
inline constexpr const char* kNotJson = "请求内容不是有效的 JSON";

// A refusal of the reader: its status and explanation, plain text unless in the error body.
struct BodyRefusal {
    unsigned status;
    std::string message;
    bool error_body = false;  // {"success": false, "error": message}
};

// Steps 1 and 3 to 7 of reading: the media type, then the JSON text itself. (The size limit
// is enforced while the body is received.)
std::expected<BodyFields, BodyRefusal> read_json_body(const Request& req, const RecordSpec& spec);
// The JSON text alone, for tests of the record rules.
std::expected<BodyFields, BodyRefusal> read_json_text(std::string_view body,
                                                      const RecordSpec& spec);
// Whether a Content-Type value names JSON (application/json or application/*+json).
bool is_json_media_type(std::string_view value);

HttpReply refusal_reply(const BodyRefusal& r);
HttpReply too_large_reply();

}  // namespace pos::lan
