// The cloud copies of backups: the configuration that last uploaded, its sealed password, and
// the WebDAV requests. The stored password is only ever sent to the server it was saved for.
#include "commands/settings/cloud_backup.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

#include "core/base64.hpp"
#include "core/clock.hpp"
#include "core/text.hpp"
#include "db/store.hpp"
#include "net/http_client.hpp"
#include "platform/config.hpp"
#include "platform/data_dir.hpp"
#include "platform/files.hpp"
#include "platform/machine_id.hpp"
#include "security/storage/sealed.hpp"
#include "settings.hpp"

namespace pos::commands::settings {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::optional<std::string> read_setting(db::Connection& conn, std::string_view key) {
    auto v = conn.query_value<std::string>("SELECT value FROM settings WHERE key = ?1", {key});
    if (!v) return std::nullopt;
    return std::move(*v);
}

// The stored password opened, or the stored text itself when it is not a sealed one.
std::string open_stored_password(const std::string& stored) {
    auto sealed = base64_decode_strict(stored);
    auto id = platform::machine_id();
    if (!sealed || !id) return stored;
    auto plain = security::storage::machine_bound_decrypt(*sealed, *id);
    if (!plain || !valid_utf8(*plain)) return stored;
    return *plain;
}

constexpr const char* kAuthFailed = "云端认证失败，请检查账号和密码";
constexpr const char* kStorageFull = "云端存储空间不足";
constexpr const char* kStalled = "云端传输超时";
constexpr const char* kInvalidDownload = "下载的备份文件无效";

DownloadGuard& download_guard() {
    static DownloadGuard g;
    return g;
}

Result<net::HttpClient> client_for(std::chrono::milliseconds limit) {
    net::ClientSettings s;
    s.total_timeout = limit;
    return net::make_client(s);
}

// A frozen server is told within the stall time, the clean-up after the failed upload included:
// the clean-up and the removal of old temporary files get a sixth of it in all, the stall rule
// the rest less the second the rule may take to look (at 30 s: 24 s, then 5 s of clean-up).
// A server that froze during the upload is thus never waited for twice.
std::chrono::milliseconds stall_time() {
    return std::chrono::seconds(config::cloud_stall_seconds());
}
std::chrono::milliseconds cleanup_timeout() {
    return stall_time() / 6;
}
std::chrono::milliseconds transfer_stall() {
    return std::max(stall_time() - cleanup_timeout() - 1s, stall_time() / 2);
}

// A backup may take long on a slow line: no time limits the whole transfer, only a stall does
// (nothing moved for transfer_stall, or fewer than 1 KiB a second for the stall time).
Result<net::HttpClient> transfer_client() {
    net::ClientSettings s;
    s.connect_timeout = 15s;
    s.low_speed_bytes = 1024;
    s.low_speed_time = std::chrono::seconds(config::cloud_stall_seconds());
    s.stall_after = transfer_stall();
    return net::make_client(s);
}

// A temporary upload this old was left by an upload that was killed (or whose clean-up failed).
constexpr std::int64_t kStalePartSeconds = 24 * 60 * 60;

// The failure of a request the server answered with a status it refuses by.
std::string status_failure(std::string_view prefix, const net::Response& r) {
    if (r.status == 401 || r.status == 403) return kAuthFailed;
    if (r.status == 507) return kStorageFull;
    return std::string(prefix) + net::response_status_text(r);
}

// The answer of a cloud request: its response when one came whole, else the failure's text.
Result<net::Response> send_cloud(const net::HttpClient& client, const net::Request& req,
                                 std::string_view prefix) {
    auto e = client.exchange(req);
    if (e.failure) {
        // A refusal that arrived before the transfer broke off is the reason.
        if (e.response &&
            (e.response->status == 401 || e.response->status == 403 || e.response->status == 507))
            return fail(status_failure(prefix, *e.response));
        if (e.failure->kind == net::FailureKind::timeout) return fail(kStalled);
        return fail(std::string(prefix) + e.failure->message);
    }
    return std::move(*e.response);
}

// Basic auth through the HTTP library, which keeps it from any host a redirect leads to.
net::Request authed(std::string method, std::string url, const CloudBackupConfig& config) {
    net::Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.basic_auth = net::BasicAuth{config.username, resolve_cloud_password(config, r.url)};
    return r;
}

bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string_view::npos && name.find('\0') == name.npos;
}

