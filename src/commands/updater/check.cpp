// The update check: the maker's service says whether a newer version exists; the program
// compares no versions itself.
#include "commands/updater/updater.hpp"
#include "core/record_json.hpp"
#include "core/version.hpp"
#include "net/http_client.hpp"
#include "platform/config.hpp"

namespace pos::commands::updater {
namespace {

// The maker's service as the update check's failures name it.
constexpr std::string_view kService = "更新服务";

// The first of the members that holds a string; empty when none does.
std::string first_text(const Json& o, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        auto it = o.find(k);
        if (it != o.end() && it->is_string()) return it->get<std::string>();
    }
    return {};
}

// The announced size: a positive whole number of bytes; anything else announces none.
std::optional<std::uint64_t> announced_size(const Json& o) {
    auto it = o.find("file_size");
    if (it == o.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
        auto bytes = it->get<std::uint64_t>();
        if (bytes > 0) return bytes;
        return std::nullopt;
    }
    auto bytes = it->get<std::int64_t>();
    if (bytes > 0) return static_cast<std::uint64_t>(bytes);
    return std::nullopt;
}

}  // namespace

std::optional<UpdateInfo> read_update_answer(const Json& a) {
    if (!a.is_object()) return std::nullopt;
    auto available = a.find("update_available");
    if (available == a.end() || !available->is_boolean() || !available->get<bool>())
        return std::nullopt;
    UpdateInfo info;
    info.latest_version = first_text(a, {"latest_version", "version"});
    info.download_url = first_text(a, {"download_url", "exe_url", "url"});
    info.release_notes = first_text(a, {"release_notes_zh", "release_notes", "changelog"});
    info.release_type = first_text(a, {"release_type", "channel"});
    info.file_hash = first_text(a, {"file_hash", "sha256", "hash"});
    auto force = a.find("force_update");
    info.force_update = force != a.end() && force->is_boolean() && force->get<bool>();
    info.min_version = first_text(a, {"min_version"});
    info.file_size = announced_size(a);
    return info;
}

Result<std::optional<UpdateInfo>> check_for_updates() {
    auto client = POS_TRY(net::create_http_client());
    std::string url = config::maker_service_base_url() +
                      "/api/license/updates/check?current_version=" + std::string(kAppVersion);
    net::Exchange e = client.exchange(net::get(url));
    if (!e.response) return fail("检查更新失败: " + net::failure_text(*e.failure, kService));
    if (e.failure) return fail("解析更新响应失败: " + net::failure_text(*e.failure, kService));
    // An error status (a missing address, a service down behind its proxy) is a failed check,
    // not word that the program is up to date.
    if (!e.response->success())
        return fail("检查更新失败: 更新服务返回 HTTP " + std::to_string(e.response->status));
    auto parsed = e.response->json();
    if (!parsed) return fail("解析更新响应失败: " + parsed.error());
    return read_update_answer(*parsed);
}

}  // namespace pos::commands::updater
