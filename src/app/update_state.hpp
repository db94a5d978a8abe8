// The outcome of the last self-update, kept in "update_state.json" in the data directory across
// the restart, and its report at start-up: one diagnostic line and one event to the window.
// The file is removed only once the page's listener has received the event, so an outcome
// reported before the page listens is not lost.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "platform/update_files.hpp"

namespace pos::app {

// Read back with target_version and error empty when absent or not texts.
using platform::kUpdateLogFile;
using platform::kUpdateStateFile;
using platform::UpdateState;
inline constexpr const char* kUnfinishedUpdateText = "上次更新未完成，update.exe可能中途崩溃";

// Reads the state without touching the file; nothing when the file is missing, unreadable,
// not JSON, or has no text "status".
std::optional<UpdateState> read_update_state(const std::filesystem::path& data_dir);
// The same rules over the file's text.
std::optional<UpdateState> parse_update_state(std::string_view text);
// Removes the file; a failure is ignored.
void remove_update_state(const std::filesystem::path& data_dir);

// Where the report goes: an event held until the page listens, then `delivered`.
using HeldEmit = std::function<void(std::string_view event, const Json& payload,
                                    std::function<void()> delivered)>;

// Reads the state, writes its line and emits its event. The file is removed after delivery,
// or at once for a status that reports nothing.
void report_update_outcome(const std::filesystem::path& data_dir, const HeldEmit& emit);

}  // namespace pos::app
