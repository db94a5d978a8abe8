// Reading one argument by the road of the call: the desktop's camelCase key, or the LAN's
// snake_case keys with their defaults, and ids outside the caller's scope blanked. Both roads
// read a value the same strict way: the LAN's defaults stand only for a key that is absent (or
// null where the desktop takes null as none), and a value of the wrong type refuses the call.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/app_handle.hpp"
#include "core/decode.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "dispatch/arg_specs.hpp"
#include "dispatch/call.hpp"

namespace pos::dispatch {

namespace lan_read {
// The lenient reading of one value that the bridge's own queries use for their filters:
// nothing for a value of the wrong type.
std::optional<std::string> value(const Json& v, std::string*);
std::optional<std::int64_t> value(const Json& v, std::int64_t*);
std::optional<std::int32_t> value(const Json& v, std::int32_t*);
std::optional<double> value(const Json& v, double*);
std::optional<bool> value(const Json& v, bool*);
std::optional<std::vector<std::string>> value(const Json& v, std::vector<std::string>*);
std::optional<std::map<std::string, std::string>> value(const Json& v,
                                                        std::map<std::string, std::string>*);
std::optional<Json> value(const Json& v, Json*);

// The readers by their short names, for the bridge's own queries: a member's value (nullptr
// when absent) to a text, an integer in the signed 64-bit range, any number, or the map of its
// string members; nothing for a value of another type.
inline std::optional<std::string> arg_string(const Json* v) {
    return v ? value(*v, static_cast<std::string*>(nullptr)) : std::nullopt;
}
inline std::optional<std::int64_t> arg_i64(const Json* v) {
    return v ? value(*v, static_cast<std::int64_t*>(nullptr)) : std::nullopt;
}
inline std::optional<double> arg_f64(const Json* v) {
    return v ? value(*v, static_cast<double*>(nullptr)) : std::nullopt;
}
inline std::optional<std::map<std::string, std::string>> arg_string_map(const Json* v) {
    return v ? value(*v, static_cast<std::map<std::string, std::string>*>(nullptr)) : std::nullopt;
}
// A member of the argument object, or nullptr.
const Json* member(const Json& args, std::string_view key);
// The operation log's day range when "date_range" gave none: "start_date" + "," + "end_date"
// (each "" when absent or not a text), the form the log splits; nothing when both are empty.
std::optional<std::string> arg_date_fallback(const Json& args);

// The first of the keys present in the argument object, or nullptr.
const Json* find_first(const Json& args, std::string_view snake, std::string_view key, bool exact,
                       const std::string_view* extra, std::size_t n_extra);
std::string record_failure(std::string_view reason);
}  // namespace lan_read

namespace desktop_read {
std::string bytes_payload(std::string_view command, std::string_view key);
std::string missing_key(std::string_view command, std::string_view key);
}  // namespace desktop_read

// The argument kinds whose every wrong value is a wrong type: a text, a number, a flag, and
// lists and maps of texts (a record can also miss a field).
template <class T>
struct plain_kind : std::bool_constant<std::is_same_v<T, std::string> || std::is_arithmetic_v<T> ||
                                       std::is_same_v<T, std::vector<std::string>> ||
                                       std::is_same_v<T, std::map<std::string, std::string>>> {};
template <class T>
struct plain_kind<std::optional<T>> : plain_kind<T> {};

// An id a data-scope rule found outside the caller's scope names no record: a text holding one
// reads as empty, an optional text as none; a list or map of texts goes without it, and any
// value without the texts holding it (a member or element dropped, the value itself null).
Json in_scope(const Caller::Checked& checked, Json v);
template <class T>
T in_scope(const Caller::Checked& checked, T v) {
    if (checked.out_of_scope_ids.empty()) return v;
    if constexpr (std::is_same_v<T, std::string>) {
        if (checked.out_of_scope(v)) v.clear();
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (v && checked.out_of_scope(*v)) v.reset();
    } else if constexpr (decode::is_optional<T>::value) {
        if (v) *v = in_scope(checked, std::move(*v));
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        std::erase_if(v, [&](const std::string& id) { return checked.out_of_scope(id); });
    } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
        std::erase_if(v, [&](const auto& kv) { return checked.out_of_scope(kv.second); });
    }
    return v;
}

