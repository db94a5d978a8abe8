// Errors as values: every command, route and helper returns Result<T>, whose error is the
// user-facing text. TRY propagates an error in one line.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace pos {

template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

inline Status ok() {
    return {};
}

// The outcome of a Result without its value. (GCC 12's std::expected has no transform/and_then.)
template <class T>
Status status_of(const Result<T>& r) {
    if (!r) return fail(r.error());
    return ok();
}

// Builds T from the values of several results, or answers the first of their errors (in the
// order given). Every value is read before T is built, so a failing read never returns from
// halfway through a braced initializer (see POS_TRY): a row of reads becomes one line.
template <class T, class... V>
Result<T> build(Result<V>... parts) {
    const std::string* error = nullptr;
    ((error = error || parts ? error : &parts.error()), ...);
    if (error) return fail(*error);
    return T{std::move(*parts)...};
}

}  // namespace pos

// Evaluates a Result expression; on error returns the error from the enclosing function,
// otherwise yields the value (or nothing, for Result<void>). Never use it inside a braced
// initializer (an aggregate, a Json list): a return from there leaves the members already
// built undestroyed (GCC), so read each value into a local first.
#define POS_TRY(expr)                                                       \
    __extension__({                                                         \
        auto&& pos_try_r_ = (expr);                                         \
        if (!pos_try_r_) return ::pos::fail(std::move(pos_try_r_).error()); \
        std::move(pos_try_r_).value();                                      \
    })

// Like POS_TRY, but prefixes the error text: POS_TRY_CTX(expr, "Failed to x: ").
#define POS_TRY_CTX(expr, prefix)                                                      \
    __extension__({                                                                    \
        auto&& pos_try_r_ = (expr);                                                    \
        if (!pos_try_r_) return ::pos::fail(std::string(prefix) + pos_try_r_.error()); \
        std::move(pos_try_r_).value();                                                 \
    })
