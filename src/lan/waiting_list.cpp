#include "lan/waiting_list.hpp"

namespace pos::lan {

std::uint64_t WaitingList::add(Closer close) {
    return add(std::make_shared<const Closer>(std::move(close)));
}

std::uint64_t WaitingList::add(std::shared_ptr<const Closer> close) {
    std::lock_guard lock(m_);
    waiting_.emplace(next_, std::move(close));
    return next_++;
}

void WaitingList::remove(std::uint64_t ticket) {
    std::lock_guard lock(m_);
    waiting_.erase(ticket);
}

bool WaitingList::close_oldest() {
    std::shared_ptr<const Closer> close;
    {
        std::lock_guard lock(m_);
        if (waiting_.empty()) return false;
        close = std::move(waiting_.begin()->second);
        waiting_.erase(waiting_.begin());
    }
    // Outside the lock: a closer may post work that joins or leaves the list again.
    (*close)();
    return true;
}

std::size_t WaitingList::size() const {
    std::lock_guard lock(m_);
    return waiting_.size();
}

}  // namespace pos::lan
