// The device registry and the signaling routes. The socket itself (frames, pings, the
// idle time-out) is the server's WebSocket hook; here are the admission, the entry's life
// and the messages queued for it.
#include "lan/signaling.hpp"

#include <cstdio>
#include <mutex>

#include "commands/auth/access.hpp"
#include "core/ids.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "db/store.hpp"
#include "lan/access/device_accounts.hpp"
#include "lan/auth.hpp"
#include "lan/routes.hpp"
#include "lan/token.hpp"

namespace pos::lan {

std::uint64_t DeviceRegistry::ends_seen() const {
    std::shared_lock lock(mu_);
    return ends_;
}

std::uint64_t DeviceRegistry::next_connection() {
    std::unique_lock lock(mu_);
    return ++connections_;
}

DeviceRegistry::Claim DeviceRegistry::claim(RegisteredDevice entry, std::uint64_t seen) {
    std::shared_ptr<WsChannel> replaced;
    {
        std::unique_lock lock(mu_);
        if (ends_ != seen) return Claim::stale;
        auto it = map_.find(entry.device_id);
        if (it != map_.end()) {
            if (it->second.session_row != entry.session_row) return Claim::taken;
            replaced = std::move(it->second.sender);
            it->second = std::move(entry);
        } else {
            std::string id = entry.device_id;
            map_.emplace(std::move(id), std::move(entry));
        }
    }
    // The replaced connection gets nothing more; its device may still be reading.
    if (replaced) replaced->end_sending();
    return Claim::claimed;
}

void DeviceRegistry::clear() {
    std::unordered_map<std::string, RegisteredDevice> gone;
    {
        std::unique_lock lock(mu_);
        gone.swap(map_);
    }
}

bool DeviceRegistry::open(const std::string& device_id, std::uint64_t connection) {
    std::unique_lock lock(mu_);
    auto it = map_.find(device_id);
    if (it == map_.end() || it->second.connection != connection) return false;
    it->second.open = true;
    const auto& d = it->second;
    std::printf("[Signaling] Device connected: %s (%s) user=%s\n",
                escape_for_log(d.device_name).c_str(), escape_for_log(d.device_id).c_str(),
                d.user_account_id ? escape_for_log(*d.user_account_id).c_str() : "anonymous");
    std::fflush(stdout);
    return true;
}

void DeviceRegistry::remove_own(const std::string& device_id, std::uint64_t connection,
                                const char* side) {
    std::shared_ptr<WsChannel> removed;
    {
        std::unique_lock lock(mu_);
        auto it = map_.find(device_id);
        if (it != map_.end() && it->second.connection == connection) {
            removed = std::move(it->second.sender);
            map_.erase(it);
        }
        std::printf("[Signaling] Device disconnected (%s): %s\n", side,
                    escape_for_log(device_id).c_str());
        std::fflush(stdout);
    }
    if (removed) removed->end_sending();
}

void DeviceRegistry::sessions_ended(const SessionsEnded& ended) {
    std::vector<std::shared_ptr<WsChannel>> closing;
    {
        std::unique_lock lock(mu_);
        ++ends_;
        for (auto it = map_.begin(); it != map_.end();) {
            const auto& d = it->second;
            bool hit = ended.all || (ended.account_id && d.user_account_id == ended.account_id) ||
                       (ended.device_row && d.session_row == *ended.device_row);
            if (hit) {
                closing.push_back(std::move(it->second.sender));
                it = map_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : closing) c->close();
}

namespace {

// The session behind the query's token: its device row and account.
struct WsAdmission {
    std::string session_row;
    std::optional<std::string> account_id;
    bool takes_signatures = false;
    std::optional<std::string> device_name;  // as the login named it
};

ApiResult<WsAdmission> admit(const std::string& token, const std::string& peer) {
    auto conn = POS_TRY_API_VALUE(api_or(db::get_connection(), {500, kUnavailable}));
    auto session = POS_TRY_API_VALUE(find_session(conn, token));
    // The initial administrator password opens no channel either.
    if (session.must_change_password) return std::unexpected(password_change_required());
    // A guest is never sent a signature request: its socket would only hold a place.
    if (session.account_type == "guest") return api_fail(403, "该账号不能接收签名请求");
    auto caller = POS_TRY_API_VALUE(access::session_caller(conn, session, peer));
    bool signs = session.account_type != "guest" && has_permission(caller.keys, "billing.create");
    auto name = conn.query_optional<std::string>(
        "SELECT device_name FROM connected_devices WHERE id = ?1", {session.device_id});
    std::optional<std::string> device_name;
    if (name && *name) device_name = std::move(**name);
    return WsAdmission{std::move(session.device_id), session.account_id, signs,
                       std::move(device_name)};
}

}  // namespace

ApiResult<WsSession> handle_signaling_ws(RouteCtx& ctx, std::shared_ptr<WsChannel> channel) {
    auto query = read_signaling_query(ctx.req.query);
    if (!query)
        return api_fail(static_cast<std::uint16_t>(query.error().status), query.error().message);
    if (!query->auth_token) return api_fail(401, "缺少认证信息");
    DeviceRegistry& registry = ctx.state.devices;

    RegisteredDevice entry;
    entry.device_id = query->device_id ? *query->device_id : new_uuid();
    entry.device_name = query->device_name ? *query->device_name : "Unknown Device";
    entry.sender = channel;
    entry.connection = registry.next_connection();
    // The socket's share of the budget, held until its receive side ends.
    std::shared_ptr<void> share;
    // A session that ends while it is being checked must not leave an entry behind: the
    // check is made again until no end came in between.
    for (int attempt = 0;; ++attempt) {
        std::uint64_t seen = registry.ends_seen();
        auto admission = POS_TRY_API_VALUE(admit(*query->auth_token, ctx.req.peer));
        if (!share) {
            share = ctx.state.sockets.take(
                {{"session " + admission.session_row, LanState::kSocketsPerSession},
                 {"peer " + ctx.req.peer, LanState::kSocketsPerPeer}});
            if (!share) return api_fail(429, "连接过多，请稍后再试");
        }
        entry.session_row = admission.session_row;
        entry.user_account_id = admission.account_id;
        entry.takes_signatures = admission.takes_signatures;
        entry.session_name = admission.device_name.value_or(entry.device_name);
        auto claim = registry.claim(entry, seen);
        if (claim == DeviceRegistry::Claim::claimed) break;
        if (claim == DeviceRegistry::Claim::taken) return api_fail(409, "该设备ID已被其他会话使用");
        if (attempt == 5) return api_fail(503, kUnavailable);
    }

    std::string id = entry.device_id;
    std::uint64_t conn = entry.connection;
    WsSession s;
    s.on_open = [&registry, id, conn, weak = std::weak_ptr<WsChannel>(channel)] {
        // The session ended since it was checked: the socket goes as soon as it opens.
        if (!registry.open(id, conn))
            if (auto c = weak.lock()) c->close();
    };
    // What the device sends is read and dropped ({"type":"ping"} included).
    s.on_close = [&registry, id, conn, share] { registry.remove_own(id, conn, "recv"); };
    s.on_send_end = [&registry, id, conn] { registry.remove_own(id, conn, "send"); };
    return s;
}

HttpReply handle_signature_request(RouteCtx& ctx) {
    auto b = body_record<SignatureRequestBody>(*ctx.body);
    const std::string& order_id = b.order_id;
    const auto& device_id = b.device_id;
    const auto& account_id = b.user_account_id;

    OJson msg;
    msg["type"] = "signature_request";
    msg["order_id"] = order_id;
    msg["order_no"] = opt_json(b.order_no);
    msg["customer_name"] = opt_json(b.customer_name);
    msg["amount"] = opt_json(b.amount);
    auto text = dump_compact(msg);

    auto answer = [](bool success, const char* message, std::optional<std::string> target) {
        OJson j;
        j["success"] = success;
        j["message"] = message;
        j["target_device"] = opt_json(target);
        return json_reply(j);
    };
    if (!text) return answer(false, "发送失败，设备连接可能已断开", std::nullopt);

    // The read lock is held from the choice to the queueing, so the entry cannot go between.
    return ctx.state.devices.read([&](const auto& map) {
        const RegisteredDevice* target = nullptr;
        if (device_id) {
            // A device that may not take signatures is not offered as one.
            auto it = map.find(*device_id);
            if (it == map.end() || !it->second.open || !it->second.takes_signatures)
                return answer(false, "指定的设备未连接", std::nullopt);
            target = &it->second;
        } else {
            if (account_id)
                for (const auto& [k, d] : map)
                    if (d.open && d.takes_signatures && d.user_account_id == account_id) {
                        target = &d;
                        break;
                    }
            // No device of that account: any connected device that takes signatures.
            if (!target)
                for (const auto& [k, d] : map)
                    if (d.open && d.takes_signatures) {
                        target = &d;
                        break;
                    }
            if (!target) return answer(false, "没有已连接的移动设备", std::nullopt);
        }
        if (!target->sender->send(*text))
            return answer(false, "发送失败，设备连接可能已断开", std::nullopt);
        std::printf("[Signaling] Signature request sent to %s for order %s\n",
                    escape_for_log(target->device_name).c_str(), escape_for_log(order_id).c_str());
        std::fflush(stdout);
        return answer(true, "签字请求已发送", target->session_name);
    });
}

HttpReply handle_connected_tablets(RouteCtx& ctx) {
    OJson list = OJson::array();
    ctx.state.devices.read([&](const auto& map) {
        for (const auto& [k, d] : map) {
            if (!d.open) continue;
            OJson j;
            j["device_id"] = d.device_id;
            j["device_name"] = d.device_name;
            j["user_account_id"] = opt_json(d.user_account_id);
            list.push_back(std::move(j));
        }
        return 0;
    });
    return json_reply(list);
}

}  // namespace pos::lan
