// Bounds of the numbers a form saves (prices, counts, rates): a command checks them all before
// any work, so that bad input changes nothing and the user reads which field is wrong.
#pragma once

#include <initializer_list>

#include "core/result.hpp"

namespace pos {

struct Bound {
    bool holds;
    const char* refusal;  // the user-facing text when the bound does not hold
};

// The refusal of the first bound that does not hold, in the order given.
inline Status check_bounds(std::initializer_list<Bound> bounds) {
    for (const Bound& b : bounds)
        if (!b.holds) return fail(b.refusal);
    return ok();
}

}  // namespace pos
