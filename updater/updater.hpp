// The updater program's one pass: read and delete the instruction beside its own program
// file, wait for the program to end, download the new program file while hashing it, check the
// digest, replace the program file with one rename (keeping a backup), record the outcome and
// start the program again.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace pos::updater {

// Letters, digits, "-" and "." kept, every other byte "_".
std::string safe_file_part(std::string_view text);
// The program file's name without its last extension; "harlun-ai" when it has none.
std::string program_stem(const std::filesystem::path& exe);
// "pid {} ({})", or the file name alone for pid 0.
std::string process_label(std::uint32_t pid, const std::string& file_name);

// Whether the program still runs: by pid, else by the file name (an empty name always runs).
bool is_app_running(std::uint32_t pid, const std::string& file_name);
// Probes at once, then every `interval` until the program is gone (true) or more than `limit`
// has passed (false).
bool wait_for_app_exit(std::uint32_t pid, const std::string& file_name,
                       std::chrono::milliseconds limit = std::chrono::seconds(30),
                       std::chrono::milliseconds interval = std::chrono::milliseconds(500));

// The most an update download may bring.
inline constexpr std::uint64_t kMaxUpdateBytes = 512ull << 20;

// Streams the answer into a file created fresh at `target`; the SHA-256 digest of exactly
// what was written (64 hexadecimal digits). Only https is fetched (plain http only from a
// loopback host); the transfer stops, and the file goes, past `max_bytes` or past the size the
// update check announced; a file that is no program of this platform (an ELF file, or a
// script with its "#!" line) is refused.
Result<std::string> download_update(const std::string& url, const std::filesystem::path& target,
                                    std::uint64_t max_bytes = kMaxUpdateBytes,
                                    std::optional<std::uint64_t> announced_size = std::nullopt);
// Whether the first bytes of a file are those of a program this platform runs.
bool looks_like_program(std::string_view head);
// The expected digest, with or without "sha256:", in any letter case, against the computed.
Status verify_hash(const std::string& computed_hex, const std::string& expected_hash);
Status replace_app_exe(const std::filesystem::path& app_exe,
                       const std::filesystem::path& downloaded,
                       const std::filesystem::path& backup);
Status restore_app_exe(const std::filesystem::path& app_exe, const std::filesystem::path& backup);

// The whole run with the instruction in `temp_dir` (the folder of the updater's own file);
// the exit code: 0 after a completed update, 1 after any failure.
int run_update(const std::filesystem::path& temp_dir);

}  // namespace pos::updater
