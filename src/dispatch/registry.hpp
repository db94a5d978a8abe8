// The registry of command entries. Each family declares its commands once, in its own
// entries.cpp, with the arguments its implementation takes:
//
//   void register_entries(dispatch::Registry& r) {
//       using namespace dispatch;
//       r.add("get_customer", &get_customer, text("id")).lan(LanReply::value);
//       r.add("get_customers", &get_customers, opt_i64("page").or_default(1),
//             opt_i64("perPage"), opt_text("search"));
//       r.add("delete_customer_photo", &delete_customer_photo,
//             text("photoId").lan_keys("photoId", "photo_id").or_key("id"))
//           .lan(LanReply::ok_err);
//       r.add("save_report_csv", &save_report_csv, app(), text("filename"));  // AppHandle&
//       r.add("admin_reset_password", &admin_reset_password, caller(), text("id"), ...);
//       r.add("admin_delete_role", &admin_delete_role, actor(), text("id"));  // auth's Actor
//       r.add("test_print", &test_print).needs_app();  // refused without a window handle
//       r.add("check_for_updates", &check_for_updates).task();  // waits on the network
//       r.add("get_customers", ...).lan_handler(&bridge_customer_page);  // the bridge's own query
//   }
//
// Arguments are read in order by the road of the call:
// - desktop: only the camelCase key; a missing required key or a value of the wrong type stops
//   the call with "invalid args `{key}` for command `{name}`: {detail}" (texts of core/decode);
// - LAN: the snake_case form of the key, then the key itself, then the aliases (or exactly the
//   keys of .lan_keys(...)); the first key present wins whatever its value, a value of the wrong
//   type counts as not given, and a value not given is the spec's .or_default(v), else empty
//   (no value, "", 0, empty list or map). A record (record<R>("data")) is read from the key's
//   value when the key is present, else from the whole argument value; a conversion failure
//   answers {"error": "参数解析失败: {reason}"} and calls nothing.
// app() passes the window's handle, caller() the Caller of the call, actor() (declared with the
// operation log, commands/auth) the Actor of the call's Caller. A row whose implementation
// takes no handle but must not run without one says .needs_app(). Every entry answers an
// OJson value (null for none) or the implementation's error text; an exception in reading,
// running or converting becomes a failed answer with its text.
//
// The suffix .lan(form) gives a row its face on the LAN bridge: the reply form of its success
// and of its failure (LanReply); .lan_query() says the bridge answers it with its own query of
// the same name (src/lan/bridge/<family>.cpp), .lan_handler(h) with a handler given here.
// .mask(...) and .rule(...) record what the bridge applies around the run (the named rules of
// src/lan/access/rules.hpp, the only steps before a row that may refuse it); a row that names a
// customer, appointment or order id names the rule that scopes it, or says .unscoped(why);
// .lan_slow() runs the row where waiting minutes on the network holds no database thread.
// A row without a LAN face is not reachable from the LAN. add_lan(...) declares a row that
// only the LAN runs (a name the desktop does not know). The desktop's commands are the rows
// registered (no other list holds their names); .task() runs one on the pool rather than in
// place.
//
// LAN reading can refuse where a default would destroy data: .required() refuses a value not
// given (absent or of the wrong type), .strict() a value present but of the wrong type; both
// answer argument_error(...) ("参数错误: ...") in the row's failure form and call nothing.
// .or_build(f) computes the value from the whole argument object when no key gave one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/app_handle.hpp"
#include "core/decode.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "dispatch/caller.hpp"

namespace pos::dispatch {

// Whether a desktop command runs in place on the calling thread or as a task on the pool (a row
// that waits on the network or on long file work says .task()).
enum class Runs { in_place, task };

struct Call {
    std::string name;
    // The argument value; empty when the host delivered a raw byte body instead. On the LAN it
    // is the request's "args" as sent ({} when absent or null).
    std::optional<Json> args = Json::object();
    AppHandle* app = nullptr;
    Caller caller{};
};

// An entry's answer: its value as JSON in declared field order, or the error text. The desktop
// sends its compact text; the bridge sorts its keys and wraps it in the row's reply form.
using Answer = Result<OJson>;

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail);
std::string not_found(std::string_view command);

