// The signaling channel: the device registry of open sockets from phones and tablets, keyed by
// device id, and the three signaling routes (the socket, the signature request, the tablet
// list). Each entry is bound to the device session whose token opened it, and it goes when
// that session ends: ended here (a notice) or elsewhere (found by the checks before each
// signature request and at the server's session-check period), its socket closes with 1008.
// A dropped device's id stays reserved for its session for 10 minutes, so that no other session
// takes it over and receives the requests meant for that device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/session_ends.hpp"

namespace pos::lan {

class WsChannel;
struct LanState;

struct RegisteredDevice {
    std::string device_id;
    std::string device_name;
    // The name its login gave the session ("平板 · 前台小王"): the desktop is told a signature
    // request went to it by this name.
    std::string session_name;
    std::optional<std::string> user_account_id;
    // The account may take a customer's signature (billing.create, never a guest): only such a
    // device is sent signature requests.
    bool takes_signatures = false;
    std::shared_ptr<WsChannel> sender;
    std::string session_row;       // connected_devices.id of the token that opened it
    std::string token_hash;        // that token's hash, to check the session again
    std::uint64_t connection = 0;  // the connection that inserted it
    bool open = false;             // the upgrade completed; until then nobody sees the entry
};

// The lock is held only for map work and the line written with it, never across a socket
// read or write: queueing on a channel only hands the text to the channel's own thread.
class DeviceRegistry {
  public:
    enum class Claim { claimed, taken, reserved, stale };

    // How long a dropped device's id stays its session's, by the store's clock (now_local).
    static constexpr std::int64_t kReservedSeconds = 10 * 60;
    // At most this many reserved ids per session: its oldest goes first.
    static constexpr std::size_t kReservedPerSession = 4;

    // How many session ends have been seen; an admission reads it before checking the
    // session in the database, and claims only when no end came in between.
    std::uint64_t ends_seen() const;
    // Reserves the id for a connection before its upgrade: refused (taken) while another
    // session's entry holds it, reserved while it is kept for another session that dropped it,
    // stale when a session ended since `seen`. An entry of the same session is replaced; the
    // replaced connection stops sending.
    Claim claim(RegisteredDevice entry, std::uint64_t seen);
    // The upgrade completed: the entry becomes visible. False when it is no longer this
    // connection's (its session ended meanwhile).
    bool open(const std::string& device_id, std::uint64_t connection);
    // Removes the entry only while it is still this connection's; the entry's channel stops
    // sending and its id stays reserved for its session. The line is written with the removal,
    // under the lock.
    void remove_own(const std::string& device_id, std::uint64_t connection, const char* side);
    // The entry's account no longer takes signatures (its key was taken away since the
    // admission): while it is this connection's it is offered no more requests.
    void stop_offering(const std::string& device_id, std::uint64_t connection);
    // Drops the entries and reserved ids of ended sessions and closes their sockets (1008).
    void sessions_ended(const SessionsEnded& ended);

    // A session the registry holds, by its device row and token hash.
    struct HeldSession {
        std::string session_row;
        std::string token_hash;
    };
    // Every session that holds an entry or a reserved id, each once.
    std::vector<HeldSession> held_sessions() const;

    // Readers: the open entries, under the read lock.
    template <class F>
    auto read(F&& f) const {
        std::shared_lock lock(mu_);
        return f(map_);
    }

    std::uint64_t next_connection();
    // The server stops: every entry goes while the sockets' I/O contexts still exist.
    void clear();

  private:
    struct Reservation {
        HeldSession session;
        std::optional<std::string> user_account_id;
        std::int64_t until = 0;  // seconds of the store's clock
    };
    // Under the lock: the ids' reservations that ended, and of a session over its share the
    // oldest.
    void prune_reserved(std::int64_t now, const std::string& session_row);

    mutable std::shared_mutex mu_;
    std::unordered_map<std::string, RegisteredDevice> map_;
    std::unordered_map<std::string, Reservation> reserved_;
    std::uint64_t ends_ = 0;
    std::uint64_t connections_ = 0;
};

// Checks the session of every entry and reserved id in the store (hash, status, expiry); the
// sockets of ended ones close with 1008. The server runs it at its session-check period, so a
// session ended by another program is noticed as well.
void check_device_sessions(LanState& state);

}  // namespace pos::lan