// Reads one argument by the road of the call.
template <class T>
Result<T> read_arg(const Call& call, const Arg<T>& spec) {
    if (call.caller.road == Road::lan) {
        static const Json empty = Json::object();
        if (spec.unread) return T{};
        if (spec.checked) {
            if (const auto& v = call.caller.checked.*spec.checked) return *v;
            return fail(missing_argument(spec.lan_name()));
        }
        const Json& args = call.args ? *call.args : empty;
        const Json* found = lan_read::find_first(args, spec.snake, spec.key, spec.exact,
                                                 spec.extra.data(), spec.n_extra);
        // Null is none for an optional argument, as on the desktop, so its default stands;
        // for any other argument it is a value of the wrong type.
        const Json* given =
            found && found->is_null() && decode::is_optional<T>::value ? nullptr : found;
        if (spec.converter) {
            // A row's own conversion sees only a value of the argument's kind; a record or a
            // list of them it reads itself, with its own refusals.
            if constexpr (plain_kind<T>::value)
                if (given && !decode::decode<T>(*given))
                    return fail(mistyped_argument(spec.lan_name()));
            auto converted = spec.converter(given);
            if (converted) *converted = in_scope(call.caller.checked, std::move(*converted));
            return converted;
        }
        if (spec.record) {
            auto r = decode::decode<T>(found ? *found : args);
            if (!r) return fail(lan_read::record_failure(r.error()));
            return r;
        }
        if (given) {
            auto v = decode::decode<T>(*given);
            if (!v) return fail(mistyped_argument(spec.lan_name()));
            return in_scope(call.caller.checked, std::move(*v));
        }
        if (spec.lan_required) return fail(missing_argument(spec.lan_name()));
        if (spec.builder)
            if (auto v = spec.builder(args)) return in_scope(call.caller.checked, std::move(*v));
        if (spec.fallback) return *spec.fallback;
        return T{};
    }
    if (!call.args)
        return fail(
            invalid_args(spec.key, call.name, desktop_read::bytes_payload(call.name, spec.key)));
    const Json& a = *call.args;
    auto it = a.is_object() ? a.find(spec.key) : a.end();
    if (it == a.end()) {
        if constexpr (decode::is_optional<T>::value) {
            return T{};
        } else {
            return fail(
                invalid_args(spec.key, call.name, desktop_read::missing_key(call.name, spec.key)));
        }
    }
    auto r = decode::decode<T>(*it);
    if (!r) return fail(invalid_args(spec.key, call.name, r.error()));
    return r;
}

// Reads a record's fields from the top level of the arguments, each by its own reader; the
// first field that does not read refuses the call with that reader's text.
template <HasFields R>
Result<R> read_arg(const Call& call, const Flat<R>&) {
    R out{};
    std::optional<Error> error;
    Flat<R>::each([&](const auto& field, const auto& arg) {
        auto v = read_arg(call, arg);
        if (!v) {
            error = std::move(v).error();
            return false;
        }
        out.*field.member = std::move(*v);
        return true;
    });
    if (error) return fail(std::move(*error));
    return out;
}

// Reads a key the desktop's way (for the host's own commands).
template <class T>
Result<T> read_arg(const Call& call, std::string_view key) {
    return read_arg<T>(call, Arg<T>(key));
}

Result<std::reference_wrapper<AppHandle>> read_arg(const Call& call, const AppArg&);
Result<std::reference_wrapper<const Caller>> read_arg(const Call& call, const CallerArg&);

}  // namespace pos::dispatch
