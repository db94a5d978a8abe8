#include "lan/body_pace.hpp"

namespace pos::lan {

BodyPace::BodyPace(std::size_t rate, std::chrono::milliseconds window, Clock::time_point start)
    : need_(static_cast<std::size_t>(static_cast<double>(rate) *
                                     std::chrono::duration<double>(window).count())),
      window_(window),
      start_(start) {}

void BodyPace::received(std::size_t n, Clock::time_point at) {
    if (n == 0 || need_ == 0) return;
    arrivals_.emplace_back(at, n);
    held_ += n;
    // The oldest arrival is dropped once the newer ones alone hold enough.
    while (arrivals_.size() > 1 && held_ - arrivals_.front().second >= need_) {
        held_ -= arrivals_.front().second;
        arrivals_.pop_front();
    }
}

BodyPace::Clock::time_point BodyPace::deadline() const {
    if (need_ == 0 || window_ <= Clock::duration::zero()) return Clock::time_point::max();
    // The window ending at t holds the arrivals after t - window: enough while the oldest kept
    // one (without which the rest fall short) is still inside it.
    if (held_ < need_) return start_ + window_;
    return arrivals_.front().first + window_;
}

}  // namespace pos::lan
