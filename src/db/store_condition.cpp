// The store's condition: what the start-up checks or a statement found in the store file, the
// text that refuses it, and the one listener told when a statement meets damage.
#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "db/store.hpp"
#include "db/store_detail.hpp"
#include "platform/data_dir.hpp"

namespace pos::db {

using namespace store_detail;

namespace {

struct Condition {
    StoreCondition condition = StoreCondition::sound;
    std::string text;
};

std::mutex& condition_mutex() {
    static std::mutex m;
    return m;
}
// Per store file: tests and tools move between data folders in one process.
std::map<std::string, Condition>& conditions() {
    static auto* c = new std::map<std::string, Condition>;
    return *c;
}

// Whether any store is refused: the usual answer, told without a lock or an allocation on every
// command and request.
std::atomic<bool> g_any_refused{false};

std::mutex& listener_mutex() {
    static std::mutex m;
    return m;
}
std::function<void(const std::string&)>& damage_listener() {
    static auto* l = new std::function<void(const std::string&)>;
    return *l;
}

}  // namespace

namespace store_detail {

std::optional<std::string> refusal_of(const std::string& path) {
    if (!g_any_refused.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(condition_mutex());
    auto it = conditions().find(path);
    if (it == conditions().end() || it->second.condition == StoreCondition::sound)
        return std::nullopt;
    return it->second.text;
}

// A statement met a damaged page or a file that is no database. Only the store file of the
// current data folder is marked (a backup being checked is not the store), once.
void damage_met(const char* file) {
    auto dir = platform::user_data_dir();
    if (!dir) return;
    const auto store = *dir / kStoreFileName;
    auto met = file_id(file);
    auto ours = file_id(store.string());
    if (!met || !ours || !(*met == *ours)) return;
    {
        std::lock_guard lock(condition_mutex());
        if (conditions().contains(store.string())) return;
    }
    auto text = damaged_store_text(store);
    set_store_condition(store, StoreCondition::damaged, text);
    std::fprintf(stderr, "Database damaged: %s\n", text.c_str());
    std::function<void(const std::string&)> listener;
    {
        std::lock_guard lock(listener_mutex());
        listener = damage_listener();
    }
    if (listener) listener(text);
}

}  // namespace store_detail

std::string damaged_store_text(const std::filesystem::path& file) {
    return fmt::format("数据库文件已损坏，请从备份恢复：{}", file.string());
}

void on_store_damaged(std::function<void(const std::string&)> listener) {
    std::lock_guard lock(listener_mutex());
    damage_listener() = std::move(listener);
}

StoreCondition store_condition() {
    if (!g_any_refused.load(std::memory_order_acquire)) return StoreCondition::sound;
    auto dir = platform::user_data_dir();
    if (!dir) return StoreCondition::sound;
    std::lock_guard lock(condition_mutex());
    auto it = conditions().find((*dir / kStoreFileName).string());
    return it == conditions().end() ? StoreCondition::sound : it->second.condition;
}

void set_store_condition(const std::filesystem::path& file, StoreCondition condition,
                         std::string text) {
    std::lock_guard lock(condition_mutex());
    if (condition == StoreCondition::sound)
        conditions().erase(file.string());
    else
        conditions()[file.string()] = {condition, std::move(text)};
    g_any_refused.store(!conditions().empty(), std::memory_order_release);
}

std::optional<std::string> store_refusal() {
    if (!g_any_refused.load(std::memory_order_acquire)) return std::nullopt;
    auto dir = platform::user_data_dir();
    if (!dir) return std::nullopt;
    return refusal_of((*dir / kStoreFileName).string());
}

}  // namespace pos::db
