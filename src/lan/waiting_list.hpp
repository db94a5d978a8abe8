// The connections of the LAN service that wait in a read (idle, kept alive, part-way through a
// header or a body, or draining a refused body), the longest-waiting first. When every place is
// taken, the listener closes the first of them so that a new client is served instead of
// queueing behind slow sockets. Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace pos::lan {

class WaitingList {
  public:
    // How a waiting connection is asked to close; run outside the list's lock.
    using Closer = std::function<void()>;

    // Joins the list as the newest; the ticket leaves it again. A connection that joins again
    // and again shares one closer instead of making a new one each time.
    std::uint64_t add(Closer close);
    std::uint64_t add(std::shared_ptr<const Closer> close);
    // Leaves the list; nothing when the ticket already left (or was closed).
    void remove(std::uint64_t ticket);
    // Takes the longest-waiting connection off the list and asks it to close; false when none
    // waits.
    bool close_oldest();
    std::size_t size() const;

  private:
    mutable std::mutex m_;
    std::map<std::uint64_t, std::shared_ptr<const Closer>> waiting_;
    std::uint64_t next_ = 0;
};

}  // namespace pos::lan
