// The store's WebDAV server for copies of its sealed backups: the stored configuration and the
// four transfer commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/decode.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"

namespace pos::commands::settings {

struct CloudBackupConfig {
    std::string provider;
    std::string url;
    std::string username;
    std::string password;
    bool auto_upload = false;
    std::uint32_t interval_hours = 0;

    static constexpr std::string_view record_name = "CloudBackupConfig";
    static constexpr auto fields() {
        using decode::field;
        return std::tuple{field("provider", &CloudBackupConfig::provider),
                          field("url", &CloudBackupConfig::url),
                          field("username", &CloudBackupConfig::username),
                          field("password", &CloudBackupConfig::password),
                          field("auto_upload", &CloudBackupConfig::auto_upload),
                          field("interval_hours", &CloudBackupConfig::interval_hours)};
    }
};

// The stored configuration as the page loads it; the password is always "".
struct StoredCloudConfig {
    std::string provider, url, username, password;
    bool auto_upload = false;
    std::uint32_t interval_hours = 24;
    std::string last_upload;

    static constexpr auto fields() {
        using R = StoredCloudConfig;
        return std::tuple{
            field("provider", &R::provider),       field("url", &R::url),
            field("username", &R::username),       field("password", &R::password),
            field("auto_upload", &R::auto_upload), field("interval_hours", &R::interval_hours),
            field("last_upload", &R::last_upload)};
    }
};

struct CloudBackupEntry {
    std::string name;
    std::string url;

    static constexpr auto fields() {
        using R = CloudBackupEntry;
        return std::tuple{field("name", &R::name), field("url", &R::url)};
    }
};

Result<StoredCloudConfig> get_cloud_backup_config();
// The seven rows of a configuration that just uploaded, in one transaction.
Status save_cloud_backup_config(const CloudBackupConfig& config, const std::string& password);
// The password to send to `target`: the config's own, else the stored one when the config names
// the stored server and user and the target lies at or below that server's address.
std::string resolve_cloud_password(const CloudBackupConfig& config, std::string_view target);
// A device's transfer goes only to the stored server: the config's url without trailing "/" is
// the stored cloud_backup_url without them, and a download's url (when given) is that address
// or lies below it ("/" after it, no "." or ".." segment).
Status check_device_cloud_target(const CloudBackupConfig& config,
                                 const std::string* download_url = nullptr);
// Sealed for this computer, as Base64; "" stays "".
Result<std::string> seal_cloud_password(const std::string& password);
// The url without every trailing "/".
std::string trim_trailing_slashes(std::string_view url);
std::vector<CloudBackupEntry> parse_propfind_listing(std::string_view text, std::string_view base);
// The names, in a PROPFIND listing (Depth 1), of this program's temporary uploads
// ("harlunai_backup_*.bak.part") last modified more than a day before `now` (seconds since
// 1970, UTC): uploads that were killed.
std::vector<std::string> stale_upload_parts(std::string_view listing, std::int64_t now);

// How a downloaded backup is proved sound before it replaces a local file of its name (the
// checks of verify_backup), and the lock the backups folder's temporary files are written
// under. Given by the backup family, which this one may not include, when it registers its
// commands; without it every download is refused.
struct DownloadGuard {
    std::function<Status(const std::filesystem::path&)> check;
    std::mutex* files = nullptr;
};
void set_download_guard(DownloadGuard guard);

Result<std::string> test_cloud_connection(CloudBackupConfig config);
Result<std::vector<CloudBackupEntry>> list_cloud_backups(CloudBackupConfig config);
Result<std::string> upload_backup_to_cloud(CloudBackupConfig config);
Result<std::string> download_cloud_backup(std::string url, std::string filename,
                                          CloudBackupConfig config);

}  // namespace pos::commands::settings
