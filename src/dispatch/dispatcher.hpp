// The single road from a page's command call to its implementation. Each family registers its
// entries declaratively in its own entries.cpp:
//
//   void register_entries(dispatch::Registry& r) {
//       r.add("get_customers", &get_customers, opt_i64("page"), opt_i64("perPage"), ...);
//       r.add_app("save_report_csv", &save_report_csv, text("filename"), text("content"));
//   }
//
// An entry reads its arguments by camelCase key in order, stops at the first failing one with
// "invalid args `{key}` for command `{name}`: {detail}", calls the implementation, and answers
// with the compact JSON of its value (null for none) or its error text unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "core/app_handle.hpp"
#include "core/decode.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "dispatch/command_table.hpp"

namespace pos::dispatch {

struct Call {
    std::string name;
    // The argument object; empty when the host delivered a raw byte body instead.
    std::optional<Json> args = Json::object();
    AppHandle* app = nullptr;
};

// The JSON text of the value, or the error text.
using Answer = Result<std::string>;
using Responder = std::function<void(Answer)>;

// ---- argument specs ----

template <class T>
struct Arg {
    using type = T;
    std::string_view key;
};

inline Arg<std::string> text(std::string_view k) {
    return {k};
}
inline Arg<std::optional<std::string>> opt_text(std::string_view k) {
    return {k};
}
inline Arg<std::int64_t> i64(std::string_view k) {
    return {k};
}
inline Arg<std::optional<std::int64_t>> opt_i64(std::string_view k) {
    return {k};
}
inline Arg<std::int32_t> i32(std::string_view k) {
    return {k};
}
inline Arg<double> number(std::string_view k) {
    return {k};
}
inline Arg<std::optional<bool>> opt_flag(std::string_view k) {
    return {k};
}
inline Arg<std::vector<std::string>> texts(std::string_view k) {
    return {k};
}
inline Arg<std::optional<std::vector<std::string>>> opt_texts(std::string_view k) {
    return {k};
}
inline Arg<std::map<std::string, std::string>> text_map(std::string_view k) {
    return {k};
}
inline Arg<Json> any(std::string_view k) {
    return {k};
}
template <class R>
Arg<R> record(std::string_view k) {
    return {k};
}
// A list of records or of other decodable values.
template <class T>
Arg<std::vector<T>> list(std::string_view k) {
    return {k};
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail);
std::string not_found(std::string_view command);

template <class T>
Result<T> read_arg(const Call& call, std::string_view key) {
    if (!call.args) {
        return fail(invalid_args(
            key, call.name,
            fmt::format(
                "command {} expected a value for key {} but the IPC call used a bytes payload",
                call.name, key)));
    }
    const Json& a = *call.args;
    auto it = a.is_object() ? a.find(key) : a.end();
    if (it == a.end()) {
        if constexpr (decode::is_optional<T>::value) {
            return T{};
        } else {
            return fail(invalid_args(
                key, call.name, fmt::format("command {} missing required key {}", call.name, key)));
        }
    }
    auto r = decode::decode<T>(*it);
    if (!r) return fail(invalid_args(key, call.name, r.error()));
    return r;
}

// ---- answers ----

template <class T>
Answer to_answer(Result<T>&& r) {
    if (!r) return fail(std::move(r).error());
    if constexpr (std::is_void_v<T>) {
        return std::string("null");
    } else if constexpr (std::is_same_v<std::remove_cvref_t<T>, Json>) {
        return dump_compact(*r);
    } else {
        try {
            OJson j = *r;
            return dump_compact(j);
        } catch (const std::exception& e) {
            return fail(e.what());
        }
    }
}

// ---- entries and the registry ----

struct Entry {
    std::string name;
    Runs runs = Runs::in_place;
    std::function<Answer(const Call&)> run;
};

class Registry {
  public:
    template <class F, class... T>
    void add(std::string_view name, F fn, Arg<T>... specs) {
        insert(name, [fn, specs...](const Call& call) -> Answer {
            auto values = read_args(call, specs...);
            if (!values) return fail(std::move(values).error());
            return std::apply([&](auto&... v) { return to_answer(fn(std::move(v)...)); }, *values);
        });
    }

    // The implementation takes the application handle first.
    template <class F, class... T>
    void add_app(std::string_view name, F fn, Arg<T>... specs) {
        insert(name, [fn, specs...](const Call& call) -> Answer {
            auto values = read_args(call, specs...);
            if (!values) return fail(std::move(values).error());
            if (!call.app) return fail("no application handle for " + call.name);
            return std::apply([&](auto&... v) { return to_answer(fn(*call.app, std::move(v)...)); },
                              *values);
        });
    }

    const Entry* find(std::string_view name) const;
    std::vector<std::string> names() const;

  private:
    // Reads every argument in order; only the first failing one is reported.
    template <class... T>
    static Result<std::tuple<T...>> read_args(const Call& call, const Arg<T>&... specs) {
        std::tuple<T...> values{};
        std::optional<std::string> error;
        read_into(call, values, error, std::index_sequence_for<T...>{}, specs...);
        if (error) return fail(std::move(*error));
        return values;
    }

    template <class Tuple, std::size_t... I, class... T>
    static void read_into(const Call& call, Tuple& values, std::optional<std::string>& error,
                          std::index_sequence<I...>, const Arg<T>&... specs) {
        (
            [&] {
                if (error) return;
                auto r = read_arg<T>(call, specs.key);
                if (!r)
                    error = std::move(r).error();
                else
                    std::get<I>(values) = std::move(*r);
            }(),
            ...);
    }

    void insert(std::string_view name, std::function<Answer(const Call&)> run);

    std::map<std::string, Entry, std::less<>> entries_;
};

// Every family's entries, registered once.
const Registry& registry();

// Finds the entry and runs it: in place before returning, or as a task on the pool (the
// responder is then called from a pool thread). false when the name is unknown; the caller
// answers that call with not_found(name).
bool dispatch_command(Call call, Responder respond);

// Runs a call to its end on the calling thread's behalf (waits for tasks). For the harness.
Answer dispatch_blocking(Call call);

}  // namespace pos::dispatch