// ---- argument specs ----

// "perPage" -> "per_page": the LAN's first spelling of a desktop key.
std::string snake_case(std::string_view key);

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
    // LAN: a value not given (absent, or of the wrong type) refuses the call.
    Arg required() const {
        Arg a = *this;
        a.lan_required = true;
        return a;
    }
    // LAN: a value present but of the wrong type refuses the call; absent is the default.
    Arg strict() const {
        Arg a = *this;
        a.lan_strict = true;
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
    bool lan_strict = false;
    std::optional<T> (*builder)(const Json& args) = nullptr;
    Result<T> (*converter)(const Json* found) = nullptr;
    std::optional<T> Caller::Checked::*checked = nullptr;
};

// The one form of a LAN refusal of an argument: "参数错误: " and the reason, which names the key.
std::string argument_error(std::string_view reason);
std::string missing_argument(std::string_view key);   // "参数错误: 缺少 {key}"
std::string mistyped_argument(std::string_view key);  // "参数错误: {key} 类型错误"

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
// A list of records or of other decodable values; on the LAN a list any of whose elements does
// not read counts as not given.
template <class T>
Arg<std::vector<T>> list(std::string_view k) {
    return Arg<std::vector<T>>(k);
}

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

// ---- argument samples ----

// An argument object a row's LAN readers accept, with every text (also inside records, lists
// and maps) set to the given text: what the probes of the bridge send to reach every text
// argument a row reads.
namespace lan_sample {
template <class T>
Json of(const std::string& text) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Json>) {
        return text;
    } else if constexpr (std::is_same_v<T, bool>) {
        return false;
    } else if constexpr (std::is_arithmetic_v<T>) {
        return 1;
    } else if constexpr (decode::is_optional<T>::value) {
        return of<typename T::value_type>(text);
    } else if constexpr (requires {
                             typename T::key_type;
                             typename T::mapped_type;
                         }) {
        return Json{{"k", of<typename T::mapped_type>(text)}};
    } else if constexpr (requires {
                             typename T::value_type;
                             T{}.push_back({});
                         }) {
        return Json::array({of<typename T::value_type>(text)});
    } else if constexpr (decode::is_record<T>::value) {
        Json o = Json::object();
        std::apply(
            [&](const auto&... f) {
                ((o[std::string(f.name)] =
                      of<std::remove_cvref_t<decltype(std::declval<T>().*(f.member))>>(text)),
                 ...);
            },
            T::fields());
        return o;
    } else if constexpr (requires {
                             T{}.value;
                             T{}.keys;
                         }) {
        return of<decltype(T{}.value)>(text);
    } else {
        return nullptr;
    }
}
}  // namespace lan_sample

// ---- reading ----

