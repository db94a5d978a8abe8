// The device registry and the signaling routes. The socket itself (frames, pings, the
// idle time-out) is the server's WebSocket hook; here are the admission, the entry's life
// and the messages queued for it.
#include "lan/signaling.hpp"

#include <cstdio>
#include <expected>
#include <mutex>
#include <unordered_set>

#include "commands/auth/access.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "db/store.hpp"
#include "lan/access/device_accounts.hpp"
#include "lan/access/rules.hpp"
#include "lan/auth.hpp"
#include "lan/routes.hpp"
#include "lan/state.hpp"
#include "security/token.hpp"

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
    const std::int64_t now = now_local().to_seconds();
    {
        std::unique_lock lock(mu_);
        if (ends_ != seen) return Claim::stale;
        if (auto r = reserved_.find(entry.device_id); r != reserved_.end()) {
            if (r->second.until > now && r->second.session.session_row != entry.session_row)
                return Claim::reserved;
            // Lapsed, or its own session takes the id back.
            reserved_.erase(r);
        }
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
        reserved_.clear();
    }
}

void DeviceRegistry::prune_reserved(std::int64_t now, const std::string& session_row) {
    std::size_t own = 0;
    auto oldest = reserved_.end();
    for (auto it = reserved_.begin(); it != reserved_.end();) {
        if (it->second.until <= now) {
            it = reserved_.erase(it);
            continue;
        }
        if (it->second.session.session_row == session_row) {
            ++own;
            if (oldest == reserved_.end() || it->second.until < oldest->second.until) oldest = it;
        }
        ++it;
    }
    if (own >= kReservedPerSession) reserved_.erase(oldest);
}

std::vector<DeviceRegistry::HeldSession> DeviceRegistry::held_sessions() const {
    std::vector<HeldSession> out;
    std::unordered_set<std::string> seen;
    std::shared_lock lock(mu_);
    auto add = [&](const std::string& row, const std::string& hash) {
        if (seen.insert(row).second) out.push_back({row, hash});
    };
    for (const auto& [id, d] : map_) add(d.session_row, d.token_hash);
    for (const auto& [id, r] : reserved_) add(r.session.session_row, r.session.token_hash);
    return out;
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
            // The device may come back with its session: until then the id stays its own.
            const std::int64_t now = now_local().to_seconds();
            prune_reserved(now, it->second.session_row);
            reserved_.insert_or_assign(device_id,
                                       Reservation{{it->second.session_row, it->second.token_hash},
                                                   it->second.user_account_id,
                                                   now + kReservedSeconds});
            map_.erase(it);
        }
        std::printf("[Signaling] Device disconnected (%s): %s\n", side,
                    escape_for_log(device_id).c_str());
        std::fflush(stdout);
    }
    if (removed) removed->end_sending();
}

void DeviceRegistry::stop_offering(const std::string& device_id, std::uint64_t connection) {
    std::unique_lock lock(mu_);
    auto it = map_.find(device_id);
    if (it != map_.end() && it->second.connection == connection)
        it->second.takes_signatures = false;
}

void DeviceRegistry::sessions_ended(const SessionsEnded& ended) {
    std::vector<std::shared_ptr<WsChannel>> closing;
    {
        std::unique_lock lock(mu_);
        ++ends_;
        auto hit = [&](const std::optional<std::string>& account, const std::string& row) {
            return ended.all || (ended.account_id && account == ended.account_id) ||
                   (ended.device_row && row == *ended.device_row);
        };
        for (auto it = map_.begin(); it != map_.end();) {
            if (hit(it->second.user_account_id, it->second.session_row)) {
                closing.push_back(std::move(it->second.sender));
                it = map_.erase(it);
            } else {
                ++it;
            }
        }
        // An ended session never comes back: its ids are free again.
        std::erase_if(reserved_, [&](const auto& r) {
            return hit(r.second.user_account_id, r.second.session.session_row);
        });
    }
    for (auto& c : closing) c->close_with(WsChannel::kClosePolicy);
}

namespace {

// Whether a session's socket is sent signature requests: at its admission, and again before
// each request, since its account's key may be taken away meanwhile.
bool takes_signatures(const SessionAccount& account, const dispatch::Caller& caller) {
    return !account.must_change_password && account.account_type != "guest" &&
           has_permission(caller.keys, "billing.create");
}

// The session behind the query's token: its device row and account.
struct WsAdmission {
    std::string session_row;
    std::string token_hash;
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
    bool signs = takes_signatures(session, caller);
    auto name = conn.query_optional<std::string>(
        "SELECT device_name FROM connected_devices WHERE id = ?1", {session.device_id});
    std::optional<std::string> device_name;
    if (name && *name) device_name = std::move(**name);
    return WsAdmission{std::move(session.device_id), security::hash_token(token),
                       session.account_id, signs, std::move(device_name)};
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
        entry.token_hash = admission.token_hash;
        entry.user_account_id = admission.account_id;
        entry.takes_signatures = admission.takes_signatures;
        entry.session_name = admission.device_name.value_or(entry.device_name);
        auto claim = registry.claim(entry, seen);
        if (claim == DeviceRegistry::Claim::claimed) break;
        if (claim == DeviceRegistry::Claim::taken) return api_fail(409, "该设备ID已被其他会话使用");
        if (claim == DeviceRegistry::Claim::reserved)
            return api_fail(409, "该设备ID为其上次连接的会话保留，请10分钟后再试");
        if (attempt == 5) return api_fail(503, kUnavailable);
    }