// Invalid UTF-8 sequences become U+FFFD so that the names can go out as JSON.
std::string to_valid_utf8(std::string_view s) {
    if (valid_utf8(s)) return std::string(s);
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        if (n > 0 && i + n <= s.size() && valid_utf8(s.substr(i, n))) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

}  // namespace

void set_download_guard(DownloadGuard guard) {
    download_guard() = std::move(guard);
}

std::string trim_trailing_slashes(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return std::string(url);
}

Result<StoredCloudConfig> get_cloud_backup_config() {
    auto conn = POS_TRY(db::get_connection());
    StoredCloudConfig c;
    c.provider = read_setting(conn, "cloud_backup_provider").value_or("");
    c.url = read_setting(conn, "cloud_backup_url").value_or("");
    c.username = read_setting(conn, "cloud_backup_username").value_or("");
    c.auto_upload = read_setting(conn, "cloud_backup_auto") == "true";
    auto hours = read_setting(conn, "cloud_backup_interval");
    auto parsed = hours ? parse_hours(*hours) : std::nullopt;
    c.interval_hours = parsed.value_or(24);
    c.last_upload = read_setting(conn, "cloud_backup_last_upload").value_or("");
    return c;
}

Result<std::string> seal_cloud_password(const std::string& password) {
    if (password.empty()) return std::string();
    auto id = POS_TRY(platform::machine_id());
    auto sealed = POS_TRY(security::storage::machine_bound_encrypt(password, id));
    return base64_encode(sealed);
}

Status save_cloud_backup_config(const CloudBackupConfig& config, const std::string& password) {
    auto conn = POS_TRY(db::get_connection());
    std::string now = now_text();
    auto sealed = POS_TRY_CTX(seal_cloud_password(password), "保存配置失败: ");
    const std::pair<const char*, std::string> rows[] = {
        {"cloud_backup_provider", config.provider},
        {"cloud_backup_url", config.url},
        {"cloud_backup_username", config.username},
        {"cloud_backup_password", sealed},
        {"cloud_backup_auto", config.auto_upload ? "true" : "false"},
        {"cloud_backup_interval", std::to_string(config.interval_hours)},
        {"cloud_backup_last_upload", now}};
    // All seven or none: a half-saved configuration could pair a new address with an old
    // password.
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "保存配置失败: ");
    for (const auto& [key, value] : rows) {
        POS_TRY_CTX(conn.execute("INSERT INTO settings (key, value, created_at, updated_at) "
                                 "VALUES (?1, ?2, ?3, ?3) ON CONFLICT(key) DO UPDATE SET "
                                 "value = excluded.value, updated_at = excluded.updated_at",
                                 {key, value, now}),
                    "保存配置失败: ");
    }
    POS_TRY_CTX(tx.commit(), "保存配置失败: ");
    return ok();
}

std::string resolve_cloud_password(const CloudBackupConfig& config, std::string_view target) {
    if (!config.password.empty()) return config.password;
    auto conn = db::get_connection();
    if (!conn) return "";
    auto url = read_setting(*conn, "cloud_backup_url");
    auto user = read_setting(*conn, "cloud_backup_username");
    auto stored = read_setting(*conn, kCloudBackupPasswordKey);
    if (!url || !user || !stored || stored->empty()) return "";
    std::string u = trim_trailing_slashes(config.url);
    std::string s = trim_trailing_slashes(*url);
    if (s.empty() || u != s || config.username != *user) return "";
    if (target != u && !target.starts_with(u + "/")) return "";
    return open_stored_password(*stored);
}

