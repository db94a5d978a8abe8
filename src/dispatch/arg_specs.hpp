// The readers a row lists for its implementation's parameters (text("id"), opt_i64("page"),
// record<R>("data"), flat<R>(), app(), caller(), ...) and what each says about its LAN keys
// and defaults.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/decode.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "dispatch/call.hpp"

namespace pos::dispatch {

// "perPage" -> "per_page": the LAN's first spelling of a desktop key.
std::string snake_case(std::string_view key);
// "per_page" -> "perPage": the desktop's key of a field name.
std::string camel_case(std::string_view name);

template <class T>
struct Arg {
    using type = T;

    explicit Arg(std::string_view k, bool typed_record = false)
        : key(k), record(typed_record), snake(snake_case(k)) {}

    // LAN: one more key, tried after the key's own forms.
    Arg or_key(std::string_view k) const {
        Arg a = *this;
        if (a.n_extra < a.extra.size()) a.extra[a.n_extra++] = k;
        return a;
    }
    // LAN: exactly these keys, in this order (no snake_case form is derived).
    template <class... K>
    Arg lan_keys(K... ks) const {
        static_assert(sizeof...(K) >= 1 && sizeof...(K) <= 4);
        Arg a = *this;
        a.exact = true;
        a.n_extra = 0;
        ((a.extra[a.n_extra++] = std::string_view(ks)), ...);
        return a;
    }
    // LAN: the value when not given.
    Arg or_default(T v) const {
        Arg a = *this;
        a.fallback = std::move(v);
        return a;
    }
    // LAN: an absent value refuses the call rather than taking the default. (A value of the
    // wrong type refuses every call.)
    Arg required() const {
        Arg a = *this;
        a.lan_required = true;
        return a;
    }
    // LAN: when no key gave a value, the value built from the whole argument object.
    Arg or_build(std::optional<T> (*build)(const Json& args)) const {
        Arg a = *this;
        a.builder = build;
        return a;
    }
    // LAN: a conversion of the found value (nullptr when no key is present) of the row's own;
    // its failure is answered in the row's failure form.
    Arg lan_convert(Result<T> (*convert)(const Json* found)) const {
        Arg a = *this;
        a.converter = convert;
        return a;
    }
    // LAN: never read from the request (a desktop argument the device does not give); the row
    // runs with the type's empty value whatever the request holds.
    Arg lan_unread() const {
        Arg a = *this;
        a.unread = true;
        return a;
    }
    // LAN: the value a rule has checked and stored in the Caller's checked values, never a
    // key of the request; none stored refuses the call.
    Arg lan_checked(std::optional<T> Caller::Checked::*member) const {
        Arg a = *this;
        a.checked = member;
        return a;
    }
    // The key a LAN refusal names: the first key tried.
    std::string_view lan_name() const {
        return exact && n_extra ? extra[0] : std::string_view(snake);
    }
    // Every key the LAN tries, in order.
    std::vector<std::string> lan_keys_tried() const {
        std::vector<std::string> out;
        if (!exact) {
            out.push_back(snake);
            if (key != snake) out.emplace_back(key);
        }
        for (std::size_t i = 0; i < n_extra; ++i) out.emplace_back(extra[i]);
        return out;
    }

