// Whether a large body keeps coming: in every window of the given length it must receive at
// least rate x window bytes, else its connection is closed and its place given back. A sender
// that trickles a byte now and then holds a place for one window, not for the whole deadline
// of its announced size.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <utility>

namespace pos::lan {

class BodyPace {
  public:
    using Clock = std::chrono::steady_clock;
    // rate: bytes a second; a rate or window of zero sets no pace (the deadline never comes).
    BodyPace(std::size_t rate, std::chrono::milliseconds window, Clock::time_point start);

    // n bytes of the body arrived at `at` (times never go back).
    void received(std::size_t n, Clock::time_point at);
    // The moment at which, with nothing more arriving, the last window would hold too little.
    Clock::time_point deadline() const;

  private:
    std::size_t need_;
    Clock::duration window_;
    Clock::time_point start_;
    // The newest arrivals, just enough of them to hold `need_` bytes (older ones never count
    // again), and their sum.
    std::deque<std::pair<Clock::time_point, std::size_t>> arrivals_;
    std::size_t held_ = 0;
};

}  // namespace pos::lan
