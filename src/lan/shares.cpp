#include "lan/shares.hpp"

namespace pos::lan {

std::shared_ptr<void> Shares::take(std::vector<Key> keys, std::size_t weight, std::size_t reserve) {
    {
        std::lock_guard lock(m_);
        std::size_t limit = total_limit_;
        if (!keys.empty() && by_key_.contains(keys.front().name))
            limit = reserve < limit ? limit - reserve : 0;
        if (total_ + weight > limit) return nullptr;
        for (const auto& k : keys)
            if (auto it = by_key_.find(k.name);
                k.limit == 0 || (it != by_key_.end() && it->second >= k.limit))
                return nullptr;
        total_ += weight;
        for (const auto& k : keys) ++by_key_[k.name];
    }
    // The handle owns nothing but the return of its share (its pointer is never null, so that a
    // taken share tests true).
    return std::shared_ptr<void>(
        this, [this, keys = std::move(keys), weight](void*) { give_back(keys, weight); });
}

void Shares::give_back(const std::vector<Key>& keys, std::size_t weight) {
    std::lock_guard lock(m_);
    total_ -= weight;
    for (const auto& k : keys)
        if (auto it = by_key_.find(k.name); it != by_key_.end() && --it->second == 0)
            by_key_.erase(it);
}

std::size_t Shares::held() const {
    std::lock_guard lock(m_);
    return total_;
}

}  // namespace pos::lan