namespace lan_read {
// The LAN's lenient reading of one value: nothing for a value of the wrong type.
std::optional<std::string> value(const Json& v, std::string*);
std::optional<std::int64_t> value(const Json& v, std::int64_t*);
std::optional<std::int32_t> value(const Json& v, std::int32_t*);
std::optional<double> value(const Json& v, double*);
std::optional<bool> value(const Json& v, bool*);
std::optional<std::vector<std::string>> value(const Json& v, std::vector<std::string>*);
std::optional<std::map<std::string, std::string>> value(const Json& v,
                                                        std::map<std::string, std::string>*);
std::optional<Json> value(const Json& v, Json*);

template <class T>
std::optional<T> read(const Json& v) {
    if constexpr (decode::is_optional<T>::value) {
        auto inner = read<typename T::value_type>(v);
        if (!inner) return std::nullopt;
        return T(std::move(*inner));
    } else if constexpr (requires(T * p) { value(v, p); }) {
        return value(v, static_cast<T*>(nullptr));
    } else {
        auto r = decode::decode<T>(v);
        if (!r) return std::nullopt;
        return std::move(*r);
    }
}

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
        if (spec.checked) {
            if (const auto& v = call.caller.checked.*spec.checked) return *v;
            return fail(missing_argument(spec.lan_name()));
        }
        const Json& args = call.args ? *call.args : empty;
        const Json* found = lan_read::find_first(args, spec.snake, spec.key, spec.exact,
                                                 spec.extra.data(), spec.n_extra);
        if (spec.converter) {
            auto converted = spec.converter(found);
            if (converted) *converted = in_scope(call.caller.checked, std::move(*converted));
            return converted;
        }
        if (spec.record) {
            auto r = decode::decode<T>(found ? *found : args);
            if (!r) return fail(lan_read::record_failure(r.error()));
            return r;
        }
        if (found) {
            if (auto v = lan_read::read<T>(*found))
                return in_scope(call.caller.checked, std::move(*v));
            if (spec.lan_required || spec.lan_strict)
                return fail(mistyped_argument(spec.lan_name()));
        } else if (spec.lan_required) {
            return fail(missing_argument(spec.lan_name()));
        }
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

// Reads a key the desktop's way (for the host's own commands).
template <class T>
Result<T> read_arg(const Call& call, std::string_view key) {
    return read_arg<T>(call, Arg<T>(key));
}

Result<std::reference_wrapper<AppHandle>> read_arg(const Call& call, const AppArg&);
Result<std::reference_wrapper<const Caller>> read_arg(const Call& call, const CallerArg&);

// ---- answers ----

template <class T>
Answer to_answer(Result<T>&& r) {
    if (!r) return fail(std::move(r).error());
    if constexpr (std::is_void_v<T>) {
        return OJson(nullptr);
    } else if constexpr (std::is_same_v<std::remove_cvref_t<T>, OJson>) {
        return std::move(*r);
    } else {
        return OJson(std::move(*r));
    }
}

// An entry's run: its answer, and whether the arguments failed to read (on the LAN always
// answered {"error": ...}, whatever the row's failure form).
struct Outcome {
    Answer answer;
    bool arguments_failed = false;
};

// ---- the LAN face ----

// The bridge's reply forms. On success: the value itself, {"success": true}, {"success": true,
// key: value}, {key: value}, or a shape of the row's own. On failure: {"error": m},
// {"success": false, "error": m}, {"success": false, "message": m}, or null.
struct LanReply {
    enum class Ok { value, unit, with_data, data_only, shaped };
    enum class Fail { err, fail, message, null };
    Ok on_ok = Ok::value;
    Fail on_fail = Fail::err;
    std::string_view key = "data";
    Json (*shape)(Json value) = nullptr;

    static const LanReply value;       // the value / {"error"}
    static const LanReply value_fail;  // the value / {"success": false, "error"}
    static const LanReply ok;          // {"success": true} / {"success": false, "error"}
    static const LanReply ok_err;      // {"success": true} / {"error"}