    std::string_view key;  // the desktop's key
    bool record = false;
    bool exact = false;
    std::uint8_t n_extra = 0;
    std::array<std::string_view, 4> extra{};
    std::string snake;
    std::optional<T> fallback;
    bool lan_required = false;
    bool unread = false;
    std::optional<T> (*builder)(const Json& args) = nullptr;
    Result<T> (*converter)(const Json* found) = nullptr;
    std::optional<T> Caller::Checked::*checked = nullptr;
};

// The LAN's refusals of an argument: "参数错误: " and the reason, which names the key; a value
// of the wrong type has its own text.
std::string argument_error(std::string_view reason);
std::string missing_argument(std::string_view key);   // "参数错误: 缺少 {key}"
std::string mistyped_argument(std::string_view key);  // "参数类型无效: {key}"

inline Arg<std::string> text(std::string_view k) {
    return Arg<std::string>(k);
}
inline Arg<std::optional<std::string>> opt_text(std::string_view k) {
    return Arg<std::optional<std::string>>(k);
}
inline Arg<std::int64_t> i64(std::string_view k) {
    return Arg<std::int64_t>(k);
}
inline Arg<std::optional<std::int64_t>> opt_i64(std::string_view k) {
    return Arg<std::optional<std::int64_t>>(k);
}
inline Arg<std::int32_t> i32(std::string_view k) {
    return Arg<std::int32_t>(k);
}
inline Arg<double> number(std::string_view k) {
    return Arg<double>(k);
}
inline Arg<std::optional<double>> opt_number(std::string_view k) {
    return Arg<std::optional<double>>(k);
}
inline Arg<std::optional<bool>> opt_flag(std::string_view k) {
    return Arg<std::optional<bool>>(k);
}
inline Arg<std::vector<std::string>> texts(std::string_view k) {
    return Arg<std::vector<std::string>>(k);
}
inline Arg<std::optional<std::vector<std::string>>> opt_texts(std::string_view k) {
    return Arg<std::optional<std::vector<std::string>>>(k);
}
inline Arg<std::map<std::string, std::string>> text_map(std::string_view k) {
    return Arg<std::map<std::string, std::string>>(k);
}
inline Arg<Json> any(std::string_view k) {
    return Arg<Json>(k);
}
// A typed argument: a record, or a map or list of them.
template <class R>
Arg<R> record(std::string_view k) {
    return Arg<R>(k, true);
}
// A list of records or of other decodable values; a list any of whose elements does not read
// refuses the call on either road.
template <class T>
Arg<std::vector<T>> list(std::string_view k) {
    return Arg<std::vector<T>>(k);
}

// A record read from the top level of the argument object, each field as an argument of its
// own: the desktop's key is the camelCase of the field's name, the LAN tries the keys an
// ordinary reader of that key tries (the field's name, then the camelCase key). So a row whose
// wire sends a record's fields flat ({"id", "name", "styleTags"}) takes the record, and each
// field's value, refusal and scope are those of opt_text("styleTags") and its kin.
template <HasFields R>
struct Flat {
    using type = R;
    static constexpr std::size_t size = std::tuple_size_v<decltype(R::fields())>;

    // Runs f(field, arg) for each field in declared order, `arg` the reader of its keys, while
    // f answers true; whether every call did.
    template <class F>
    static bool each(F&& f) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            static constexpr auto fields = R::fields();
            const auto& readers = args();
            return (f(std::get<I>(fields), std::get<I>(readers)) && ...);
        }
        (std::make_index_sequence<size>{});
    }

  private:
    // The readers, made once: each Arg views its key, so the keys live as long as they do.
    static const auto& args() {
        static const std::array<std::string, size> keys = std::apply(
            [](const auto&... f) { return std::array<std::string, size>{camel_case(f.name)...}; },
            R::fields());
        static const auto readers = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return std::tuple{
                Arg<member_type_t<std::tuple_element_t<I, decltype(R::fields())>>>(keys[I])...};
        }
        (std::make_index_sequence<size>{});
        return readers;
    }
};
template <HasFields R>
Flat<R> flat() {
    return {};
}
template <class S>
struct is_flat : std::false_type {};
template <class R>
struct is_flat<Flat<R>> : std::true_type {};

// The window's handle (AppHandle&) and the Caller (const Caller&) of the call.
struct AppArg {
    using type = std::reference_wrapper<AppHandle>;
};
struct CallerArg {
    using type = std::reference_wrapper<const Caller>;
};
inline AppArg app() {
    return {};
}
inline CallerArg caller() {
    return {};
}

// A value that a rule checked and stored in the Caller's checked values, on either road: none
// when no rule stored one (the desktop's Caller never holds one). No key of the request
// reaches it.
template <class T>
struct CheckedArg {
    using type = std::optional<T>;
    std::optional<T> Caller::Checked::*member;
};
template <class T>
CheckedArg<T> checked(std::optional<T> Caller::Checked::*member) {
    return {member};
}
template <class T>
Result<std::optional<T>> read_arg(const Call& call, const CheckedArg<T>& spec) {
    return call.caller.checked.*spec.member;
}

}  // namespace pos::dispatch