Status check_device_cloud_target(const CloudBackupConfig& config, const std::string* download_url) {
    std::string stored = trim_trailing_slashes(get_setting("cloud_backup_url").value_or(""));
    if (stored.empty() || trim_trailing_slashes(config.url) != stored)
        return fail("设备只能使用已保存的云备份服务器");
    if (!download_url || *download_url == stored) return ok();
    const std::string base = stored + "/";
    bool below = download_url->starts_with(base);
    // "/../" would climb out of the folder once the client squashes dot segments.
    if (below)
        for (const auto& segment : split(std::string_view(*download_url).substr(base.size()), '/'))
            if (segment == "." || segment == "..") below = false;
    if (!below) return fail("下载地址必须位于已保存的云备份服务器下");
    return ok();
}

namespace {

// The local name of an XML tag piece ("D:href attr" -> "href"), with whether it closes.
std::pair<std::string_view, bool> tag_name(std::string_view piece) {
    const bool closing = piece.starts_with('/');
    if (closing) piece.remove_prefix(1);
    piece = piece.substr(0, piece.find_first_of(" \t\r\n/>"));
    if (auto colon = piece.rfind(':'); colon != piece.npos) piece.remove_prefix(colon + 1);
    return {piece, closing};
}

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") as seconds since 1970 (UTC).
std::optional<std::int64_t> http_date_seconds(std::string_view text) {
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    DateTime t;
    std::string s(trim(text));
    if (std::sscanf(s.c_str(), "%*3s, %2d %3s %4d %2d:%2d:%2d", &t.day, month, &t.year, &t.hour,
                    &t.minute, &t.second) != 6)
        return std::nullopt;
    auto m = std::find(std::begin(kMonths), std::end(kMonths), std::string_view(month));
    if (m == std::end(kMonths)) return std::nullopt;
    t.month = static_cast<int>(m - std::begin(kMonths)) + 1;
    return t.to_seconds();
}

// A name this program gives an upload while it is under way: "harlunai_backup_*.bak.part"
// with only letters, digits and "_" in place of "*".
bool is_upload_part_name(std::string_view name) {
    constexpr std::string_view head = "harlunai_backup_", tail = ".bak.part";
    if (name.size() <= head.size() + tail.size() || !name.starts_with(head) ||
        !name.ends_with(tail))
        return false;
    auto middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    return std::all_of(middle.begin(), middle.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

}  // namespace

std::vector<std::string> stale_upload_parts(std::string_view listing, std::int64_t now) {
    std::vector<std::string> out;
    std::string href;
    std::optional<std::int64_t> modified;
    for (const auto& piece : split(listing, '<')) {
        auto gt = piece.find('>');
        if (gt == std::string::npos) continue;
        auto [name, closing] = tag_name(std::string_view(piece).substr(0, gt));
        std::string_view text = std::string_view(piece).substr(gt + 1);
        if (name == "response") {
            if (closing && modified && now - *modified > kStalePartSeconds) {
                const std::string path = trim_trailing_slashes(href);
                std::string last = path.substr(path.rfind('/') + 1);
                if (is_upload_part_name(last)) out.push_back(std::move(last));
            }
            href.clear();
            modified.reset();
        } else if (!closing && name == "href") {
            href = trim(text);
        } else if (!closing && name == "getlastmodified") {
            modified = http_date_seconds(text);
        }
    }
    return out;
}

std::vector<CloudBackupEntry> parse_propfind_listing(std::string_view text, std::string_view base) {
    std::vector<CloudBackupEntry> out;
    for (const auto& piece : split(text, '<')) {
        if (piece.find(".bak") == std::string::npos) continue;
        auto gt = piece.find('>');
        if (gt == std::string::npos) continue;
        std::string_view part = std::string_view(piece).substr(gt + 1);
        if (auto next = part.find('>'); next != part.npos) part = part.substr(0, next);
        if (auto slash = part.rfind('/'); slash != part.npos) part = part.substr(slash + 1);
        while (!part.empty() && part.back() == '"') part.remove_suffix(1);
        std::string name = trim(part);
        // An unfinished upload ("{name}.part") never counts as a backup.
        if (name.size() >= 4 && name.ends_with(".bak")) {
            out.push_back({name, std::string(base) + "/" + name});
        }
    }
    return out;
}

Result<std::string> test_cloud_connection(CloudBackupConfig config) {
    std::string u = trim_trailing_slashes(config.url);
    if (u.empty()) return fail("请填写服务器地址");
    if (!u.starts_with("http://") && !u.starts_with("https://")) {
        return fail("服务器地址必须以 http:// 或 https:// 开头");
    }
    const bool webdav = config.provider == "webdav";
    if (!webdav && config.provider != "custom") return fail("不支持的云存储类型");
    auto client = POS_TRY_CTX(client_for(10s), "HTTP客户端初始化失败: ");
    auto req = authed(webdav ? "PROPFIND" : "HEAD", u, config);
    if (webdav) req.headers.emplace_back("Depth", "0");
    auto resp = POS_TRY(send_cloud(client, req, "连接失败: "));
    if (resp.success() || (!webdav && resp.status == 405)) {
        return std::string(webdav ? "WebDAV 连接成功" : "服务器连接成功");
    }
    return fail(status_failure("连接返回状态码: ", resp));
}

Result<std::vector<CloudBackupEntry>> list_cloud_backups(CloudBackupConfig config) {
    std::string u = trim_trailing_slashes(config.url);
    auto client = POS_TRY(transfer_client());
    if (config.provider != "webdav") return std::vector<CloudBackupEntry>{};
    auto req = authed("PROPFIND", u, config);
    req.headers.emplace_back("Depth", "1");
    auto resp = POS_TRY(send_cloud(client, req, "获取列表失败: "));
    // Only a listing counts: a refusal's page is never read as an empty folder.
    if (!resp.success()) return fail(status_failure("获取列表失败，状态码: ", resp));
    return parse_propfind_listing(to_valid_utf8(resp.body), u);
}

namespace {

// The newest backup-named file of the backups folder by modification time; the first listed
// wins among equals.
Result<std::optional<fs::path>> pick_newest_local_backup(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return fail(ec.message());
    std::vector<std::pair<std::string, fs::path>> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(ec.message());
        std::string name = it->path().filename().string();
        if (!valid_utf8(name) || !name.starts_with("harlunai_backup_") || !name.ends_with(".bak"))
            continue;
        found.emplace_back(platform::modified_time_key(it->path()), it->path());
    }
    if (ec) return fail(ec.message());
    if (found.empty()) return std::optional<fs::path>{};
    std::ranges::stable_sort(found, std::greater<>{},
                             [](const auto& e) -> const std::string& { return e.first; });
    return std::optional<fs::path>(found.front().second);
}

}  // namespace

Result<std::string> upload_backup_to_cloud(CloudBackupConfig config) {
    auto data_dir = POS_TRY(platform::ensure_data_dir());
    fs::path folder = data_dir / "backups";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail("没有本地备份，请先创建本地备份");
    auto chosen = POS_TRY(pick_newest_local_backup(folder));
    if (!chosen) return fail("没有找到本地备份文件");
    auto bytes = POS_TRY_CTX(platform::read_file_bytes(*chosen), "读取备份文件失败: ");
    std::string name = chosen->filename().string();
    std::string target = trim_trailing_slashes(config.url) + "/" + name;
    auto client = POS_TRY_CTX(transfer_client(), "HTTP客户端初始化失败: ");
    const bool webdav = config.provider == "webdav";
    if (!webdav && config.provider != "custom") return fail("不支持的云存储类型");
    // On WebDAV the body goes to "{name}.part" and takes the final name only once complete, so
    // that the folder never shows a partial backup under a backup's name.
    const std::string part = webdav ? target + ".part" : target;
    // A DELETE of its own client: the short time-out in all, no stall rule of a transfer. A
    // failure leaves the file to the next upload's sweep and is told on standard error only
    // (the upload's own failure is the answer).
    auto cleanup = POS_TRY_CTX(client_for(cleanup_timeout()), "HTTP客户端初始化失败: ");
    auto remove_remote = [&](const std::string& url) {
        auto e = cleanup.exchange(authed("DELETE", url, config));
        if (e.failure)
            std::fprintf(stderr, "云端临时文件未能删除：%s：%s\n", url.c_str(),
                         e.failure->message.c_str());
    };
    if (webdav) {
        // Temporary files of killed uploads, older than a day (so never one under way from
        // another computer), go first. A server that does not answer the listing is told now;
        // one that refuses it is left to the upload's own answer.
        auto list = authed("PROPFIND", trim_trailing_slashes(config.url) + "/", config);
        list.headers.emplace_back("Depth", "1");
        auto listed = client.exchange(list);
        if (listed.failure && listed.failure->kind == net::FailureKind::timeout)
            return fail(kStalled);
        if (!listed.failure && listed.response && listed.response->status == 207)
            for (const auto& name : stale_upload_parts(
                     listed.response->body, static_cast<std::int64_t>(std::time(nullptr))))
                remove_remote(trim_trailing_slashes(config.url) + "/" + name);
    }
    auto req = authed("PUT", part, config);
    if (!webdav) req.headers.emplace_back("Content-Type", "application/octet-stream");
    req.body = std::move(bytes);
    auto discard_part = [&] {
        if (webdav) remove_remote(part);
    };
    auto resp = send_cloud(client, req, "上传失败: ");
    if (resp && !resp->success()) resp = fail(status_failure("上传失败，状态码: ", *resp));
    if (resp && webdav) {
        auto move = authed("MOVE", part, config);
        move.headers.emplace_back("Destination", target);
        move.headers.emplace_back("Overwrite", "T");
        resp = send_cloud(client, move, "上传失败: ");
        if (resp && !resp->success()) resp = fail(status_failure("上传失败，状态码: ", *resp));
    }
    if (!resp) {
        discard_part();
        return fail(resp.error());
    }
    POS_TRY(save_cloud_backup_config(config, req.basic_auth->password));
    return "云端备份上传成功: " + name;
}

Result<std::string> download_cloud_backup(std::string url, std::string filename,
                                          CloudBackupConfig config) {
    if (!is_plain_file_name(filename)) return fail("文件名无效");
    auto client = POS_TRY(transfer_client());
    // The body goes into a hidden file beside its final name and is checked there like a
    // backup being verified; only then does it replace a local file of that name.
    auto data_dir = POS_TRY(platform::ensure_data_dir());
    fs::path folder = data_dir / "backups";
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path target = folder / filename;
    fs::path staging = folder / ("." + filename + ".tmp-download");
    const DownloadGuard& guard = download_guard();
    if (!guard.check || !guard.files) return fail(kInvalidDownload);
    std::lock_guard files(*guard.files);
    {
        auto file = POS_TRY_CTX(platform::PendingFile::create(staging), "保存文件失败: ");
        std::optional<std::string> write_error;
        auto req = authed("GET", url, config);
        req.on_body = [&](std::string_view chunk) {
            auto w = file.write(chunk);
            if (!w) write_error = w.error();
            return static_cast<bool>(w);
        };
        auto resp = send_cloud(client, req, "下载失败: ");
        if (write_error) return fail("保存文件失败: " + *write_error);
        if (!resp) return fail(resp.error());
        if (!resp->success()) return fail(status_failure("下载失败，状态码: ", *resp));
        POS_TRY_CTX(file.commit(), "保存文件失败: ");
    }
    auto checked = guard.check(staging);
    if (!checked || ::rename(staging.c_str(), target.c_str()) != 0) {
        fs::remove(staging, ec);
        return fail(kInvalidDownload);
    }
    return "已下载到: " + target.string();
}

}  // namespace pos::commands::settings
