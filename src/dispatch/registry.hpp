// The registry of command entries. Each family declares its commands once, in its own
// entries.cpp, with the arguments its implementation takes:
//
//   void register_entries(dispatch::Registry& r) {
//       using namespace dispatch;
//       r.add("get_customer", &get_customer, text("id")).lan(LanReply::value).reads();
//       r.add("get_customers", &get_customers, opt_i64("page").or_default(1),
//             opt_i64("perPage"), opt_text("search"));
//       r.add("delete_customer_photo", &delete_customer_photo,
//             text("photoId").lan_keys("photoId", "photo_id").or_key("id"))
//           .lan(LanReply::ok_err)
//           .writes();
//       r.add("save_report_csv", &save_report_csv, app(), text("filename"));  // AppHandle&
//       r.add("admin_reset_password", &admin_reset_password, caller(), text("id"), ...);
//       r.add("admin_delete_role", &admin_delete_role, actor(), text("id"));  // auth's Actor
//       r.add("test_print", &test_print).needs_app();  // refused without a window handle
//       r.add("check_for_updates", &check_for_updates).task();  // waits on the network
//       r.add("get_customers", ...).lan_handler(&bridge_customer_page).reads();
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
// flat<R>() reads a record whose fields come at the top level, each field as its own reader of
// the camelCase of its name (so with that reader's keys, refusals and scope on both roads).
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
// src/lan/access/rules.hpp, the only steps before a row that may refuse it); a row that reads
// a customer, appointment or order id, or answers one (Entry::holds), names a rule that checks
// that key or keeps that part of the answer, or says .unscoped(family, why);
// .key(...), .any_key({...}), .keys_by(...), .session_only() or .staff_only() say the permission
// keys a device needs, and no other list holds them (a LAN row that says none runs for nobody);
// .lan_slow() runs the row where waiting minutes on the network holds no database thread.
// Every row with a LAN face says .reads() (it changes nothing in the store, whatever its
// arguments) or .writes(); a device's Idempotency-Key is kept only for a write.
// A row without a LAN face is not reachable from the LAN. add_lan(...) declares a row that
// only the LAN runs (a name the desktop does not know). The desktop's commands are the rows
// registered (no other list holds their names); .task() runs one on the pool rather than in
// place.
//
// LAN reading reads each value as strictly as the desktop: a key present with a value of the
// wrong type answers mistyped_argument(...) ("参数类型无效: {key}") in the row's failure form
// and calls nothing; the LAN's defaults stand only for absent keys. .required() refuses an
// absent value too, where a default would destroy data (missing_argument, "参数错误: 缺少 ...").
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
#include "core/wire_type.hpp"
#include "dispatch/arg_specs.hpp"
#include "dispatch/call.hpp"
#include "dispatch/caller.hpp"
#include "dispatch/lan_face.hpp"
#include "dispatch/lan_sample.hpp"
#include "dispatch/read_arg.hpp"