    std::string id = entry.device_id;
    std::uint64_t conn = entry.connection;
    WsSession s;
    s.on_open = [&registry, id, conn, weak = std::weak_ptr<WsChannel>(channel)] {
        // The session ended since it was checked: the socket goes as soon as it opens.
        if (!registry.open(id, conn))
            if (auto c = weak.lock()) c->close_with(WsChannel::kClosePolicy);
    };
    // What the device sends is read and dropped ({"type":"ping"} included).
    s.on_close = [&registry, id, conn, share] { registry.remove_own(id, conn, "recv"); };
    s.on_send_end = [&registry, id, conn] { registry.remove_own(id, conn, "send"); };
    return s;
}

namespace {

constexpr const char* kNoDevice = "没有已连接的移动设备";
constexpr const char* kNotConnected = "指定的设备未连接";
constexpr const char* kSendFailed = "发送失败，设备连接可能已断开";

HttpReply signature_answer(bool success, const char* message, std::optional<std::string> target) {
    OJson j;
    j["success"] = success;
    j["message"] = message;
    j["target_device"] = opt_json(target);
    return json_reply(j);
}

using Devices = std::unordered_map<std::string, RegisteredDevice>;

// The entry a request goes to: the device it names, else one of the named account's, else any;
// only an open entry of an account that takes signatures is offered. The refusal's text when
// none is there.
std::expected<const RegisteredDevice*, const char*> choose_target(const Devices& map,
                                                                  const SignatureRequestBody& b) {
    if (b.device_id) {
        auto it = map.find(*b.device_id);
        if (it == map.end() || !it->second.open || !it->second.takes_signatures)
            return std::unexpected(kNotConnected);
        return &it->second;
    }
    if (b.user_account_id)
        for (const auto& [k, d] : map)
            if (d.open && d.takes_signatures && d.user_account_id == b.user_account_id) return &d;
    for (const auto& [k, d] : map)
        if (d.open && d.takes_signatures) return &d;
    return std::unexpected(kNoDevice);
}

// What the store holds of an order: the sheet shows these, never the request's own words.
struct StoredOrder {
    std::string order_no;
    std::optional<std::string> customer_name;  // none for a walk-in sale
    double amount = 0;
};

Result<std::optional<StoredOrder>> stored_order(db::Connection& conn, const std::string& id) {
    return conn.query_row_optional(
        "SELECT o.order_no, c.name, o.final_amount FROM orders o LEFT JOIN customers c ON c.id = "
        "o.customer_id WHERE o.id = ?1",
        {id}, [](const db::Row& r) -> Result<StoredOrder> {
            return build<StoredOrder>(r.text(0), r.opt_text(1), r.real(2));
        });
}

// The message of the request: the stored order's number, customer and amount, or for an order
// not stored (yet) the values the request gives.
std::optional<std::string> request_message(const SignatureRequestBody& b,
                                           const std::optional<StoredOrder>& stored) {
    OJson msg;
    msg["type"] = "signature_request";
    msg["order_id"] = b.order_id;
    if (stored) {
        msg["order_no"] = stored->order_no;
        msg["customer_name"] = opt_json(stored->customer_name);
        msg["amount"] = stored->amount;
    } else {
        msg["order_no"] = opt_json(b.order_no);
        msg["customer_name"] = opt_json(b.customer_name);
        msg["amount"] = opt_json(b.amount);
    }
    auto text = dump_compact(msg);
    if (!text) return std::nullopt;
    return std::move(*text);
}

// The chosen entry as it was when chosen, to find it again after its session's check.
struct Chosen {
    std::string device_id;
    std::uint64_t connection = 0;
    std::string session_row;
    std::string token_hash;
};

// The chosen entry's session as a phone request of it finds it: from the kept sessions while
// the store stays as they were read (an end, a deactivation or a changed key anywhere forgets
// them), else from its row, kept from then on.
ApiResult<KnownSession> tablet_session(SessionMap& known, db::Connection& conn,
                                       const std::string& token_hash) {
    if (auto found = known.find_hashed(conn, token_hash, false)) return std::move(*found);
    const std::uint64_t stamp = known.stamp();
    std::optional<SessionTimes> quiet;
    auto account = POS_TRY_API_VALUE(check_session_hash(conn, token_hash, &quiet));
    auto caller = POS_TRY_API_VALUE(access::session_caller(conn, account, std::string()));
    if (quiet) known.remember_hashed(stamp, token_hash, account, caller, *quiet);
    return KnownSession{std::move(account), std::move(caller)};
}

// The request of a device session (`caller`; none for the desktop on this machine), whose
// order scope holds what the sheet shows.
HttpReply send_signature_request(LanState& state, SignatureRequestBody b,
                                 const std::optional<dispatch::Caller>& caller) {
    DeviceRegistry& registry = state.devices;
    auto conn = db::get_connection();
    if (!conn) return signature_answer(false, kSendFailed, std::nullopt);
    auto stored = stored_order(*conn, b.order_id);
    if (!stored) return signature_answer(false, kSendFailed, std::nullopt);
    // An order outside the caller's scope is one not stored yet: the sheet shows the request's
    // own values and no number of the store's.
    if (*stored && caller && !access::order_in_scope(*conn, *caller, b.order_id)) {
        stored->reset();
        b.order_no.reset();
    }
    auto text = request_message(b, *stored);
    if (!text) return signature_answer(false, kSendFailed, std::nullopt);

    // Each pass sends, or drops an entry whose session has ended (or finds it replaced, or no
    // longer a signer's) and chooses again; the bound only stops an entry that is replaced
    // again and again.
    for (int pass = 0; pass < 8; ++pass) {
        auto chosen = registry.read([&](const Devices& map) -> std::expected<Chosen, const char*> {
            auto t = choose_target(map, b);
            if (!t) return std::unexpected(t.error());
            const RegisteredDevice& d = **t;
            return Chosen{d.device_id, d.connection, d.session_row, d.token_hash};
        });
        if (!chosen) return signature_answer(false, chosen.error(), std::nullopt);
        // The session may have ended in another program: its socket is closed, not sent to.
        auto session = tablet_session(state.sessions, *conn, chosen->token_hash);
        if (!session) {
            if (session.error().status != 401)
                return signature_answer(false, kSendFailed, std::nullopt);
            post_sessions_ended({.account_id = std::nullopt, .device_row = chosen->session_row});
            continue;
        }
        if (!takes_signatures(session->account, session->caller)) {
            registry.stop_offering(chosen->device_id, chosen->connection);
            continue;
        }
        // The read lock is held from this second look to the queueing, so the entry cannot go
        // between.
        auto sent = registry.read([&](const Devices& map) -> std::optional<HttpReply> {
            auto it = map.find(chosen->device_id);
            if (it == map.end() || it->second.connection != chosen->connection) return std::nullopt;
            const RegisteredDevice& target = it->second;
            // Sent once: the pass ends here either way.
            if (!target.sender->send(std::move(*text)))
                return signature_answer(false, kSendFailed, std::nullopt);
            std::printf("[Signaling] Signature request sent to %s for order %s\n",
                        escape_for_log(target.device_name).c_str(),
                        escape_for_log(b.order_id).c_str());
            std::fflush(stdout);
            return signature_answer(true, "签字请求已发送", target.session_name);
        });
        if (sent) return std::move(*sent);
    }
    return signature_answer(false, kSendFailed, std::nullopt);
}

}  // namespace