    static LanReply with_data(std::string_view key = "data", Fail f = Fail::fail) {
        return {Ok::with_data, f, key, nullptr};
    }
    static LanReply data_only(std::string_view key = "data", Fail f = Fail::err) {
        return {Ok::data_only, f, key, nullptr};
    }
    static LanReply shaped(Json (*s)(Json), Fail f = Fail::err) {
        return {Ok::shaped, f, "data", s};
    }
};
inline const LanReply LanReply::value{LanReply::Ok::value, LanReply::Fail::err};
inline const LanReply LanReply::value_fail{LanReply::Ok::value, LanReply::Fail::fail};
inline const LanReply LanReply::ok{LanReply::Ok::unit, LanReply::Fail::fail};
inline const LanReply LanReply::ok_err{LanReply::Ok::unit, LanReply::Fail::err};

// What the bridge sends: an HTTP status and a body with sorted keys.
struct LanResult {
    int status = 200;
    Json body;
};

using LanHandler = std::function<LanResult(const Call&)>;
// Adjusts a successful value (sorted keys) before it is wrapped in the reply form.
using LanAdjust = std::function<void(Json&)>;

struct LanFace {
    LanReply reply;
    LanHandler handler;                    // a handler in place of the implementation
    bool own_query = false;                // answered by the bridge's own query of the row's name
    bool slow = false;                     // waits long on the network: never on a database thread
    bool lan_only = false;                 // a name the desktop does not run
    std::vector<std::string_view> masked;  // members masked unless the caller may see them
    std::vector<std::string_view> rules;   // the access rules run around the row, by name
    // Why a row that names a customer, appointment or order id needs no data-scope rule
    // (Row::unscoped); empty when it has not said so.
    std::string_view unscoped;
};

// The body of an outcome in a reply form; adjust sees a successful value first.
LanResult lan_body(const LanReply& form, Outcome&& o, const LanAdjust& adjust = {});

// ---- entries and the registry ----

// The record an implementation's answer is written from: the value's own type, or the element
// of a list, an optional or a map of texts, when it declares its field list; else void.
template <class T>
struct answered_record {
    using type = void;
};
template <HasFields T>
struct answered_record<T> {
    using type = T;
};
template <class T>
struct answered_record<Result<T>> : answered_record<T> {};
template <class T>
struct answered_record<std::vector<T>> : answered_record<T> {};
template <class T>
struct answered_record<std::optional<T>> : answered_record<T> {};
template <class V>
struct answered_record<std::map<std::string, V>> : answered_record<V> {};

struct Entry {
    std::string name;
    Runs runs = Runs::in_place;
    std::function<Outcome(const Call&)> invoke;
    // The desktop's answer written straight to its compact text, where a row has it (a list of
    // many rows): the same bytes as invoke's answer, without building its tree.
    std::function<Result<std::string>(const Call&)> written;
    std::optional<LanFace> lan;
    // The LAN keys the row reads, each with the maker of its sample value (lan_sample::of):
    // what the bridge's probes send, kept as data rather than as code per row.
    struct SampleArg {
        std::string key;
        Json (*of)(const std::string& text);
        std::vector<std::string> keys_tried;  // every key the reader tries, `key` first
    };
    std::vector<SampleArg> lan_args;
    // Answers on a store that is damaged, foreign or too new (db::store_refusal): the backup
    // list and the restore that replaces such a store. Every other row is refused with its text.
    bool serves_unsound_store = false;
    // The record the implementation answers (answered_record), none for a value of another
    // kind: what the UI's generated record types must hold.
    const std::type_info* answers = nullptr;

    Answer run(const Call& call) const { return invoke(call).answer; }
};

// An argument object the row's LAN readers accept, every text in it set to `text`; empty when
// the row reads no argument.
Json lan_sample_args(const Entry& e, const std::string& text);

// "no application handle for {name}": a row that needs the window's handle, called without.
std::string no_app_handle(std::string_view command);

// Runs an entry for a device (call.caller on the LAN road): its handler or its implementation
// in its reply form. Nothing when the entry has no LAN face.
std::optional<LanResult> run_lan(const Entry& e, const Call& call, const LanAdjust& adjust = {});

// The registration of one row, for its suffixes.
class Row {
  public:
    explicit Row(Entry& e) : e_(e) {}
    Row& lan(LanReply form = LanReply::value);
    Row& lan_query();
    Row& lan_slow();
    Row& lan_handler(LanHandler h);
    // Runs as a task on the pool rather than in place on the desktop's command thread.
    Row& task();
    Row& mask(std::initializer_list<std::string_view> members);
    // Adds one access rule, run in the order the row names them (src/lan/access/rules.hpp).
    Row& rule(std::string_view name);
    // Says, with the reason, why a row naming a customer, appointment or order id needs no
    // data-scope rule: without a rule or this, the bridge's start-up check refuses the row.
    Row& unscoped(std::string_view reason);
    // Refuses a call without the window's handle (no_app_handle) before reading any argument,
    // for an implementation that takes no handle but belongs where one is.
    Row& needs_app();
    // Runs while the store is refused (Entry::serves_unsound_store).
    Row& serves_unsound_store();

