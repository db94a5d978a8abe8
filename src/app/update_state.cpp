/*
 * Reads the stored result of the last update and turns it into a console line and an event.
 * Reading and parsing yield nothing for unusable input, and the report then ends silently.
 * Otherwise the status picks the event, and removal of the file travels with it as the delivery
 * callback.
 */
#include "app/update_state.hpp"
#include "platform/files.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace pos::app {
namespace fs = std::filesystem;

std::optional<UpdateState> read_update_state(const fs::path& data_dir) {
    fs::path file = data_dir / kUpdateStateFile;
    std::error_code ec;
    // With an error code passed in, a failed lookup counts as a missing file instead of throwing.
    if (!fs::exists(file, ec)) return std::nullopt;
    auto text = platform::read_file_bytes(file);
    if (!text) return std::nullopt;
    return parse_update_state(*text);
}

std::optional<UpdateState> parse_update_state(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto member_text = [&](const char* key) {
        auto it = parsed->find(key);
        return it != parsed->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Only the status is required: {"status":"failed","error":5} still parses, with an empty
    // error.
    auto status = parsed->find("status");
    if (status == parsed->end() || !status->is_string()) return std::nullopt;
    return UpdateState{status->get<std::string>(), member_text("target_version"),
                       member_text("error")};
}

void remove_update_state(const fs::path& data_dir) {
    std::error_code ec;
    fs::remove(data_dir / kUpdateStateFile, ec);
}

void report_update_outcome(const fs::path& data_dir, const HeldEmit& emit) {
    auto state = read_update_state(data_dir);
    if (!state) return;
    // Captures the path by value, because the callback may run after this function has returned
    // and its reference parameter is gone.
    auto remove = [data_dir] { remove_update_state(data_dir); };
    std::string log_path = (data_dir / kUpdateLogFile).string();
    if (state->status == "completed") {
        std::fprintf(stdout, "Update completed successfully to v%s\n",
                     state->target_version.c_str());
        std::fflush(stdout);
        emit("update-completed", Json{{"version", state->target_version}}, remove);
    } else if (state->status == "installing") {
        std::fprintf(stderr, "WARNING: Previous update did not complete. Attempting recovery...\n");
        // This status stores no outcome of its own, so a fixed text stands in for the error.
        emit("update-failed", Json{{"error", kUnfinishedUpdateText}, {"log_path", log_path}},
             remove);
    } else if (state->status == "failed") {
        std::fprintf(stderr, "Update failed: %s\n", state->error.c_str());
        emit("update-failed", Json{{"error", state->error}, {"log_path", log_path}}, remove);
    } else {
        // No event will carry the callback here, so the file is removed directly.
        remove();
    }
}

}  // namespace pos::app
