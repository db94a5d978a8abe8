// The device sessions a running service found standing, with their callers' keys and scopes,
// kept in memory (each service its own map, LanState::sessions) for as long as the store file
// stays as they were read from: a request of a known session then reads neither its session
// row nor its keys.
//
// Staying in step with the store: every change of the file, by this process or another
// (a logout, a deactivation, a password change, a reset, a session ended anywhere), moves the
// data version each connection sees once its next read transaction begins. A request begins
// its read transaction first and compares its handle's version with the one that handle
// last showed this map; a change forgets every kept session. An entry is kept under the count of
// forgettings read before the reads that filled it, so that a change met while it was being
// read leaves it forgotten too. The clock's ends (idle, lifetime, a clock moved back) and the
// hourly note of a session's use are judged on every request from the kept times, and any of
// them sends the request the whole way (find_session), which writes what it writes today.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "db/sqlite.hpp"
#include "dispatch/caller.hpp"
#include "lan/auth.hpp"

namespace pos::lan {

struct KnownSession {
    SessionAccount account;
    dispatch::Caller caller;  // without the peer, which is the request's
};

class SessionMap {
  public:
    SessionMap();
    SessionMap(const SessionMap&) = delete;
    SessionMap& operator=(const SessionMap&) = delete;

    // Begins the request's read transaction on `conn` and answers the token's session if it
    // is known and stands. With `keep_reading` the transaction stays open on an answer, for
    // reads that belong with it (end it with end_reading); otherwise, and on no answer, it is
    // ended here. Nothing, and no transaction, on a connection already inside one.
    std::optional<KnownSession> find(db::Connection& conn, const std::string& token,
                                     bool keep_reading);
    // The same for a session known by its token's hash (a tablet's open socket).
    std::optional<KnownSession> find_hashed(db::Connection& conn, const std::string& token_hash,
                                            bool keep_reading);
    // The count of forgettings, read before the reads of a session that remember() keeps.
    std::uint64_t stamp() const;
    // Keeps a session read after `stamp` was taken, unless the store changed meanwhile.
    void remember(std::uint64_t stamp, const std::string& token, const SessionAccount& account,
                  const dispatch::Caller& caller, const SessionTimes& times);
    void remember_hashed(std::uint64_t stamp, std::string token_hash, const SessionAccount& account,
                         const dispatch::Caller& caller, const SessionTimes& times);

  private:
    struct Kept {
        std::uint64_t stamp;
        KnownSession known;
        SessionTimes times;
    };
    void forget_all();

    // Names this map in the version a handle remembers having shown it, so that a change met
    // through one map's reads still forgets what another map keeps.
    const std::int64_t id_;
    std::atomic<std::uint64_t> forgettings_{0};
    std::mutex lock_;
    std::unordered_map<std::string, Kept> kept_;  // by the token's hash
};

// Ends a read transaction find() left open.
void end_reading(db::Connection& conn);

}  // namespace pos::lan
