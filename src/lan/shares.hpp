// Shares of a limited resource held at a time, by key and in all: the signaling sockets (per
// session, per peer address, in all) and the large bodies being read (per session, bytes in
// all, per peer address). A share is held by its handle and given back when the last copy goes.
// Safe from any thread.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pos::lan {

class Shares {
  public:
    explicit Shares(std::size_t total) : total_limit_(total) {}

    // A key and how many shares it may hold at once.
    struct Key {
        std::string name;
        std::size_t limit;
    };
    // One share of each key and `weight` of the total; none when a key or the total is full.
    // A taker whose first key already holds a share must leave `reserve` of the total free: that
    // part is kept for keys holding none, so that a few holders cannot take it all.
    std::shared_ptr<void> take(std::vector<Key> keys, std::size_t weight = 1,
                               std::size_t reserve = 0);
    std::size_t held() const;  // of the total

  private:
    void give_back(const std::vector<Key>& keys, std::size_t weight);
    mutable std::mutex m_;
    std::map<std::string, std::size_t, std::less<>> by_key_;
    std::size_t total_ = 0;
    std::size_t total_limit_;
};

}  // namespace pos::lan