RouteAnswer handle_signature_request(RouteCtx& ctx) {
    auto b = body_record<SignatureRequestBody>(*ctx.body);
    // Without a device to send to, the answer needs no database: the desktop is told at once,
    // however busy the store is.
    auto none = ctx.state.devices.read([&](const Devices& map) -> std::optional<const char*> {
        auto t = choose_target(map, b);
        if (t) return std::nullopt;
        return t.error();
    });
    if (none) return signature_answer(false, *none, std::nullopt);
    // The order and the device's session are read from the store on the pool that holds no
    // database thread, which the desktop's request never waits for.
    std::optional<dispatch::Caller> caller;
    if (ctx.session) caller = ctx.caller;
    return SlowWork{[&state = ctx.state, b = std::move(b), caller = std::move(caller)] {
        return send_signature_request(state, b, caller);
    }};
}

void check_device_sessions(LanState& state) {
    auto held = state.devices.held_sessions();
    if (held.empty()) return;
    auto conn = db::get_connection();
    if (!conn) return;
    for (const auto& h : held) {
        auto session = check_session_hash(*conn, h.token_hash);
        // A store that cannot answer now ends nothing: the next check asks again.
        if (!session && session.error().status == 401)
            post_sessions_ended({.account_id = std::nullopt, .device_row = h.session_row});
    }
}

HttpReply handle_connected_tablets(RouteCtx& ctx) {
    OJson list = OJson::array();
    ctx.state.devices.read([&](const auto& map) {
        for (const auto& [k, d] : map) {
            if (!d.open) continue;
            OJson j;
            j["device_id"] = d.device_id;
            // The name its login gave the session ("平板 · 前台小王"): the socket's own name is
            // the same on phones and tablets.
            j["device_name"] = d.session_name;
            j["user_account_id"] = opt_json(d.user_account_id);
            list.push_back(std::move(j));
        }
        return 0;
    });
    return json_reply(list);
}

}  // namespace pos::lan
