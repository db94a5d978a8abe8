// Errors as values: every command, route and helper returns Result<T>, whose error is the
// user-facing text. TRY propagates an error in one line.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace pos {

// The error of a Result: the user-facing text, and for a failure that began in the store's
// engine its result code (0 for every other failure), which db::fault_of reads as a kind. A
// context put before or after the text with + keeps the code, and so does POS_TRY, so the
// kind reaches whoever answers the failure however many callers worded it on the way.
class Error : public std::string {
  public:
    Error() = default;
    Error(std::string text, int code = 0) : std::string(std::move(text)), code_(code) {}
    Error(const char* text) : std::string(text) {}
    int code() const { return code_; }

  private:
    int code_ = 0;
};

inline Error operator+(const char* context, const Error& e) {
    return Error(context + static_cast<const std::string&>(e), e.code());
}
inline Error operator+(const std::string& context, const Error& e) {
    return Error(context + static_cast<const std::string&>(e), e.code());
}
inline Error operator+(std::string&& context, const Error& e) {
    return Error(std::move(context) + static_cast<const std::string&>(e), e.code());
}
inline Error operator+(const Error& e, const char* context) {
    return Error(static_cast<const std::string&>(e) + context, e.code());
}
inline Error operator+(const Error& e, const std::string& context) {
    return Error(static_cast<const std::string&>(e) + context, e.code());
}
inline Error operator+(const Error& a, const Error& b) {
    return Error(static_cast<const std::string&>(a) + static_cast<const std::string&>(b),
                 a.code() ? a.code() : b.code());
}

template <class T>
using Result = std::expected<T, Error>;

using Status = Result<void>;

inline std::unexpected<Error> fail(Error text) {
    return std::unexpected<Error>(std::move(text));
}
// A failure worded anew around its cause (a text formatted with the cause's in it): the cause's
// code stays with it.
inline std::unexpected<Error> fail(std::string text, const Error& cause) {
    return std::unexpected<Error>(Error(std::move(text), cause.code()));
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
    const Error* error = nullptr;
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
