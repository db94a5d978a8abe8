// The two files through which the program and its updater talk: the update instruction (in
// the updater's private folder) and the update state (in the data directory), with the names
// of the files around them. One writer each, shared by the hand-over and the updater.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/decode.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"

namespace pos::platform {

inline constexpr const char* kUpdaterFile = "update.exe";
inline constexpr const char* kUpdaterTempFile = "update.exe.tmp";
inline constexpr const char* kUpdaterCopyFile = "harlunai_updater.exe";
inline constexpr const char* kInstructionFile = "harlunai_update_instruction.json";
inline constexpr const char* kUpdateStateFile = "update_state.json";
inline constexpr const char* kUpdateLogFile = "update.log";

struct UpdateState {
    std::string status;          // "installing", "completed" or "failed"
    std::string target_version;  // may be empty
    std::string error;           // empty unless failed
};

// Compact JSON with the members error, status, target_version in that order, no line break.
std::string update_state_text(const UpdateState& s);
// Creates the folder (a failure is ignored) and replaces its update_state.json.
Status write_update_state(const std::filesystem::path& dir, const UpdateState& s);

struct UpdateInstruction {
    std::string app_data_dir;
    std::string app_exe_path;
    std::uint32_t app_pid = 0;
    std::string backup_path;
    std::string download_url;
    std::string expected_hash;
    // The size the update check announced; absent when it announced none.
    std::optional<std::uint64_t> expected_size;
    std::string previous_version;
    std::string target_version;

    static constexpr std::string_view record_name = "UpdateInstruction";
    static constexpr auto fields() {
        using I = UpdateInstruction;
        return std::tuple{decode::field("app_data_dir", &I::app_data_dir),
                          decode::field("app_exe_path", &I::app_exe_path),
                          decode::field_default("app_pid", &I::app_pid),
                          decode::field("backup_path", &I::backup_path),
                          decode::field("download_url", &I::download_url),
                          decode::field("expected_hash", &I::expected_hash),
                          decode::field_default("expected_size", &I::expected_size),
                          decode::field("previous_version", &I::previous_version),
                          decode::field("target_version", &I::target_version)};
    }
};

// Compact JSON with the members in the order of their names, no line break; expected_size
// only when there is one.
std::string update_instruction_text(const UpdateInstruction& i);
// Decodes the instruction text: every text member present as a string, app_pid absent or a
// 32-bit unsigned number, expected_size absent, null or a 64-bit unsigned number.
Result<UpdateInstruction> parse_update_instruction(std::string_view text);

// A path as UTF-8 text, bytes without a text form replaced by U+FFFD.
std::string path_text(const std::filesystem::path& p);

}  // namespace pos::platform
