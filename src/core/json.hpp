// JSON conventions: records are written with ordered_json (declared field order), arguments and
// values whose key order does not matter use json (sorted keys, byte order). Output is compact
// UTF-8; integers, unsigned integers and floats stay distinct kinds.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace pos {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// Absent optional values are written as JSON null.
template <class T>
OJson opt_json(const std::optional<T>& v) {
    return v ? OJson(*v) : OJson(nullptr);
}

// Compact text of a value; invalid UTF-8 in a string is reported, never written.
Result<std::string> dump_compact(const Json& j);
Result<std::string> dump_compact(const OJson& j);

// Parses JSON text; a repeated key keeps the value read last.
Result<Json> parse_json(std::string_view text);

// A parsed value with the places where an object repeated a key, as JSON pointers of the
// repeated member ("/types/0/name"), for readers that must refuse a field given twice.
struct StrictJson {
    Json value;
    std::vector<std::string> repeated;
    bool is_repeated(const std::string& pointer) const;
};
// Parses one JSON value; anything but white space after it fails.
Result<StrictJson> parse_json_strict(std::string_view text);

}  // namespace pos

namespace nlohmann {
// std::optional as null-or-value, so records can hold optional members directly.
template <class T>
struct adl_serializer<std::optional<T>> {
    template <class BasicJson>
    static void to_json(BasicJson& j, const std::optional<T>& v) {
        if (v)
            j = *v;
        else
            j = nullptr;
    }
    template <class BasicJson>
    static void from_json(const BasicJson& j, std::optional<T>& v) {
        if (j.is_null())
            v.reset();
        else
            v = j.template get<T>();
    }
};
}  // namespace nlohmann