  private:
    friend class Registry;
    LanFace& face();
    Entry& e_;
};

class Registry {
  public:
    template <class F, class... S>
    Row add(std::string_view name, F fn, S... specs) {
        Row row(insert(name, [fn, specs...](const Call& call) -> Outcome {
            return run_with_args<Outcome>(
                call,
                [&](auto&&... v) -> Outcome {
                    return {to_answer(fn(std::forward<decltype(v)>(v)...))};
                },
                [](std::string error, bool record_failed) -> Outcome {
                    return {fail(std::move(error)), record_failed};
                },
                specs...);
        }));
        (record_sample(row.e_, specs), ...);
        using Answered =
            typename answered_record<std::invoke_result_t<F, typename S::type...>>::type;
        if constexpr (!std::is_void_v<Answered>) row.e_.answers = &typeid(Answered);
        return row;
    }

    // A row whose desktop answer `write` also writes straight to its compact text, from the
    // same arguments: the bytes of fn's answer, for a list of so many rows that building and
    // freeing its tree would cost as much as reading them. The LAN face keeps fn.
    template <class F, class W, class... S>
    Row add_written(std::string_view name, F fn, W write, S... specs) {
        Row row = add(name, std::move(fn), specs...);
        row.e_.written = [write, specs...](const Call& call) -> Result<std::string> {
            return run_with_args<Result<std::string>>(
                call,
                [&](auto&&... v) -> Result<std::string> {
                    return write(std::forward<decltype(v)>(v)...);
                },
                [](std::string error, bool) -> Result<std::string> {
                    return fail(std::move(error));
                },
                specs...);
        };
        return row;
    }

    // A row that only the LAN runs: the desktop finds no such name.
    template <class F, class... S>
    Row add_lan(std::string_view name, F fn, S... specs) {
        lan_only_ = true;
        Row row = add(name, std::move(fn), std::move(specs)...);
        lan_only_ = false;
        return row;
    }

    // The desktop's entry of a name (rows of add_lan are not found).
    const Entry* find(std::string_view name) const;
    // The entry of a name that has a face on the LAN.
    const Entry* find_lan(std::string_view name) const;
    std::vector<std::string> names() const;
    // The entries that have a face on the LAN, in name order.
    std::vector<const Entry*> lan_entries() const;

  private:
    template <class S>
    static void record_sample(Entry& e, const S& spec) {
        if constexpr (requires { spec.key; })
            e.lan_args.push_back({std::string(spec.lan_name()), &lan_sample::of<typename S::type>,
                                  spec.lan_keys_tried()});
    }

    // Reads the call's arguments and gives them to `use`, inside the boundary that turns a
    // throw into a failed answer; `refused(text, record_failed)` answers an argument that does
    // not read.
    template <class R, class Use, class Refused, class... S>
    static R run_with_args(const Call& call, const Use& use, const Refused& refused,
                           const S&... specs) {
        try {
            std::tuple<std::optional<typename S::type>...> values;
            std::optional<std::string> error;
            bool record_failed = false;
            read_into(call, values, error, record_failed, std::index_sequence_for<S...>{},
                      specs...);
            if (error) return refused(std::move(*error), record_failed);
            return std::apply([&](auto&... v) -> R { return use(std::move(*v)...); }, values);
        } catch (const std::exception& e) {
            return R(fail(e.what()));
        } catch (...) {
            return R(fail("unknown error in " + call.name));
        }
    }

    // Reads every argument in order; only the first failing one is reported.
    template <class Tuple, std::size_t... I, class... S>
    static void read_into(const Call& call, Tuple& values, std::optional<std::string>& error,
                          bool& record_failed, std::index_sequence<I...>, const S&... specs) {
        (
            [&] {
                if (error) return;
                auto r = read_arg(call, specs);
                if (!r) {
                    error = std::move(r).error();
                    // A record that does not convert is answered {"error"} on the LAN.
                    if constexpr (requires { specs.record; })
                        record_failed = specs.record && !specs.converter;
                } else
                    std::get<I>(values).emplace(std::move(*r));
            }(),
            ...);
    }

    Entry& insert(std::string_view name, std::function<Outcome(const Call&)> run);

    std::map<std::string, Entry, std::less<>> entries_;
    bool lan_only_ = false;
};

}  // namespace pos::dispatch