namespace pos::dispatch {

// The record a value is written from or an argument read into: its own type, or the element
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

// Where an answer holds the id of a record a data scope keeps: the record's family and the
// path of the id in the value the LAN's access rules see ("[]" each element of a list, "{}"
// each value of a map of texts, "." a member): "[].id" is the id of each customer of a list of
// customers, "items[].order_id" the order id of each line. A record that is one of them
// (scoped_record) holds its "id"; any record holds its members "customer_id", "appointment_id"
// and "order_id".
struct HeldId {
    Scoped family;
    std::string path;
    bool operator==(const HeldId&) const = default;
};

namespace held {
// The family a member of that name names, nothing for any other name.
constexpr Scoped of_member(std::string_view name) {
    if (name == "customer_id") return Scoped::customers;
    if (name == "appointment_id") return Scoped::appointments;
    if (name == "order_id") return Scoped::orders;
    return Scoped::nothing;
}
inline std::string member_path(const std::string& path, std::string_view name) {
    return path.empty() ? std::string(name) : path + "." + std::string(name);
}

template <class T>
struct inner {
    static constexpr const char* step = nullptr;  // not a container
};
template <class T>
struct inner<Result<T>> {
    using type = T;
    static constexpr const char* step = "";
};
template <class T>
struct inner<std::optional<T>> {
    using type = T;
    static constexpr const char* step = "";
};
template <class T>
struct inner<std::vector<T>> {
    using type = T;
    static constexpr const char* step = "[]";
};
template <class V>
struct inner<std::map<std::string, V>> {
    using type = V;
    static constexpr const char* step = "{}";
};

template <class T>
void collect(std::vector<HeldId>& out, const std::string& path) {
    if constexpr (inner<T>::step != nullptr) {
        collect<typename inner<T>::type>(out, path + inner<T>::step);
    } else if constexpr (HasFields<T>) {
        if constexpr (scoped_record<T>() != Scoped::nothing)
            out.push_back({scoped_record<T>(), member_path(path, "id")});
        for_each_field<T>([&](const auto& f) {
            std::string at = member_path(path, f.name);
            if (Scoped s = of_member(f.name); s != Scoped::nothing) out.push_back({s, at});
            collect<member_type_t<decltype(f)>>(out, at);
        });
    }
}
}  // namespace held

// The scoped ids an answer of type T holds, in the order of its field lists.
template <class T>
std::vector<HeldId> held_ids() {
    std::vector<HeldId> out;
    held::collect<T>(out, "");
    return out;
}

// What a row does to the store: every row with a LAN face says it (the bridge's start-up check
// refuses one that does not), and only a write keeps a device's request key and its answer.
enum class Effect { unsaid, reads, writes };

struct Entry {
    std::string name;
    Runs runs = Runs::in_place;
    Effect effect = Effect::unsaid;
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
        // A record, read from the whole argument object when none of its keys is there.
        bool whole_args = false;
    };
    std::vector<SampleArg> lan_args;
    // Answers on a store that is damaged, foreign or too new (db::store_refusal): the backup
    // list and the restore that replaces such a store. Every other row is refused with its text.
    bool serves_unsound_store = false;
    // What the implementation answers and the records its arguments are read into: the UI's
    // generated record types are every record these hold.
    const WireType* answers = nullptr;
    std::vector<const WireType*> reads_records;
    // The desktop arguments it reads, in order: each key as a page writes it (snake_case, which
    // the page's call turns into the desktop's camelCase), whether the desktop takes it absent
    // (an optional; a LAN default is not one), and what it is read as. The UI's generated
    // command map is written from these and `answers`.
    struct PageArg {
        std::string key;
        bool optional = false;
        const WireType* type = nullptr;
    };
    std::vector<PageArg> page_args;
    // The scoped ids its answer holds (held_ids of the implementation's answer): what the
    // bridge's start-up check holds to the rules a row names.
    std::vector<HeldId> holds;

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
    // What the row does to the store (Entry::effect): it changes nothing, or it may write.
    Row& reads();
    Row& writes();
    Row& mask(std::initializer_list<std::string_view> members);
    // Adds one access rule, run in the order the row names them (src/lan/access/rules.hpp).
    Row& rule(std::string_view name);
    // Says, with the reason, why a row that reads or answers ids of a family's records
    // (customers, appointments or orders) needs no data-scope rule for them: without a rule or
    // this, the bridge's start-up check refuses the row.
    Row& unscoped(Scoped family, std::string_view reason);
    // The permission keys a device needs (LanFace::Keys): key(k) one key, each call another
    // that is also needed; any_key({...}) one of several; keys_by(name) the keys a named rule
    // of the LAN's access reads from the arguments (src/lan/access/permissions.hpp);
    // session_only() a session alone; staff_only() a session of the store's staff, never the
    // shared guest account. Without one of them a LAN row runs for nobody.
    Row& key(std::string_view permission);
    Row& any_key(std::initializer_list<std::string_view> permissions);
    Row& keys_by(std::string_view rule);
    Row& session_only();
    Row& staff_only();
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
        using Returned = std::invoke_result_t<F, typename S::type...>;
        row.e_.answers = &wire_type<Returned>();
        (record_read<S>(row.e_), ...);
        (record_page_arg(row.e_, specs), ...);
        row.e_.holds = held_ids<Returned>();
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
    // A flat record's wire is its fields' keys, never the record as a value.
    template <class S>
    static void record_read(Entry& e) {
        if constexpr (!std::is_void_v<typename answered_record<typename S::type>::type> &&
                      !is_flat<S>::value)
            e.reads_records.push_back(&wire_type<typename S::type>());
    }

    // Readers without a key (app(), caller(), actor(), checked(...)) take nothing from the page;
    // a flat record takes each of its fields' keys.
    template <class S>
    static void record_page_arg(Entry& e, const S& spec) {
        if constexpr (is_flat<S>::value)
            S::each([&](const auto&, const auto& arg) {
                record_page_arg(e, arg);
                return true;
            });
        else if constexpr (requires { spec.key; })
            e.page_args.push_back({spec.snake, decode::is_optional<typename S::type>::value,
                                   &wire_type<typename S::type>()});
    }

    template <class S>
    static void record_sample(Entry& e, const S& spec) {
        if constexpr (is_flat<S>::value)
            S::each([&](const auto&, const auto& arg) {
                record_sample(e, arg);
                return true;
            });
        else if constexpr (requires { spec.key; })
            if (!spec.unread)
                e.lan_args.push_back({std::string(spec.lan_name()),
                                      &lan_sample::of<typename S::type>, spec.lan_keys_tried(),
                                      spec.record && !spec.converter});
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
