#include "dispatch/dispatcher.hpp"

#include <cstdio>
#include <cstdlib>
#include <future>

#include "dispatch/task_pool.hpp"

namespace pos::dispatch {

void register_all_families(Registry& r);  // generated from the families present in the build

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

std::string not_found(std::string_view command) {
    return fmt::format("Command {} not found", command);
}

void Registry::insert(std::string_view name, std::function<Answer(const Call&)> run) {
    const CommandInfo* info = find_command(name);
    // A name outside the table or registered twice is a programming error: fail loudly at start.
    if (!info) {
        std::fprintf(stderr, "entry %.*s is not in the command table\n",
                     static_cast<int>(name.size()), name.data());
        std::abort();
    }
    if (entries_.count(name)) {
        std::fprintf(stderr, "entry %.*s registered twice\n", static_cast<int>(name.size()),
                     name.data());
        std::abort();
    }
    entries_.emplace(std::string(name), Entry{std::string(name), info->runs, std::move(run)});
}

const Entry* Registry::find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    for (const auto& [k, _] : entries_) out.push_back(k);
    return out;
}

const Registry& registry() {
    static const Registry r = [] {
        Registry reg;
        register_all_families(reg);
        return reg;
    }();
    return r;
}

bool dispatch_command(Call call, Responder respond) {
    const Entry* e = registry().find(call.name);
    if (!e) return false;
    if (e->runs == Runs::in_place) {
        respond(e->run(call));
        return true;
    }
    task_pool().post([e, call = std::move(call), respond = std::move(respond)]() mutable {
        respond(e->run(call));
    });
    return true;
}

Answer dispatch_blocking(Call call) {
    std::string name = call.name;
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    if (!dispatch_command(std::move(call),
                          [promise](Answer a) { promise->set_value(std::move(a)); }))
        return fail(not_found(name));
    return future.get();
}

}  // namespace pos::dispatch
