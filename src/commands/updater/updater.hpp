// The update family: asking the maker's service for a new version, handing its installation
// over to the updater program, and keeping the updater program file in the data directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "core/app_handle.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"

namespace pos::commands::updater {

// A newer version the maker's service offers.
struct UpdateInfo {
    bool update_available = true;
    std::string latest_version;
    std::string download_url;
    std::string release_notes;
    std::string release_type;
    std::string file_hash;
    bool force_update = false;
    std::string min_version;
    // The program file's size in bytes as the service announced it; the download stops past it.
    // Written only when announced.
    std::optional<std::uint64_t> file_size;

    static constexpr auto fields() {
        using R = UpdateInfo;
        return std::tuple{field("update_available", &R::update_available),
                          field("latest_version", &R::latest_version),
                          field("download_url", &R::download_url),
                          field("release_notes", &R::release_notes),
                          field("release_type", &R::release_type),
                          field("file_hash", &R::file_hash),
                          field("force_update", &R::force_update),
                          field("min_version", &R::min_version),
                          field("file_size", &R::file_size).omitted()};
    }
};

// The service's answer read as an offer; nothing unless "update_available" is the JSON true.
std::optional<UpdateInfo> read_update_answer(const Json& answer);
// Asks the maker's service; nothing when no update is available.
Result<std::optional<UpdateInfo>> check_for_updates();

// Hands the installation over to the updater program and ends the application; an expected
// size, when given, must be a positive number of bytes.
Result<std::string> perform_update_install(AppHandle& app, std::string download_url,
                                           std::optional<std::string> expected_hash,
                                           std::optional<std::string> target_version,
                                           std::optional<std::int64_t> expected_size);

// Writes the updater program (the block) as "update.exe" in the data directory unless an
// identical file is there; also makes sure the host's application data folder exists.
Status ensure_updater_file(AppHandle& app, std::span<const unsigned char> block);

}  // namespace pos::commands::updater
