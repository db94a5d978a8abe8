// Strict decoding of JSON values into typed arguments and argument records, with the exact
// failure texts the pages and the LAN bridge show:
//   "invalid type: {found}, expected {what}"   "invalid value: {found}, expected {what}"
//   "missing field `{name}`"                   "invalid length {n}, expected {what}"
// A record is decoded from an object (members in ascending key order, unknown keys skipped,
// then the first missing required field in declaration order) or from an array (one element
// per field in declaration order). An argument object is already a JSON value, so a key that
// a JSON text repeated holds the value read last: there is no "duplicate field" case.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace pos::decode {

// How an offending value is shown: "null", "boolean `true`", "integer `5`",
// "floating point `60.0`", "string \"x\"", "sequence", "map".
std::string describe(const Json& v);
std::string invalid_type(const Json& v, std::string_view expected);
std::string invalid_value(const Json& v, std::string_view expected);
std::string missing_field(std::string_view name);
std::string invalid_length(std::size_t n, std::string_view expected);

template <class T, class = void>
struct Decoder;  // specialised per type below; records use RecordDecoder

// A record declares its fields in order:
//   struct AppointmentData {
//       std::string customer_id; std::optional<std::string> technician_id; ...
//       static constexpr std::string_view record_name = "AppointmentData";
//       static constexpr auto fields() { return std::tuple{field("customer_id",
//           &AppointmentData::customer_id), ...}; }
//   };
// A std::optional member is optional (absent or null leaves it empty); any other member is
// required, unless declared with field_default (absent keeps the member's initial value).
// The field list and its constructors live in core/fields.hpp, shared with the record writer
// and the row reader.
using pos::Field;
using pos::field;
using pos::field_default;
using pos::is_optional;

template <class T, class = void>
struct is_record : std::false_type {};
template <class T>
struct is_record<T, std::void_t<decltype(T::record_name), decltype(T::fields())>> : std::true_type {
};

template <class T>
Result<T> decode(const Json& v) {
    return Decoder<T>::decode(v);
}

template <>
struct Decoder<std::string> {
    static std::string expected() { return "a string"; }
    static Result<std::string> decode(const Json& v) {
        if (!v.is_string()) return fail(invalid_type(v, expected()));
        return v.get<std::string>();
    }
};

template <>
struct Decoder<bool> {
    static std::string expected() { return "a boolean"; }
    static Result<bool> decode(const Json& v) {
        if (!v.is_boolean()) return fail(invalid_type(v, expected()));
        return v.get<bool>();
    }
};

template <>
struct Decoder<double> {
    static std::string expected() { return "f64"; }
    static Result<double> decode(const Json& v) {
        if (!v.is_number()) return fail(invalid_type(v, expected()));
        return v.get<double>();
    }
};

// Signed and unsigned integers: a float never converts; an integer outside the range is an
// invalid value, not an invalid type.
template <class I>
struct Decoder<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static std::string expected() {
        return std::string(std::is_signed_v<I> ? "i" : "u") + std::to_string(sizeof(I) * 8);
    }
    static Result<I> decode(const Json& v) {
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
                return fail(invalid_value(v, expected()));
            return static_cast<I>(u);
        }
        if (v.is_number_integer()) {
            auto s = v.get<std::int64_t>();
            if constexpr (std::is_signed_v<I>) {
                if (s < std::numeric_limits<I>::min() || s > std::numeric_limits<I>::max())
                    return fail(invalid_value(v, expected()));
            } else {
                if (s < 0 || static_cast<std::uint64_t>(s) > std::numeric_limits<I>::max())
                    return fail(invalid_value(v, expected()));
            }
            return static_cast<I>(s);
        }
        return fail(invalid_type(v, expected()));
    }
};

template <class T>
struct Decoder<std::optional<T>> {
    static std::string expected() { return "option"; }
    static Result<std::optional<T>> decode(const Json& v) {
        if (v.is_null()) return std::optional<T>{};
        auto r = Decoder<T>::decode(v);
        if (!r) return fail(std::move(r).error());
        return std::optional<T>(std::move(*r));
    }
};

template <class T>
struct Decoder<std::vector<T>> {
    static std::string expected() { return "a sequence"; }
    static Result<std::vector<T>> decode(const Json& v) {
        if (!v.is_array()) return fail(invalid_type(v, expected()));
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& e : v) {
            auto r = Decoder<T>::decode(e);
            if (!r) return fail(std::move(r).error());
            out.push_back(std::move(*r));
        }
        return out;
    }
};

