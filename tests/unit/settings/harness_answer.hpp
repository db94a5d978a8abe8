// The answer of one `pos-harness call`: its last line of output, since the store's start-up
// may print a diagnostic line first.
#pragma once

#include <string>
#include <vector>

#include "test_store.hpp"

namespace pos::test {

inline std::string harness_answer(const std::filesystem::path& home,
                                  const std::vector<std::string>& args) {
    std::string out = run_harness(home, args);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    auto nl = out.rfind('\n');
    return nl == std::string::npos ? out : out.substr(nl + 1);
}

}  // namespace pos::test
