// One call of a command as both roads deliver it, how it runs, and its answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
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

}  // namespace pos::dispatch