template <class V>
struct Decoder<std::map<std::string, V>> {
    static std::string expected() { return "a map"; }
    static Result<std::map<std::string, V>> decode(const Json& v) {
        if (!v.is_object()) return fail(invalid_type(v, expected()));
        std::map<std::string, V> out;
        for (const auto& [k, e] : v.items()) {
            auto r = Decoder<V>::decode(e);
            if (!r) return fail(std::move(r).error());
            out.emplace(k, std::move(*r));
        }
        return out;
    }
};

// Any JSON value passes unchanged.
template <>
struct Decoder<Json> {
    static std::string expected() { return "any valid JSON value"; }
    static Result<Json> decode(const Json& v) { return v; }
};

template <class R>
struct Decoder<R, std::enable_if_t<is_record<R>::value>> {
    static std::string expected() { return "struct " + std::string(R::record_name); }

    static Result<R> decode(const Json& v) {
        if (v.is_object()) return decode_map(v);
        if (v.is_array()) return decode_seq(v);
        return fail(invalid_type(v, expected()));
    }

    static Result<R> decode_map(const Json& obj) {
        constexpr auto fs = R::fields();
        constexpr std::size_t n = std::tuple_size_v<std::remove_const_t<decltype(fs)>>;
        R rec{};
        bool seen[n] = {};
        // std::map keeps members in ascending byte order of their keys.
        for (const auto& [key, value] : obj.items()) {
            std::optional<std::string> err;
            std::size_t i = 0;
            std::apply(
                [&](const auto&... f) {
                    (
                        [&] {
                            std::size_t idx = i++;
                            if (err || seen[idx] || f.name != key) return;
                            seen[idx] = true;
                            using M = std::remove_cvref_t<decltype(rec.*(f.member))>;
                            auto r = Decoder<M>::decode(value);
                            if (!r)
                                err = std::move(r).error();
                            else
                                rec.*(f.member) = std::move(*r);
                        }(),
                        ...);
                },
                fs);
            if (err) return fail(std::move(*err));
        }
        std::optional<std::string> missing;
        std::size_t i = 0;
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        std::size_t idx = i++;
                        using M = std::remove_cvref_t<decltype(rec.*(f.member))>;
                        if (!missing && !seen[idx] && !is_optional<M>::value && !f.has_default)
                            missing = missing_field(f.name);
                    }(),
                    ...);
            },
            fs);
        if (missing) return fail(std::move(*missing));
        return rec;
    }

    static Result<R> decode_seq(const Json& arr) {
        constexpr auto fs = R::fields();
        constexpr std::size_t n = std::tuple_size_v<std::remove_const_t<decltype(fs)>>;
        R rec{};
        std::optional<std::string> err;
        std::size_t i = 0;
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        std::size_t idx = i++;
                        if (err) return;
                        if (idx >= arr.size()) {
                            err = invalid_length(idx, expected() + " with " + std::to_string(n) +
                                                          (n == 1 ? " element" : " elements"));
                            return;
                        }
                        using M = std::remove_cvref_t<decltype(rec.*(f.member))>;
                        auto r = Decoder<M>::decode(arr[idx]);
                        if (!r)
                            err = std::move(r).error();
                        else
                            rec.*(f.member) = std::move(*r);
                    }(),
                    ...);
            },
            fs);
        if (err) return fail(std::move(*err));
        if (arr.size() > n) return fail(invalid_length(arr.size(), "fewer elements in array"));
        return rec;
    }
};

// A record together with the fields its input named, for updates that keep what the input
// leaves out. A key given as null counts as named; the array form names every field.
template <class R>
struct Given {
    R value{};
    std::vector<std::string_view> keys;
    bool has(std::string_view k) const {
        for (auto n : keys)
            if (n == k) return true;
        return false;
    }
};

template <class R>
struct Decoder<Given<R>> {
    static std::string expected() { return Decoder<R>::expected(); }
    static Result<Given<R>> decode(const Json& v) {
        auto r = Decoder<R>::decode(v);
        if (!r) return fail(std::move(r).error());
        Given<R> g{std::move(*r), {}};
        std::apply(
            [&](const auto&... f) {
                ((v.is_array() || v.contains(std::string(f.name)) ? g.keys.push_back(f.name)
                                                                  : void()),
                 ...);
            },
            R::fields());
        return g;
    }
};

}  // namespace pos::decode
